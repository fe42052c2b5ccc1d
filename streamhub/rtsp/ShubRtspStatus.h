#pragma once
#include <cstdint>

// The reason text of an RTSP status code; null above 551 or for a code not
// in the table.
const char* SHUB_StatusText(int32_t code);
