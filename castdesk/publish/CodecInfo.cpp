/*
 * Checks a length-prefixed block of two payload types and two parameter sets and copies it into a
 * record that owns its bytes.
 */
#include "CodecInfo.h"

#include <new>

namespace {
uint32_t Le32(const uint8_t* p)
{
    return p[0] | (p[1] << 8) | (p[2] << 16) | (static_cast<uint32_t>(p[3]) << 24);
}
} // namespace

bool ParseCodecInfo(const uint8_t* data, uint32_t length, CodecInfo* out)
{
    // video payload type, audio payload type, N, N bytes, M, M bytes
    if (!data || !out || length < 12)
        return false;
    uint32_t n = Le32(data + 8);
    // Limits are tested by subtracting from length, since adding to an announced size could wrap;
    // the first test keeps the second from going below zero.
    if (n > length - 12 || length - 12 - n < 4)
        return false;
    uint32_t m = Le32(data + 12 + n);
    if (m > length - 16 - n)
        return false;
    try {
        out->sps.assign(data + 12, data + 12 + n);
        out->pps.assign(data + 16 + n, data + 16 + n + m);
    } catch (const std::bad_alloc&) {
        return false;
    }
    out->videoPayloadType = Le32(data);
    out->audioPayloadType = Le32(data + 4);
    return true;
}
