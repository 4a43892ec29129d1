// The OpenGL context of a window: made through SDL on the window's own
// OpenGL surface, made current, swapped, with the swap interval.
//
// Scaled windows: while a window's real client area differs from its frame,
// the program draws into an off-screen frame of the frame's size (a frame
// buffer object with a colour and, when the window has one, a depth
// buffer), bound in place of the window's framebuffer. The swap scales it
// into the window (a framebuffer blit, linear or nearest, black bars
// around) and shows it; the frame object stays bound for the next frame.
// Drawing, viewports, grabs and screenshots therefore stay in the frame's
// coordinates. The switch happens at a swap: a frame drawn into the window
// just before it became scaled is moved into the new off-screen frame, and
// the off-screen frame's last content into the window when it stops being
// scaled.
#include <GL/gl.h>

#include <algorithm>

#include "platform/sdl/SdlPlatform.h"

namespace kengine::platform {

namespace {

// Frame buffer object enums (OpenGL 3.0, GL_ARB_framebuffer_object,
// GL_EXT_framebuffer_object and GL_EXT_framebuffer_blit share them).
const GLenum FRAMEBUFFER = 0x8D40, READ_FRAMEBUFFER = 0x8CA8, DRAW_FRAMEBUFFER = 0x8CA9, RENDERBUFFER = 0x8D41,
             COLOR_ATTACHMENT0 = 0x8CE0, DEPTH_ATTACHMENT = 0x8D00, FRAMEBUFFER_COMPLETE = 0x8CD5,
             DEPTH_COMPONENT16 = 0x81A5, RGBA8 = 0x8058;

struct FramebufferFunctions {
  void(APIENTRY *genFramebuffers)(GLsizei, GLuint *);
  void(APIENTRY *deleteFramebuffers)(GLsizei, const GLuint *);
  void(APIENTRY *bindFramebuffer)(GLenum, GLuint);
  GLenum(APIENTRY *checkFramebufferStatus)(GLenum);
  void(APIENTRY *framebufferRenderbuffer)(GLenum, GLenum, GLenum, GLuint);
  void(APIENTRY *genRenderbuffers)(GLsizei, GLuint *);
  void(APIENTRY *deleteRenderbuffers)(GLsizei, const GLuint *);
  void(APIENTRY *bindRenderbuffer)(GLenum, GLuint);
  void(APIENTRY *renderbufferStorage)(GLenum, GLenum, GLsizei, GLsizei);
  void(APIENTRY *blitFramebuffer)(GLint, GLint, GLint, GLint, GLint, GLint, GLint, GLint, GLbitfield, GLenum);
};

template <typename F>
bool lookUp(const char *name, const char *extName, F *fn) {
  *fn = reinterpret_cast<F>(SDL_GL_GetProcAddress(name));
  if (!*fn) *fn = reinterpret_cast<F>(SDL_GL_GetProcAddress(extName));
  return *fn != nullptr;
}

// The frame buffer functions of the current context, or null when it has none.
const FramebufferFunctions *framebufferFunctions() {
  static FramebufferFunctions f;
  static int state = 0;  // 0 not looked up, 1 there, -1 missing
  if (state == 0) {
    bool core = SDL_GL_ExtensionSupported("GL_ARB_framebuffer_object");
    const char *version = reinterpret_cast<const char *>(glGetString(GL_VERSION));
    if (version && version[0] >= '3' && version[0] <= '9') core = true;
    bool ext =
        SDL_GL_ExtensionSupported("GL_EXT_framebuffer_object") && SDL_GL_ExtensionSupported("GL_EXT_framebuffer_blit");
    bool ok = (core || ext) && lookUp("glGenFramebuffers", "glGenFramebuffersEXT", &f.genFramebuffers) &&
              lookUp("glDeleteFramebuffers", "glDeleteFramebuffersEXT", &f.deleteFramebuffers) &&
              lookUp("glBindFramebuffer", "glBindFramebufferEXT", &f.bindFramebuffer) &&
              lookUp("glCheckFramebufferStatus", "glCheckFramebufferStatusEXT", &f.checkFramebufferStatus) &&
              lookUp("glFramebufferRenderbuffer", "glFramebufferRenderbufferEXT", &f.framebufferRenderbuffer) &&
              lookUp("glGenRenderbuffers", "glGenRenderbuffersEXT", &f.genRenderbuffers) &&
              lookUp("glDeleteRenderbuffers", "glDeleteRenderbuffersEXT", &f.deleteRenderbuffers) &&
              lookUp("glBindRenderbuffer", "glBindRenderbufferEXT", &f.bindRenderbuffer) &&
              lookUp("glRenderbufferStorage", "glRenderbufferStorageEXT", &f.renderbufferStorage) &&
              lookUp("glBlitFramebuffer", "glBlitFramebufferEXT", &f.blitFramebuffer);
    state = ok ? 1 : -1;
  }
  return state == 1 ? &f : nullptr;
}

}  // namespace

namespace detail {

struct GLFrame {
  GLuint framebuffer = 0, color = 0, depth = 0;
  int width = 0, height = 0;
};

static void deleteFrame(GLFrame *frame) {
  const FramebufferFunctions *f = framebufferFunctions();
  if (f && frame) {
    if (frame->framebuffer) f->deleteFramebuffers(1, &frame->framebuffer);
    if (frame->color) f->deleteRenderbuffers(1, &frame->color);
    if (frame->depth) f->deleteRenderbuffers(1, &frame->depth);
  }
  delete frame;
}

// An off-screen frame of width x height with the window's buffers; null
// when the driver cannot make one.
static GLFrame *makeFrame(const FramebufferFunctions *f, int width, int height, bool depth) {
  GLFrame *frame = new GLFrame;
  frame->width = width;
  frame->height = height;
  f->genRenderbuffers(1, &frame->color);
  f->bindRenderbuffer(RENDERBUFFER, frame->color);
  f->renderbufferStorage(RENDERBUFFER, RGBA8, width, height);
  if (depth) {
    f->genRenderbuffers(1, &frame->depth);
    f->bindRenderbuffer(RENDERBUFFER, frame->depth);
    f->renderbufferStorage(RENDERBUFFER, DEPTH_COMPONENT16, width, height);
  }
  f->bindRenderbuffer(RENDERBUFFER, 0);
  f->genFramebuffers(1, &frame->framebuffer);
  f->bindFramebuffer(FRAMEBUFFER, frame->framebuffer);
  f->framebufferRenderbuffer(FRAMEBUFFER, COLOR_ATTACHMENT0, RENDERBUFFER, frame->color);
  if (depth) f->framebufferRenderbuffer(FRAMEBUFFER, DEPTH_ATTACHMENT, RENDERBUFFER, frame->depth);
  bool complete = f->checkFramebufferStatus(FRAMEBUFFER) == FRAMEBUFFER_COMPLETE;
  f->bindFramebuffer(FRAMEBUFFER, 0);
  if (!complete) {
    deleteFrame(frame);
    return nullptr;
  }
  return frame;
}

void releaseGLFrame(KPlatformWindow *window) {
  if (!window || !window->glFrame) return;
  // Its objects belong to the window's context.
  if (window->gl && SDL_GL_GetCurrentContext() == window->gl) {
    deleteFrame(window->glFrame);
  } else {
    delete window->glFrame;
  }
  window->glFrame = nullptr;
}

// A window destroyed by someone else. Mesa's software GLX asks the server
// for the size of the window before drawing a frame, and when the window is
// gone it takes whatever its stack held as the size; a frame drawn at such a
// size can crash its drawing threads once it is flushed. So the context is
// let go (which flushes what was drawn before) as soon as the loss is known
// from an event, and is never made current with the window again. When the
// size was already asked for (an error of that request said the window is
// gone: glUnsound), nothing of the context is flushed any more: it stays as
// it is until the process ends.
void releaseLostContext(KPlatformWindow *window) {
  if (!window->gl || window->glUnsound) return;
  if (SDL_GL_GetCurrentContext() == window->gl) SDL_GL_MakeCurrent(window->sdl, nullptr);
}

bool holdsUnsoundContext(SDL_Window *window) {
  if (!window || SDL_GL_GetCurrentWindow() != window) return false;
  KPlatformWindow *w = windowFromId(SDL_GetWindowID(window));
  return w && w->glUnsound;
}

}  // namespace detail

bool createGLContext(KPlatformWindow *window) {
  if (!isWindow(window) || !window->openGL) return false;
  if (!window->gl) window->gl = SDL_GL_CreateContext(window->sdl);
  if (!window->gl) detail::reportStartFailure("cannot use OpenGL", SDL_GetError());
  return window->gl != nullptr;
}

bool makeGLCurrent(KPlatformWindow *window) {
  if (!window) {
    SDL_Window *current = SDL_GL_GetCurrentWindow();
    if (current && !detail::holdsUnsoundContext(current)) SDL_GL_MakeCurrent(current, nullptr);
    return true;
  }
  if (!isWindow(window) || !window->gl || window->lost) return false;
  return SDL_GL_MakeCurrent(window->sdl, window->gl) == 0;
}

void deleteGLContext(KPlatformWindow *window) {
  if (!isWindow(window) || !window->gl) return;
  if (window->lost) {
    // Never current with the destroyed window again (see releaseLostContext).
    delete window->glFrame;
    window->glFrame = nullptr;
    if (window->glUnsound) return;
    SDL_GL_DeleteContext(window->gl);
    window->gl = nullptr;
    return;
  }
  if (SDL_GL_GetCurrentContext() != window->gl) SDL_GL_MakeCurrent(window->sdl, window->gl);
  detail::releaseGLFrame(window);
  SDL_GL_MakeCurrent(window->sdl, nullptr);
  SDL_GL_DeleteContext(window->gl);
  window->gl = nullptr;
}

// Copies (or scales) a rectangle between framebuffers with the state that
// would disturb a blit (scissor, colour mask) set aside.
static void blit(const FramebufferFunctions *f, GLuint from, GLuint to, int sx, int sy, int sw, int sh, int dx, int dy,
                 int dw, int dh, bool smooth, bool clearTarget) {
  glPushAttrib(GL_COLOR_BUFFER_BIT | GL_SCISSOR_BIT);
  glDisable(GL_SCISSOR_TEST);
  glColorMask(GL_TRUE, GL_TRUE, GL_TRUE, GL_TRUE);
  f->bindFramebuffer(READ_FRAMEBUFFER, from);
  f->bindFramebuffer(DRAW_FRAMEBUFFER, to);
  if (clearTarget) {
    glClearColor(0, 0, 0, 1);
    glClear(GL_COLOR_BUFFER_BIT);
  }
  f->blitFramebuffer(sx, sy, sx + sw, sy + sh, dx, dy, dx + dw, dy + dh, GL_COLOR_BUFFER_BIT,
                     smooth ? GL_LINEAR : GL_NEAREST);
  glPopAttrib();
}

void swapBuffers(KPlatformWindow *window) {
  if (!isWindow(window) || !window->gl || window->lost) return;
  if (SDL_GL_GetCurrentContext() != window->gl) {
    SDL_GL_SwapWindow(window->sdl);
    return;
  }
  FrameLayout l = detail::frameLayout(window);
  int drawW = 0, drawH = 0;
  SDL_GL_GetDrawableSize(window->sdl, &drawW, &drawH);
  bool scaled = l.scaled() && l.width > 0 && l.height > 0 && drawW == l.windowWidth && drawH == l.windowHeight;
  const FramebufferFunctions *f = scaled || window->glFrame ? framebufferFunctions() : nullptr;
  detail::GLFrame *frame = window->glFrame;
  if (scaled && f) {
    if (!frame || frame->width != l.frameWidth || frame->height != l.frameHeight) {
      detail::GLFrame *made = detail::makeFrame(f, l.frameWidth, l.frameHeight, window->depthBits > 0);
      if (made) {
        // The frame drawn so far: the window's own bottom-left corner, or
        // the frame object this one replaces.
        GLuint from = frame ? frame->framebuffer : 0;
        int w = frame ? std::min(frame->width, l.frameWidth) : std::min(l.frameWidth, drawW);
        int h = frame ? std::min(frame->height, l.frameHeight) : std::min(l.frameHeight, drawH);
        blit(f, from, made->framebuffer, 0, 0, w, h, 0, 0, w, h, false, false);
        if (frame) detail::deleteFrame(frame);
        frame = window->glFrame = made;
      }
    }
    if (frame) {
      // Frame rows count from the bottom; the layout's from the top.
      blit(f, frame->framebuffer, 0, 0, 0, frame->width, frame->height, l.x, l.windowHeight - l.y - l.height, l.width,
           l.height, l.smooth, true);
      f->bindFramebuffer(FRAMEBUFFER, 0);
      SDL_GL_SwapWindow(window->sdl);
      f->bindFramebuffer(FRAMEBUFFER, frame->framebuffer);
      return;
    }
  } else if (frame && f) {
    // No longer scaled: the last frame into the window, and no frame object.
    int w = std::min(frame->width, drawW), h = std::min(frame->height, drawH);
    blit(f, frame->framebuffer, 0, 0, 0, w, h, 0, 0, w, h, false, true);
    f->bindFramebuffer(FRAMEBUFFER, 0);
    detail::releaseGLFrame(window);
  }
  SDL_GL_SwapWindow(window->sdl);
}

void setGLReadBuffer(bool front) {
  SDL_Window *current = SDL_GL_GetCurrentWindow();
  KPlatformWindow *window = current ? detail::windowFromId(SDL_GetWindowID(current)) : nullptr;
  if (window && window->glFrame && SDL_GL_GetCurrentContext() == window->gl) {
    glReadBuffer(COLOR_ATTACHMENT0);
    return;
  }
  glReadBuffer(front ? GL_FRONT : GL_BACK);
}

bool setSwapInterval(int interval) {
  if (!SDL_GL_GetCurrentContext()) return false;
  return SDL_GL_SetSwapInterval(interval) == 0;
}

}  // namespace kengine::platform
