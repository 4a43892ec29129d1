// SDL2's own renderers as the benchmark's peers: the software renderer
// drawing into an ARGB surface, and SDL's OpenGL renderer in a window of its
// own.
#pragma once

#include <GL/gl.h>
#include <SDL.h>

#include <algorithm>
#include <string>
#include <vector>

#include "RendererLoads.h"

namespace bench {

// SDL2's own software renderer drawing into an 800 x 600 ARGB surface.
struct SDLRenderer : Renderer {
  SDL_Surface *surface = nullptr;
  SDL_Renderer *renderer = nullptr;
  std::vector<SDL_Texture *> sprites;
  SDL_Texture *bg = nullptr, *atlas = nullptr, *over = nullptr;
  int camX = 0, camY = 0;
  SDL_Window *window = nullptr;
  bool openGL = false;
  SDL_Renderer *windowRenderer = nullptr;
  SDL_Texture *windowTexture = nullptr;

  SDL_Texture *texture(const std::vector<uint32_t> &px, int w, int h) {
    SDL_Texture *t = SDL_CreateTexture(renderer, SDL_PIXELFORMAT_ABGR8888, SDL_TEXTUREACCESS_STATIC, w, h);
    SDL_UpdateTexture(t, nullptr, px.data(), w * 4);
    SDL_SetTextureBlendMode(t, SDL_BLENDMODE_BLEND);
    return t;
  }
  bool init() {
    name = "SDL2 software renderer";
    surface = SDL_CreateRGBSurfaceWithFormat(0, kWidth, kHeight, 32, SDL_PIXELFORMAT_ARGB8888);
    if (!surface) return false;
    renderer = SDL_CreateSoftwareRenderer(surface);
    if (!renderer) return false;
    return makeTextures();
  }
  // SDL's own OpenGL renderer in a window of its own, batching on: the peer
  // of the OpenGL window. False when SDL gives another driver.
  bool initOpenGL() {
    name = "SDL2 OpenGL renderer";
    SDL_SetHint(SDL_HINT_RENDER_DRIVER, "opengl");
    SDL_SetHint(SDL_HINT_RENDER_BATCHING, "1");
    window = SDL_CreateWindow("bench SDL GL", SDL_WINDOWPOS_UNDEFINED, SDL_WINDOWPOS_UNDEFINED, kWidth, kHeight,
                              SDL_WINDOW_OPENGL);
    if (!window) return false;
    renderer = SDL_CreateRenderer(window, -1, SDL_RENDERER_ACCELERATED);
    SDL_RendererInfo info;
    if (!renderer || SDL_GetRendererInfo(renderer, &info) != 0 || std::string(info.name) != "opengl") return false;
    openGL = true;
    return makeTextures();
  }
  bool makeTextures() {
    sprites.push_back(texture(spritePixels(32, 10), 32, 32));
    sprites.push_back(texture(spritePixels(32, 90), 32, 32));
    sprites.push_back(texture(spritePixels(64, 170), 64, 64));
    bg = texture(backgroundPixels(), kWidth, kHeight);
    SDL_SetTextureBlendMode(bg, SDL_BLENDMODE_NONE);
    atlas = texture(atlasPixels(256, 64), 256, 64);
    SDL_SetTextureColorMod(atlas, 255, 229, 51);
    over = texture(overlayPixels(), kWidth, kHeight);
    return true;
  }
  ~SDLRenderer() override {
    for (SDL_Texture *t : sprites) SDL_DestroyTexture(t);
    if (bg) SDL_DestroyTexture(bg);
    if (atlas) SDL_DestroyTexture(atlas);
    if (over) SDL_DestroyTexture(over);
    if (renderer) SDL_DestroyRenderer(renderer);
    if (surface) SDL_FreeSurface(surface);
    if (windowTexture) SDL_DestroyTexture(windowTexture);
    if (windowRenderer) SDL_DestroyRenderer(windowRenderer);
    if (window) SDL_DestroyWindow(window);
  }
  void clear() override {
    SDL_SetRenderDrawColor(renderer, 0, 0, 0, 255);
    SDL_RenderClear(renderer);
  }
  void sprite(int which, int x, int y, bool blended, bool modulated) override {
    SDL_Texture *t = sprites[static_cast<size_t>(which)];
    int side = which == 2 ? 64 : 32;
    SDL_SetTextureBlendMode(t, blended ? SDL_BLENDMODE_BLEND : SDL_BLENDMODE_NONE);
    if (modulated) {
      SDL_SetTextureColorMod(t, 255, 191, 127);
      SDL_SetTextureAlphaMod(t, 204);
    } else {
      SDL_SetTextureColorMod(t, 255, 255, 255);
      SDL_SetTextureAlphaMod(t, 255);
    }
    SDL_Rect dst{x - camX, y - camY, side, side};
    SDL_RenderCopy(renderer, t, nullptr, &dst);
  }
  void rotated(int which, int x, int y, float angle) override {
    SDL_Texture *t = sprites[static_cast<size_t>(which)];
    int side = which == 2 ? 64 : 32;
    SDL_SetTextureBlendMode(t, SDL_BLENDMODE_BLEND);
    SDL_SetTextureColorMod(t, 255, 255, 255);
    SDL_SetTextureAlphaMod(t, 255);
    SDL_Rect dst{x - camX, y - camY, side, side};
    // SDL turns clockwise for positive angles; the pictures counter-clockwise.
    SDL_RenderCopyEx(renderer, t, nullptr, &dst, -angle, nullptr, SDL_FLIP_NONE);
  }
  void background() override { SDL_RenderCopy(renderer, bg, nullptr, nullptr); }
  void overlay() override { SDL_RenderCopy(renderer, over, nullptr, nullptr); }
  // SDL's renderer has no view transform: positions move by the whole pixels.
  void camera(float x, float y) override {
    camX = static_cast<int>(x);
    camY = static_cast<int>(y);
  }
  void glyph(int index, int x, int y) override {
    SDL_Rect src{(index % 16) * 16, (index / 16 % 4) * 16, 12, 16}, dst{x, y, 12, 16};
    SDL_RenderCopy(renderer, atlas, &src, &dst);
  }
  void finish() override {
    SDL_RenderFlush(renderer);
    if (openGL) glFinish();
  }
  double present() override {
    if (openGL) {
      double t0 = now();
      for (int i = 0; i < 30; ++i) SDL_RenderPresent(renderer);
      return (now() - t0) * 1000.0 / 30;
    }
    // The peer's present: its surface shown in a window through SDL's own path.
    if (!window) {
      window = SDL_CreateWindow("bench", SDL_WINDOWPOS_UNDEFINED, SDL_WINDOWPOS_UNDEFINED, kWidth, kHeight, 0);
      if (!window) return -1;
    }
    SDL_Surface *ws = SDL_GetWindowSurface(window);
    if (!ws) return -1;
    // The median, as for the software device's present.
    // Each present shows a frame unlike the one before, as the software
    // device's do; the change is made outside the time.
    std::vector<double> times;
    for (int i = 0; i < 31; ++i) {
      SDL_FillRect(surface, nullptr, SDL_MapRGB(surface->format, static_cast<Uint8>(i * 8), 64, 128));
      double t0 = now();
      SDL_BlitSurface(surface, nullptr, ws, nullptr);
      SDL_UpdateWindowSurface(window);
      times.push_back((now() - t0) * 1000.0);
    }
    std::sort(times.begin(), times.end());
    return times[times.size() / 2];
  }
};

}  // namespace bench
