// Game windows behind other programs' windows, on an X server of their own:
// programs started together each get their window open whichever ends up in
// front, and exposures that arrive while a window waits in the background
// (or while it presents without waiting) are repainted without one frame
// ever being presented inside another. Both renderers.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <poll.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <atomic>
#include <chrono>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include "KEngineFactory.h"
#include "KGameWindow.h"
#include "dx/KGameWindowDX.h"
#include "gl/KGameWindowGL.h"
#include "platform/Platform.h"
#include "support/XInput.h"

// Last: Xlib defines names such as None and Bool as macros.
#include <X11/Xlib.h>

extern char **environ;

namespace {

using Clock = std::chrono::steady_clock;

struct Renderer {
  int kind;
  const char *name;
};
void PrintTo(const Renderer &r, std::ostream *out) { *out << r.name; }
const Renderer kRenderers[] = {{K_OPENGL, "OpenGL"}, {K_DIRECTX, "software device"}};

// ---- several programs on one server ----

struct Opener {
  pid_t pid = 0;
  int input = -1;   // the program's standard input: closing it ends the program
  int output = -1;  // its standard output
  std::string said;
};

Opener startOpener(int kind, const std::string &title) {
  Opener o;
  // Close-on-exec, so that no program holds another's input open.
  int in[2], out[2];
  if (pipe2(in, O_CLOEXEC) != 0) return o;
  if (pipe2(out, O_CLOEXEC) != 0) {
    close(in[0]);
    close(in[1]);
    return o;
  }
  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init(&actions);
  posix_spawn_file_actions_adddup2(&actions, in[0], 0);
  posix_spawn_file_actions_adddup2(&actions, out[1], 1);
  std::string program = KENGINE_WINDOW_OPENER, kindText = std::to_string(kind);
  std::vector<char *> argv = {&program[0], &kindText[0], const_cast<char *>(title.c_str()), nullptr};
  if (posix_spawn(&o.pid, program.c_str(), &actions, nullptr, argv.data(), environ) != 0) o.pid = 0;
  posix_spawn_file_actions_destroy(&actions);
  close(in[0]);
  close(out[1]);
  o.input = in[1];
  o.output = out[0];
  return o;
}

void stopOpener(Opener &o) {
  if (o.input >= 0) close(o.input);
  if (o.pid > 0) {
    // A program still inside openWindow never reads its input: it is killed.
    bool ended = false;
    for (int i = 0; i < 400 && !ended; i++) {
      int status;
      ended = waitpid(o.pid, &status, WNOHANG) == o.pid;
      if (!ended) usleep(5000);  // the poll interval
    }
    if (!ended) {
      kill(o.pid, SIGKILL);
      waitpid(o.pid, nullptr, 0);
    }
  }
  if (o.output >= 0) close(o.output);
}

// Reads what the programs print until each has said whether its window
// opened, or the deadline passes.
void collectReports(std::vector<Opener> &openers, Clock::time_point deadline) {
  for (;;) {
    std::vector<pollfd> fds;
    std::vector<Opener *> waiting;
    for (Opener &o : openers)
      if (o.said.find('\n') == std::string::npos && o.output >= 0) {
        fds.push_back({o.output, POLLIN, 0});
        waiting.push_back(&o);
      }
    auto left = std::chrono::duration_cast<std::chrono::milliseconds>(deadline - Clock::now()).count();
    if (fds.empty() || left <= 0) return;
    if (poll(fds.data(), fds.size(), static_cast<int>(left)) <= 0) continue;
    for (size_t i = 0; i < fds.size(); i++) {
      if (!(fds[i].revents & (POLLIN | POLLHUP))) continue;
      char buffer[64];
      ssize_t n = read(fds[i].fd, buffer, sizeof(buffer));
      if (n > 0)
        waiting[i]->said.append(buffer, static_cast<size_t>(n));
      else
        waiting[i]->said += "(ended)\n";
    }
  }
}

// Four programs started at once fight over the focus: most of their windows
// open behind another's. Each openWindow returns, in front or not.
TEST(ProgramsStartedTogether, EveryWindowOpensWhetherOrNotItIsInFront) {
  for (const Renderer &r : kRenderers) {
    SCOPED_TRACE(r.name);
    for (int round = 0; round < 3; round++) {
      std::vector<Opener> openers;
      for (int i = 0; i < 4; i++)
        openers.push_back(startOpener(r.kind, "opener " + std::to_string(round) + "-" + std::to_string(i)));
      collectReports(openers, Clock::now() + std::chrono::seconds(20));
      for (Opener &o : openers) EXPECT_EQ(o.said, "opened 1\n") << "program " << o.pid;
      for (Opener &o : openers) stopOpener(o);
    }
  }
}

// ---- exposures in the background ----

// How deep presentFrame calls nest, and the paint messages the window got.
struct Counts {
  int depth = 0, deepest = 0, paints = 0;
};
Counts s_counts;

bool countPaints(KWindowHandle, uint32_t message, uintptr_t, intptr_t) {
  if (message == kengine::platform::WM_PAINT) s_counts.paints++;
  return true;
}

template <class Base>
class CountingWindow : public Base {
 public:
  void presentFrame(bool waitWhileInactive, bool resetViewAfter) override {
    s_counts.depth++;
    if (s_counts.depth > s_counts.deepest) s_counts.deepest = s_counts.depth;
    Base::presentFrame(waitWhileInactive, resetViewAfter);
    s_counts.depth--;
  }
};

std::unique_ptr<KGameWindow> countingWindow(int kind) {
  if (kind == K_OPENGL) return std::make_unique<CountingWindow<KGameWindowGL>>();
  return std::make_unique<CountingWindow<KGameWindowDX>>();
}

const char *const kTitle = "background test";

// Another X client that covers a rectangle and uncovers it again, `cycles`
// times, each uncovering an exposure of what lies below; then, when the
// caller is done or after ten seconds, optionally gives the focus to the
// window titled kTitle.
struct Exposer {
  std::atomic<bool> finished{false};    // the exposures were all made
  std::atomic<bool> callerDone{false};  // set by the test
  std::atomic<bool> rescued{false};     // the focus was given back at the deadline
  std::atomic<bool> frameShown{false};  // the rectangle showed pure red afterwards
  std::thread thread;

