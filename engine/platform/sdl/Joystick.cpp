// Joysticks 0 and 1 are SDL joystick device indices 0 and 1. Axes
// -32768..32767 become 0..65535 (x, y, then z and r for the second stick);
// the point of view comes from hat 0 in hundredths of a degree clockwise
// from forward, 65535 when centred; bit n of the buttons is button n + 1.
#include "platform/sdl/SdlPlatform.h"

namespace kengine::platform {

// A slot is in use while its joystick is non-null, and it owns that open handle until
// releaseJoystick closes it. The window is only borrowed and may be null while the stick is still
// captured.
struct JoystickSlot {
  SDL_Joystick *joystick = nullptr;
  KPlatformWindow *window = nullptr;  // receives the MM_JOY messages
};

static JoystickSlot s_slots[2];

namespace detail {

// Testing first keeps repeated captures from raising SDL's reference count for the subsystem.
bool initJoystick() {
  if (SDL_WasInit(SDL_INIT_JOYSTICK)) return true;
  return SDL_InitSubSystem(SDL_INIT_JOYSTICK) == 0;
}

// Maps SDL's instance id, which is not a device index, back to slot 0 or 1, or -1 when neither
// open stick has it. The window is written only on a match and may come back null.
int joystickSlot(SDL_JoystickID instance, KPlatformWindow **window) {
  for (int i = 0; i < 2; i++) {
    if (s_slots[i].joystick && SDL_JoystickInstanceID(s_slots[i].joystick) == instance) {
      if (window) *window = s_slots[i].window;
      return i;
    }
  }
  return -1;
}

// Drops the pointer before it can dangle; the stick stays open and readable.
void forgetJoystickWindow(KPlatformWindow *window) {
  for (JoystickSlot &slot : s_slots)
    if (slot.window == window) slot.window = nullptr;
}

}  // namespace detail

bool captureJoystick(int index, KPlatformWindow *window) {
  if (index < 0 || index > 1 || !detail::initJoystick()) return false;
  // Closes any earlier capture of this slot first, so its handle is not leaked. A capture that
  // fails after this point leaves no stick open there.
  releaseJoystick(index);
  SDL_JoystickUpdate();
  if (index >= SDL_NumJoysticks()) return false;
  s_slots[index].joystick = SDL_JoystickOpen(index);
  s_slots[index].window = isWindow(window) ? window : nullptr;
  return s_slots[index].joystick != nullptr;
}

void releaseJoystick(int index) {
  if (index < 0 || index > 1) return;
  if (s_slots[index].joystick) SDL_JoystickClose(s_slots[index].joystick);
  s_slots[index] = JoystickSlot();
}

static uint32_t axisValue(SDL_Joystick *joystick, int axis) {
  // A missing axis reads as about the middle of 0..65535, not as an extreme.
  if (axis >= SDL_JoystickNumAxes(joystick)) return 32767;
  return static_cast<uint32_t>(SDL_JoystickGetAxis(joystick, axis) + 32768);
}

static uint32_t povValue(SDL_Joystick *joystick) {
  if (SDL_JoystickNumHats(joystick) < 1) return 65535;
  switch (SDL_JoystickGetHat(joystick, 0)) {
    case SDL_HAT_UP:
      return 0;
    case SDL_HAT_RIGHTUP:
      return 4500;
    case SDL_HAT_RIGHT:
      return 9000;
    case SDL_HAT_RIGHTDOWN:
      return 13500;
    case SDL_HAT_DOWN:
      return 18000;
    case SDL_HAT_LEFTDOWN:
      return 22500;
    case SDL_HAT_LEFT:
      return 27000;
    case SDL_HAT_LEFTUP:
      return 31500;
    default:
      return 65535;
  }
}

bool readJoystick(int index, JoystickState *state) {
  if (index < 0 || index > 1 || !state) return false;
  SDL_Joystick *joystick = s_slots[index].joystick;
  if (!joystick || !SDL_JoystickGetAttached(joystick)) return false;
  SDL_JoystickUpdate();
  state->x = axisValue(joystick, 0);
  state->y = axisValue(joystick, 1);
  state->z = axisValue(joystick, 2);
  state->r = axisValue(joystick, 3);
  state->pov = povValue(joystick);
  state->buttons = 0;
  int buttons = SDL_JoystickNumButtons(joystick);
  // The mask has 32 bits, so later buttons are ignored; button index 3 alone gives 8.
  for (int b = 0; b < buttons && b < 32; b++)
    if (SDL_JoystickGetButton(joystick, b)) state->buttons |= 1u << b;
  return true;
}

}  // namespace kengine::platform
