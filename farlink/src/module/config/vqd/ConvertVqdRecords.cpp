/*
 * Converts monitor, plan and stream records, and a record-info reply with data behind it, between
 * the caller's memory and the device's big-endian form. For the lists, the Member functions first
 * let Room check that both spans hold the counted items, then pass bare pointers on. The Convert
 * functions test those pointers and the size word of each entry they convert, but not how long a
 * list buffer is, so whoever calls them directly must guarantee that.
 */
#include "module/config/vqd/ConvertVqdRecords.h"
#include "module/config/engine/ConvSpan.h"
#include "module/config/ConfigBaseFun.h"

#include <cstring>

#include "base/globalcontrol/LastError.h"
#include "base/protocol/WireBytes.h"
#include "base/sdklog/SdkLog.h"

namespace {

// A count of 0 stands for one record. Room and the loops both use this rule, so the checked length
// and the converted length agree.
uint32_t Items(uint32_t count) { return count == 0 ? 1 : count; }

// Logs the text and refuses with the parameter error, so each null check stays a single return.
int NullBuffer(const char* text)
{
    WriteSdkLog(SDK_LOG_ERR, __FILE__, __LINE__, text);
    return Refuse(FLK_ERR_PARAMETER);
}

// Writes nothing past byte 39, so the callers clear the record beforehand. The size can be the
// constant because they have already compared the API's size word with it.
void StreamToWire(uint8_t* w, const uint8_t* a)
{
    wire::PutBe32(w, kVqdStreamSize);
    std::memcpy(w + 4, a + 4, 32);
    wire::PutBe32(w + 36, GetHost<uint32_t>(a + 36));
}

// The plan is the same on both sides; only its size word is swapped.
void PlanToWire(uint8_t* w, const uint8_t* a)
{
    wire::PutBe32(w, GetHost<uint32_t>(a));
    // The three copies join without a gap: 4 + 32 = 36, 36 + 224 = 260, and the last ends at 272.
    std::memcpy(w + 4, a + 4, 32);
    std::memcpy(w + 36, a + 36, 224);
    std::memcpy(w + 260, a + 260, 12);
}

} // namespace

// Caller to device only; the other direction returns -1 and touches neither buffer.
int ConvertVqdStreamList(uint32_t count, uint8_t* wire, uint8_t* api, int direction)
{
    if (wire == nullptr || api == nullptr) {
        return NullBuffer("ConvertVqdStreamList buffer is NULL");
    }
    if (direction != 0) {
        return -1;
    }
    const uint32_t n = Items(count);
    // The whole list is cleared first, so a wrong size at entry 2 leaves entries 0 and 1 converted
    // and the rest zero.
    std::memset(wire, 0, size_t(n) * kVqdStreamSize);
    for (uint32_t i = 0; i < n; ++i) {
        const uint8_t* a = api + size_t(i) * kVqdStreamSize;
        if (GetHost<uint32_t>(a) != kVqdStreamSize) {
            WriteSdkLog(SDK_LOG_ERR, __FILE__, __LINE__, "ConvertStreamInfoHostToNet size[%d] is wrong", int(GetHost<uint32_t>(a)));
            return Refuse(FLK_ERR_PARAMETER);
        }
        StreamToWire(wire + size_t(i) * kVqdStreamSize, a);
    }
    return 0;
}

// Sends plans to the device. The other direction returns 0 without converting, where
// ConvertVqdStreamList returns -1, so success there does not mean that the caller's buffer was
// filled.
int ConvertMonitorPlanVQDCfg(uint32_t count, uint8_t* wire, uint8_t* api, int direction)
{
    if (wire == nullptr || api == nullptr) {
        return NullBuffer("ConvertMonitorPlanVQDCfg buffer is NULL");
    }
    if (direction != 0) {
        return 0;
    }
    const uint32_t n = Items(count);
    std::memset(wire, 0, size_t(n) * kVqdPlanRecordSize);
    for (uint32_t i = 0; i < n; ++i) {
        const uint8_t* a = api + size_t(i) * kVqdPlanRecordSize;
        if (GetHost<uint32_t>(a) != kVqdPlanRecordSize) {
            WriteSdkLog(SDK_LOG_ERR, __FILE__, __LINE__, "ConvertMonitorPlanVQDCfg IDCount[%d] size[%d] is wrong",
                        int(count), int(GetHost<uint32_t>(a)));
            return Refuse(FLK_ERR_PARAMETER);
        }
        PlanToWire(wire + size_t(i) * kVqdPlanRecordSize, a);
    }
    return 0;
}

