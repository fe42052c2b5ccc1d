/*
 * Converts a batch of items that have a fixed size in the API but a variable one on the wire,
 * where a 140-byte part is followed by as many 32-bit entries as its count word says. The API list
 * has no count and ends at the first -1, so one direction fills with -1 and the other searches for
 * it. A running offset finds the next wire item, and after a get it also moves the caller's status
 * offset past the items.
 */
#include <cstring>

#include "module/config/engine/FieldKinds.h"
#include "module/config/engine/RecordPolicy.h"
#include "module/config/familyc/FamilyCCfg.h"

namespace {

// The API list takes 4 * 512 = 2048 bytes from offset 8, within the 2312 of an item. A full wire
// item is 140 + 2048 = 2188 bytes.
constexpr uint32_t kApiItem = 2312, kWireFixed = 140, kListMax = 512;
const char* const kName = "ConvertBatchAlarmRelCfg";

} // namespace

int ConvertBatchAlarmRelCfg(uint32_t count, WireSpan wire, ApiSpan api, int direction, uint8_t recordVersion,
                            uint32_t* statusOffset)
{
    (void)recordVersion;
    if (wire.p == nullptr || api.p == nullptr) {
        return ConvNullBuffer(kName);
    }
    // The product is taken in 64 bits: 2000000 items need 4624000000 bytes, which would wrap in
    // 32.
    if (api.cap < uint64_t(count) * kApiItem) {
        return ConvFail(kName, FLK_ERR_PARAMETER, "size", api.cap);
    }
    uint64_t at = 0;   // where the next wire item starts
    for (uint64_t i = 0; i < count; ++i) {
        uint8_t* a = api.p + i * kApiItem;
        if (direction == CONV_WIRE_TO_API) {
            if (!SpanHolds(wire.n, at, kWireFixed)) {
                return ConvFail(kName, FLK_ERR_VERSION_MISMATCH, "size", wire.n);
            }
            uint8_t* w = wire.p + at;
            // The head's length is tested as a minimum only; the step to the next item comes from
            // the list count.
            if (ReadVersionedHead(w).total < kWireFixed) {
                return ConvFail(kName, FLK_ERR_VERSION_MISMATCH, "size", ReadVersionedHead(w).total);
            }
            // The count is the device's: it must fit the list and the bytes received.
            const uint32_t n = GetBe32(w + 8);
            if (n > kListMax || !SpanHolds(wire.n, at + kWireFixed, uint64_t(n) * 4)) {
                return ConvFail(kName, FLK_ERR_VERSION_MISMATCH, "list", n);
            }
            std::memset(a, 0, kApiItem);
            PutHost<uint32_t>(a, kApiItem);
            PutHost<uint32_t>(a + 4, GetBe32(w + 4));
            // Sets the unused slots to -1, the end mark that the other direction looks for. It
            // must follow the clear, since a slot left at 0 would count as an entry.
            std::memset(a + 8, 0xFF, 4 * kListMax);
            for (uint32_t k = 0; k < n; ++k) {
                PutHost<int32_t>(a + 8 + 4 * k, int32_t(GetBe32(w + kWireFixed + 4 * k)));
            }
            // With 3 entries the next item starts 140 + 12 = 152 bytes further on.
            at += kWireFixed + 4ull * n;
            continue;
        }
        const uint32_t size = GetHost<uint32_t>(a);
        if (size != kApiItem) {
            return ConvFail(kName, FLK_ERR_PARAMETER, "size", size);
        }
        uint32_t n = 0;
        // Entries after the first -1 are not sent. A full list has no end mark, so the bound of
        // 512 stops the search.
        while (n < kListMax && GetHost<int32_t>(a + 8 + 4 * n) != -1) {
            ++n;
        }
        // Room is checked item by item, because the sizes depend on the lists; when a later item
        // does not fit, the earlier ones are already written.
        if (!SpanHolds(wire.n, at, kWireFixed + 4ull * n)) {
            return ConvFail(kName, FLK_ERR_PARAMETER, "size", wire.n);
        }
        uint8_t* w = wire.p + at;
        std::memset(w, 0, kWireFixed);
        WriteVersionedHead(w, kWireFixed, 0);
        PutBe32(w + 4, GetHost<uint32_t>(a + 4));
        PutBe32(w + 8, n);
        for (uint32_t k = 0; k < n; ++k) {
            PutBe32(w + kWireFixed + 4 * k, uint32_t(GetHost<int32_t>(a + 8 + 4 * k)));
        }
        at += kWireFixed + 4ull * n;
    }
    if (direction == CONV_WIRE_TO_API && statusOffset != nullptr) {
        // The status words follow the items in the same reply.
        const uint64_t next = uint64_t(*statusOffset) + at;
        // Checked before the value is narrowed to 32 bits. Items with 3 and 0 entries add 152 +
        // 140 = 292; an offset exactly at the end of the reply passes.
        if (next > wire.n) {
            return ConvFail(kName, FLK_ERR_VERSION_MISMATCH, "status offset", next);
        }
        *statusOffset = uint32_t(next);
    }
    return 0;
}

// Hands over the address of the context's status offset, so a successful get updates the context
// in place.
int MemberBatchAlarmRelCfg(CONFIG_PARAM* ctx, WireSpan wire, ApiSpan api)
{
    return ConvertBatchAlarmRelCfg(ctx->dwCount, wire, api, int(ctx->dwDirection), ctx->byConvFlag,
                                   &ctx->dwStatusOffset);
}
