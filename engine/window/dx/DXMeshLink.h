// The hand-over of the DirectX window's device to the DirectX mesh module.
// The mesh module defines this function; without it nothing is handed over.
#pragma once

namespace kengine::softdevice {
class Device;
}

// Called after every device creation with the window's size and the device
// (null when the device is released).
void kengineSetMeshDeviceDX(int width, int height, kengine::softdevice::Device *device) __attribute__((weak));
