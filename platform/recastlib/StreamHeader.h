#pragma once
// The header a pushed live stream sends first: exactly one 40-byte media
// header with one of the five tags, read into the description of the stream.
#include <cstdint>

#include "RecastlibApi.h"

namespace rcl {

// 0 with *out filled (every other byte zero), or a failure for a type other
// than 1, a length other than 40, another tag or a system format outside 1..4.
int32_t ReadStreamHeader(int32_t type, const RCL_SESSION_INFO* session, RCL_MEDIA_INFO* out);

} // namespace rcl
