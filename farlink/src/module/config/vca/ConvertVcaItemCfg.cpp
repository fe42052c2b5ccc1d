// The count-based analysis records of sixteen items each: 5033/5034 (16-bit
// head, items by kind), 5201/5202 and 5215/5216 (32-bit heads); and the
// control-information batch of 5022/5023.
#include <cstring>

#include "base/globalcontrol/LastError.h"
#include "base/sdklog/SdkLog.h"
#include "module/config/ConfigParam.h"

#include "base/protocol/WireBytes.h"
#include "module/config/engine/RecordPolicy.h"
#include "module/config/vca/ConvertVcaParam.h"

namespace {

const char* const kName = "ConvertVcaItemCfg";
constexpr uint32_t kItems = 16;

// Describes one record layout for Records. The sixteen items start at 4 and need not fill the
// record: 5033 uses 4 + 16 * 220 = 3524 of its 3588 bytes.
struct ItemRecord {
    uint32_t size;      // the record, the same on both sides
    uint32_t item;      // one of its sixteen items, from 4
    // True for a 16-bit length with a version, false for a plain 32-bit length. It also decides
    // whether a longer record is accepted.
    bool head16;
};

// The value passes through memcpy because the record bytes need not be aligned.
void U16(uint8_t* w, uint8_t* a, bool get)
{
    uint16_t v;
    if (get) {
        v = wire::GetBe16(w);
        std::memcpy(a, &v, 2);
    } else {
        std::memcpy(&v, a, 2);
        wire::PutBe16(w, v);
    }
}

void U32(uint8_t* w, uint8_t* a, bool get)
{
    uint32_t v;
    if (get) {
        v = wire::GetBe32(w);
        std::memcpy(a, &v, 4);
    } else {
        std::memcpy(&v, a, 4);
        wire::PutBe32(w, v);
    }
}

void Raw(uint8_t* w, uint8_t* a, size_t n, bool get)
{
    std::memcpy(get ? a : w, get ? w : a, n);
}

// 5033: the kind at 0; kind 1 a word at 4, kind 2 the 152-byte block at 4.
int Item5033(uint8_t* w, uint8_t* a, bool get)
{
    // The kind is read from the source side, since the target has just been cleared. Any kind but
    // 1 or 2, 0 included, fails the whole batch, so all sixteen items must be filled in.
    const uint8_t kind = get ? w[0] : a[0];
    Raw(w, a, 1, get);
    if (kind == 1) {
        U32(w + 4, a + 4, get);
        return 0;
    }
    if (kind == 2) {
        // The block is taken in pieces because it mixes raw bytes with a 16-bit word at 68 and a
        // 32-bit word at 120. Bytes 70 and 71 and those from 124 on stay zero.
        Raw(w + 4, a + 4, 64, get);
        U16(w + 68, a + 68, get);
        Raw(w + 72, a + 72, 32, get);
        Raw(w + 104, a + 104, 16, get);
        U32(w + 120, a + 120, get);
        return 0;
    }
    return ConvFail(kName, get ? 17 : 11, "kind", kind);
}

// Fields end at 52 of the item's 76 bytes, and the remainder stays zero. The four 16-bit words sit
// at 40, 42, 44 and 46.
int Item5201(uint8_t* w, uint8_t* a, bool get)
{
    Raw(w, a, 2, get);
    U32(w + 4, a + 4, get);
    Raw(w + 8, a + 8, 32, get);
    for (uint32_t k = 0; k < 4; ++k) {
        U16(w + 40 + 2 * k, a + 40 + 2 * k, get);
    }
    U32(w + 48, a + 48, get);
    return 0;
}

// Carries 12 of the item's 28 bytes, leaving out 1 to 3 as well.
int Item5215(uint8_t* w, uint8_t* a, bool get)
{
    Raw(w, a, 1, get);
    U32(w + 4, a + 4, get);
    Raw(w + 8, a + 8, 4, get);
    return 0;
}

// Runs the shared part of the three layouts: sizes, heads and clearing, with item called for each
// of the sixteen places. A failure ends the batch and leaves the current record partly filled.
int Records(const ItemRecord& r, int (*item)(uint8_t*, uint8_t*, bool), uint32_t count, WireSpan wire, ApiSpan api,
            int direction)
{
    if (wire.p == nullptr || api.p == nullptr) {
        return ConvNullBuffer(kName);
    }
    const bool get = direction == CONV_WIRE_TO_API;
    const uint64_t n = count == 0 ? 1 : count;
    const uint64_t need = n * r.size;
    if (wire.n < need || api.cap < need) {
        return ConvFail(kName, get && wire.n < need ? 6 : 17, "size", get ? wire.n : api.cap);
    }
    for (uint64_t i = 0; i < n; ++i) {
        uint8_t* w = wire.p + i * r.size;
        uint8_t* a = api.p + i * r.size;
        if (get) {
            // A 16-bit head may be longer (a later version); a 32-bit head is exact.
            const uint64_t len = r.head16 ? ReadVersionedHead(w).total : wire::GetBe32(w);
            // For 5033 a stated 3600 passes against 3588, while for 5201 a stated 1264 fails
            // against 1260. A longer length does not move the next record, which still starts
            // r.size further on.
            if (r.head16 ? len < r.size : len != r.size) {
                return ConvFail(kName, FLK_ERR_VERSION_MISMATCH, "length", len);
            }
            // Cleared before the items run, because they write only the bytes they carry.
            std::memset(a, 0, r.size);
            std::memcpy(a, &r.size, 4);
        } else {
            uint32_t stated;
            std::memcpy(&stated, a, 4);
            // The caller's size word is tested before the wire record is cleared.
            if (stated != r.size) {
                return ConvFail(kName, FLK_ERR_PARAMETER, "size", stated);
            }
            std::memset(w, 0, r.size);
            if (r.head16) {
                WriteVersionedHead(w, r.size, 0);
            } else {
                wire::PutBe32(w, r.size);
            }
        }
        for (uint32_t k = 0; k < kItems; ++k) {
            // Both sides use the same offsets; the last item of 5033 starts at 4 + 15 * 220 =
            // 3304.
            if (item(w + 4 + k * r.item, a + 4 + k * r.item, get) != 0) {
                return -1;
            }
        }
    }
    return 0;
}

} // namespace

