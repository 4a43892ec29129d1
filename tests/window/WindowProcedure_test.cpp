// Window messages as engine events, with real X input (XTest through
// xdotool) sent to an OpenGL game window under Xvfb.
#include <SDL.h>
#include <gtest/gtest.h>

#include <cstring>
#include <memory>
#include <vector>

#include "KEngineFactory.h"
#include "KGameWindow.h"
#include "KInputState.h"
#include "platform/Platform.h"
#include "support/EventLog.h"
#include "support/XInput.h"

using testx::events;
using testx::eventsOfType;

namespace {

// Sends real key, mouse, wheel and close input to a game window and checks the KWindowEvent
// records and window state that come out. The fixture opens a fresh window for each test, sets the
// recording callback and empties the shared log once the opening traffic is through. A test then
// sends input, lets messages through until an awaited event is logged, and reads the log by type.
// Input comes from another process, so a check made without waiting first would race with it.
// Hooks and callbacks are plain functions without a context argument, so what they count or
// collect lives in statics.
const char *kTitle = "window messages test";

class Messages : public ::testing::Test {
 protected:
  void SetUp() override {
    events().clear();
    s_hookCalls = 0;
    window.reset(newGameWindow(K_OPENGL, false));
    ASSERT_NE(window, nullptr);
    window->setEventCallback(testx::recordEvent);
    ASSERT_TRUE(window->openWindow(240, 180, 32, true, kTitle));
    ASSERT_TRUE(window->isForeground());
    // The pointer rests inside the client area.
    KInputState::setMousePosition(100, 80);
    // The result is not asserted: if the pointer never arrives, setup still goes on and the
    // failure shows in a test that reads coordinates.
    testx::pumpUntil(window.get(), [] { return KInputState::getMouseX() == 100 && KInputState::getMouseY() == 80; });
    testx::syncServer();
    testx::drain(window.get());
    // Opening the window and moving the pointer cause events of their own. Clearing after the
    // drain keeps them out of the exact counts the tests make.
    events().clear();
  }
  void TearDown() override {
    // A failed ASSERT can leave a test between its keydown and keyup, so held input is let go
    // here, before the next test starts.
    testx::releaseAll();
    window.reset();
  }

