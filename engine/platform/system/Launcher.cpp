#include "platform/system/Launcher.h"

#include <spawn.h>
#include <sys/wait.h>

#include <cerrno>
#include <mutex>
#include <thread>

extern char **environ;

namespace kengine::platform {

namespace {

std::mutex s_programLock;
std::string s_program = "xdg-open";

std::string launcherProgram() {
  std::lock_guard<std::mutex> lock(s_programLock);
  return s_program;
}

void runLauncher(const std::vector<std::string> &arguments) {
  std::vector<char *> argv;
  for (const std::string &argument : arguments) argv.push_back(const_cast<char *>(argument.c_str()));
  argv.push_back(nullptr);
  pid_t child;
  if (posix_spawnp(&child, argv[0], nullptr, nullptr, argv.data(), environ) != 0) return;
  // Reap the opener so that it leaves no zombie behind.
  int status;
  while (waitpid(child, &status, 0) < 0 && errno == EINTR) {
  }
}

}  // namespace

std::vector<std::string> launcherArguments(const std::string &text) { return {launcherProgram(), text}; }

void setLauncherProgram(const std::string &program) {
  std::lock_guard<std::mutex> lock(s_programLock);
  s_program = program.empty() ? std::string("xdg-open") : program;
}

void launchDetached(const std::string &text) {
  std::vector<std::string> arguments = launcherArguments(text);
  try {
    std::thread(runLauncher, std::move(arguments)).detach();
  } catch (...) {
    // No thread could be started: the request is dropped, as any failure is.
  }
}

}  // namespace kengine::platform