// Each pair of commands shares one layout, and direction alone tells reading from writing. An
// unknown command returns -1 with no error set here.
int ConvertVcaItemCfg(uint32_t configId, uint32_t count, WireSpan wire, ApiSpan api, int direction)
{
    switch (configId) {
    case 5033:
    case 5034:
        return Records(ItemRecord{3588, 220, true}, Item5033, count, wire, api, direction);
    case 5201:
    case 5202:
        return Records(ItemRecord{1260, 76, false}, Item5201, count, wire, api, direction);
    case 5215:
    case 5216:
        return Records(ItemRecord{516, 28, false}, Item5215, count, wire, api, direction);
    default:
        return -1;
    }
}

namespace {

constexpr uint32_t kCtrlInfo = 92;

// size is the length found in the failing record's head, on the wire or in the caller's record;
// the return value is -1 so that callers can pass it straight on.
int CtrlInfoWrong(uint32_t count, uint32_t size, uint32_t error)
{
    WriteSdkLog(SDK_LOG_DBG, __FILE__, __LINE__, "BatchVCACtrlInfoConvert IDCount[%d] size[%d] is wrong", int(count),
                int(size));
    SetLastErrorNumber(error);
    return -1;
}

} // namespace

// No lengths are passed in, so the caller must provide 92 bytes for each record on both sides, and
// for one record when the count is 0. MemberBatchVCACtrlInfo makes that check.
int BatchVCACtrlInfoConvert(uint32_t count, uint8_t* wire, uint8_t* api, int direction)
{
    if (wire == nullptr || api == nullptr) {
        SetLastErrorNumber(FLK_ERR_PARAMETER);
        return -1;
    }
    const uint64_t n = count == 0 ? 1 : count;
    const bool get = direction == CONV_WIRE_TO_API;
    if (get) {
        // All API records are cleared before the first head is checked, so a failed read leaves
        // the failing record and those after it zero. On writing, each wire record is cleared in
        // its turn.
        std::memset(api, 0, n * kCtrlInfo);
    }
    for (uint64_t i = 0; i < n; ++i) {
        uint8_t* w = wire + i * kCtrlInfo;
        uint8_t* a = api + i * kCtrlInfo;
        if (get) {
            const uint32_t head = wire::GetBe32(w);
            if (head != kCtrlInfo) {
                return CtrlInfoWrong(count, head, 6);
            }
            std::memcpy(a, &kCtrlInfo, 4);
            // Five raw bytes at 4 are all that is carried beside the head; the other 83 stay zero.
            std::memcpy(a + 4, w + 4, 5);
        } else {
            uint32_t stated;
            std::memcpy(&stated, a, 4);
            if (stated != kCtrlInfo) {
                return CtrlInfoWrong(count, stated, 17);
            }
            std::memset(w, 0, kCtrlInfo);
            wire::PutBe32(w, kCtrlInfo);
            std::memcpy(w + 4, a + 4, 5);
        }
    }
    return 0;
}

int MemberBatchVCACtrlInfo(CONFIG_PARAM* ctx, WireSpan wire, ApiSpan api)
{
    const uint64_t n = ctx->dwCount == 0 ? 1 : ctx->dwCount;
    // A count of 0xFFFFFFFF is refused outright, and 0 is sized as one record.
    if (ctx->dwCount == 0xFFFFFFFF || wire.p == nullptr || api.p == nullptr || api.cap < n * kCtrlInfo) {
        SetLastErrorNumber(FLK_ERR_PARAMETER);
        return -1;
    }
    if (wire.n < n * kCtrlInfo) {
        // A short wire area is error 6 on reading, where the reply is too short, and 17 on
        // writing.
        SetLastErrorNumber(ctx->dwDirection != 0 ? 6 : 17);
        return -1;
    }
    return BatchVCACtrlInfoConvert(uint32_t(n), wire.p, api.p, int(ctx->dwDirection));
}
