/// \file
/// KENGINE_API marks what the engine library exports: its public classes and
/// functions. Everything else in the library is hidden (KENGINE_HIDDEN for
/// internal types nested in public classes).
#pragma once

#if defined(_WIN32)
#define KENGINE_API
#define KENGINE_HIDDEN
#else
/// Exports a class or function from the engine's shared library.
#define KENGINE_API __attribute__((visibility("default")))
/// Keeps an engine-internal type nested in a public class out of the
/// library's exports (it would be exported with its class otherwise).
#define KENGINE_HIDDEN __attribute__((visibility("hidden")))
#endif
