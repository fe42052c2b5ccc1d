/*
 * Turns a device reply of big-endian entries into host-order caller records, one way only.
 * MemberStreamSrcCfg takes count and direction from the context, and ConvertStreamSrcCfg checks
 * both spans before its loop. The loop stops at the first bad entry, leaving the earlier ones
 * converted.
 */
#include "module/config/stream/ConvertStreamSrcCfg.h"

#include <cstring>

#include "module/config/engine/RecordPolicy.h"
#include "module/config/stream/ConvertStreamRecords.h"

int ConvertStreamSrcCfg(uint32_t count, WireSpan wire, ApiSpan api, int direction)
{
    const char* const name = "ConvertStreamSrcCfg";
    if (direction == 0) {
        return -1;
    }
    if (wire.p == nullptr || api.p == nullptr) {
        return ConvNullBuffer(name);
    }
    if (count == 0) {
        return 0;
    }
    // The 64-bit product keeps a huge count from wrapping past this test. Two entries need 4 + 672
    // = 676 wire bytes and 760 caller bytes.
    if (wire.n < 4 + uint64_t(count) * kStreamSrcCfgWire) {
        return ConvFail(name, FLK_ERR_VERSION_MISMATCH, "wire bytes", wire.n);
    }
    if (api.cap < uint64_t(count) * kStreamSrcCfgApi) {
        return ConvFail(name, FLK_ERR_PARAMETER, "caller bytes", api.cap);
    }
    for (uint64_t i = 0; i < count; ++i) {
        uint8_t* w = wire.p + 4 + i * kStreamSrcCfgWire;
        uint8_t* a = api.p + i * kStreamSrcCfgApi;
        // Clearing comes first because bytes 44 to 75 are not written below.
        std::memset(a, 0, kStreamSrcCfgApi);
        if (GetBe32(w) != kStreamSrcCfgWire) {
            return ConvFail(name, FLK_ERR_VERSION_MISMATCH, "size", GetBe32(w));
        }
        if (GetBe32(w + 4) != 72) {
            return ConvFail(name, FLK_ERR_VERSION_MISMATCH, "nested size", GetBe32(w + 4));
        }
        PutHost<uint32_t>(a, kStreamSrcCfgApi);
        PutHost<uint32_t>(a + 4, 72);
        std::memcpy(a + 8, w + 8, 32);
        PutHost<uint32_t>(a + 40, GetBe32(w + 40));
        // The block is the 260/304-byte stream source record.
        if (ConvertStreamSourceCfg(1, w + 76, a + 76, 1) != 0) {
            return -1;
        }
    }
    return 0;
}

int MemberStreamSrcCfg(CONFIG_PARAM* ctx, WireSpan wire, ApiSpan api)
{
    return ConvertStreamSrcCfg(ctx->dwCount, wire, api, int(ctx->dwDirection));
}
