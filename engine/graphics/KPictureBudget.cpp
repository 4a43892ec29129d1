/*
 * Holds one process-wide byte limit, 256 MiB at first; setting zero restores that default.
 */
#include "KPictureBudget.h"

static const size_t kDefaultBudget = static_cast<size_t>(256) << 20;
static size_t s_budget = kDefaultBudget;

void setDecodedPictureBudget(size_t bytes) { s_budget = bytes ? bytes : kDefaultBudget; }

size_t getDecodedPictureBudget() { return s_budget; }
