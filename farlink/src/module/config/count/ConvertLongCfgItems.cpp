/*
 * Converts single items received in long-configuration sessions into the caller's records. The
 * FromWire functions are the entry points for received data: they go through Span, which compares
 * both buffer lengths with the record sizes and then calls the converter with direction 1. The
 * converters themselves check for null but not for length, so a direct caller must supply
 * full-size records. Apart from MonitorIdVqd, which hands over to ConvertStreamInfo, they clear
 * the caller's record before filling it.
 */
#include "module/config/count/ConvertLongCfgItems.h"

#include <cstdio>
#include <cstring>
#include <initializer_list>

#include "base/globalcontrol/LastError.h"
#include "base/protocol/WireBytes.h"
#include "base/sdklog/SdkLog.h"
#include "module/config/ConvertStreamInfo.h"
#include "xrt/XrtSocket.h"

namespace {

int NullRecord(const char* text)
{
    WriteSdkLog(SDK_LOG_ERR, __FILE__, __LINE__, text);
    SetLastErrorNumber(FLK_ERR_PARAMETER);
    return -1;
}

// Stores in host order; memcpy allows a destination that is not aligned for a 32-bit word.
void PutHost32(uint8_t* p, uint32_t v) { std::memcpy(p, &v, 4); }

// The received bytes must hold the record and the caller's buffer the result.
int Span(WireSpan wire, ApiSpan api, uint32_t wireSize, uint32_t apiSize, int (*fn)(uint8_t*, uint8_t*, int))
{
    // A failure here returns -1 without setting an error number or logging, unlike a null record
    // passed to a converter directly. Longer buffers are accepted, and the excess is not used.
    if (wire.p == nullptr || api.p == nullptr || wire.n < wireSize || api.cap < apiSize) {
        return -1;
    }
    return fn(wire.p, api.p, 1);
}

} // namespace

int ConvertGetIpv6ListCfg(uint8_t* wire, uint8_t* api, int direction)
{
    if (wire == nullptr || api == nullptr) {
        return NullRecord("ConvertGetIpv6ListCfg buffer is NULL");
    }
    if (direction == 0) {
        return 0;
    }
    std::memset(api, 0, kIpv6ListItemSize);
    PutHost32(api, kIpv6ListItemSize);
    api[4] = wire[4];
    // The 64 bytes end at offset 72; the rest of the 136-byte record stays zero.
    std::memcpy(api + 8, wire + 8, 64);
    return 0;
}

// The IPv4 texts are made from the wire word as the host reads it, so the
// fourth wire byte comes first, as the devices' own tools show them.
int ConvertGetEctChannelState(uint8_t* wire, uint8_t* api, int direction)
{
    if (wire == nullptr || api == nullptr) {
        return NullRecord("ConvertGetEctChannelState buffer is NULL");
    }
    if (direction == 0) {
        return 0;
    }
    std::memset(api, 0, kEctChannelStateApiSize);
    PutHost32(api, kEctChannelStateWireSize);
    std::memcpy(api + 4, wire + 4, 4);
    for (uint32_t o : {8u, 12u, 16u}) {
        PutHost32(api + o, wire::GetBe32(wire + o));
    }
    // Six entries of 24 wire bytes become entries of 144 bytes, a 16-byte text followed by a
    // 128-byte one. The last starts at 140 on the wire and 740 for the caller, so they end at 164
    // and 884, where the next word is read and written.
    for (uint32_t k = 0; k < 6; ++k) {
        uint32_t v;
        std::memcpy(&v, wire + 20 + 24 * k, 4);
        char* text4 = reinterpret_cast<char*>(api + 20 + 144 * k);
        std::snprintf(text4, 16, "%u.%u.%u.%u", v >> 24, (v >> 16) & 0xFF, (v >> 8) & 0xFF, v & 0xFF);
        XRT_ADDR_T addr;
        char text6[128] = {};
        // If either call fails, the text stays empty from the memset and the remaining entries are
        // still converted.
        if (XRT_MakeAddr6(wire + 24 + 24 * k, 0, &addr) == 0 && XRT_GetAddrString(&addr, text6, sizeof text6) != nullptr) {
            // Copying 127 of the 128 bytes leaves the field's last byte zero, so the text is
            // terminated.
            std::memcpy(api + 36 + 144 * k, text6, sizeof text6 - 1);
        }
    }
    PutHost32(api + 884, wire::GetBe32(wire + 164));
    api[888] = wire[168];
    return 0;
}

int ConvertVqdPlan(uint8_t* wire, uint8_t* api, int direction)
{
    if (wire == nullptr || api == nullptr) {
        return NullRecord("ConvertVqdPlan buffer is NULL");
    }
    if (direction == 0) {
        // Unlike a null record, this refusal sets no error number.
        return -1;
    }
    std::memset(api, 0, kVqdPlanSize);
    PutHost32(api, wire::GetBe32(wire));
    std::memcpy(api + 4, wire + 4, 32);     // the plan's name
    // 7 * 8 * 4 = 224, so a segment takes four bytes, copied without swapping.
    std::memcpy(api + 36, wire + 36, 224);  // 7 days of 8 segments
    std::memcpy(api + 260, wire + 260, 12);
    return 0;
}

int MonitorIdVqd(uint8_t* wire, uint8_t* api, int direction)
{
    if (wire == nullptr || api == nullptr) {
        return NullRecord("MonitorIdVqd buffer is NULL");
    }
    if (direction == 0) {
        return -1;
    }
    // The record is not cleared here; its content and the result are those of ConvertStreamInfo.
    return ConvertStreamInfo(wire, reinterpret_cast<FLK_STREAM_INFO*>(api), 1);
}

int ConvertCfg0x116281(uint8_t* wire, uint8_t* api, int direction)
{
    if (wire == nullptr || api == nullptr) {
        return NullRecord("ConvertCfg0x116281 buffer is NULL");
    }
    if (direction == 0) {
        // The last 20 of the caller's 148 bytes have no place on the wire. On the way back they
        // are zero.
        std::memcpy(wire, api, kNasDirectoryWireSize);
        return 0;
    }
    std::memset(api, 0, kNasDirectoryApiSize);
    std::memcpy(api, wire, kNasDirectoryWireSize);
    return 0;
}

int Ipv6ListItemFromWire(WireSpan wire, ApiSpan api)
{
    return Span(wire, api, kIpv6ListItemSize, kIpv6ListItemSize, ConvertGetIpv6ListCfg);
}

int EctChannelStateFromWire(WireSpan wire, ApiSpan api)
{
    return Span(wire, api, kEctChannelStateWireSize, kEctChannelStateApiSize, ConvertGetEctChannelState);
}

int VqdPlanFromWire(WireSpan wire, ApiSpan api) { return Span(wire, api, kVqdPlanSize, kVqdPlanSize, ConvertVqdPlan); }

int MonitorIdFromWire(WireSpan wire, ApiSpan api) { return Span(wire, api, kMonitorIdSize, kMonitorIdSize, MonitorIdVqd); }

int NasDirectoryFromWire(WireSpan wire, ApiSpan api)
{
    return Span(wire, api, kNasDirectoryWireSize, kNasDirectoryApiSize, ConvertCfg0x116281);
}