  void start(int x, int y, int w, int h, int cycles, bool focusAtOnce, bool lookForRed) {
    thread = std::thread([=] {
      Display *display = XOpenDisplay(nullptr);
      if (!display) {
        finished = true;
        return;
      }
      Window cover = XCreateSimpleWindow(display, DefaultRootWindow(display), x, y, static_cast<unsigned>(w),
                                         static_cast<unsigned>(h), 0, 0, 0x00FF00);
      for (int i = 0; i < cycles; i++) {
        XMapRaised(display, cover);
        XSync(display, False);
        XUnmapWindow(display, cover);
        XSync(display, False);
      }
      XDestroyWindow(display, cover);
      XCloseDisplay(display);
      finished = true;
      if (lookForRed)
        frameShown = testx::waitFor([&] {
          std::vector<uint32_t> pixels;
          if (!testx::readScreen(x, y, w, h, &pixels)) return false;
          for (uint32_t p : pixels)
            if (p != 0xFF0000) return false;
          return true;
        });
      if (!focusAtOnce) {
        auto deadline = Clock::now() + std::chrono::seconds(10);
        while (!callerDone && Clock::now() < deadline) std::this_thread::sleep_for(std::chrono::milliseconds(5));
        if (callerDone) return;
        rescued = true;
      }
      testx::focusWindow(kTitle);
    });
  }
  void join() {
    if (thread.joinable()) thread.join();
  }
};

class Exposures : public ::testing::TestWithParam<Renderer> {
 protected:
  void SetUp() override {
    s_counts = Counts();
    window = countingWindow(GetParam().kind);
    window->setMessageHook(countPaints);
    ASSERT_TRUE(window->openWindow(200, 150, 32, true, kTitle));
    ASSERT_TRUE(testx::waitFor([&] { return window->isForeground(); }, [&] { window->dispatchOneMessage(); }));
    // A pure red frame, then another program in front.
    window->setClearColor(1, 0, 0, 1);
    window->setView(0, 0, 0, 1, true);
    window->presentFrame(false, false);
    kengine::platform::clientToScreen(window->getWindowHandle(), &x, &y);
    ASSERT_TRUE(testx::openForeignWindow("another program"));
    ASSERT_TRUE(testx::waitFor([&] { return !window->isForeground(); }));
    s_counts = Counts();
  }
  void TearDown() override {
    exposer.join();
    testx::closeForeignWindow();
    window.reset();
  }
  std::unique_ptr<KGameWindow> window;
  Exposer exposer;
  int x = 0, y = 0;
};

TEST_P(Exposures, WhileTheFlipWaitsInTheBackgroundAreRepaintedWithoutNesting) {
  bool gl = GetParam().kind == K_OPENGL;
  exposer.start(x, y, 200, 150, 300, true, gl);
  window->presentFrame(true, true);
  exposer.join();
  // Back in front: the wait ended once, having held one frame.
  EXPECT_TRUE(window->isForeground());
  EXPECT_EQ(s_counts.deepest, 1);
  EXPECT_EQ(s_counts.depth, 0);
  // The OpenGL window shows its frame again where it was uncovered; the
  // software-device window leaves paints to the default handling.
  if (gl) {
    EXPECT_GT(s_counts.paints, 0);
    EXPECT_TRUE(exposer.frameShown);
  }
}

TEST_P(Exposures, WhileFramesArePresentedWithoutWaitingNeverHoldTheLoop) {
  exposer.start(x, y, 200, 150, 300, false, false);
  int frames = 0;
  while (!exposer.finished || frames < 10) {
    window->presentFrame(false, true);
    frames++;
  }
  // Nothing more is queued: every paint is handled now.
  for (int i = 0; i < 50; i++) window->presentFrame(false, true);
  exposer.callerDone = true;
  exposer.join();
  EXPECT_FALSE(exposer.rescued);
  EXPECT_FALSE(window->isForeground());
  EXPECT_EQ(s_counts.deepest, 1);
  if (GetParam().kind == K_OPENGL) {
    EXPECT_GT(s_counts.paints, 0);
  }
}

INSTANTIATE_TEST_SUITE_P(Renderers, Exposures, ::testing::ValuesIn(kRenderers),
                         [](const ::testing::TestParamInfo<Renderer> &param) {
                           return param.param.kind == K_OPENGL ? "OpenGL" : "SoftwareDevice";
                         });

}  // namespace
