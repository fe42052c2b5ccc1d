// The command tables of the matrix unit: the configuration commands with their
// device commands, config ids and sizes (the counted ones sized from the
// request's item count), the wall batch commands, and the remote-control rows
// with their input checks.
#include "module/config/matrix/MatrixCmdTable.h"

#include "base/globalcontrol/LastError.h"
#include "module/config/ConfigBaseFun.h"
#include "module/config/ConfigReentry.h"
#include "module/config/ConvertCfgFamily.h"
#include "module/config/engine/ConvSpan.h"
#include "module/config/matrix/MatrixCfg.h"

namespace {

constexpr uint32_t kLeave = 0;         // a size the row leaves as the export preset it
constexpr int8_t kKeep = -1;           // a channel flag the row leaves
constexpr uint32_t kNone = 0xFFFFFFFF; // a device-config length the row does not set

// How a counted row computes its lengths: value = per * count + plus.
struct Len {
    uint32_t per, plus;
};
constexpr Len kUnset{kNone, 0};

struct MatrixRow {
    uint32_t apiGet, apiSet;     // apiSet 0: one command for both directions
    uint32_t devGet, devSet;
    uint32_t idGet, idSet;       // kPresetId: left as preset
    Len wire;                    // per 0: the fixed size in plus
    Len apiGetSize, apiSetSize;  // per 0 and plus 0: left
    int8_t chGet, chSet;
    Len send, reply, status;     // set on the row's own direction (kUnset: left)
    uint8_t rule;
};

enum : uint8_t { RULE_NONE, RULE_CLEAR_RV, RULE_CLEAR_RV_VAR };

constexpr Len F(uint32_t n) { return Len{0, n}; }
constexpr Len N(uint32_t per, uint32_t plus = 0) { return Len{per, plus}; }

constexpr MatrixRow R(uint32_t g, uint32_t s, uint32_t dg, uint32_t ds, uint32_t idg, uint32_t ids, uint32_t wire,
                      uint32_t apiGet, uint32_t apiSet, int8_t chg, int8_t chs, uint8_t rule = RULE_NONE)
{
    return MatrixRow{g, s, dg, ds, idg, ids, F(wire), F(apiGet), F(apiSet), chg, chs, kUnset, kUnset, kUnset, rule};
}

constexpr MatrixRow kParamRows[] = {
    R(1110, 1111, 0x1111E0, 0x1111E1, 405, 405, 1052, 3980, kLeave, 0, kKeep),
    R(1130, 1131, 0x1111E2, 0x1111E3, 406, 406, 924, 2364, kLeave, 0, kKeep),
    R(1140, 1141, 0x111205, 0x111206, 411, 411, 1232, 1232, kLeave, 1, 1),
    R(1151, 1152, 0x40570, 0x40571, 1151, 1152, 132, 252, kLeave, 1, 1),
    R(1202, 0, 0x111313, 0x111313, 501, 501, 40, kLeave, kLeave, 1, 1),
    R(1300, 1301, 0x20010, 0x20011, 550, 550, 36, 36, kLeave, 1, 1),
    R(1302, 1303, 0x210015, 0x210016, 551, 551, 4, 4, kLeave, 0, 0),
    R(1304, 1305, 0x210017, 0x210018, 552, 552, 36, 36, kLeave, 1, 1),
    R(1306, 1307, 0x210019, 0x210020, 553, 553, 44, 44, kLeave, 0, 0),
    R(1321, 1322, 0x210012, 0x210013, 554, 554, 56, kLeave, 176, 1, 1),
    R(1332, 1333, 0x1119E3, 0x1119E2, kPresetId, kPresetId, 76, kLeave, 76, 0, 0, RULE_CLEAR_RV),
    R(1335, 0, 0x1119E5, 0x1119E5, kPresetId, kPresetId, 1284, 1284, 1284, 0, 0, RULE_CLEAR_RV),
    R(1501, 1502, 0x111900, 0x111901, 507, 507, 36, 36, kLeave, 0, 0),
    R(1503, 0, 0x111902, 0x111902, 502, 502, 1308, 1308, 1308, 1, 1),
    R(1511, 1512, 0x111920, 0x111921, 418, 418, 28, 28, kLeave, 1, 1),
    MatrixRow{1713, 0, 0x111529, 0x111529, 1713, 1713, N(332), N(332), N(332), kKeep, kKeep, N(4, 4), N(336),
              N(4), RULE_NONE},
    R(1714, 1715, 0x11152B, 0x11152C, 1714, 1715, 72, 72, 72, 1, 1),
    MatrixRow{1716, 0, 0x11152E, 0x11152E, 1716, 1716, N(80), N(80), N(80), kKeep, kKeep, N(4, 4), N(84), N(4),
              RULE_NONE},
    R(1720, 1721, 0x211005, 0x211006, 1720, 1721, 156, 156, kLeave, 0, 0),
    MatrixRow{1722, 0, 0x211003, 0x211003, 1722, 1722, F(48), F(48), F(48), kKeep, kKeep, F(28), F(48), F(0),
              RULE_NONE},
    MatrixRow{1723, 0, 0x211004, 0x211004, 1723, 1723, F(48), F(kLeave), F(kLeave), kKeep, kKeep, F(76), kUnset,
              F(0), RULE_NONE},
    MatrixRow{1724, 0, 0x211001, 0x211001, 1724, 1724, F(120), F(240), F(240), kKeep, kKeep, F(56), F(120), F(0),
              RULE_NONE},
    MatrixRow{9009, 0, 0x11192E, 0x11192E, 9009, 9009, F(60), F(60), F(60), kKeep, kKeep, F(8), F(60), F(0),
              RULE_NONE},
    MatrixRow{9010, 0, 0x11192F, 0x11192F, 9010, 9010, F(144), F(144), F(144), kKeep, kKeep, F(16), F(144), F(0),
              RULE_NONE},
    R(9013, 0, 0x111930, 0x111930, 9010, 9010, 1316, 1316, 1316, 0, 0),
    R(9025, 9026, 0x111947, 0x111948, 9025, 9026, 76, 76, kLeave, 1, 1),
    R(9027, 9028, 0x111958, 0x111949, 9027, 9028, 56, 56, kLeave, 1, 1),
    R(9033, 0, 0x111959, 0x111959, 9033, 9033, 60, 60, 60, 1, 1, RULE_CLEAR_RV_VAR),
    R(9106, 9107, 0x111936, 0x111937, 9106, 9107, 40, 40, kLeave, 1, 1),
    MatrixRow{9110, 0, 0x11A011, 0x11A011, 9110, 9110, F(4), F(4), F(4), kKeep, kKeep, F(32), F(4), F(0),
              RULE_NONE},
    R(9120, 9121, 0x111950, 0x111951, 9120, 9121, 76, kLeave, 76, 1, 1),
    R(9122, 9123, 0x111952, 0x111953, 9122, 9123, 72, 72, kLeave, 1, 1),
    R(9124, 9125, 0x111954, 0x111955, 9124, 9125, 96, 96, kLeave, 1, 1),
    R(9127, 0, 0x111957, 0x111957, 9127, 9127, 68, 68, 68, 1, 1),
};

constexpr MatrixRow B(uint32_t cmd, uint32_t dev, Len wire, Len api, Len send, Len reply, Len status)
{
    return MatrixRow{cmd, 0, dev, dev, cmd, cmd, wire, api, api, kKeep, kKeep, send, reply, status, RULE_NONE};
}

constexpr MatrixRow kBatchRows[] = {
    B(9101, 0x11A002, N(116), N(116), N(72, 4), N(120), N(4)),
    B(9102, 0x11A003, N(116), F(kLeave), N(188, 4), N(4), N(4)),
    B(9103, 0x11A004, N(524), N(1244), N(72, 4), N(528), N(4)),
    B(9104, 0x11A005, F(80), F(80), F(0), F(80), F(0)),
    MatrixRow{9108, 0, 0x11A009, 0x11A009, 9108, 9108, F(68), F(68), F(68), 0, 0, kUnset, kUnset, kUnset, RULE_NONE},
    MatrixRow{9109, 0, 0x11A010, 0x11A010, 9109, 9109, F(68), F(kLeave), F(kLeave), 0, 0, kUnset, kUnset, kUnset,
              RULE_NONE},
};

// per * count + plus, or false when it does not fit the 32-bit fields.
bool Compute(const Len& l, uint32_t count, uint32_t* out)
{
    const uint64_t v = uint64_t(l.per) * count + l.plus;
    if (v > 0xFFFFFFFFu) {
        return false;
    }
    *out = uint32_t(v);
    return true;
}

int ApplyRow(CONFIG_PARAM* ctx, const MatrixRow& row)
{
    const bool get = row.apiSet == 0 ? ctx->dwDirection != 0 : ctx->dwCommand == row.apiGet;
    const uint32_t count = ctx->dwCount;
    const uint32_t id = get ? row.idGet : row.idSet;
    if (id != kPresetId) {
        ctx->dwInterCommand = id;
    }
    ctx->dwCommToDVR = get ? row.devGet : row.devSet;
    uint32_t wire = 0, api = 0;
    const Len& apiLen = get ? row.apiGetSize : row.apiSetSize;
    if (!Compute(row.wire, count, &wire) || !Compute(apiLen, count, &api)) {
        return Refuse(FLK_ERR_PARAMETER);   // an item count no buffer can hold
    }
    ctx->dwTempBufSize = wire;
    if (api != kLeave) {
        // A set row sizes the record only when the caller's is that large.
        if (!get && ctx->dwSdkBufSize < api) {
            return Refuse(FLK_ERR_PARAMETER);
        }
        ctx->dwSdkBufSize = api;
    }
    const int8_t ch = get ? row.chGet : row.chSet;
    if (ch != kKeep) {
        ctx->bChanAsCond = ch;
    }
    uint32_t v = 0;
    if (row.send.per != kNone) {
        if (!Compute(row.send, count, &v)) {
            return Refuse(FLK_ERR_PARAMETER);
        }
        ctx->struSendProBuf.dwLen = v;
    }
    if (row.reply.per != kNone) {
        if (!Compute(row.reply, count, &v)) {
            return Refuse(FLK_ERR_PARAMETER);
        }
        ctx->dwExpectRecvLen = v;
    }
    if (row.status.per != kNone) {
        if (!Compute(row.status, count, &v)) {
            return Refuse(FLK_ERR_PARAMETER);
        }
        ctx->dwStatusListSize = v;
    }
    if (row.rule == RULE_CLEAR_RV || row.rule == RULE_CLEAR_RV_VAR) {
        ctx->byConvFlag = 0;
    }
    if (row.rule == RULE_CLEAR_RV_VAR) {
        ctx->byVarLenReply = 1;
    }
    return SEL_FILLED;
}

const MatrixRow* FindRow(const MatrixRow* rows, size_t n, uint32_t command)
{
    for (size_t i = 0; i < n; ++i) {
        if (rows[i].apiGet == command || (rows[i].apiSet != 0 && rows[i].apiSet == command)) {
            return &rows[i];
        }
    }
    return nullptr;
}

#define ROWS(a) a, sizeof a / sizeof a[0]

WireSpan CtrlWire(const REMOTE_CTRL_PARAM* ctx)
{
    return WireSpan{static_cast<uint8_t*>(ctx->lpWireBuffer), ctx->dwTempBufSize};
}
ApiSpan CtrlApi(const REMOTE_CTRL_PARAM* ctx)
{
    return ApiSpan{static_cast<uint8_t*>(ctx->lpSdkBuffer), ctx->dwSdkBufSize};
}

// A remote-control row: the device command, the wire and API sizes.
int Fill(REMOTE_CTRL_PARAM* ctx, uint32_t dev, uint32_t wire, uint32_t api)
{
    ctx->dwCommToDVR = dev;
    ctx->dwTempBufSize = wire;
    ctx->dwSdkBufSize = api;
    return SEL_FILLED;
}

bool Present(const REMOTE_CTRL_PARAM* ctx) { return ctx->lpSdkBuffer != nullptr; }

} // namespace

