// What all DirectX meshes share: the device the DirectX window hands over
// after every device creation (null once it is released), the screen size
// and the mode and perspective of the last begin3D. Engine-internal: the
// window, the meshes, tests.
#pragma once

#include "KMesh3DDX.h"

namespace kengine::softdevice {
class Device;
}

// Hidden: nested in an exported class, it would be exported with it.
struct KENGINE_HIDDEN KMesh3DDX::Shared {
  // Called by the DirectX window after every device creation, and with null
  // when the device goes away.
  static void setMeshDevice(int width, int height, kengine::softdevice::Device *device);

  static kengine::softdevice::Device *device;
  // 640 x 480 until a window hands its size over.
  static float screenWidth, screenHeight;
  static bool orthoMode;
  // The projection of perspective draws: the last one setPerspective computed.
  static KMatrix perspective;
};
