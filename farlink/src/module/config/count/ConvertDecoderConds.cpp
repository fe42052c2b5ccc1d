/*
 * Converts the conditions of decoder and wall commands: plain number lists between host and
 * network order, and records whose layout differs between caller and device. Where a function
 * takes a direction, 0 is caller to device and any other value is back. Caller records that begin
 * with a size word have it checked before anything of that record is written. The channel lists
 * take a count of 0 literally, while the other counted converters treat it as one entry.
 */
#include "module/config/count/ConvertDecoderConds.h"
#include "module/config/engine/ConvSpan.h"
#include "module/config/ConfigBaseFun.h"

#include <cstring>

#include "base/globalcontrol/LastError.h"
#include "base/protocol/WireBytes.h"
#include "base/sdklog/SdkLog.h"
#include "module/config/ConvertIpAddr.h"

namespace {

// A null text skips the log line but still sets the error; ConvertCond1713 relies on this to
// refuse silently.
int NullBuffer(const char* text)
{
    if (text != nullptr) {
        WriteSdkLog(SDK_LOG_DBG, __FILE__, __LINE__, text);
    }
    return Refuse(FLK_ERR_PARAMETER);
}

// Shared by ConvertChanInfoHostToNet and ConvertCond1713, which differ just in the text logged for
// a null buffer. Both sides use 4 bytes per number, so number i lies at 4 * i in either buffer.
int ChannelNumbers(uint32_t count, uint8_t* wire, uint8_t* api, int direction, const char* text)
{
    if (wire == nullptr || api == nullptr) {
        return NullBuffer(text);
    }
    for (uint32_t i = 0; i < count; ++i) {
        if (direction == 0) {
            wire::PutBe32(wire + 4 * size_t(i), GetHost<uint32_t>(api + 4 * size_t(i)));
        } else {
            PutHost<uint32_t>(api + 4 * size_t(i), wire::GetBe32(wire + 4 * size_t(i)));
        }
    }
    return 0;
}

} // namespace

int ConvertDecoderWall(uint32_t count, uint8_t* wire, const uint8_t* api)
{
    if (wire == nullptr || api == nullptr) {
        return NullBuffer("ConvertDecoderWall buffer is NULL");
    }
    for (uint32_t i = 0, n = count == 0 ? 1 : count; i < n; ++i) {
        wire::PutBe32(wire + 4 * size_t(i), GetHost<uint32_t>(api + 4 * size_t(i)));
    }
    return 0;
}

int ConvertChanInfoHostToNet(uint32_t count, uint8_t* wire, uint8_t* api, int direction)
{
    return ChannelNumbers(count, wire, api, direction, "ConvertChanInfoHostToNet buffer is NULL");
}

int ConvertCond1713(uint32_t count, uint8_t* wire, uint8_t* api, int direction)
{
    return ChannelNumbers(count, wire, api, direction, nullptr);
}

int ConvertFTPCTGV40Cond(uint32_t count, uint8_t* wire, const uint8_t* api)
{
    if (wire == nullptr || api == nullptr) {
        return NullBuffer("ConvertFTPCTGV40Cond buffer is NULL");
    }
    for (uint32_t i = 0, n = count == 0 ? 1 : count; i < n; ++i) {
        // The byte is taken by its place in memory, not by its value in the word. On a
        // little-endian host the number 5 is stored as 05 00 00 00, so 05 is carried; the slot's
        // other three wire bytes are not written.
        wire[4 * size_t(i)] = api[4 * size_t(i)];
    }
    return 0;
}

int ConvertCond1724(uint8_t* wire, uint8_t* api, int direction)
{
    if (wire == nullptr || api == nullptr) {
        return Refuse(FLK_ERR_PARAMETER);
    }
    if (direction == 0) {
        // Checked before the memset, so a refused record leaves the wire buffer as it was.
        if (GetHost<uint32_t>(api) != kCond1724ApiSize) {
            return Refuse(FLK_ERR_PARAMETER);
        }
        std::memset(wire, 0, kCond1724WireSize);
        wire::PutBe32(wire, kCond1724WireSize);
        wire::PutBe32(wire + 4, GetHost<uint32_t>(api + 4));
        wire::PutBe32(wire + 8, GetHost<uint32_t>(api + 8));
        char text[kIpAddrApiSize];
        std::memcpy(text, api + 12, sizeof text);   // the caller's record stays as it is
        ConvertIpAddr(wire + 12, text, 0);
        // The 16-bit number follows the address field, which is wider for the caller than on the
        // wire, so it moves from offset 156 to 36. The wire bytes from 38 on stay zero.
        wire::PutBe16(wire + 36, GetHost<uint16_t>(api + 156));
        return 0;
    }
    // The device's size word is checked before the caller's record is cleared, so a mismatch
    // leaves that record unchanged.
    if (wire::GetBe32(wire) != kCond1724WireSize) {
        return Refuse(FLK_ERR_VERSION_MISMATCH);
    }
    std::memset(api, 0, kCond1724ApiSize);
    PutHost<uint32_t>(api, kCond1724ApiSize);
    PutHost<uint32_t>(api + 4, wire::GetBe32(wire + 4));
    PutHost<uint32_t>(api + 8, wire::GetBe32(wire + 8));
    ConvertIpAddr(wire + 12, reinterpret_cast<char*>(api + 12), 1);
    PutHost<uint16_t>(api + 156, wire::GetBe16(wire + 36));
    return 0;
}

