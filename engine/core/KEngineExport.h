/// \file
/// KENGINE_API marks what the engine library exports: its public classes and
/// functions. Everything else in the library is hidden.
#pragma once

#if defined(_WIN32)
#define KENGINE_API
#else
/// Exports a class or function from the engine's shared library.
#define KENGINE_API __attribute__((visibility("default")))
#endif
