// The DirectX window's device objects: the DirectDraw object, the primary
// surface (the window), the back buffer drawn into, the optional z-buffer and
// the device. Engine-internal: the window's code, its tests and benchmarks.
#pragma once

#include "KGameWindowDX.h"

namespace kengine::softdevice {
class DirectDraw;
class Device;
class Surface;
}  // namespace kengine::softdevice

struct KGameWindowDX::Devices {
  kengine::softdevice::DirectDraw *directDraw = nullptr;
  kengine::softdevice::Surface *primarySurface = nullptr;
  kengine::softdevice::Surface *backBuffer = nullptr;  // windowed: own; full screen: the flip chain's
  kengine::softdevice::Surface *depthBuffer = nullptr;
  kengine::softdevice::Device *device = nullptr;
};
