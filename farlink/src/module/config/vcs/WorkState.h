// A device's working state in its three wire forms and the two API forms the
// callers hold, and the VCA device's work state. Device to API only: each takes
// (source, destination, direction) and does nothing for direction 0 but fail.
#pragma once

#include <cstdint>

#include "module/config/engine/ConvSpan.h"

constexpr uint32_t kWorkState700 = 700, kWorkState796 = 796;
constexpr uint32_t kWorkStateV30Wire = 11704, kWorkStateV30Api = 57760;
constexpr uint32_t kVcaDevWorkStateWire = 1000, kVcaDevWorkStateApi = 2920;

int ConvertWorkState700(WireSpan wire, ApiSpan api, int direction);
int ConvertWorkState796(WireSpan wire, ApiSpan api, int direction);
int ConvertWorkStateV30(WireSpan wire, ApiSpan api, int direction);
// The V30 record filled from a short API record (older devices).
int ConvertWorkStateV30Ex(ApiSpan shortApi, ApiSpan v30Api, int direction);
int ConvertVcaDevWorkState(WireSpan wire, ApiSpan api, int direction);
int ConvertVcaDevWorkStateChan(WireSpan wire52, ApiSpan api172, int direction);
