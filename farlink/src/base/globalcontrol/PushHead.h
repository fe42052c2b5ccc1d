// A received stream push head of any accepted form, turned into the current
// 32-byte form (version 3).
#pragma once

#include <cstdint>

const uint32_t kPushHeadSize = 32;

// 0 with out (32 bytes) filled; -1 with error 6 for a head of no accepted form.
int ConvertPushHead(const uint8_t* buffer, uint32_t length, uint8_t* out);
