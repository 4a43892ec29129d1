// The picture front end: every drawing operation of KGraphic is worked out
// here once and handed to the renderer as a textured quad or an untextured
// shape, which the renderer only draws (the model is SDL's render layer,
// whose common code computes each copy's geometry while the drivers queue
// and draw).
//
// A call becomes a Request. The front end works out its source rectangle
// and texture coordinates, the mirroring, the corners of the quad in a frame
// of its own and where that frame goes on the screen (moved, or turned and
// zoomed about a point), the colour and opacity, the blending, and the state
// the renderer leaves behind for the next call. The two renderers' pictures
// differ in documented ways (which way y runs, the software device's half
// pixel, whole texels, where the opaque turned blits zoom from, and more):
// each renderer states its Conventions, and the front end applies them side
// by side, in the same function, so that the two never drift apart.
//
// Arithmetic is kept exactly as each renderer documents it (16-bit integer
// positions, truncations, the order of float operations): the pixels of a
// blit are the same whichever way it is worked out. Engine-internal.
#pragma once

#include <cstdint>

#include "KEngineExport.h"
#include "KGraphic.h"

namespace kengine::graphics {

struct Rgba {
  float r = 1, g = 1, b = 1, a = 1;
};

// One corner of a quad: its position in the quad's frame and its texture
// point (1.0 is the texture's whole width or height).
struct Corner {
  float x = 0, y = 0, u = 0, v = 0;
};

// Where a quad's frame lands on the renderer's screen. NONE: the corners
// are screen positions already. MOVED: each corner c lands at c + (x, y).
// TURNED: at (x, y) + the turn by `angle` degrees (counter-clockwise on the
// screen) of zoom x (c + pre).
struct Placement {
  enum Kind : uint8_t { NONE, MOVED, TURNED };
  // The software device multiplies a frame by its world transform W (the
  // window's is the identity): after the turn and zoom and before the move,
  // after the move, or not at all. OpenGL has no such transform.
  enum World : uint8_t { WORLD_BEFORE_MOVE, WORLD_AFTER_MOVE, WORLD_IGNORED };
  Kind kind = NONE;
  World world = WORLD_BEFORE_MOVE;
  float preX = 0, preY = 0;
  float angle = 0, zoom = 1;
  float x = 0, y = 0;
};

// The blend factors a draw sets: none (those the renderer holds stay), the
// picture's blend mode, or source alpha over one minus source alpha.
enum class Factors : uint8_t { UNCHANGED, PICTURE, ALPHA };

}  // namespace kengine::graphics

// One blit as the public operations take it.
struct KENGINE_HIDDEN KGraphic::Request {
  float sx1, sy1, sx2, sy2;  // source rectangle, picture pixels
  float dx, dy;              // destination: top-left corner, or the first corner of a stretch
  float dx2 = 0, dy2 = 0;    // the second corner of a stretch
  float angle = 0, zoom = 1, alpha = 1, pivotX = 0, pivotY = 0;
  bool flipX, flipY;
  bool integer;  // dx and dy came as 16-bit integers

  Request(float x1, float y1, float x2, float y2, float x, float y, bool mirrorX, bool mirrorY, bool whole,
          float turn = 0, float scale = 1, float opacity = 1, float offsetX = 0, float offsetY = 0)
      : sx1(x1),
        sy1(y1),
        sx2(x2),
        sy2(y2),
        dx(x),
        dy(y),
        angle(turn),
        zoom(scale),
        alpha(opacity),
        pivotX(offsetX),
        pivotY(offsetY),
        flipX(mirrorX),
        flipY(mirrorY),
        integer(whole) {}
};

// A textured quad, ready to draw. The corners are, in this order, those of
// the source's top-left, bottom-left, bottom-right and top-right (OpenGL's
// quad order); y runs upwards in the frame, as on both renderers' screens.
struct KENGINE_HIDDEN KGraphic::Quad {
  kengine::graphics::Corner corner[4];
  // An axis-aligned rectangle in its frame (the software device draws it as
  // one strip); otherwise any quadrilateral, drawn as the triangles 0 1 2
  // and 0 2 3.
  bool rectangle = true;
  kengine::graphics::Placement at;
  // Drawn in this colour (texture times colour); without one, OpenGL draws
  // in its current colour.
  bool coloured = false;
  kengine::graphics::Rgba colour;
  // OpenGL's current colour is white afterwards.
  bool whiteAfter = false;
  bool blend = false;
  kengine::graphics::Factors factors = kengine::graphics::Factors::UNCHANGED;
};

