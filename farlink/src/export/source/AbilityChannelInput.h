// The channel-input ability document completed with the recording schedule the
// channel's analysis allows, asked of the device through the ability export.
#pragma once

#include <cstdint>

// Whether the query text's root is the channel-input ability.
bool NamesChannelInput(const char* query, uint32_t queryLength);
// 0, or -1 with the last error set; the output holds the completed document.
int CompleteChannelInput(int32_t userId, const char* query, uint32_t queryLength, char* out, uint32_t outLength);