// Works in both directions and reads the size word from the source side in that side's byte order.
// Each output record is cleared only when its own source has passed, so entries from a bad one on
// keep their old contents.
int ConvertMonitorVQDCfg(uint32_t count, uint8_t* wire, uint8_t* api, int direction)
{
    if (wire == nullptr || api == nullptr) {
        return NullBuffer("ConvertMonitorVQDCfg buffer is NULL");
    }
    const uint32_t n = Items(count);
    for (uint32_t i = 0; i < n; ++i) {
        uint8_t* w = wire + size_t(i) * kMonitorVqdSize;
        uint8_t* a = api + size_t(i) * kMonitorVqdSize;
        const uint32_t size = direction != 0 ? wire::GetBe32(w) : GetHost<uint32_t>(a);
        if (size != kMonitorVqdSize) {
            WriteSdkLog(SDK_LOG_ERR, __FILE__, __LINE__, "ConvertMonitorVQDCfg IDCount[%d] size[%d] is wrong",
                        int(count), int(size));
            // A wrong size from the device is error 6, one from the caller 17.
            return Refuse(direction != 0 ? 6 : 17);
        }
        if (direction != 0) {
            std::memset(a, 0, kMonitorVqdSize);
            PutHost<uint32_t>(a, kMonitorVqdSize);
            // Bytes 4 to 14 are copied unswapped; the rest of the record stays zero.
            std::memcpy(a + 4, w + 4, 11);
        } else {
            std::memset(w, 0, kMonitorVqdSize);
            wire::PutBe32(w, kMonitorVqdSize);
            std::memcpy(w + 4, a + 4, 11);
        }
    }
    return 0;
}

// Converts one reply, a head followed by data of varying length. count is only logged, and wireLen
// is the number of bytes received. The API buffer's size is not passed in, so the caller must have
// checked that it holds the head and the full data area.
int ConvertMonitorRecordInfo(uint32_t count, uint8_t* wire, uint32_t wireLen, uint8_t* api, int direction)
{
    if (wire == nullptr || api == nullptr) {
        return NullBuffer("ConvertMonitorRecordInfo buffer is NULL");
    }
    if (direction == 0) {
        return -1;
    }
    // A reply too short for the head gives size 0 and its bytes are not read.
    const uint32_t size = wireLen >= kRecordInfoWireData ? wire::GetBe32(wire) : 0;
    if (size != kRecordInfoWireHead) {
        WriteSdkLog(SDK_LOG_DBG, __FILE__, __LINE__, "ConvertMonitorRecordInfo IDCount[%d] size[%d] is wrong",
                    int(count), int(size));
        return Refuse(FLK_ERR_VERSION_MISMATCH);
    }
    // The device names the data's length; it must fit the data area and have arrived.
    const uint32_t length = wire::GetBe32(wire + 36);
    // The subtraction cannot go below zero, as shorter replies were turned away above.
    if (length > kRecordInfoDataArea || length > wireLen - kRecordInfoWireData) {
        WriteSdkLog(SDK_LOG_ERR, __FILE__, __LINE__, "ConvertMonitorRecordInfo data length[%u] received[%u]", length,
                    wireLen);
        return Refuse(FLK_ERR_VERSION_MISMATCH);
    }
    // Only the head is cleared; what lies past the copied data keeps its old contents.
    std::memset(api, 0, kRecordInfoApiHead);
    PutHost<uint32_t>(api, kRecordInfoApiHead);
    std::memcpy(api + 4, wire + 4, 32);
    PutHost<uint32_t>(api + 36, length);
    api[40] = wire[40];
    uint8_t* data = api + kRecordInfoApiHead;
    std::memcpy(data, wire + kRecordInfoWireData, length);
    // Stores at byte 72 a pointer to the data just behind the head. It points into the caller's
    // own buffer, so a copy of the record still refers to the original one.
    std::memcpy(api + 72, &data, sizeof data);
    return 0;
}

// The unnamed count is ignored and one plan is converted. The wire record is not touched until the
// size has passed.
int ConvertVQDPlanInfoHostToNet(uint32_t, uint8_t* wire, const uint8_t* api)
{
    if (wire == nullptr || api == nullptr) {
        return NullBuffer("ConvertVQDPlanInfoHostToNet buffer is NULL");
    }
    if (GetHost<uint32_t>(api) != kVqdPlanRecordSize) {
        WriteSdkLog(SDK_LOG_ERR, __FILE__, __LINE__, "ConvertVQDPlanInfoHostToNet struct FLK_PLAN_VQD_CFG size[%d] is wrong",
                    int(GetHost<uint32_t>(api)));
        return Refuse(FLK_ERR_PARAMETER);
    }
    std::memset(wire, 0, kVqdPlanRecordSize);
    PlanToWire(wire, api);
    return 0;
}

