// 5074/5075: arrays of the ITS record 12326, and their condition items.
#include <cstring>

#include "module/config/engine/RecordPolicy.h"
#include "module/config/familyc/FamilyCCfg.h"
#include "module/config/snap/SnapCfg.h"

namespace {

constexpr uint32_t kItemWire = 3188, kItemApi = 4388, kCond = 76;

} // namespace

// Splits both buffers into equal items and passes each to the 12326 converter. A count of 0 with
// non-null buffers succeeds and converts nothing.
int ConvertCfg5074(uint32_t count, WireSpan wire, ApiSpan api, int direction)
{
    const char* name = "ConvertCfg5074";
    if (wire.p == nullptr || api.p == nullptr) {
        return ConvNullBuffer(name);
    }
    const uint64_t n = count;
    if (wire.n < n * kItemWire) {
        return ConvFail(name, direction == CONV_WIRE_TO_API ? 6 : 17, "size", wire.n);
    }
    if (api.cap < n * kItemApi) {
        return ConvFail(name, FLK_ERR_PARAMETER, "size", api.cap);
    }
    // Stops at the first item that fails; those before it stay converted.
    for (uint64_t i = 0; i < n; ++i) {
        if (ConvertITSCfg12326(WireSpan{wire.p + kItemWire * i, kItemWire}, ApiSpan{api.p + kItemApi * i, kItemApi},
                               direction) != 0) {
            return -1;
        }
    }
    return 0;
}

// Builds the condition items, API to wire only. It gets bare pointers and no lengths, so the
// caller must provide 76 bytes per item on both sides. Bytes 0 to 2 and 4 to 11 of a wire item are
// written, and the others keep what they held.
int ConvertCond5074(uint32_t count, uint8_t* wire, const uint8_t* api, int direction)
{
    if (direction != 0) {
        return -1;
    }
    // A count of 0 still converts one condition.
    const uint32_t n = count == 0 ? 1 : count;
    for (uint64_t i = 0; i < n; ++i) {
        // A missing buffer counts as success with nothing written.
        if (wire == nullptr || api == nullptr) {
            return 0;
        }
        const uint8_t* a = api + kCond * i;
        uint8_t* w = wire + kCond * i;
        if (GetHost<uint32_t>(a) != kCond) {
            return ConvFail("ConvertCond5074", FLK_ERR_PARAMETER, "size", GetHost<uint32_t>(a));
        }
        // The device reads a length of 4 here.
        PutBe16(w, 4);
        w[2] = 0;
        PutBe32(w + 4, GetHost<uint32_t>(a + 4));
        PutBe32(w + 8, GetHost<uint32_t>(a + 8));
    }
    return 0;
}

int MemberCfg5074(CONFIG_PARAM* ctx, WireSpan wire, ApiSpan api)
{
    return ConvertCfg5074(ctx->dwCount, wire, api, int(ctx->dwDirection));
}
