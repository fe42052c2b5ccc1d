/*
 * Turns the tool commands' caller records into device records in two steps. A selector finds the
 * command in its table, checks the caller's buffer and puts the device command and both sizes into
 * the context; the matching converter then fills the wire buffer without checking its capacity, so
 * the selector has to run first. Command 9032 can leave this path: without the newer capability
 * the selector itself makes the matrix call, and on success answers SEL_SERVED with nothing left
 * to convert. The remaining converters work on bare buffers handed in by their callers.
 */
#include <cstring>
#include "module/config/engine/ConvSpan.h"
#include <vector>

#include "base/globalcontrol/LastError.h"
#include "base/protocol/WireBytes.h"
#include "base/sdklog/SdkLog.h"
#include "module/config/ConfigBaseFun.h"
#include "module/config/ConfigReentry.h"
#include "module/config/remote/RemoteCtrlRecords.h"

namespace {

constexpr uint32_t k9032Size = 428;
constexpr uint32_t kRemotePlaySize = 252;
constexpr uint32_t kVerMainBoundary = 0x0300209C;

// Sets all four head bytes, so it also replaces a head that a raw copy left in the caller's byte
// order, as in ConvertCfg9032.
void Head16(uint8_t* wire, uint32_t length, uint8_t version = 0)
{
    wire::PutBe16(wire, uint16_t(length));
    wire[2] = version;
    wire[3] = 0;
}

// A record of u32 words only (the size first), then the bytes listed; both directions.
int WordRecord(uint8_t* wire, uint8_t* api, int direction, uint32_t size, const uint32_t* words, size_t nWords,
               const uint32_t* bytes, size_t nBytes)
{
    if (wire == nullptr || api == nullptr) {
        return Refuse(FLK_ERR_PARAMETER);
    }
    if (direction != 0) {
        // The stated size must match exactly, and it is tested before the destination is cleared,
        // so a refused record leaves the destination as it was. The other direction keeps the same
        // order.
        if (wire::GetBe32(wire) != size) {
            return Refuse(FLK_ERR_VERSION_MISMATCH);
        }
        std::memset(api, 0, size);
        PutHost<uint32_t>(api, size);
        for (size_t i = 0; i < nWords; ++i) {
            PutHost<uint32_t>(api + words[i], wire::GetBe32(wire + words[i]));
        }
        for (size_t i = 0; i < nBytes; ++i) {
            api[bytes[i]] = wire[bytes[i]];
        }
        return 0;
    }
    if (GetHost<uint32_t>(api) != size) {
        return Refuse(FLK_ERR_PARAMETER);
    }
    std::memset(wire, 0, size);
    wire::PutBe32(wire, size);
    for (size_t i = 0; i < nWords; ++i) {
        wire::PutBe32(wire + words[i], GetHost<uint32_t>(api + words[i]));
    }
    for (size_t i = 0; i < nBytes; ++i) {
        wire[bytes[i]] = api[bytes[i]];
    }
    return 0;
}

const uint32_t k6403Words[] = {4, 8, 12};
const uint32_t k6403Bytes[] = {16};
const uint32_t kTwoWords[] = {4, 8};

// The newer 9032 road: capability byte C (user-table slot 29), bit 0x20.
bool NewRemotePlay(const REMOTE_CTRL_PARAM* ctx) { return (GetConfigSupport(ctx, SUPPORT_C) & 0x20) != 0; }

// The sizes serve twice: apiSize is the least the caller must supply, and both then replace the
// sizes in the context, so a caller's larger buffer is cut down to the record itself.
struct ToolRow {
    uint32_t command;
    uint32_t dev;
    uint32_t apiSize, wireSize;
};
const ToolRow kToolsA[] = {{6403, 0x116053, 48, 48}, {6404, 0x116054, 28, 28}, {9032, 0x119007, k9032Size, k9032Size}};
const ToolRow kToolsB[] = {{20001, 0x200001, 60, 32}, {20002, 0x200002, 48, 32}};

template <size_t N>
int SelectTool(REMOTE_CTRL_PARAM* ctx, const ToolRow (&rows)[N])
{
    for (const ToolRow& r : rows) {
        if (r.command != ctx->dwCommand) {
            continue;
        }
        // The converters read the whole record: the caller's must hold it.
        if (ctx->lpSdkBuffer == nullptr || ctx->dwSdkBufSize < r.apiSize) {
            return Refuse(FLK_ERR_PARAMETER);
        }
        if (r.command == 9032) {
            // This comes before the context is changed, so the older road sees the caller's own
            // sizes and leaves the device command unset.
            if (!NewRemotePlay(ctx)) {
                return SetRemotePlayOld(ctx);
            }
            ctx->dwInterCommand = 20599;
        }
        // Only the A commands clear bChanAsCond; for 20001 and 20002 it stays as the caller of the
        // selector set it.
        if (r.command != 20001 && r.command != 20002) {
            ctx->bChanAsCond = 0;
        }
        ctx->dwCommToDVR = r.dev;
        ctx->dwSdkBufSize = r.apiSize;
        ctx->dwTempBufSize = r.wireSize;
        return SEL_FILLED;
    }
    return SEL_NOT_MINE;
}

} // namespace