int GetMatrixParamCmdInfo(CONFIG_PARAM* ctx)
{
    const MatrixRow* row = FindRow(ROWS(kParamRows), ctx->dwCommand);
    return row == nullptr ? SEL_NOT_MINE : ApplyRow(ctx, *row);
}

int GetMatrixBatchCmdInfo(CONFIG_PARAM* ctx)
{
    const MatrixRow* row = FindRow(ROWS(kBatchRows), ctx->dwCommand);
    if (row == nullptr) {
        return SEL_NOT_MINE;
    }
    if (ctx->dwCommand == 9103 && ctx->dwCount == 0xFFFFFFFFu) {
        // Every transmission state in one reply.
        ctx->dwInterCommand = 9103;
        ctx->dwCommToDVR = 0x11A004;
        ctx->dwTempBufSize = 0x40000;
        ctx->dwSdkBufSize = 0x40000;
        ctx->struSendProBuf.dwLen = 4;
        ctx->dwExpectRecvLen = 0x40004;
        ctx->dwStatusListSize = 0;
        ctx->bNeedCond = 0;
        ctx->dwAllItems = 1;
        return SEL_FILLED;
    }
    const int r = ApplyRow(ctx, *row);
    if (r == SEL_FILLED && ctx->dwCommand == 9103) {
        ctx->bNeedCond = 1;
        ctx->dwAllItems = 0;
    }
    if (r == SEL_FILLED && ctx->dwCommand == 9104) {
        ctx->bNeedCond = 0;
    }
    return r;
}

