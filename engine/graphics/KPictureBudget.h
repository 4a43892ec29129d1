/// \file
/// The decoded-picture budget: the most memory one picture may take once
/// decoded, for every renderer. A picture file whose declared size needs
/// more fails to load (false) before anything is allocated, and a picture
/// file larger than the budget is not read at all. The default is 256 MiB
/// (an 8192 x 8192 picture), on top of each renderer's own texture-size
/// limit.
#pragma once

#include <cstddef>

#include "KEngineExport.h"

/// Sets the budget in bytes (width x height x 4 of the largest picture that
/// may load); 0 restores the default of 256 MiB. Applies to loads that start
/// afterwards.
KENGINE_API void setDecodedPictureBudget(size_t bytes);
/// The budget in bytes.
KENGINE_API size_t getDecodedPictureBudget();
