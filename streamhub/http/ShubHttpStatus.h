#pragma once
#include <cstdint>

// The reason text of an HTTP status code, or null for a code outside the
// table.
const char* SHUB_HttpStatusText(int32_t code);