int ConvertMatrixParam(CONFIG_PARAM* ctx)
{
    return ConvertMatrixParam(ctx->dwCount, ctx->dwInterCommand, ContextWire(ctx), ContextApi(ctx),
                              int(ctx->dwDirection), ctx->dwDevVersion, ctx->byConvFlag);
}

int GetMatrixRemoteCtrlCmdInfo(REMOTE_CTRL_PARAM* ctx)
{
    const uint32_t size = ctx->dwSdkBufSize;
    switch (ctx->dwCommand) {
    case 1320:
        // The record is read whole, so the caller's buffer must hold it.
        return Present(ctx) && size >= 24 ? Fill(ctx, 0x210021, 24, 24) : Refuse(FLK_ERR_PARAMETER);
    case 1334: {
        // The record is read whole; it goes out at record version 0.
        const int r = Present(ctx) && size >= 44 ? Fill(ctx, 0x1119E4, 44, 44) : Refuse(FLK_ERR_PARAMETER);
        ctx->byConvFlag = 0;
        return r;
    }
    case 1725:
        // The caller gives one word; the converter makes the 28-byte record of it,
        // so the caller's size stays 4 and nothing past it is read.
        return Present(ctx) && size == 4 ? Fill(ctx, 0x211002, 28, 4) : Refuse(FLK_ERR_PARAMETER);
    case 1737:
        return Present(ctx) && size == 4 ? Fill(ctx, 0x1119F8, 4, 4) : Refuse(FLK_ERR_PARAMETER);
    case 1744: {
        if (GetConfigSupport(ctx, SUPPORT_F) & 0x04) {
            return Present(ctx) && size == 44 ? Fill(ctx, 0x1119F9, 44, 44) : Refuse(FLK_ERR_PARAMETER);
        }
        // Older devices: the scene control call does it at once.
        if (!Present(ctx) || size != 44) {
            return Refuse(FLK_ERR_PARAMETER);
        }
        const auto control = GetConfigReentry().MatrixSceneControl;
        if (control == nullptr) {
            return Refuse(FLK_ERR_NOT_SUPPORT);
        }
        const uint8_t* rec = static_cast<const uint8_t*>(ctx->lpSdkBuffer);
        return control(ctx->lUserID, GetHost<uint32_t>(rec + 12), GetHost<uint32_t>(rec + 36), 0) ? SEL_SERVED
                                                                                                  : SEL_FAILED;
    }
    case 9016:
        return Fill(ctx, 0x111933, 0, 0);
    case 9017:
        return Present(ctx) && size == 4 ? Fill(ctx, 0x111934, 4, 4) : Refuse(FLK_ERR_PARAMETER);
    case 9018:
        return Present(ctx) && size == 4 ? Fill(ctx, 0x111935, 4, 4) : Refuse(FLK_ERR_PARAMETER);
    case 9019:
        if (GetConfigSupport(ctx, SUPPORT_D) & 0x80) {
            return Present(ctx) && size >= 48 ? Fill(ctx, 0x111913, 48, 48) : Refuse(FLK_ERR_PARAMETER);
        }
        return Fill(ctx, 0x111933, 0, 0);   // sent like 9016, whatever the caller gave
    case 9029:
        return Present(ctx) && size == 4 ? Fill(ctx, 0x111946, 4, 4) : Refuse(FLK_ERR_PARAMETER);
    case 9126:
        return Present(ctx) && size == 4 ? Fill(ctx, 0x111956, 4, 4) : Refuse(FLK_ERR_PARAMETER);
    default:
        return SEL_NOT_MINE;
    }
}

