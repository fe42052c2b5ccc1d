/*
 * Converts batches of name and channel records between the device's big-endian form and the
 * caller's host-order form, one fixed-size entry after another. Records that are just a head and a
 * run of bytes share RawEntries; the two conditions and the preset names have their own loops.
 * Member checks that both buffers hold the whole batch before it calls one of the converters,
 * which themselves take the lengths as given. The preset reply is the exception, as its converter
 * gets the received length and checks it itself.
 */
#include "module/config/names/ConvertNameRecords.h"
#include "module/config/engine/ConvSpan.h"
#include "module/config/ConfigBaseFun.h"

#include <cstring>

#include "base/globalcontrol/LastError.h"
#include "base/protocol/WireBytes.h"
#include "base/sdklog/SdkLog.h"

namespace {

// Member and the converters both count through this, so the length check and the loops agree that
// a count of 0 means one entry.
uint32_t Items(uint32_t count) { return count == 0 ? 1 : count; }

int NullBuffer(const char* text)
{
    if (text != nullptr) {
        WriteSdkLog(SDK_LOG_ERR, __FILE__, __LINE__, text);
    }
    return Refuse(FLK_ERR_PARAMETER);
}

// The byte at 3 adds 65535 for each unit, so a record of 324 bytes has 324 in the low part and 0
// here.
uint32_t HeadLength(const uint8_t* w) { return wire::GetBe16(w) + 65535u * w[3]; }

// Fits sizes up to 65535, which covers every size used here; a longer record would need the byte
// at 3.
void PutHead(uint8_t* w, uint32_t size)
{
    wire::PutBe16(w, uint16_t(size));
    w[2] = 0;
    w[3] = 0;
}

// AtLeast takes any entry that claims its full size or more. ExactOrVersioned wants the exact size
// unless the version byte is non-zero, and then the length is not looked at.
enum class HeadRule { AtLeast, ExactOrVersioned };

// Entries of one size with a versioned head and a run of raw bytes at 4.
int RawEntries(uint32_t count, uint8_t* wire, uint8_t* api, int direction, uint32_t size, uint32_t raw,
               HeadRule rule, const char* nullText)
{
    if (wire == nullptr || api == nullptr) {
        return NullBuffer(nullText);
    }
    // Both sides step by size, whatever length an entry's head claims, so a head that reports more
    // does not shift the entries after it.
    for (uint32_t i = 0, n = Items(count); i < n; ++i) {
        uint8_t* w = wire + size_t(i) * size;
        uint8_t* a = api + size_t(i) * size;
        if (direction != 0) {
            const uint32_t length = HeadLength(w);
            const bool ok = rule == HeadRule::AtLeast ? length >= size : (w[2] != 0 || length == size);
            if (!ok) {
                return Refuse(FLK_ERR_VERSION_MISMATCH);
            }
            // Cleared after the head check, so the entry that fails keeps its old content. Bytes
            // beyond the raw run read as zero.
            std::memset(a, 0, size);
            PutHost<uint32_t>(a, size);
            std::memcpy(a + 4, w + 4, raw);
        } else {
            if (GetHost<uint32_t>(a) != size) {
                return Refuse(FLK_ERR_PARAMETER);
            }
            std::memset(w, 0, size);
            PutHead(w, size);
            std::memcpy(w + 4, a + 4, raw);
        }
    }
    return 0;
}

// The reply and the caller's buffer must both hold count entries.
int Member(CONFIG_PARAM* ctx, WireSpan wire, ApiSpan api, uint32_t size,
           int (*fn)(uint32_t, uint8_t*, uint8_t*, int))
{
    // Held in 64 bits so that the products below cannot wrap: 50,000,000 names of 100 bytes are
    // 5,000,000,000, which in 32 bits would look like 705,032,704.
    const uint64_t n = Items(ctx->dwCount);
    if (ctx->dwCount == 0xFFFFFFFF || wire.p == nullptr || api.p == nullptr || api.cap < n * size) {
        return Refuse(FLK_ERR_PARAMETER);
    }
    if (wire.n < n * size) {
        return Refuse(ctx->dwDirection != 0 ? 6 : 17);
    }
    // The count goes on as it came, 0 included, because the converter maps 0 to one entry itself.
    return fn(ctx->dwCount, wire.p, api.p, int(ctx->dwDirection));
}

} // namespace

int ConvertAudioName(uint32_t count, uint8_t* wire, uint8_t* api, int direction)
{
    return RawEntries(count, wire, api, direction, kAudioNameSize, 32, HeadRule::AtLeast,
                      "ConvertAudioName buffer is NULL");
}

int ConvertCfg3251(uint32_t count, uint8_t* wire, uint8_t* api, int direction)
{
    return RawEntries(count, wire, api, direction, kGbtRecordSize, 64, HeadRule::ExactOrVersioned, nullptr);
}

int ConvertCfg3253(uint32_t count, uint8_t* wire, uint8_t* api, int direction)
{
    return RawEntries(count, wire, api, direction, kGbtRecordSize, 64, HeadRule::ExactOrVersioned, nullptr);
}

