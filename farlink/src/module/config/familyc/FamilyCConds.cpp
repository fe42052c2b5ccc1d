/*
 * Writes the caller's condition items in wire form, at the same stride on both sides. Where an
 * item starts with a 32-bit little-endian size word, that word is checked and replaced by a 16-bit
 * big-endian length with a version byte; other words change byte order and single bytes are
 * copied. The 3126 form has no size word and moves one byte an item.
 */
#include "module/config/familyc/FamilyCConds.h"

#include <cstring>

#include "base/globalcontrol/LastError.h"
#include "base/sdklog/SdkLog.h"
#include "base/protocol/WireBytes.h"

namespace {

int Refuse(const char* name, const char* what)
{
    WriteSdkLog(SDK_LOG_ERR, __FILE__, __LINE__, "%s %s", name, what);
    SetLastErrorNumber(FLK_ERR_PARAMETER);
    return -1;
}

// A length of 76 with version 0 becomes the bytes 00 4C 00 00, the same four bytes the caller's
// size word took.
void PutHead(uint8_t* w, uint32_t length, uint8_t version)
{
    wire::PutBe16(w, uint16_t(length));
    w[2] = version;
    w[3] = 0;
}

} // namespace

int ConvertAlarmRelCond(uint32_t count, uint8_t* wire, const uint8_t* api)
{
    if (wire == nullptr || api == nullptr) {
        return Refuse("ConvertAlarmRelCond", "buffer is NULL");
    }
    if (count != 0) {
        std::memset(wire, 0, kAlarmRelCondSize);
    }
    for (uint32_t i = 0; i < count; ++i) {
        const uint8_t* a = api + size_t(i) * kAlarmRelCondSize;
        uint8_t* w = wire + size_t(i) * kAlarmRelCondSize;
        if (wire::GetLe32(a) != kAlarmRelCondSize) {
            return Refuse("ConvertAlarmRelCond", "size is wrong");
        }
        PutHead(w, kAlarmRelCondSize, 0);
        w[4] = a[4];
        w[5] = a[5];
        wire::PutBe32(w + 8, wire::GetLe32(a + 8));
    }
    return 0;
}

int ConvertCond1018(uint32_t count, uint8_t* wire, const uint8_t* api)
{
    if (wire == nullptr || api == nullptr) {
        return Refuse("ConvertCond1018", "buffer is NULL");
    }
    // All items are cleared at once, so after a wrong size word the failing item and those behind
    // it are zeros.
    std::memset(wire, 0, size_t(count) * kCond1018Size);
    for (uint32_t i = 0; i < count; ++i) {
        const uint8_t* a = api + size_t(i) * kCond1018Size;
        uint8_t* w = wire + size_t(i) * kCond1018Size;
        if (wire::GetLe32(a) != kCond1018Size) {
            return Refuse("ConvertCond1018", "size is wrong");
        }
        PutHead(w, kCond1018Size, 1);
        wire::PutBe32(w + 4, wire::GetLe32(a + 4));
        uint16_t v;
        // Copied bytewise because the caller's address need not be aligned for a 16-bit read.
        std::memcpy(&v, a + 8, 2);
        wire::PutBe16(w + 8, v);
    }
    return 0;
}

// With no size word to check, only a null buffer fails. A caller value of 0x105 puts 05 in the
// slot, and the slot's other three bytes keep what they held.
int ConvertCond3126(uint32_t count, uint8_t* wire, const uint8_t* api)
{
    if (wire == nullptr || api == nullptr) {
        return Refuse("ConvertCond3126", "buffer is NULL");
    }
    for (uint32_t i = 0; i < count; ++i) {
        // The low byte of the caller's value in the slot's first byte.
        wire[size_t(i) * 4] = api[size_t(i) * 4];
    }
    return 0;
}

int ConvertChannelIndexCond(uint32_t count, uint8_t* wire, const uint8_t* api, int direction)
{
    if (wire == nullptr || api == nullptr) {
        return Refuse("ConvertChannelIndex", "buffer is NULL");
    }
    // The buffers are checked first, so a null pointer sets an error even in the direction that
    // otherwise fails silently.
    if (direction != 0) {
        return -1;
    }
    for (uint32_t i = 0; i < count; ++i) {
        const uint8_t* a = api + size_t(i) * kChannelIndexCondSize;
        uint8_t* w = wire + size_t(i) * kChannelIndexCondSize;
        if (wire::GetLe32(a) != kChannelIndexCondSize) {
            WriteSdkLog(SDK_LOG_ERR, __FILE__, __LINE__, "ConvertChannelIndexCond size[%d] is wrong",
                        int(wire::GetLe32(a)));
            SetLastErrorNumber(FLK_ERR_PARAMETER);
            return -1;
        }
        // Cleared only after the size check, so a refused item leaves its slot as it was, unlike
        // in ConvertCond1018.
        std::memset(w, 0, kChannelIndexCondSize);
        PutHead(w, kChannelIndexCondSize, 0);
        wire::PutBe32(w + 4, wire::GetLe32(a + 4));
        w[8] = a[8];
    }
    return 0;
}
