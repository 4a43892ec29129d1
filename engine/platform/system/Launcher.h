// Launcher: hands a URL or a document to the desktop's opener (xdg-open) on
// a short-lived worker thread. The opener is started with posix_spawnp and an
// argument vector, never through a shell, so the text reaches it unchanged.
// POSIX threads and process spawning.
#pragma once

#include <string>
#include <vector>

namespace kengine::platform {

// Starts a detached worker that runs the opener with the text as its one
// argument, waits for it and ends. Nothing reports the outcome.
void launchDetached(const std::string &text);

// The argument vector the worker passes to posix_spawnp: the opener's name,
// then the text.
std::vector<std::string> launcherArguments(const std::string &text);

// Replaces the opener program (default "xdg-open"); the engine's tests point
// it at a harmless program. An empty name restores the default.
void setLauncherProgram(const std::string &program);

}  // namespace kengine::platform
