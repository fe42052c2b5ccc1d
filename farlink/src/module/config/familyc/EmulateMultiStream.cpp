/*
 * Serves a batch of stream items through one 116-byte channel record that has a part for each
 * stream. RoadMultiStreamCompression checks the batch and its single channel, then either reads
 * the record and spreads it over the items, or builds it from the items and sends it.
 * EmulateMultiStreamCompression does the copying in both directions. The stream type and the
 * channel come from the condition items, which run parallel to the data items by index.
 */
#include <cstring>
#include <vector>

#include "base/globalcontrol/LastError.h"
#include "module/config/ConfigBaseFun.h"
#include "module/config/ConfigRoadCalls.h"
#include "module/config/engine/ConvSpan.h"
#include "module/config/familyc/MultiStreamEmulation.h"

namespace {

constexpr uint32_t kRecord = 116;
constexpr uint32_t kItem = 116;
constexpr uint32_t kCond = 112;
constexpr uint32_t kPart = 28;
// Four parts of 28 bytes follow the size word: 4, 32, 60 and 88, and 88 + 28 = 116 closes the
// record.
constexpr uint32_t kMain = 4, kMainCopy = 32, kEvent = 60, kSub = 88;
// A count the calls never pass; it keeps the size products in range.
constexpr uint32_t kMaxItems = 0x10000;

// The record's part for a stream type (0 main, 1 sub, 2 event), or 0.
uint32_t PartOf(uint32_t type) { return type == 0 ? kMain : type == 1 ? kSub : type == 2 ? kEvent : 0; }

struct Span {
    uint32_t part, item, len;
};
// An item offset is the part offset plus 8, behind the item's size and type words. Part bytes 20
// and 24 to 27 are not carried: a set leaves them zero for a stream it was given.
constexpr Span kFields[] = {{0, 8, 4}, {4, 12, 4}, {8, 16, 4}, {12, 20, 2}, {14, 22, 6}, {21, 29, 3}};

uint32_t CondType(const uint8_t* cond, uint32_t i) { return GetHost<uint32_t>(cond + uint64_t(kCond) * i + 76); }
uint32_t CondChannel(const uint8_t* cond, uint32_t i) { return GetHost<uint32_t>(cond + uint64_t(kCond) * i + 40); }

} // namespace

int EmulateMultiStreamCompression(uint8_t* record, CONFIG_PARAM* ctx, int direction)
{
    const uint8_t* cond = static_cast<const uint8_t*>(ctx->lpCondBuffer);
    const bool get = direction != 0;
    uint8_t* items = static_cast<uint8_t*>(get ? ctx->lpOutBuffer : ctx->lpSdkBuffer);
    const uint32_t count = ctx->dwCount;
    if (get) {
        uint32_t matched = 0;
        for (uint32_t i = 0; i < count; ++i) {
            const uint32_t type = CondType(cond, i);
            const uint32_t part = PartOf(type);
            // An item of unknown type is passed over untouched; the call fails only if no item
            // matches.
            if (part == 0) {
                continue;
            }
            uint8_t* item = items + uint64_t(kItem) * i;
            PutHost<uint32_t>(item, kItem);
            PutHost<uint32_t>(item + 4, type);
            for (const Span& f : kFields) {
                std::memcpy(item + f.item, record + part + f.part, f.len);
            }
            ++matched;
        }
        if (matched == 0) {
            return Refuse(FLK_ERR_PARAMETER);
        }
        return 0;
    }
    std::memset(record, 0, kRecord);
    PutHost<uint32_t>(record, kRecord);
    unsigned given = 0;
    for (uint32_t i = 0; i < count; ++i) {
        const uint32_t type = CondType(cond, i);
        const uint32_t part = PartOf(type);
        if (part == 0) {
            continue;
        }
        const uint8_t* item = items + uint64_t(kItem) * i;
        for (const Span& f : kFields) {
            // If two items name the same stream, the later one wins.
            std::memcpy(record + part + f.part, item + f.item, f.len);
        }
        // One bit for each type: main and event give 1 | 4 = 5, so sub is still missing, and 7
        // means that no read is needed. PartOf has already limited the type to 0 to 2.
        given |= 1u << type;
    }
    if (given == 0) {
        return Refuse(FLK_ERR_PARAMETER);
    }
    if (given != 7) {
        // The streams not given keep what the device has now.
        std::vector<uint8_t> now(kRecord, 0);
        // The first item's channel stands for all, since the road has refused mixed channels.
        if (RoadOlderGet(ctx, 1040, int32_t(CondChannel(cond, 0)), now) != 0) {
            return -1;
        }
        for (uint32_t type = 0; type < 3; ++type) {
            if ((given & (1u << type)) == 0) {
                std::memcpy(record + PartOf(type), now.data() + PartOf(type), kPart);
            }
        }
    }
    // Must come last, so that the copy matches the main part whether it came from an item or from
    // the device.
    std::memcpy(record + kMainCopy, record + kMain, kPart);
    return 0;
}

int RoadMultiStreamCompression(CONFIG_PARAM* ctx)
{
    const uint32_t count = ctx->dwCount;
    const uint8_t* cond = static_cast<const uint8_t*>(ctx->lpCondBuffer);
    // The count limit is tested before kItem * count is formed in 32 bits; the largest product is
    // 65536 * 116 = 7602176.
    if (count == 0 || count > kMaxItems || cond == nullptr || ctx->dwCondBufferSize < uint64_t(kCond) * count) {
        return Refuse(FLK_ERR_PARAMETER);
    }
    if (RoadCallerRecord(ctx, kItem * count) == nullptr) {
        return SEL_FAILED;
    }
    // One record serves one channel.
    const uint32_t channel = CondChannel(cond, 0);
    for (uint32_t i = 1; i < count; ++i) {
        if (CondChannel(cond, i) != channel) {
            return Refuse(FLK_ERR_PARAMETER);
        }
    }
    std::vector<uint8_t> record(kRecord, 0);
    // A set builds the record before sending, so items without a known stream, or a failed read of
    // the current values, stop it before the device is changed.
    if (RoadIsGet(ctx)) {
        if (RoadOlderGet(ctx, 1040, int32_t(channel), record) != 0 ||
            EmulateMultiStreamCompression(record.data(), ctx, 1) != 0) {
            return SEL_FAILED;
        }
    } else if (EmulateMultiStreamCompression(record.data(), ctx, 0) != 0 ||
               RoadOlderSet(ctx, 1041, int32_t(channel), record) != 0) {
        return SEL_FAILED;
    }
    SetLastErrorNumber(FLK_ERR_NONE);
    return SEL_SERVED;
}
