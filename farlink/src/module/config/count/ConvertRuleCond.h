// The item conditions of the people-counting and heat-map rule batches.
#pragma once

#include <cstdint>

constexpr uint32_t kRuleCondSize = 72;

// Caller to device only; a count of 0 is one item. The first item whose size
// word is not 72 fails with 17, the items before it stay converted.
int ConvertCond3405(uint32_t count, uint8_t* wire, const uint8_t* api, int direction);
int ConvertCond3407(uint32_t count, uint8_t* wire, const uint8_t* api, int direction);
