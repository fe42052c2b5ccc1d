// The recorder unit in the remote-control chains: each row's record goes from
// the caller's form to the device's.
#include <cstring>

#include "base/crypto/ConfigScramble.h"
#include "base/globalcontrol/LastError.h"
#include "module/config/ConfigBaseFun.h"
#include "module/config/ConvertBaseParam.h"
#include "module/config/ConvertCfg6139.h"
#include "module/config/engine/RecordPolicy.h"
#include "module/config/remote/RemoteCtrlRecords.h"
#include "module/config/xvr/XvrLongCfgItems.h"
#include "module/config/xvr/XvrRemoteCtrl.h"

namespace {

// How one field crosses over: U32 is byte-swapped, Word keeps its four bytes in order, Text ends
// early at a zero, and Addr goes through ConvertIpAddr.
enum class F : uint8_t { U32, Word, Text, Addr };
struct CtrlField {
    F kind;
    uint16_t off;   // the same offset on both sides
    uint16_t n;     // Text: the most characters copied
};

// One command's recipe. A zero api size marks a command without a body. A row with sizes but no
// fields needs its own case in ConvertXVRRemoteCtrlParam; without one it reaches Fields and sends
// a zeroed record.
struct CtrlRow {
    uint32_t command;
    uint32_t dev;
    uint32_t wire;
    uint32_t api;
    bool head16;      // a 16-bit head whose API side is the size word
    // An Addr must come last. It is shorter on the wire, by 120 bytes in these rows (212 against
    // 92, 192 against 72), so a later field could not have one offset for both sides.
    CtrlField fields[6];
    // Must match the listed fields. Unused slots are zero-initialised, which reads as a U32 at
    // offset 0, so too high a count would overwrite the head.
    uint8_t fieldCount;
};

// Text limits leave room for a terminator: in row 6221 the text at 16 takes at most 31 bytes, so
// byte 47 stays zero before the next text at 48.
constexpr CtrlRow kRows[] = {
    {6015, 0x116130, 40, 40, true, {{F::U32, 4, 0}}, 1},
    {6016, 0x116131, 40, 40, true, {{F::U32, 4, 0}}, 1},
    {6106, 0x11612E, 24, 24, false, {{F::U32, 0, 0}, {F::U32, 4, 0}, {F::U32, 8, 0}}, 3},
    {6107, 0x11612F, 40, 40, true, {{F::U32, 4, 0}, {F::Word, 8, 0}}, 2},
    {6213, 0x116213, 0, 0, false, {}, 0},
    {6220, 0x11621A, 44, 44, true, {{F::U32, 4, 0}, {F::U32, 8, 0}}, 2},
    {6221, 0x11621B, 96, 96, true, {{F::U32, 4, 0}, {F::U32, 8, 0}, {F::U32, 12, 0}, {F::Text, 16, 31}, {F::Text, 48, 15}}, 5},
    {6223, 0x11621D, 92, 212, true, {{F::Text, 4, 15}, {F::Text, 20, 15}, {F::Addr, 36, 0}}, 3},
    {6225, 0x11621F, 40, 40, true, {{F::U32, 4, 0}}, 1},
    {6226, 0x116220, 40, 40, true, {{F::U32, 4, 0}}, 1},
    {6227, 0x116221, 72, 192, true, {{F::U32, 4, 0}, {F::U32, 8, 0}, {F::U32, 12, 0}, {F::Addr, 16, 0}}, 4},
    {6228, 0x116222, 72, 192, true, {{F::U32, 4, 0}, {F::U32, 8, 0}, {F::U32, 12, 0}, {F::Addr, 16, 0}}, 4},
    // Rows whose record has a converter of its own.
    {6138, 0x116129, 1296, 1296, false, {}, 0},
    {6139, 0x11612A, 44, 44, false, {}, 0},
    {6144, 0x116145, kCfg6144Size, kCfg6144Size, false, {}, 0},
    {6216, 0x116216, 388, 424, false, {}, 0},
    {6217, 0x116217, 388, 424, false, {}, 0},
    {6230, 0x116224, 84, 84, false, {}, 0},
    {6231, 0x116225, 84, 84, false, {}, 0},
};

const CtrlRow* FindRow(uint32_t command)
{
    for (const CtrlRow& r : kRows) {
        if (r.command == command) {
            return &r;
        }
    }
    return nullptr;
}

// Writes no terminator and no padding, so the target must already be zeroed. A source without a
// zero fills all n bytes.
void BoundedText(uint8_t* to, const uint8_t* from, size_t n)
{
    for (size_t i = 0; i < n && from[i] != 0; ++i) {
        to[i] = from[i];
    }
}

int Fields(const CtrlRow& row, uint8_t* wire, const uint8_t* api)
{
    // The caller's size word must equal the row's API size, not the wire size: command 6223
    // expects 212 here and then writes 92 in its own head.
    if (row.head16 && GetHost<uint32_t>(api) != row.api) {
        return ConvFail("ConvertXVRRemoteCtrlParam", FLK_ERR_PARAMETER, "size", GetHost<uint32_t>(api));
    }
    // Clears reserved bytes and text tails, which no field writes afterwards.
    std::memset(wire, 0, row.wire);
    if (row.head16) {
        PutBe16(wire, uint16_t(row.wire));
    }
    for (uint8_t i = 0; i < row.fieldCount; ++i) {
        const CtrlField& f = row.fields[i];
        switch (f.kind) {
        case F::U32: PutBe32(wire + f.off, GetHost<uint32_t>(api + f.off)); break;
        // No swap here: these are four separate bytes as far as the wire is concerned.
        case F::Word: std::memcpy(wire + f.off, api + f.off, 4); break;
        case F::Text: BoundedText(wire + f.off, api + f.off, f.n); break;
        case F::Addr:
            ConvertIpAddr(wire + f.off, reinterpret_cast<char*>(const_cast<uint8_t*>(api + f.off)), 0, 0);
            break;
        }
    }
    return 0;
}

} // namespace

