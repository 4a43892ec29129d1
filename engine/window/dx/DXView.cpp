/*
 * Prepares the device for 2D drawing: target, viewport and states first, then the optional clear,
 * then projection and camera.
 */
#include "window/dx/DXView.h"

#include "platform/softdevice/Device.h"
#include "platform/softdevice/Surface.h"

using namespace kengine::softdevice;

namespace kengine::dxview {

void orthoLH(float m[4][4], float width, float height, float zNear, float zFar) {
  for (int i = 0; i < 4; ++i)
    for (int j = 0; j < 4; ++j) m[i][j] = 0.0f;
  m[0][0] = 2.0f / width;
  m[1][1] = 2.0f / height;
  m[2][2] = 1.0f / (zFar - zNear);
  // With -100 to 100 the scale is 0.005 and this offset 0.5, so z = -100 maps to 0 and z = 100 to
  // 1.
  m[3][2] = zNear / (zNear - zFar);
  m[3][3] = 1.0f;
}

void apply(Device *device, Surface *backBuffer, int width, int height, float offsetX, float offsetY, float angleDegrees,
           float zoom, bool clear, bool depthBuffer, uint32_t clearColor) {
  if (!device) return;
  if (backBuffer) device->setRenderTarget(backBuffer);
  device->setViewport(Viewport{0, 0, width, height, 0.0f, 1.0f});
  device->setRenderState(RS_LIGHTING, 0);
  device->setRenderState(RS_ZENABLE, 0);
  device->setRenderState(RS_CULLMODE, CULL_NONE);
  device->setRenderState(RS_COLORVERTEX, 1);
  if (clear) {
    Rect whole{0, 0, width, height};
    if (depthBuffer) {
      Matrix mirror = Matrix::identity();
      mirror.m[2][2] = -1.0f;
      device->setTransform(TRANSFORM_WORLD, mirror);
      device->setTransform(TRANSFORM_VIEW, mirror);
      device->setTransform(TRANSFORM_PROJECTION, mirror);
      // The black written here is replaced by the next clear; the depth of 1 is what remains.
      device->clear(1, &whole, CLEAR_TARGET | CLEAR_ZBUFFER, 0xFF000000u, 1.0f, 0);
    }
    device->clear(1, &whole, CLEAR_TARGET, clearColor, 1.0f, 0);
  }
  Matrix projection;
  orthoLH(projection.m, static_cast<float>(width), static_cast<float>(height), -100.0f, 100.0f);
  device->setTransform(TRANSFORM_PROJECTION, projection);
  float radians = angleDegrees * 2.0f * 3.14159265f * (1.0f / 360.0f);
  // Factors apply left to right: the centre moves to the origin, so rotation and zoom turn about
  // it, and the offset comes last, unscaled. In 640 x 480 the world origin goes to (-320, 240),
  // the top left corner.
  Matrix view = Matrix::translation(static_cast<float>(-(width / 2)), static_cast<float>(height / 2), 0.0f) *
                Matrix::rotationZ(radians) * Matrix::scaling(zoom, zoom, 0.0f) *
                Matrix::translation(offsetX, offsetY, 0.0f);
  device->setTransform(TRANSFORM_VIEW, view);
}

}  // namespace kengine::dxview
