// What all DirectX pictures share: the device objects the DirectX window
// hands over after every device creation, the texture last bound to stage 0,
// and the list of live pictures whose surfaces are released and rebuilt
// around a device change. Engine-internal: the window, the meshes, tests.
#pragma once

#include <string>
#include <vector>

#include "KGraphicDX.h"

namespace kengine::softdevice {
class DirectDraw;
class Device;
class Surface;
}  // namespace kengine::softdevice

// Both hidden: nested in an exported class, they would be exported with it.
struct KENGINE_HIDDEN KGraphicDX::Texture {
  kengine::softdevice::Surface *surface = nullptr;
  // What the last load was made from, so that a device change makes the
  // same picture again: a mask file beside the picture's file, or the bytes
  // of a picture loaded from memory (a copy: the caller's may be gone).
  bool masked = false;
  std::string maskFileName;
  bool maskTrueColor = false;
  bool fromMemory = false;
  std::vector<unsigned char> bytes;
};

struct KENGINE_HIDDEN KGraphicDX::Shared {
  // Called by the DirectX window after every device creation: stores the
  // device objects and the screen size, forgets the bound texture and sets
  // the pictures' default device states.
  static void setDirectXDevice(kengine::softdevice::DirectDraw *directDraw, kengine::softdevice::Device *device,
                               kengine::softdevice::Surface *backBuffer, int width, int height);
  // Every registered picture releases its surface (before a device change).
  static void releaseAllSurfaces();
  // Every registered picture rebuilds its surface (after a device change).
  static void restoreAllSurfaces();

  // The picture's texture surface, null for none.
  static kengine::softdevice::Surface *surfaceOf(const KGraphicDX &picture) { return picture.m_texture->surface; }

  // The surface bound to texture stage 0 by a picture, null for none. Code
  // outside the pictures that changes stage 0 sets it to null.
  static kengine::softdevice::Surface *currentTexture;
  static kengine::softdevice::DirectDraw *directDraw;
  static kengine::softdevice::Device *device;
  static kengine::softdevice::Surface *backBuffer;
  // Every live picture, in order of construction. Never destroyed, so that
  // pictures that outlive static destruction can still leave it.
  static std::vector<KGraphicDX *> &registry();
};
