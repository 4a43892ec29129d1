/// \file
/// KENGINE_API marks what the engine library exports: its public classes and
/// functions. Everything else in the library is hidden.
#pragma once

#if defined(_WIN32)
#define KENGINE_API
#define KENGINE_HIDDEN
#else
/// Exports a class or function from the engine's shared library.
#define KENGINE_API __attribute__((visibility("default")))
// On the engine's internal types nested in a public class, which would
// otherwise be exported with it.
#define KENGINE_HIDDEN __attribute__((visibility("hidden")))
#endif