// An untextured filled rectangle (four corners: (x1, y1), (x2, y1),
// (x2, y2), (x1, y2)), line (two ends) or point, in screen positions of the
// renderer.
struct KENGINE_HIDDEN KGraphic::Shape {
  enum Kind : uint8_t { FILL, LINE, POINT };
  Kind kind = FILL;
  float x[4] = {}, y[4] = {};
  kengine::graphics::Rgba colour;
  bool blend = false;
  kengine::graphics::Factors factors = kengine::graphics::Factors::UNCHANGED;
};

// Where a renderer's pictures differ from the other's, as each documents it.
struct KENGINE_HIDDEN KGraphic::Conventions {
  enum Kind : uint8_t {
    // y up from the bottom of the screen: y' = screenHeight - y, in 16 bits
    // for the integer-position blits. Blits take the current colour unless
    // blended; the integer-position blits snap their sizes and offsets to
    // whole pixels; stretched, four-corner and filled quads have whole-pixel
    // corners; untextured shapes blend with fixed factors.
    OPENGL,
    // y' = -y, the view placing the screen (the software device). Blits sit
    // half a pixel in (texel centres on pixel centres) and take their source
    // in whole texels; opaque blits are tinted and set the picture's factors
    // as blended ones do; the opaque turned blits zoom from their top-left.
    DEVICE
  };
  Kind kind;
  const short *screenHeight;  // OpenGL's, read at each draw
};

// The front end: the public drawing operations hand their calls on to it.
struct KENGINE_HIDDEN KGraphic::FrontEnd {
  static void blit(KGraphic &picture, const Request &r, bool blended);
  static void rotoZoom(KGraphic &picture, const Request &r);
  static void alphaRotoZoom(KGraphic &picture, const Request &r);
  static void stretch(KGraphic &picture, const Request &r);
  // Source points (u, v pairs, picture pixels) onto screen points (x, y pairs).
  static void fourCorners(KGraphic &picture, const float source[8], const float screen[8]);
  static void textureRotated(KGraphic &picture, short x, short y, short width, short height, float texExtent,
                             float angle);
  // A filled rectangle from (x[0], y[0]) to (x[1], y[1]), a line between
  // the two points, or the point (x[0], y[0]).
  static void shape(KGraphic &picture, Shape::Kind kind, const float x[2], const float y[2],
                    const kengine::graphics::Rgba &colour);

 private:
  static bool onDevice(const KGraphic &picture) { return picture.m_conventions->kind == Conventions::DEVICE; }
  static float screenHeight(const KGraphic &picture) {
    return static_cast<float>(*picture.m_conventions->screenHeight);
  }
  // OpenGL's y of a 16-bit screen y, worked out in 16 bits.
  static short screenHeightMinus(const KGraphic &picture, float y) {
    return static_cast<short>(*picture.m_conventions->screenHeight - static_cast<short>(y));
  }
  // The colour of a blended draw at opacity alpha: the picture's colour with
  // its alpha scaled by the opacity while modulation is on, else white.
  static kengine::graphics::Rgba blendColour(const KGraphic &picture, float alpha);
  // The rectangle (x1, y1)-(x2, y2) of a quad's frame with the texture
  // points of the source rectangle (sx1, sy1)-(sx2, sy2), mirrored as asked.
  static void mapRectangle(const KGraphic &picture, Quad &quad, float x1, float y1, float x2, float y2, float sx1,
                           float sy1, float sx2, float sy2, bool flipX, bool flipY);
  // A blit's quad in its frame, from (0, 0) to the source's width and (up)
  // height, in whole texels on the device and in whole pixels for OpenGL's
  // integer-position blits.
  static void blitFrame(const KGraphic &picture, const Request &r, Quad &quad);
  // Where the top-left corner of an unturned blit at (dx, dy) lands.
  static void placeUpright(const KGraphic &picture, const Request &r, Quad &quad);
  // A blit's frame turned and zoomed about its point (cx, cy) from the
  // top-left, y down. On OpenGL that point lands at (dx + cx, dy + cy), the
  // integer-position blits moving the frame by whole pixels; on the device
  // at (deviceX, deviceY), in whole pixels for those blits, half a pixel in,
  // the world transform composed as given.
  static void placeTurned(const KGraphic &picture, const Request &r, float cx, float cy, float deviceX, float deviceY,
                          kengine::graphics::Placement::World world, Quad &quad);
};
