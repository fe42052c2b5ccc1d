// The batch forms of the versioned test records: items back to back with the
// stride the record version gives on both sides.
#include "module/config/engine/RecordPolicy.h"
#include "module/config/familyb/FamilyBCfg.h"
#include "module/config/familyc/FamilyCCfg.h"

namespace {

typedef int (*Item)(WireSpan, ApiSpan, int, uint8_t);

// Checks pointers, version and both sizes before the first item, so these refusals leave the
// output untouched. An item that fails later ends the batch with the earlier ones already
// converted.
int RunTestBatch(const char* name, Item item, uint32_t count, WireSpan wire, ApiSpan api, int direction,
                 uint8_t recordVersion)
{
    if (wire.p == nullptr || api.p == nullptr) {
        return ConvNullBuffer(name);
    }
    // Kept in 64 bits so that count times stride does not wrap at 32 bits in the size checks
    // below.
    const uint64_t stride = TestVerRecordSize(recordVersion);
    // A version without an item size would convert every item over the first.
    if (stride == 0) {
        return ConvFail(name, FLK_ERR_PARAMETER, "version", recordVersion);
    }
    const uint64_t n = count;
    if (wire.n < n * stride) {
        // A short wire buffer is error 6 when the data came from the device and 17 when it is to
        // be sent.
        return ConvFail(name, direction == CONV_WIRE_TO_API ? 6 : 17, "size", wire.n);
    }
    if (api.cap < n * stride) {
        return ConvFail(name, FLK_ERR_PARAMETER, "size", api.cap);
    }
    for (uint64_t i = 0; i < n; ++i) {
        // Both spans are cut to one stride, so an item's limit ends where the next item begins.
        if (item(WireSpan{wire.p + stride * i, stride}, ApiSpan{api.p + stride * i, stride}, direction,
                 recordVersion) != 0) {
            return -1;
        }
    }
    return 0;
}

} // namespace

int ConvertCfgFFFFFFB(uint32_t count, WireSpan wire, ApiSpan api, int direction, uint8_t recordVersion)
{
    return RunTestBatch("ConvertCfgFFFFFFB", ConvertCfgFFFFFF1, count, wire, api, direction, recordVersion);
}

int ConvertCfg10000001(uint32_t count, WireSpan wire, ApiSpan api, int direction, uint8_t recordVersion)
{
    return RunTestBatch("ConvertCfg10000001", ConvertCfgFFFFFF7, count, wire, api, direction, recordVersion);
}

int MemberTestBatch(CONFIG_PARAM* ctx, WireSpan wire, ApiSpan api)
{
    const int d = int(ctx->dwDirection);
    // The range covers six commands, 0xFFFFFFB to 0x10000000; whatever else is routed here takes
    // the second form.
    if (ctx->dwCommand >= 0xFFFFFFB && ctx->dwCommand <= 0x10000000) {
        return ConvertCfgFFFFFFB(ctx->dwCount, wire, api, d, ctx->byConvFlag);
    }
    return ConvertCfg10000001(ctx->dwCount, wire, api, d, ctx->byConvFlag);
}
