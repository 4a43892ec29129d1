// ScreenshotGL: the OpenGL window's screenshot: grabs the back buffer into a
// picture, optionally shrinks it into the bottom-left corner, reads the pixels
// back and writes them through the image kit. Needs the window's context current.
#pragma once

// format: K_SHOT_BMP, K_SHOT_JPEG, K_SHOT_TGA or K_SHOT_PNG. width and height
// both above 0 ask for the whole screen shrunk to that size. False when the
// file was not written.
bool saveScreenshotGL(const char *path, int format, int width, int height);
