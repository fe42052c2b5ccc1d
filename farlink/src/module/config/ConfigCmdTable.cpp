// The command table rows of the selectors built so far, and the selectors that
// run them. A row's road rule is data; the few rules that are not a plain
// threshold or capability bit are the selector's own hooks.
#include <cstring>

#include "base/globalcontrol/LastError.h"
#include "export/include/FlkPictureCfg.h"
#include "module/config/ConfigBaseFun.h"
#include "module/config/picture/PictureCfg.h"

namespace {

constexpr uint32_t kNoDev = 0;

// A hook decides a Custom row: SEL_NOT_MINE for "no road, go on", anything else ends the selector.
typedef int (*RowHook)(CONFIG_PARAM* ctx, const CmdRow& row, bool get);

bool RoadDue(const CONFIG_PARAM* ctx, const CmdRow& row)
{
    switch (row.when) {
    case RoadWhen::Below: return ctx->dwDevVersion < row.version;
    case RoadWhen::AtOrBelow: return ctx->dwDevVersion <= row.version;
    case RoadWhen::WithoutBit: return (GetConfigSupport(ctx, row.support) & row.mask) == 0;
    case RoadWhen::Always: return true;
    default: return false;
    }
}

int SelectFromRows(CONFIG_PARAM* ctx, const CmdRow* rows, size_t n, RowHook hook)
{
    for (size_t i = 0; i < n; ++i) {
        const CmdRow& row = rows[i];
        const bool get = row.apiGet != 0 && ctx->dwCommand == row.apiGet;
        const bool set = !get && row.apiSet != 0 && ctx->dwCommand == row.apiSet;
        if (!get && !set) {
            continue;
        }
        ctx->dwInterCommand = row.configId;
        ctx->dwCommToDVR = get ? row.devGet : row.devSet;
        ctx->dwTempBufSize = row.wireSize;
        if (row.flags & ROW_EXACT) {
            uint32_t have = get ? ctx->dwOutBufferSize : ctx->dwSdkBufSize;
            if (have != row.apiSize) {
                SetLastErrorNumber(17);
                return SEL_FAILED;
            }
        }
        if (get || (row.flags & ROW_SET_SETS_API)) {
            ctx->dwSdkBufSize = row.apiSize;
        }
        if (row.flags & ROW_CH) {
            ctx->bChanAsCond = 1;
        }
        if (row.flags & ROW_VAR) {
            ctx->byVarLenReply = 1;
        }
        if (row.flags & ROW_RV) {
            ctx->byConvFlag = row.rv;
        }
        if ((row.flags & ROW_VR_GET) && get) {
            ctx->dwVersionedReply = 1;
        }
        if (row.flags & ROW_LO) {
            ctx->byLinkFlag = 1;
        }
        if (row.when == RoadWhen::Custom && hook != nullptr) {
            int r = hook(ctx, row, get);
            if (r != SEL_NOT_MINE) {
                return r;
            }
        } else if (RoadDue(ctx, row)) {
            return RunRoad(ctx, row);
        }
        return SEL_FILLED;
    }
    return SEL_NOT_MINE;
}

constexpr CmdRow Row(uint32_t g, uint32_t s, uint32_t id, uint32_t dg, uint32_t ds, uint32_t api, uint32_t wire,
                     uint32_t flags, RoadWhen when = RoadWhen::Never, uint32_t version = 0, uint32_t roadId = 0,
                     uint8_t rv = 0, ConfigSupport support = SUPPORT_A, uint8_t mask = 0)
{
    return CmdRow{g, s, id, dg, ds, api, wire, flags, rv, when, version, support, mask, roadId};
}

const CmdRow kRows106[] = {
    Row(106, 107, 4099, 0x20210, 0x20211, 28, 28, ROW_CH),
    Row(132, 133, 4099, 0x20212, 0x20213, 28, 28, ROW_CH),
    Row(204, 205, 4123, 0x20218, 0x20219, 36, 36, ROW_CH, RoadWhen::Custom, 0, 4123),
    Row(1040, 1041, 4199, 0x110040, 0x110041, 116, 116, ROW_CH, RoadWhen::Custom, 0, 4199),
};

const CmdRow kRows108[] = {
    Row(108, 109, 4100, 0x20220, 0x20221, 268, 268, ROW_CH),
    Row(1004, 1005, 4176, 0x110020, 0x110021, 508, 508, ROW_CH, RoadWhen::Below, kVerMain, 4176),
    Row(1008, 1009, 4202, 0x110022, 0x110023, 2620, 2620, ROW_CH, RoadWhen::WithoutBit, 0, 4202, 0, SUPPORT_F, 0x08),
};

const CmdRow kRows104[] = {
    Row(104, 105, 4098, 0x20200, 0x20201, 868, 532, ROW_CH, RoadWhen::Custom),
    Row(200, 201, 4111, 0x20232, 0x20233, 892, 556, ROW_CH, RoadWhen::AtOrBelow, kVerOldest - 1, 4111),
    Row(1002, 1003, 4175, 0x110010, 0x110011, sizeof(FLK_PICCFG), 1968, ROW_CH, RoadWhen::Below, kVerMain, 4175),
    Row(6179, 6180, 4262, 0x110012, 0x110013, sizeof(FLK_PICCFG_EX), 71528, ROW_CH | ROW_VAR | ROW_RV,
        RoadWhen::Custom, 0, 4262, 0),
};

const CmdRow kRowsDefault[] = {
    Row(0x10000003, 0x10000004, 0x10000003, 0xFFFFFF9, 0xFFFFFFA, 40, 40, ROW_VAR | ROW_RV, RoadWhen::Custom),
};

int Hook106(CONFIG_PARAM* ctx, const CmdRow& row, bool)
{
    const uint32_t v = ctx->dwDevVersion;
    if (row.configId == 4123 && (v == kVerExactOld || v < kVerCompress204)) {
        return RunRoad(ctx, row);
    }
    if (row.configId == 4199 && v < kVerMain && v != kVerExactNew) {
        return RunRoad(ctx, row);
    }
    return SEL_NOT_MINE;
}

int Hook104(CONFIG_PARAM* ctx, const CmdRow& row, bool get)
{
    if (row.configId == 4098) {
        ctx->dwTempBufSize = ctx->dwDevVersion > kVerWire104 ? 532 : 196;
        return SEL_NOT_MINE;
    }
    // 4262: the extended form needs a new device that says it has it.
    const bool extended = ctx->dwDevVersion >= kVerV40 && (GetConfigSupport(ctx, SUPPORT_C) & 0x06) != 0;
    if (!extended) {
        ctx->bChanAsCond = 0;
        ctx->byVarLenReply = 0;
        return RunRoad(ctx, row);
    }
    if (!get) {
        if (ctx->lpSdkBuffer == nullptr || ctx->dwSdkBufSize < sizeof(FLK_PICCFG_EX)) {
            SetLastErrorNumber(17);
            return SEL_FAILED;
        }
        uint64_t n = Cfg6179SetWireLength(static_cast<const uint8_t*>(ctx->lpSdkBuffer));
        ctx->dwTempBufSize = uint32_t(n);
    }
    return SEL_NOT_MINE;
}

// These two commands have a row but no converter: refused before anything is sent.
int HookDefault(CONFIG_PARAM*, const CmdRow&, bool)
{
    SetLastErrorNumber(23);
    return SEL_FAILED;
}

} // namespace

