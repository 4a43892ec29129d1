// DXView: the DirectX window's 2D view on the software device: render
// target, viewport and states, the optional clear, the orthographic
// projection and the camera transform. Shared by KGameWindowDX and the
// tests that draw DirectX pictures without a window.
#pragma once

#include <cstdint>

namespace kengine::softdevice {
class Device;
class Surface;
}  // namespace kengine::softdevice

namespace kengine::dxview {

// The left-handed orthographic projection of width x height, depth zNear..zFar.
void orthoLH(float m[4][4], float width, float height, float zNear, float zFar);

// Sets up the device as the window's setView does. A screen pixel (x, y),
// y counted down from the top, is the world point (x, -y).
void apply(kengine::softdevice::Device *device, kengine::softdevice::Surface *backBuffer, int width, int height,
           float offsetX, float offsetY, float angleDegrees, float zoom, bool clear, bool depthBuffer,
           uint32_t clearColor);

}  // namespace kengine::dxview