int ConvertChannelIndex(uint32_t count, uint8_t* wire, const uint8_t* api, int direction)
{
    if (wire == nullptr || api == nullptr) {
        return NullBuffer("ConvertChannelIndex buffer is NULL");
    }
    // A condition travels to the device only, so the other direction ends before the wire buffer
    // is touched.
    if (direction != 0) {
        return -1;
    }
    for (uint32_t i = 0, n = Items(count); i < n; ++i) {
        uint8_t* w = wire + size_t(i) * kChannelIndexSize;
        const uint8_t* a = api + size_t(i) * kChannelIndexSize;
        if (GetHost<uint32_t>(a) != kChannelIndexSize) {
            return Refuse(FLK_ERR_PARAMETER);
        }
        // Of the 76 bytes, the head and the two words at 4 and 8 are filled; the rest goes out as
        // zero.
        std::memset(w, 0, kChannelIndexSize);
        PutHead(w, kChannelIndexSize);
        wire::PutBe32(w + 4, GetHost<uint32_t>(a + 4));
        wire::PutBe32(w + 8, GetHost<uint32_t>(a + 8));
    }
    return 0;
}

int ConvertGBT28181AlarmInHostToNet(uint32_t count, uint8_t* wire, const uint8_t* api, int direction)
{
    if (wire == nullptr || api == nullptr) {
        return NullBuffer("ConvertGBT28181AlarmInHostToNet buffer is NULL");
    }
    if (direction != 0) {
        return -1;
    }
    const uint32_t n = Items(count);
    // The whole batch is cleared at once, not entry by entry, so after a failing entry it and
    // those behind it are zero.
    std::memset(wire, 0, size_t(n) * kGbtAlarmInCondSize);
    for (uint32_t i = 0; i < n; ++i) {
        uint8_t* w = wire + size_t(i) * kGbtAlarmInCondSize;
        const uint8_t* a = api + size_t(i) * kGbtAlarmInCondSize;
        if (GetHost<uint32_t>(a) != 72) {
            WriteSdkLog(SDK_LOG_ERR, __FILE__, __LINE__, "ConvertGBT28181AlarmInHostToNet size[%d] is wrong",
                        int(GetHost<uint32_t>(a)));
            return Refuse(FLK_ERR_PARAMETER);
        }
        // This record begins with a plain 32-bit size instead of the versioned head of the other
        // records.
        wire::PutBe32(w, 72);
        std::memcpy(w + 4, a + 4, 32);
        wire::PutBe32(w + 36, GetHost<uint32_t>(a + 36));
        wire::PutBe32(w + 72, GetHost<uint32_t>(a + 72));
    }
    return 0;
}

int ConverPresetName(uint8_t* wire, uint32_t wireLen, uint8_t* api, int direction)
{
    if (wire == nullptr || api == nullptr) {
        return NullBuffer("ConverPresetName buffer is NULL");
    }
    if (direction == 0) {
        if (GetHost<uint32_t>(api) != kPresetNameSize) {
            return Refuse(FLK_ERR_PARAMETER);
        }
        // The target of this direction is one bare entry, without the count word that leads the
        // device's reply.
        std::memset(wire, 0, kPresetNameSize);
        PutHead(wire, kPresetNameSize);
        uint16_t number;
        std::memcpy(&number, api + 4, 2);
        wire::PutBe16(wire + 4, number);
        std::memcpy(wire + 8, api + 8, 32);
        return 0;
    }
    // Clears all 256 entries, 26,624 bytes, before the reply is examined: the caller's buffer must
    // have that room even for a short list, and a reply refused for its count leaves an empty one.
    std::memset(api, 0, size_t(kPresetNamesMax) * kPresetNameSize);
    // The device names the count: no more than the caller's entries, and all of them received.
    const uint32_t count = wireLen >= 4 ? wire::GetBe32(wire) : 0xFFFFFFFF;
    // A reply too short for its count word was given 0xFFFFFFFF above and fails the first test.
    // Otherwise a count of 2 needs 2 * 104 + 4 = 212 bytes; surplus bytes are accepted.
    if (count > kPresetNamesMax || uint64_t(count) * kPresetNameSize + 4 > wireLen) {
        WriteSdkLog(SDK_LOG_ERR, __FILE__, __LINE__, "ConverPresetName count[%u] received[%u]", count, wireLen);
        return Refuse(FLK_ERR_VERSION_MISMATCH);
    }
    for (uint32_t i = 0; i < count; ++i) {
        const uint8_t* w = wire + 4 + size_t(i) * kPresetNameSize;
        uint8_t* a = api + size_t(i) * kPresetNameSize;
        // A different length is tolerated if the entry has a non-zero version byte. Entries
        // already converted stay in place when a later one is refused.
        if (HeadLength(w) != kPresetNameSize && w[2] == 0) {
            return Refuse(FLK_ERR_VERSION_MISMATCH);
        }
        PutHost<uint32_t>(a, kPresetNameSize);
        const uint16_t number = wire::GetBe16(w + 4);
        std::memcpy(a + 4, &number, 2);
        std::memcpy(a + 8, w + 8, 32);
    }
    return 0;
}

int MemberAudioName(CONFIG_PARAM* ctx, WireSpan wire, ApiSpan api)
{
    return Member(ctx, wire, api, kAudioNameSize, ConvertAudioName);
}

int MemberCfg3251(CONFIG_PARAM* ctx, WireSpan wire, ApiSpan api)
{
    return Member(ctx, wire, api, kGbtRecordSize, ConvertCfg3251);
}

int MemberCfg3253(CONFIG_PARAM* ctx, WireSpan wire, ApiSpan api)
{
    return Member(ctx, wire, api, kGbtRecordSize, ConvertCfg3253);
}
