#include "Gamepad.h"

#include <algorithm>
#include <cmath>

#include "Events.h"
#include "KInputState.h"
#include "KWindowEvent.h"
#include "World.h"

namespace {

// Buttons by the engine's mask (bit n is button n + 1).
const uint32_t kFaceButtons = 0x0F;
const uint32_t kStartButtons = (1u << 7) | (1u << 9);

float axis(uint32_t value) { return (static_cast<float>(value) - 32767.5f) / 32767.5f; }

// -1, 0 or 1: the stick's lean on one axis past the dead zone.
int32_t lean(float value) { return value > kPadDeadZone ? 1 : value < -kPadDeadZone ? -1 : 0; }

void send(World &world, int type, int key, int button = 0, int x = 0, int y = 0) {
  KWindowEvent e = inputEvent(type, key, button, x, y);
  handleGameEvent(world, &e);
}

void mouse(World &world, int type) {
  float x, y;
  padAimPoint(world, &x, &y);
  send(world, type, K_KEY_NONE, 1, static_cast<int>(x), static_cast<int>(y));
}

// The stick as the keys W A S D in play: the keys of the old direction go
// up, those of the new one down.
void drive(World &world, int32_t x, int32_t y) {
  if (x != world.padX) {
    if (world.padX) send(world, K_EVENT_KEYUP, world.padX < 0 ? K_KEY_A : K_KEY_D);
    if (x) send(world, K_EVENT_KEYDOWN, x < 0 ? K_KEY_A : K_KEY_D);
  }
  if (y != world.padY) {
    if (world.padY) send(world, K_EVENT_KEYUP, world.padY < 0 ? K_KEY_W : K_KEY_S);
    if (y) send(world, K_EVENT_KEYDOWN, y < 0 ? K_KEY_W : K_KEY_S);
  }
}

// The stick as the arrows in a menu: one press each time it leans anew.
void choose(World &world, int32_t x, int32_t y) {
  if (x != world.padX && x) send(world, K_EVENT_KEYUP, x < 0 ? K_KEY_LEFT : K_KEY_RIGHT);
  if (y != world.padY && y) send(world, K_EVENT_KEYUP, y < 0 ? K_KEY_UP : K_KEY_DOWN);
}

}  // namespace

PadState readGamepad() {
  PadState pad;
  // An unplugged pad reads as a zeroed record (stick and hat full up and
  // left): it reads as no pad at all.
  if (!KInputState::isJoystickAttached(0)) return pad;
  pad.x = axis(KInputState::getJoystickX(0, false));
  pad.y = axis(KInputState::getJoystickY(0, false));
  uint32_t pov = KInputState::getJoystickPov(0);
  if (pov < 36000) {
    // Hundredths of a degree clockwise from up.
    double angle = pov / 100.0 * 3.14159265358979 / 180.0;
    pad.x = static_cast<float>(std::sin(angle));
    pad.y = static_cast<float>(-std::cos(angle));
  }
  pad.fire = KInputState::isJoystickButtonDown(0, kFaceButtons);
  pad.start = KInputState::isJoystickButtonDown(0, kStartButtons);
  return pad;
}

bool pollGamepadDevice(World &world, PadDevice &device, uint32_t now) {
  if (device.captured && !KInputState::isJoystickAttached(0)) {
    device.captured = false;
    device.triedAt = now == 0 ? 1 : now;
    // What it held goes up; a throw it held is not thrown.
    world.pad.fire = world.pad.start = false;
    applyGamepad(world, PadState());
  }
  if (!device.captured && (device.triedAt == 0 || now - device.triedAt > 2000)) {
    device.triedAt = now == 0 ? 1 : now;
    device.captured = KInputState::captureJoystick(0);
  }
  if (!device.captured) return false;
  applyGamepad(world, readGamepad());
  return true;
}

float padThrowDistance(const World &world, uint32_t heldMs) {
  float p = std::min(std::max(throwProgress(world, heldMs), 1.0f), 1.5f);
  return kPadThrowNearest + (kPadThrowFarthest - kPadThrowNearest) * (p - 1.0f) / 0.5f;
}

void padAimPoint(const World &world, float *x, float *y) {
  const ScreenArea window = playWindow();
  float fx = world.facingX, fy = world.facingY;
  uint32_t held = world.pressTime != 0 ? world.clock() - world.pressTime : 0;
  vecNormalize(fx, fy, padThrowDistance(world, held));
  *x = std::min(std::max(world.player.x + fx - world.cameraX, window.left), window.right - 1);
  *y = std::min(std::max(world.player.y + fy - world.cameraY, window.top), window.bottom - 1);
}

void applyGamepad(World &world, const PadState &now) {
  const PadState before = world.pad;
  world.pad = now;
  int32_t x = lean(now.x), y = lean(now.y);
  switch (world.events) {
    case EVENTS_PLAY:
      // A level start lets go of every direction: the stick's are pressed again.
      if (world.padX != 0 && !(world.player.dirX * static_cast<float>(-world.padX) > 0)) world.padX = 0;
      if (world.padY != 0 && !(world.player.dirY * static_cast<float>(-world.padY) > 0)) world.padY = 0;
      drive(world, x, y);
      if (now.fire != before.fire) {
        // Paused, the button takes the chosen row (go on, or leave the level).
        bool choosing = world.gameState == GAME_PAUSED;
        mouse(world, now.fire ? K_EVENT_MOUSEDOWN : K_EVENT_MOUSEUP);
        if (choosing && !now.fire) send(world, K_EVENT_KEYUP, K_KEY_RETURN);
      }
      // Start goes on from the ready screen as a click does, and pauses in play.
      if (before.start && !now.start) {
        if (world.gameState == GAME_READY)
          mouse(world, K_EVENT_MOUSEUP);
        else
          send(world, K_EVENT_KEYUP, K_KEY_P);
      }
      break;
    case EVENTS_FRONT:
      choose(world, x, y);
      if ((before.fire && !now.fire) || (before.start && !now.start)) send(world, K_EVENT_KEYUP, K_KEY_RETURN);
      break;
    case EVENTS_ENDING:
      if ((before.fire && !now.fire) || (before.start && !now.start)) send(world, K_EVENT_KEYUP, K_KEY_RETURN);
      break;
    default:
      break;
  }
  world.padX = x;
  world.padY = y;
  // The way the harvester drives (it moves against its direction keys).
  if (world.player.dirX != 0 || world.player.dirY != 0) {
    world.facingX = -world.player.dirX;
    world.facingY = -world.player.dirY;
  }
}