int ConvertRecordInfoHostToNet(uint32_t count, uint8_t* wire, const uint8_t* api)
{
    if (wire == nullptr || api == nullptr) {
        return NullBuffer("ConvertRecordInfoHostToNet buffer is NULL");
    }
    const uint32_t n = Items(count);
    std::memset(wire, 0, size_t(n) * kRecordInfoCondSize);
    for (uint32_t i = 0; i < n; ++i) {
        const uint8_t* a = api + size_t(i) * kRecordInfoCondSize;
        uint8_t* w = wire + size_t(i) * kRecordInfoCondSize;
        // Each condition begins with a stream record, so its size word is compared with the
        // stream's size although the entries are kRecordInfoCondSize apart.
        if (GetHost<uint32_t>(a) != kVqdStreamSize) {
            WriteSdkLog(SDK_LOG_ERR, __FILE__, __LINE__,
                        "ConvertRecordInfoHostToNet struct FLK_STREAM_INFO size[%d] is wrong", int(GetHost<uint32_t>(a)));
            return Refuse(FLK_ERR_PARAMETER);
        }
        StreamToWire(w, a);
        // These 256 bytes travel unchanged.
        std::memcpy(w + 72, a + 72, 256);
    }
    return 0;
}

namespace {

// Both records must hold count items; a short reply is 6, a short buffer 17.
bool Room(const CONFIG_PARAM* ctx, WireSpan wire, ApiSpan api, uint32_t wireItem, uint32_t apiItem)
{
    // Held in 64 bits so that a large count times the item size cannot wrap and let a short buffer
    // pass.
    const uint64_t n = Items(ctx->dwCount);
    // Count -1 names no number of records to measure, so it is refused.
    if (ctx->dwCount == 0xFFFFFFFF || wire.p == nullptr || api.p == nullptr) {
        SetLastErrorNumber(FLK_ERR_PARAMETER);
        return false;
    }
    if (wire.n < n * wireItem) {
        SetLastErrorNumber(ctx->dwDirection != 0 ? 6 : 17);
        return false;
    }
    if (api.cap < n * apiItem) {
        SetLastErrorNumber(FLK_ERR_PARAMETER);
        return false;
    }
    return true;
}

} // namespace

// When Room fails it has already set the error, so -1 is enough.
int MemberVqdStreamList(CONFIG_PARAM* ctx, WireSpan wire, ApiSpan api)
{
    return Room(ctx, wire, api, kVqdStreamSize, kVqdStreamSize)
               ? ConvertVqdStreamList(ctx->dwCount, wire.p, api.p, int(ctx->dwDirection))
               : -1;
}

int MemberMonitorPlan(CONFIG_PARAM* ctx, WireSpan wire, ApiSpan api)
{
    return Room(ctx, wire, api, kVqdPlanRecordSize, kVqdPlanRecordSize)
               ? ConvertMonitorPlanVQDCfg(ctx->dwCount, wire.p, api.p, int(ctx->dwDirection))
               : -1;
}

int MemberMonitorVqd(CONFIG_PARAM* ctx, WireSpan wire, ApiSpan api)
{
    return Room(ctx, wire, api, kMonitorVqdSize, kMonitorVqdSize)
               ? ConvertMonitorVQDCfg(ctx->dwCount, wire.p, api.p, int(ctx->dwDirection))
               : -1;
}

// Only the first entry of a batch is converted; the reply's length bounds its data.
int MemberMonitorRecordInfo(CONFIG_PARAM* ctx, WireSpan wire, ApiSpan api)
{
    // Room does not fit here, as the reply varies in length. Asking for the full API size lets
    // ConvertMonitorRecordInfo copy any data length it accepts.
    if (wire.p == nullptr || api.p == nullptr || api.cap < kRecordInfoApiSize) {
        return Refuse(FLK_ERR_PARAMETER);
    }
    // Capped instead of cast, since a plain cast would turn a length of 0x100000010 into 16.
    const uint32_t got = wire.n > 0xFFFFFFFFull ? 0xFFFFFFFFu : uint32_t(wire.n);
    return ConvertMonitorRecordInfo(ctx->dwCount, wire.p, got, api.p, int(ctx->dwDirection));
}