  std::unique_ptr<KGameWindow> window;
  static int s_hookCalls;
};
int Messages::s_hookCalls = 0;

TEST_F(Messages, KeyPressGivesKeyDownCharAndKeyUpWithTheEngineCode) {
  ASSERT_TRUE(testx::xdotool({"key", "w"}));
  // The release is the last of the three events, so once it is logged the other two are there as
  // well.
  ASSERT_TRUE(testx::pumpUntil(window.get(), [] { return eventsOfType({K_EVENT_KEYUP}).size() == 1; }));
  auto keys = eventsOfType({K_EVENT_KEYDOWN, K_EVENT_CHAR, K_EVENT_KEYUP});
  ASSERT_EQ(keys.size(), 3u);
  EXPECT_EQ(keys[0].type, K_EVENT_KEYDOWN);
  EXPECT_EQ(keys[0].key, 47);
  EXPECT_EQ(keys[0].virtualKey, 'W');
  EXPECT_EQ(keys[0].message, 0x0100);
  EXPECT_EQ(keys[0].character, 0x11);  // the scan code
  // The low word is the repeat count, 1, and bits 16 to 23 hold the scan code, 0x11.
  EXPECT_EQ(keys[0].lParam, 0x00110001);
  EXPECT_EQ(keys[1].type, K_EVENT_CHAR);
  EXPECT_EQ(keys[1].character, 'w');
  // A character event names no key: both key fields are empty and only the character is filled in.
  EXPECT_EQ(keys[1].key, K_KEY_NONE);
  EXPECT_EQ(keys[1].virtualKey, 0);
  EXPECT_EQ(keys[2].type, K_EVENT_KEYUP);
  EXPECT_EQ(keys[2].key, 47);
  EXPECT_EQ(keys[2].character, 'W');  // the virtual key
  // The press value 0x00110001 with bits 30 (was down before) and 31 (is being released) set. The
  // cast keeps a sign extension of bit 31 out of the comparison.
  EXPECT_EQ(static_cast<uint32_t>(keys[2].lParam), 0xC0110001u);
}

namespace {
std::vector<uintptr_t> s_charCodes;
// Only records: returning true lets the message go on to the event callback, which the test needs
// for its five logged events.
bool recordCharCodes(KWindowHandle, uint32_t message, uintptr_t wParam, intptr_t) {
  if (message == 0x0102) s_charCodes.push_back(wParam);  // WM_CHAR
  return true;
}
}  // namespace

TEST_F(Messages, CharactersBeyondEightBitsArriveAsQuestionMarks) {
  s_charCodes.clear();
  window->setMessageHook(recordCharCodes);
  // Text without a key press of its own, as an input method sends it.
  SDL_Window *focus = SDL_GetKeyboardFocus();
  ASSERT_NE(focus, nullptr);
  SDL_Event e;
  SDL_zero(e);
  e.type = SDL_TEXTINPUT;
  // The event is addressed by window id, so it has to carry the id of the window that holds the
  // keyboard focus.
  e.text.windowID = SDL_GetWindowID(focus);
  // The literal is in two pieces because a hex escape takes in every hex digit that follows:
  // "\xA9A" would be read as one escape, not as the byte 0xA9 and an A.
  strcpy(e.text.text,
         "\xC4\x9B\xC4\x8D\xC4\x88\xC3\xA9"
         "A");  // e caron, c caron, C circumflex, e acute, A
  ASSERT_EQ(SDL_PushEvent(&e), 1);
  // Five events for nine bytes of UTF-8: one for each code point, not one for each byte.
  ASSERT_TRUE(testx::pumpUntil(window.get(), [] { return eventsOfType({K_EVENT_CHAR}).size() == 5; }));
  auto chars = eventsOfType({K_EVENT_CHAR});
  // Not Escape (0x1B), Return (0x0D) and Backspace (0x08), the code points' low bytes.
  const uint8_t expected[] = {'?', '?', '?', 0xE9, 'A'};
  for (int i = 0; i < 5; i++) EXPECT_EQ(chars[i].character, expected[i]) << i;
  // The hook sees the whole code points.
  EXPECT_EQ(s_charCodes, (std::vector<uintptr_t>{0x11B, 0x10D, 0x108, 0xE9, 'A'}));
  window->setMessageHook(nullptr);
}

TEST_F(Messages, KeysMapToTheirEngineCodes) {
  const struct {
    const char *xkey;
    // The engine code is a numbering separate from the virtual key. Shift and Control have no
    // engine code, yet they still give a key down event with their virtual key and scan code.
    int virtualKey, key, scan;
    bool extended;
  } cases[] = {
      {"Left", 0x25, 0, 0x4B, true},
      {"Down", 0x28, 2, 0x50, true},
      {"space", 0x20, 4, 0x39, false},
      {"Return", 0x0D, 7, 0x1C, false},
      {"F1", 0x70, 10, 0x3B, false},
      {"Escape", 0x1B, 24, 0x01, false},
      {"a", 'A', 25, 0x1E, false},
      {"0", '0', 51, 0x0B, false},
      {"KP_Add", 0x6B, 72, 0x4E, false},
      {"Home", 0x24, 94, 0x47, true},
      {"Next", 0x22, 99, 0x51, true},
      {"Shift_L", 0x10, K_KEY_NONE, 0x2A, false},
      {"Control_L", 0x11, K_KEY_NONE, 0x1D, false},
  };
  for (const auto &c : cases) {
    SCOPED_TRACE(c.xkey);
    // Without this the wait below would be met at once by the release of the row before.
    events().clear();
    ASSERT_TRUE(testx::xdotool({"key", c.xkey}));
    ASSERT_TRUE(testx::pumpUntil(window.get(), [] { return eventsOfType({K_EVENT_KEYUP}).size() == 1; }));
    auto down = eventsOfType({K_EVENT_KEYDOWN});
    ASSERT_EQ(down.size(), 1u);
    EXPECT_EQ(down[0].virtualKey, c.virtualKey);
    EXPECT_EQ(down[0].key, c.key);
    EXPECT_EQ(down[0].character, c.scan);
    // Bit 24 is the extended-key flag, which sets the arrow and navigation keys apart from the
    // number pad keys that share their scan codes.
    EXPECT_EQ((down[0].lParam >> 24) & 1, c.extended ? 1 : 0);
  }
}

TEST_F(Messages, HeldKeyRepeatsWithThePreviousStateBit) {
  ASSERT_TRUE(testx::xdotool({"keydown", "d"}));
  // Held past the X server's repeat delay, the key comes again.
  testx::pumpUntil(window.get(), [] { return eventsOfType({K_EVENT_KEYDOWN}).size() >= 3; });
  ASSERT_TRUE(testx::xdotool({"keyup", "d"}));
  ASSERT_TRUE(testx::pumpUntil(window.get(), [] { return eventsOfType({K_EVENT_KEYUP}).size() == 1; }));
  auto down = eventsOfType({K_EVENT_KEYDOWN});
  // The wait above may time out unasserted, so two key downs are enough here: the press and at
  // least one repeat.
  ASSERT_GE(down.size(), 2u) << "the X server repeats held keys";
  // Bit 30 says whether the key was already down: clear for the first press, set for each repeat
  // after it.
  EXPECT_EQ(down[0].lParam & (1 << 30), 0);
  for (size_t i = 1; i < down.size(); i++) {
    // Engine codes of letters follow the alphabet from a at 25, so d is 25 + 3 = 28.
    EXPECT_EQ(down[i].key, 28);
    EXPECT_NE(down[i].lParam & (1 << 30), 0);
  }
}

TEST_F(Messages, DoubleClickGivesDownUpDoubleClickUp) {
  // 40 ms between the clicks is short enough for them to count as one double click.
  ASSERT_TRUE(testx::xdotool({"click", "--repeat", "2", "--delay", "40", "1"}));
  ASSERT_TRUE(testx::pumpUntil(window.get(), [] { return eventsOfType({K_EVENT_MOUSEUP}).size() == 2; }));
  auto clicks = eventsOfType({K_EVENT_MOUSEDOWN, K_EVENT_MOUSEUP, K_EVENT_DOUBLECLICK});
  ASSERT_EQ(clicks.size(), 4u);
  // The second press comes as a double click in place of a mouse down, not in addition to one.
  const int expected[] = {K_EVENT_MOUSEDOWN, K_EVENT_MOUSEUP, K_EVENT_DOUBLECLICK, K_EVENT_MOUSEUP};
  for (int i = 0; i < 4; i++) {
    EXPECT_EQ(clicks[i].type, expected[i]) << i;
    EXPECT_EQ(clicks[i].button, 1);
    // The position where the fixture left the pointer.
    EXPECT_EQ(clicks[i].mouseX, 100);
    EXPECT_EQ(clicks[i].mouseY, 80);
  }
  // WM_LBUTTONDBLCLK.
  EXPECT_EQ(clicks[2].message, 0x0203);
}

TEST_F(Messages, MiddleDoubleClickHasNoEventKind) {
  ASSERT_TRUE(testx::xdotool({"click", "--repeat", "2", "--delay", "40", "2"}));
  ASSERT_TRUE(testx::pumpUntil(window.get(), [] { return eventsOfType({K_EVENT_MOUSEUP}).size() == 2; }));
  bool found = false;
  for (const KWindowEvent &e : events()) {
    // WM_MBUTTONDBLCLK. The callback still gets the message, but with no event kind and no button.
    if (e.message == 0x0209) {
      found = true;
      EXPECT_EQ(e.type, K_EVENT_NONE);
      EXPECT_EQ(e.button, 0);
    }
  }
  EXPECT_TRUE(found);
  // One mouse down for two presses, since the second press became the message without a kind.
  EXPECT_EQ(eventsOfType({K_EVENT_MOUSEDOWN}).size(), 1u);
  // The engine numbers buttons left 1, right 2, middle 3, while X has the middle as 2 and the
  // right as 3.
  EXPECT_EQ(eventsOfType({K_EVENT_MOUSEDOWN})[0].button, 3);
}

TEST_F(Messages, RightButtonReleaseBringsTheContextMenu) {
  ASSERT_TRUE(testx::xdotool({"click", "3"}));
  // The menu follows the release, so waiting for it means that the press and the release are
  // logged too.
  ASSERT_TRUE(testx::pumpUntil(window.get(), [] { return eventsOfType({K_EVENT_CONTEXTMENU}).size() == 1; }));
  auto seq = eventsOfType({K_EVENT_MOUSEDOWN, K_EVENT_MOUSEUP, K_EVENT_CONTEXTMENU});
  ASSERT_EQ(seq.size(), 3u);
  EXPECT_EQ(seq[0].button, 2);
  EXPECT_EQ(seq[1].button, 2);
  EXPECT_EQ(seq[2].type, K_EVENT_CONTEXTMENU);
  EXPECT_EQ(seq[2].button, 0);
}

TEST_F(Messages, WheelNotchesAre120AndTheLastOneIsKept) {
  // X reports the wheel as buttons: 4 is a notch up, 5 a notch down.
  ASSERT_TRUE(testx::xdotool({"click", "4"}));
  ASSERT_TRUE(testx::pumpUntil(window.get(), [] { return eventsOfType({K_EVENT_WHEEL}).size() == 1; }));
  EXPECT_EQ(eventsOfType({K_EVENT_WHEEL})[0].wheelDelta, 120);
  EXPECT_EQ(KInputState::takeWheelDelta(), 120);
  // Taking the delta resets it, so a second call finds nothing.
  EXPECT_EQ(KInputState::takeWheelDelta(), 0);

  ASSERT_TRUE(testx::xdotool({"click", "5"}));
  ASSERT_TRUE(testx::xdotool({"click", "5"}));
  // Three, because the upward notch from the first half is still in the log; index 2 is therefore
  // the last downward one.
  ASSERT_TRUE(testx::pumpUntil(window.get(), [] { return eventsOfType({K_EVENT_WHEEL}).size() == 3; }));
  EXPECT_EQ(eventsOfType({K_EVENT_WHEEL})[2].wheelDelta, -120);
  EXPECT_EQ(KInputState::takeWheelDelta(), -120);  // the last notch, not the sum
}

TEST_F(Messages, CloseBoxRequestsQuitAndLeavesTheWindowOpen) {
  ASSERT_TRUE(testx::sendCloseRequest(kTitle));
  ASSERT_TRUE(testx::pumpUntil(window.get(), [&] { return window->isQuitRequested(); }));
  // Closing only sets the quit flag; the program decides when the window goes.
  EXPECT_TRUE(kengine::platform::isWindow(window->getWindowHandle()));
  bool sawClose = false;
  // WM_CLOSE has no event kind, but it reaches the callback before it is acted on.
  for (const KWindowEvent &e : events()) sawClose |= e.message == 0x0010 && e.type == K_EVENT_NONE;
  EXPECT_TRUE(sawClose);
}

int s_closesRefused = 0;
// Refuses only WM_CLOSE. Other messages have to get true, or the window would stop handling them.
bool refuseClose(KWindowHandle, uint32_t message, uintptr_t, intptr_t) {
  if (message != 0x0010) return true;
  s_closesRefused++;
  return false;
}

TEST_F(Messages, HookReturningFalseForCloseKeepsTheWindowFromQuitting) {
  window->setMessageHook(refuseClose);
  s_closesRefused = 0;
  ASSERT_TRUE(testx::sendCloseRequest(kTitle));
  ASSERT_TRUE(testx::pumpUntil(window.get(), [] { return s_closesRefused == 1; }));
  // Lets anything that might still follow the refused close through, so that the checks for
  // absence below mean something.
  testx::drain(window.get());
  EXPECT_FALSE(window->isQuitRequested());
  for (const KWindowEvent &e : events()) EXPECT_NE(e.message, 0x0010);  // consumed before the callback
  window->setMessageHook(nullptr);
  // The same request with the hook gone does quit, which shows that the hook alone held it back.
  ASSERT_TRUE(testx::sendCloseRequest(kTitle));
  EXPECT_TRUE(testx::pumpUntil(window.get(), [&] { return window->isQuitRequested(); }));
}

// Logs the event as the usual callback would, but returns false, so the window does no further
// handling of it.
bool consumeAll(KWindowEvent *event) {
  testx::events().push_back(*event);
  return false;
}

TEST_F(Messages, CallbackReturningFalseConsumesTheMessage) {
  window->setEventCallback(consumeAll);
  ASSERT_TRUE(testx::sendCloseRequest(kTitle));
  ASSERT_TRUE(testx::xdotool({"click", "3"}));
  ASSERT_TRUE(testx::pumpUntil(window.get(), [] { return eventsOfType({K_EVENT_MOUSEUP}).size() == 1; }));
  // A context menu would come after the release that ended the wait, so the queue is emptied
  // before its absence is checked.
  testx::drain(window.get());
  EXPECT_FALSE(window->isQuitRequested());
  // The context menu comes from the system's default handling, which never ran.
  EXPECT_TRUE(eventsOfType({K_EVENT_CONTEXTMENU}).empty());
}

TEST_F(Messages, AltF4ClosesLikeTheCloseBox) {
  ASSERT_TRUE(testx::xdotool({"key", "alt+F4"}));
  ASSERT_TRUE(testx::pumpUntil(window.get(), [&] { return window->isQuitRequested(); }));
  EXPECT_TRUE(kengine::platform::isWindow(window->getWindowHandle()));
  // The key goes as a system key message, which has no event kind.
  EXPECT_TRUE(eventsOfType({K_EVENT_KEYDOWN}).empty());
}

TEST_F(Messages, OneMessagePerDispatch) {
  ASSERT_TRUE(testx::xdotool({"key", "a", "b"}));
  // All six messages are in the queue before the first dispatch.
  ASSERT_TRUE(testx::waitFor([] { return kengine::platform::queuedMessageCount() >= 4; }));
  // a down, its character, a up, b down, its character, b up.
  const int expected[] = {K_EVENT_KEYDOWN, K_EVENT_CHAR, K_EVENT_KEYUP, K_EVENT_KEYDOWN, K_EVENT_CHAR, K_EVENT_KEYUP};
  for (size_t i = 0; i < 6; i++) {
    window->dispatchOneMessage();
    // The log must grow by exactly one for each call; a dispatch that emptied the queue would fail
    // on the first round.
    ASSERT_EQ(events().size(), i + 1);
    EXPECT_EQ(events()[i].type, expected[i]) << i;
  }
}

TEST_F(Messages, SystemToolsWaitLetsMessagesThrough) {
  ASSERT_TRUE(testx::xdotool({"key", "q"}));
  ASSERT_TRUE(testx::waitFor([] { return kengine::platform::queuedMessageCount() >= 2; }));
  // The key messages are still queued at this point, and no pump follows, so the events below come
  // from the dispatching done inside this wait.
  KSysTools::wait(150, true);
  auto keys = eventsOfType({K_EVENT_KEYDOWN, K_EVENT_KEYUP});
  ASSERT_EQ(keys.size(), 2u);
  EXPECT_EQ(keys[0].key, 41);
}

TEST_F(Messages, CallbackAndHookCanBeReplacedFromInsideTheCallback) {
  // Statics, because a lambda that captures anything does not convert to the plain function
  // pointer the callback is.
  static KGameWindow *s_window;
  static int s_first, s_second;
  s_window = window.get();
  s_first = s_second = 0;
  KEventCallback second = [](KWindowEvent *) {
    s_second++;
    return true;
  };
  static KEventCallback s_next;
  s_next = second;
  window->setEventCallback([](KWindowEvent *e) {
    if (e->type == K_EVENT_KEYDOWN) {
      s_first++;
      // Replaces the callback while it is still running. The key down ends here, and the character
      // and the key up then go to the second one, which makes the two calls awaited below.
      s_window->setEventCallback(s_next);
    }
    return true;
  });
  ASSERT_TRUE(testx::xdotool({"key", "x"}));
  ASSERT_TRUE(testx::pumpUntil(window.get(), [] { return s_second >= 2; }));
  EXPECT_EQ(s_first, 1);
}

}  // namespace
