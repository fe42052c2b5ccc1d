// A header that only C++ can read: the compile check must refuse it.
#pragma once
#include <cstdint>

#define FIX_API extern "C" __attribute__((visibility("default")))

// Returns 1.
FIX_API int Fix_Documented(void);
