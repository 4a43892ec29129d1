// What the OpenGL window hands to the OpenGL picture module: the screen size
// (with the context current, the module also sets its drawing defaults) and
// the forgetting of the bound-texture cache after the window drew untextured.
// The picture module defines these; without it they are absent (weak).
#pragma once

void kengineGLSetScreenSize(short width, short height, short bitsPerPixel) __attribute__((weak));
void kengineGLForgetBoundTexture() __attribute__((weak));