// The kind byte at 166 selects the layout. Kinds 0 and 1 carry an address and then use wire offset
// 28 differently; for another kind only the head and the kind byte are filled and the rest stays
// zero.
int ConvertXVRCtrl6216(uint8_t* wire388, const uint8_t* api424)
{
    if (GetHost<uint32_t>(api424) != 424) {
        return ConvFail("ConvertXVRCtrl6216", FLK_ERR_PARAMETER, "size", GetHost<uint32_t>(api424));
    }
    std::memset(wire388, 0, 388);
    PutBe16(wire388, 388);
    const uint8_t kind = api424[166];
    wire388[132] = kind;
    if (kind == 0 || kind == 1) {
        // The address takes 144 bytes at the caller and 24 on the wire, so what follows it moves
        // from 148 to 28.
        ConvertIpAddr(wire388 + 4, reinterpret_cast<char*>(const_cast<uint8_t*>(api424 + 4)), 0, 0);
    }
    if (kind == 0) {
        // A secret: it travels masked.
        BoundedText(wire388 + 28, api424 + 148, 16);
        // Runs after the copy and over all 16 bytes, so the zero padding of a short secret is
        // masked as well.
        ScrambleConfigBuffer(wire388 + 28, 16);
        wire388[44] = api424[164];
        wire388[45] = api424[165];
    } else if (kind == 1) {
        wire388[28] = api424[148];
    }
    return 0;
}

// First step of the pair: it finds the row and sets the device command and both sizes, which
// ConvertXVRRemoteCtrlParam later checks its buffers against.
int GetXVRRemoteCtrlCmdInfo(REMOTE_CTRL_PARAM* ctx)
{
    const CtrlRow* row = FindRow(ctx->dwCommand);
    if (row == nullptr) {
        return SEL_NOT_MINE;
    }
    ctx->dwCommToDVR = row->dev;
    if (row->api == 0) {
        ctx->dwTempBufSize = 0;
        ctx->dwSdkBufSize = 0;   // no body is sent
        return SEL_FILLED;
    }
    // The converters read the whole caller record.
    if (ctx->lpSdkBuffer == nullptr || ctx->dwSdkBufSize < row->api) {
        SetLastErrorNumber(FLK_ERR_PARAMETER);
        return SEL_FAILED;
    }
    ctx->dwTempBufSize = row->wire;
    ctx->dwSdkBufSize = row->api;
    return SEL_FILLED;
}

int ConvertXVRRemoteCtrlParam(REMOTE_CTRL_PARAM* ctx)
{
    const CtrlRow* row = FindRow(ctx->dwCommand);
    if (row == nullptr) {
        return -1;
    }
    uint8_t* wire = static_cast<uint8_t*>(ctx->lpWireBuffer);
    const uint8_t* api = static_cast<const uint8_t*>(ctx->lpSdkBuffer);
    // Tested before the buffers, because a command without a body, such as 6213, may come with
    // null pointers and zero sizes.
    if (row->api == 0) {
        return 0;
    }
    // The converters below that take bare pointers do no length check of their own, so both sizes
    // have to be settled here.
    if (wire == nullptr || api == nullptr || ctx->dwTempBufSize < row->wire || ctx->dwSdkBufSize < row->api) {
        return ConvNullBuffer("ConvertXVRRemoteCtrlParam");
    }
    switch (row->command) {
    // The numbers differ on purpose of the table: command 6138 goes through ConvertCfg6147.
    case 6138:
        return ConvertCfg6147(wire, const_cast<uint8_t*>(api), 0);
    case 6144:
        return ConvertCfg6144(wire, api, 0);
    case 6139: {
        FLK_CFG_6139 rec;
        // Copied into a real record because the caller's bytes need not be aligned for it.
        std::memcpy(&rec, api, sizeof rec);
        return ConvertCfg6139(wire, &rec, 0) == 0 ? 0 : -1;
    }
    case 6216:
    case 6217:
        return ConvertXVRCtrl6216(wire, api);
    case 6230:
    case 6231:
        return ConvertXVRCtrl6230(WireSpan{wire, row->wire},
                                  ApiSpan{const_cast<uint8_t*>(api), row->api}, 0);
    default:
        return Fields(*row, wire, api);
    }
}