int GetMatrixRemoteCtrlCmdInfoEx(REMOTE_CTRL_PARAM* ctx)
{
    int r;
    switch (ctx->dwCommand) {
    case 9035: r = Fill(ctx, 0x119011, 20, 20); break;
    case 9044: r = Fill(ctx, 0x119025, 0, 0); break;
    case 9075: r = Fill(ctx, 0x119056, 0, 0); break;
    case 9076: r = Fill(ctx, 0x119057, 40, 40); break;
    default: return SEL_NOT_MINE;
    }
    ctx->byConvFlag = 0;
    return r;
}

int ConvertMatrixRemoteCtrlParam(REMOTE_CTRL_PARAM* ctx)
{
    return ConvertMatrixRemoteCtrlParam(ctx->dwCommand, CtrlWire(ctx), CtrlApi(ctx), int(ctx->dwDirection),
                                        ctx->dwDevVersion, ctx->byConvFlag);
}

int ConvertMatrixRemoteCtrlParamEx(REMOTE_CTRL_PARAM* ctx)
{
    return ConvertMatrixRemoteCtrlParamEx(ctx->dwCommand, CtrlWire(ctx), CtrlApi(ctx), int(ctx->dwDirection),
                                          ctx->dwDevVersion, ctx->byConvFlag);
}
