/*
 * Builds device request records from the caller's, with numbers turned big-endian and single bytes
 * or raw blocks kept at their offsets. Command 3402 takes two steps that must agree:
 * GetBaseRemoteCtrlCmdInfo picks the device command and the wire size, then
 * ConvertBaseRemoteCtrlParam fills the buffer, both going by the same SUPPORT_E bit. The other
 * converters are single calls built on SmallRecord, which zeroes the whole record first, so
 * offsets that a converter does not fill reach the device as zero.
 */
#include <cstring>
#include "module/config/engine/ConvSpan.h"

#include "base/globalcontrol/LastError.h"
#include "base/protocol/WireBytes.h"
#include "base/sdklog/SdkLog.h"
#include "module/config/ConfigBaseFun.h"
#include "module/config/remote/RemoteCtrlRecords.h"

namespace {

constexpr uint32_t k3402Size = 104;

// The shared shape: zeroed wire, the versioned head, u32 at 4, then the bytes.
int SmallRecord(uint8_t* wire, const uint8_t* api, int direction, uint32_t size, const char* nullText,
                const uint32_t* bytes, size_t nBytes)
{
    if (direction != 0) {
        return -1;
    }
    if (wire == nullptr || api == nullptr) {
        if (nullText != nullptr) {
            WriteSdkLog(SDK_LOG_DBG, __FILE__, __LINE__, nullText);
        }
        return Refuse(FLK_ERR_PARAMETER);
    }
    // Clearing comes before the size check, so a refused record leaves the wire buffer zeroed. The
    // buffer must hold size bytes, as no capacity is passed in to check against.
    std::memset(wire, 0, size);
    if (GetHost<uint32_t>(api) != size) {
        return Refuse(FLK_ERR_PARAMETER);
    }
    wire::PutBe16(wire, uint16_t(size));
    wire::PutBe32(wire + 4, GetHost<uint32_t>(api + 4));
    for (size_t i = 0; i < nBytes; ++i) {
        wire[bytes[i]] = api[bytes[i]];
    }
    return 0;
}

const uint32_t kBytes8And9[] = {8, 9};
const uint32_t kByte8[] = {8};

} // namespace

int ConvertBarrierGateCfg(uint8_t* wire, const uint8_t* api, int direction, uint8_t)
{
    return SmallRecord(wire, api, direction, 24, "ConvertBarrierGateCfg buffer is NULL", kBytes8And9, 2);
}

int ConvertGateLampCfg(uint8_t* wire, const uint8_t* api, int direction, uint8_t)
{
    return SmallRecord(wire, api, direction, 24, "ConvertGateLampCfg buffer is NULL", kBytes8And9, 2);
}

int ConvertCfg3278(uint8_t* wire, const uint8_t* api, int direction, uint8_t)
{
    return SmallRecord(wire, api, direction, 132, nullptr, kBytes8And9, 2);
}

int ConvertCfg3409(uint8_t* wire, const uint8_t* api, int direction, uint8_t)
{
    return SmallRecord(wire, api, direction, 72, nullptr, kByte8, 1);
}

int ConvertVehicleDelCfg(uint8_t* wire, const uint8_t* api, int direction, uint8_t)
{
    // The byte list may be null because its count is 0. The copies below have to follow this call,
    // since it clears all 136 bytes; 112 to 135 stay zero.
    if (SmallRecord(wire, api, direction, 136, "ConvertVehicleDelCfg buffer is NULL", nullptr, 0) != 0) {
        return -1;
    }
    std::memcpy(wire + 8, api + 8, 16);    // raw, in the caller's byte order
    std::memcpy(wire + 24, api + 24, 48);
    std::memcpy(wire + 72, api + 72, 4);
    wire::PutBe32(wire + 76, GetHost<uint32_t>(api + 76));
    std::memcpy(wire + 80, api + 80, 32);
    return 0;
}

int ConvertCfg3402(uint8_t* wire, const uint8_t* api, uint8_t supportE)
{
    if (wire == nullptr || api == nullptr) {
        return Refuse(FLK_ERR_PARAMETER);
    }
    // Without bit 0x04 the device record is just the word from offset 36, four bytes with no head,
    // and the caller's stated size is not looked at.
    if ((supportE & 0x04) == 0) {
        wire::PutBe32(wire, GetHost<uint32_t>(api + 36));
        return 0;
    }
    std::memset(wire, 0, k3402Size);
    if (GetHost<uint32_t>(api) != k3402Size) {
        return Refuse(FLK_ERR_PARAMETER);
    }
    wire::PutBe16(wire, uint16_t(k3402Size));
    std::memcpy(wire + 4, api + 4, 32);
    wire::PutBe32(wire + 36, GetHost<uint32_t>(api + 36));
    wire[40] = api[40];
    return 0;
}

int GetBaseRemoteCtrlCmdInfo(REMOTE_CTRL_PARAM* ctx)
{
    if (ctx->dwCommand != 3402) {
        return SEL_NOT_MINE;
    }
    const uint8_t* api = static_cast<const uint8_t*>(ctx->lpSdkBuffer);
    if (api == nullptr || ctx->dwSdkBufSize < k3402Size) {
        return Refuse(FLK_ERR_PARAMETER);
    }
    if (GetConfigSupport(ctx, SUPPORT_E) & 0x04) {
        ctx->dwCommToDVR = 0x90102;
        ctx->dwTempBufSize = k3402Size;
    } else {
        // In the short form byte 40 selects the command, 0 giving 0x90100 and 1 giving 0x90101, so
        // larger values are refused. In the long form the byte travels inside the record instead.
        if (api[40] > 1) {
            return Refuse(FLK_ERR_PARAMETER);
        }
        ctx->dwCommToDVR = 0x90100 + api[40];
        ctx->dwTempBufSize = 4;
    }
    ctx->dwSdkBufSize = k3402Size;
    return SEL_FILLED;
}

int ConvertBaseRemoteCtrlParam(REMOTE_CTRL_PARAM* ctx)
{
    if (ctx->dwCommand != 3402) {
        return -1;
    }
    return ConvertCfg3402(static_cast<uint8_t*>(ctx->lpWireBuffer), static_cast<const uint8_t*>(ctx->lpSdkBuffer),
                          GetConfigSupport(ctx, SUPPORT_E));
}