const SelectorRows kSelectorRows[] = {
    {"GetCfgCmdInfo106", kRows106, sizeof kRows106 / sizeof kRows106[0]},
    {"GetCfgCmdInfo108", kRows108, sizeof kRows108 / sizeof kRows108[0]},
    {"GetCfgCmdInfo104", kRows104, sizeof kRows104 / sizeof kRows104[0]},
    {"GetCfgCmdInfoDefault", kRowsDefault, sizeof kRowsDefault / sizeof kRowsDefault[0]},
};
const size_t kSelectorRowsCount = sizeof kSelectorRows / sizeof kSelectorRows[0];

int GetCfgCmdInfo106(CONFIG_PARAM* ctx) { return SelectFromRows(ctx, kRows106, sizeof kRows106 / sizeof kRows106[0], Hook106); }
int GetCfgCmdInfo108(CONFIG_PARAM* ctx) { return SelectFromRows(ctx, kRows108, sizeof kRows108 / sizeof kRows108[0], nullptr); }
int GetCfgCmdInfo104(CONFIG_PARAM* ctx) { return SelectFromRows(ctx, kRows104, sizeof kRows104 / sizeof kRows104[0], Hook104); }
int GetCfgCmdInfoDefault(CONFIG_PARAM* ctx)
{
    return SelectFromRows(ctx, kRowsDefault, sizeof kRowsDefault / sizeof kRowsDefault[0], HookDefault);
}