int ConvertCfg6403(uint8_t* wire, uint8_t* api, int direction)
{
    return WordRecord(wire, api, direction, 48, k6403Words, 3, k6403Bytes, 1);
}

int ConvertCond6405(uint8_t* wire, uint8_t* api, int direction)
{
    return WordRecord(wire, api, direction, 28, kTwoWords, 2, nullptr, 0);
}

int ConvertCond1722(uint8_t* wire, uint8_t* api, int direction)
{
    return WordRecord(wire, api, direction, 28, kTwoWords, 2, nullptr, 0);
}

int ConvertCfg9032(uint8_t* wire, const uint8_t* api, int direction)
{
    if (direction != 0) {
        return -1;
    }
    if (wire == nullptr || api == nullptr || GetHost<uint32_t>(api) != k9032Size) {
        return Refuse(FLK_ERR_PARAMETER);
    }
    // The record is copied raw first and selected numbers are then rewritten big-endian in place.
    // A multi-byte field not named below therefore goes out in the caller's byte order, so a new
    // one needs its own line here.
    std::memcpy(wire, api, k9032Size);
    Head16(wire, k9032Size);
    for (uint32_t o : {4u, 60u, 96u}) {
        wire::PutBe32(wire + o, GetHost<uint32_t>(api + o));
    }
    // Byte 8 is the mode and decides which 16-bit fields are in use: the one at 164 for mode 0,
    // the pair at 232 and 234 for mode 1. Other modes leave both places as raw copies.
    if (api[8] == 0) {
        wire::PutBe16(wire + 164, GetHost<uint16_t>(api + 164));
    } else if (api[8] == 1) {
        wire::PutBe16(wire + 232, GetHost<uint16_t>(api + 232));
        wire::PutBe16(wire + 234, GetHost<uint16_t>(api + 234));
    }
    // The area from 300 is read as twelve words, up to 347, only when the word at 96 is 1. For
    // other values its bytes must keep their order, so they are left alone.
    if (GetHost<uint32_t>(api + 96) == 1) {
        for (uint32_t k = 0; k < 12; ++k) {
            wire::PutBe32(wire + 300 + 4 * k, GetHost<uint32_t>(api + 300 + 4 * k));
        }
    }
    return 0;
}

int ConvertCfg20001(uint8_t* wire, const uint8_t* api, int direction)
{
    if (direction != 0) {
        return -1;
    }
    if (wire == nullptr || api == nullptr || GetHost<uint32_t>(api) != 60) {
        return Refuse(FLK_ERR_PARAMETER);
    }
    std::memset(wire, 0, 32);
    Head16(wire, 32);
    wire::PutBe32(wire + 4, GetHost<uint32_t>(api + 4));
    uint32_t mask = 0;
    // Packs 32 flag bytes into one word, the byte at 8 + i becoming bit i: with only bytes 8 and
    // 10 set to 1 the mask is 5. Each byte is shifted whole, so this counts on flags of 0 or 1.
    for (uint32_t i = 0; i < 32; ++i) {
        mask |= uint32_t(api[8 + i]) << i;
    }
    wire::PutBe32(wire + 8, mask);
    return 0;
}

int ConvertCfg20002(uint8_t* wire, const uint8_t* api, int direction)
{
    if (direction != 0) {
        return -1;
    }
    if (wire == nullptr || api == nullptr || GetHost<uint32_t>(api) != 48) {
        return Refuse(FLK_ERR_PARAMETER);
    }
    std::memset(wire, 0, 32);
    Head16(wire, 32);
    wire::PutBe32(wire + 4, GetHost<uint32_t>(api + 4));
    uint32_t lo = 0, hi = 0;
    // Two groups of eight flags become one byte each. With api[9] and api[23] set to 1, wire[8] is
    // 0x02 and wire[9] is 0x80.
    for (uint32_t i = 0; i < 8; ++i) {
        lo |= uint32_t(api[8 + i]) << i;
        hi |= uint32_t(api[16 + i]) << i;
    }
    wire[8] = uint8_t(lo);
    wire[9] = uint8_t(hi);
    return 0;
}