int ConvertCond9009(uint8_t* wire, uint8_t* api, int direction, uint8_t packed)
{
    if (wire == nullptr || api == nullptr) {
        return Refuse(FLK_ERR_PARAMETER);
    }
    if (direction == 0) {
        if (GetHost<uint32_t>(api) != kCond9009ApiSize) {
            return Refuse(FLK_ERR_VERSION_MISMATCH);
        }
        const uint32_t a = GetHost<uint32_t>(api + 4), b = GetHost<uint32_t>(api + 8), c = GetHost<uint32_t>(api + 12);
        if (packed != 0) {
            // With a = 5, b = 2 and c = 1 the word is 0x01020005. Nothing is masked: a has to fit
            // 16 bits and b 8 bits, or they run into their neighbours, and bits of c above the
            // eighth are lost.
            wire::PutBe32(wire, a | ((b | (c << 8)) << 16));
        } else {
            wire::PutBe32(wire, a);
            // The unpacked form has no place for c; on the way back the caller's word at 12
            // therefore stays 0.
            wire::PutBe32(wire + 4, b);
        }
        return 0;
    }
    // Neither wire form has a size word, so there is nothing to check here and packed alone
    // decides how the bytes are read. It must match the form the device uses.
    std::memset(api, 0, kCond9009ApiSize);
    PutHost<uint32_t>(api, kCond9009ApiSize);
    if (packed != 0) {
        // Undoes the packing: 0x01020005 gives 5, 2 and 1 again.
        const uint32_t w = wire::GetBe32(wire);
        PutHost<uint32_t>(api + 4, w & 0xFFFF);
        PutHost<uint32_t>(api + 8, (w >> 16) & 0xFF);
        PutHost<uint32_t>(api + 12, w >> 24);
    } else {
        PutHost<uint32_t>(api + 4, wire::GetBe32(wire));
        PutHost<uint32_t>(api + 8, wire::GetBe32(wire + 4));
    }
    return 0;
}

int ConvertCond9010(uint8_t* wire, uint8_t* api, int direction)
{
    if (wire == nullptr || api == nullptr) {
        return Refuse(FLK_ERR_PARAMETER);
    }
    if (direction == 0) {
        wire::PutBe32(wire, GetHost<uint32_t>(api));
        wire::PutBe32(wire + 4, GetHost<uint32_t>(api + 4));
        // Bytes 9 to 15 of the 16-byte record are not touched in either direction.
        wire[8] = api[8];
    } else {
        PutHost<uint32_t>(api, wire::GetBe32(wire));
        PutHost<uint32_t>(api + 4, wire::GetBe32(wire + 4));
        api[8] = wire[8];
    }
    return 0;
}

int ConvertCfg9020(uint32_t count, uint8_t* wire, const uint8_t* api)
{
    if (wire == nullptr || api == nullptr) {
        return Refuse(FLK_ERR_PARAMETER);
    }
    for (uint32_t i = 0, n = count == 0 ? 1 : count; i < n; ++i, wire += kCfg9020Size, api += kCfg9020Size) {
        if (GetHost<uint32_t>(api) != kCfg9020Size) {
            return Refuse(FLK_ERR_PARAMETER);
        }
        // The caller's 32-bit size word becomes a four-byte head: the size 48 in 16 bits, then the
        // bytes 1 and 0. The fields behind it keep their offsets.
        wire::PutBe16(wire, uint16_t(kCfg9020Size));
        wire[2] = 1;
        wire[3] = 0;
        wire[4] = api[4];
        wire[5] = api[5];
        wire::PutBe32(wire + 8, GetHost<uint32_t>(api + 8));
        wire::PutBe32(wire + 12, GetHost<uint32_t>(api + 12));
    }
    return 0;
}

int ConvertCond9020Compat(uint32_t count, uint8_t* wire, const uint8_t* api, uint32_t command)
{
    if (wire == nullptr || api == nullptr) {
        return Refuse(FLK_ERR_PARAMETER);
    }
    const bool byByte = command == 9023 || command == 9024;
    // The strides differ, 4 bytes on the wire and 48 for the caller, so entry 2 is read at 96 and
    // written at 8.
    for (uint32_t i = 0, n = count == 0 ? 1 : count; i < n; ++i, wire += 4, api += kCfg9020Size) {
        if (GetHost<uint32_t>(api) != kCfg9020Size) {
            return Refuse(FLK_ERR_PARAMETER);
        }
        // The byte is widened to a full word, so 7 goes out as 00 00 00 07. Any command other than
        // 9023 and 9024 takes the word at 12.
        wire::PutBe32(wire, byByte ? api[5] : GetHost<uint32_t>(api + 12));
    }
    return 0;
}
