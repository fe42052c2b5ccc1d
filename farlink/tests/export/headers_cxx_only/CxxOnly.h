// A header that only C++ takes: no guard, <cstdint>, a bare struct name and an
// unguarded static_assert.
#pragma once

#include <cstdint>

struct CXX_ONLY {
    uint32_t dwSize;
};
static_assert(sizeof(CXX_ONLY) == 4, "CXX_ONLY size");
