// The gamepad: what joystick 0 gives in a frame (the first stick or the pad,
// a face button, Start), turned into the events the keys and the mouse give,
// so every screen's handler takes it as it takes them: the stick drives in
// 8 directions and chooses in the menus, a face button held and let go
// throws a grenade ahead of the harvester (and starts a level, and a game),
// Start pauses and goes on; paused, the stick and a button choose between
// going on and leaving the level.
#pragma once

#include <cstdint>

struct World;

// One frame's reading of a gamepad.
struct PadState {
  float x = 0, y = 0;  // the stick or the pad: -1..1, right and down positive
  bool fire = false;   // a face button (buttons 1 to 4)
  bool start = false;  // Start (button 8 on XInput pads, 10 on others)
};

// How far the stick must lean to count as a direction.
constexpr float kPadDeadZone = 0.5f;
// How far ahead of the harvester a grenade thrown with the pad lands: the
// nearest once the hold is long enough to throw, the farthest at the
// longest hold the throw-strength strip shows (half as long again).
constexpr float kPadThrowNearest = 140, kPadThrowFarthest = 380;
// The distance for a hold of heldMs at the world's speed.
float padThrowDistance(const World &world, uint32_t heldMs);

// Joystick 0 as a PadState; all neutral when it is not captured or was
// unplugged. The pad (point of view) wins over the stick when it is pressed.
PadState readGamepad();

// Whether joystick 0 is captured, and when it was last looked for.
struct PadDevice {
  bool captured = false;
  uint32_t triedAt = 0;
};
// Once a frame: keeps joystick 0 captured (looking for one at most every two
// seconds while there is none, and letting go of one that was unplugged) and
// hands its reading to the world (applyGamepad). A pad unplugged lets go of
// the directions it held, without throwing. False while there is no pad.
bool pollGamepadDevice(World &world, PadDevice &device, uint32_t now);
// Hands this frame's pad to the world's event handler as the keys and the
// mouse would, by the changes since the frame before (World::pad).
void applyGamepad(World &world, const PadState &now);
// Where a grenade thrown with the pad would land, in screen pixels: ahead of
// the harvester in the direction it last drove, farther the longer the
// button has been held (World::pressTime), inside the open window.
void padAimPoint(const World &world, float *x, float *y);
