/*
 * Converts batches of two kinds of record that have the same size on the wire and in the API, so
 * item i starts at the same offset on both sides. ConvertCfg3126 works in both directions and
 * leaves the head of each item to IpcVersionedRecord. ConvertCfg1018 goes from wire to API only
 * and handles the head itself. The field tables describe what follows the head, with nested tables
 * for the repeated entries.
 */
#include <cstring>

#include "module/config/camera/IpcRecords.h"
#include "module/config/engine/RecordPolicy.h"
#include "module/config/familyc/FamilyCCfg.h"

namespace {

using namespace fld;

constexpr FieldDesc k3126EntryFields[] = {Byte(0, 0), U16(2, 2)};
FLK_RECORD(k3126Entry, k3126EntryFields, 12, 12, 0, 0);
// Twelve single bytes stand four apart, at 16 to 60, and eight nested entries of 12 bytes run from
// 72 to 168. The rest of the 232 bytes has no field.
constexpr FieldDesc k3126Fields[] = {Byte(4, 4),   Byte(5, 5),       U32(8, 8), U32(12, 12),
                                     Repeat(Byte(16, 16), 12, 4, 4), Bytes(64, 64, 8),
                                     Nested(72, 72, &k3126Entry, 8, 12, 12)};
FLK_RECORD(k3126, k3126Fields, 232, 232, 4, 4);

constexpr FieldDesc k1018EntryFields[] = {U16(0, 0), U16(2, 2), Byte(4, 4), Byte(5, 5)};
FLK_RECORD(k1018Entry, k1018EntryFields, 12, 12, 0, 0);
// 128 entries of 12 bytes end at 4 + 1536 = 1540, short of the record's 1604.
constexpr FieldDesc k1018Fields[] = {Nested(4, 4, &k1018Entry, 128, 12, 12)};
FLK_RECORD(k1018, k1018Fields, 1604, 1604, 4, 4);

} // namespace

// Checks both buffers for the whole batch first, then converts item by item and stops at the first
// failure, with earlier items already done.
int ConvertCfg3126(uint32_t count, WireSpan wire, ApiSpan api, int direction, uint8_t recordVersion)
{
    (void)recordVersion;
    const char* name = "ConvertCfg3126";
    if (wire.p == nullptr || api.p == nullptr) {
        return ConvNullBuffer(name);
    }
    const uint64_t n = count;
    if (wire.n < n * 232) {
        return ConvFail(name, direction == CONV_WIRE_TO_API ? 6 : 17, "size", wire.n);
    }
    if (api.cap < n * 232) {
        return ConvFail(name, FLK_ERR_PARAMETER, "size", api.cap);
    }
    for (uint64_t i = 0; i < n; ++i) {
        if (IpcVersionedRecord(k3126, name, WireSpan{wire.p + 232 * i, 232}, ApiSpan{api.p + 232 * i, 232},
                               direction) != 0) {
            return -1;
        }
    }
    return 0;
}

// There is no direction argument; MemberCfg1018 has to turn away the other direction before it
// calls this.
int ConvertCfg1018(uint32_t count, WireSpan wire, ApiSpan api)
{
    const char* name = "ConvertCfg1018";
    if (wire.p == nullptr || api.p == nullptr) {
        return ConvNullBuffer(name);
    }
    const uint64_t n = count;
    if (wire.n < n * 1604) {
        return ConvFail(name, FLK_ERR_VERSION_MISMATCH, "size", wire.n);
    }
    if (api.cap < n * 1604) {
        return ConvFail(name, FLK_ERR_PARAMETER, "size", api.cap);
    }
    for (uint64_t i = 0; i < n; ++i) {
        uint8_t* w = wire.p + 1604 * i;
        uint8_t* a = api.p + 1604 * i;
        const uint64_t total = ReadVersionedHead(w).total;
        // A longer stated length is accepted, but the step to the next item stays 1604. A length
        // of 1700 is therefore stored in the API record while 1604 bytes are converted.
        if (total < 1604) {
            return ConvFail(name, FLK_ERR_VERSION_MISMATCH, "size", total);
        }
        std::memset(a, 0, 1604);
        // The caller learns the length the device gave.
        PutHost<uint32_t>(a, uint32_t(total));
        RunFields(k1018, w, a, CONV_WIRE_TO_API);
    }
    return 0;
}

int MemberCfg3126(CONFIG_PARAM* ctx, WireSpan wire, ApiSpan api)
{
    return ConvertCfg3126(ctx->dwCount, wire, api, int(ctx->dwDirection), ctx->byConvFlag);
}
int MemberCfg1018(CONFIG_PARAM* ctx, WireSpan wire, ApiSpan api)
{
    // Refused before either buffer is touched, with -1 as the result.
    if (ctx->dwDirection != CONV_WIRE_TO_API) {
        return -1;
    }
    return ConvertCfg1018(ctx->dwCount, wire, api);
}