int SetRemotePlayOld(REMOTE_CTRL_PARAM* ctx)
{
    const uint8_t* api = static_cast<const uint8_t*>(ctx->lpSdkBuffer);
    if (api == nullptr || ctx->dwSdkBufSize < k9032Size) {
        return Refuse(FLK_ERR_PARAMETER);
    }
    // The older matrix call has no mode 1: such a play is not supported there.
    if (api[8] == 1) {
        WriteSdkLog(SDK_LOG_DBG, __FILE__, __LINE__, "9032 mode 1 without the newer remote play");
        return Refuse(FLK_ERR_NOT_SUPPORT);
    }
    const ConfigReentry& r = GetConfigReentry();
    if (r.MatrixSetRemotePlay == nullptr) {
        return Refuse(FLK_ERR_NOT_SUPPORT);
    }
    // The matrix export takes a caller-side record, not a wire one, so the fields are moved to
    // their older offsets without any change of byte order.
    std::vector<uint8_t> play(kRemotePlaySize, 0);
    PutHost<uint32_t>(play.data(), kRemotePlaySize);
    std::memcpy(&play[4], api + 100, 16);
    std::memcpy(&play[20], api + 164, 2);
    // The 9032 record has a 32-bit number at 60 but the older one has room for a byte, so on a
    // little-endian host only its low eight bits are kept.
    play[22] = api[60];
    std::memcpy(&play[24], api + 12, 32);
    std::memcpy(&play[56], api + 44, 16);
    std::memcpy(&play[72], api + 96, 4);
    std::memcpy(&play[76], api + 300, 24);
    std::memcpy(&play[100], api + 324, 24);
    // The area from 300 is handed over twice, as two 24-byte parts and again as one 128-byte
    // block. The block ends exactly at both limits: 300 + 128 is 428, and 124 + 128 is 252.
    std::memcpy(&play[124], api + 300, 128);
    if (!r.MatrixSetRemotePlay(ctx->lUserID, GetHost<uint32_t>(api + 4), play.data())) {
        // The export's own error number is passed on, so the caller sees why the play failed and
        // not just -1.
        if (r.GetLastError != nullptr) {
            SetLastErrorNumber(r.GetLastError());
        }
        return -1;
    }
    SetLastErrorNumber(FLK_ERR_NONE);
    return SEL_SERVED;
}

int ConvertToolsSelectorA(REMOTE_CTRL_PARAM* ctx) { return SelectTool(ctx, kToolsA); }
int ConvertToolsSelectorB(REMOTE_CTRL_PARAM* ctx) { return SelectTool(ctx, kToolsB); }

// Passes direction 0 throughout, so these commands are only ever sent from here, although the
// converters for 6403 and 6404 can also read back.
int ConvertToolsConverterA(REMOTE_CTRL_PARAM* ctx)
{
    uint8_t* wire = static_cast<uint8_t*>(ctx->lpWireBuffer);
    uint8_t* api = static_cast<uint8_t*>(ctx->lpSdkBuffer);
    switch (ctx->dwCommand) {
    case 6403: return ConvertCfg6403(wire, api, 0);
    case 6404: return ConvertCond6405(wire, api, 0);
    case 9032: return ConvertCfg9032(wire, api, 0);
    default: return -1;
    }
}

int ConvertToolsConverterB(REMOTE_CTRL_PARAM* ctx)
{
    uint8_t* wire = static_cast<uint8_t*>(ctx->lpWireBuffer);
    const uint8_t* api = static_cast<const uint8_t*>(ctx->lpSdkBuffer);
    switch (ctx->dwCommand) {
    case 20001: return ConvertCfg20001(wire, api, 0);
    case 20002: return ConvertCfg20002(wire, api, 0);
    default: return -1;
    }
}

int ConvertCfg3313(uint8_t* wire, const uint8_t* api, int direction, uint32_t deviceVersion)
{
    if (direction != 0) {
        return -1;
    }
    if (wire == nullptr || api == nullptr || GetHost<uint32_t>(api) != 80) {
        return Refuse(FLK_ERR_PARAMETER);
    }
    const uint32_t code = GetHost<uint32_t>(api + 8);
    uint32_t value = GetHost<uint32_t>(api + 12);
    // Older firmware counts these settings from zero.
    if (deviceVersion < kVerMainBoundary && (code == 34 || code == 35 || code == 36 || code == 44 || code == 45)) {
        // A device at exactly 0x0300209C already counts the newer way. Below it, code 34 with
        // value 1 is sent as 0.
        value -= 1;
    }
    // The wire record has no size head: the caller's words at 4, 8 and 12 move down to 0, 4 and 8.
    // They fill all twelve bytes, so nothing needs clearing.
    wire::PutBe32(wire, GetHost<uint32_t>(api + 4));
    wire::PutBe32(wire + 4, code);
    wire::PutBe32(wire + 8, value);
    return 0;
}

int ConvertCfg0x116301(uint8_t* wire, const uint8_t* api, int direction)
{
    if (direction != 0) {
        return -1;
    }
    if (wire == nullptr || api == nullptr || GetHost<uint32_t>(api) != 68) {
        return Refuse(FLK_ERR_PARAMETER);
    }
    // Only the word at 4 is carried over after the head; bytes 8 to 67 go out as zero.
    std::memset(wire, 0, 68);
    Head16(wire, 68, api[2]);
    wire::PutBe32(wire + 4, GetHost<uint32_t>(api + 4));
    return 0;
}
