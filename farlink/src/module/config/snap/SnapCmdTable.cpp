// The command table of the snapshot-camera unit.
#include "base/globalcontrol/LastError.h"
#include "base/sdklog/SdkLog.h"
#include "module/config/snap/SnapCfg.h"

namespace {

// Rules of this table beyond the shared row flags.
constexpr uint32_t kNoChannel = 1u << 31;     // no channel word, whatever the preset
constexpr uint32_t kChByVersion = 1u << 30;   // the channel word from 0x0300209C on
constexpr uint32_t kChBySupportD = 1u << 29;  // the channel word with bit 0x08 of supportD
constexpr uint32_t kChannel0 = 1u << 28;      // the channel itself becomes 0
constexpr uint32_t kChannel1 = 1u << 27;      // ... or 1
// Clears byLinkFlag once the row has been filled in.
constexpr uint32_t kLinkOption0 = 1u << 26;
constexpr uint32_t kCcdRoad = 1u << 25;       // 3001/3002 below kVerSnapCcd
constexpr uint32_t kItsRoad = 1u << 24;       // 3255/3256 without bit 0x40 of supportC

// Short names that keep one table row on one line; V makes the channel word depend on the device
// version, D8 on supportD.
constexpr uint32_t CH = ROW_CH, VAR = ROW_VAR, RV = ROW_RV, LO = ROW_LO, NO = kNoChannel, V = kChByVersion,
                   D8 = kChBySupportD;

// Builds a row whose get and set share one config id. The arguments put the wire size before the
// API size, while CmdRow stores them the other way round. Leaving out sf gives the set the flags
// of the get; an explicit 0 still means no flags.
constexpr CmdRow R(uint32_t g, uint32_t s, uint32_t id, uint32_t dg, uint32_t ds, uint32_t wire, uint32_t api,
                   uint32_t f, uint32_t sf = 0xFFFFFFFF)
{
    return CmdRow{g, s, id, id, dg, ds, api, wire, f, sf == 0xFFFFFFFF ? f : sf, RoadWhen::Never, 0, 0, 0,
                  SUPPORT_A, 0};
}
// Builds a row whose command numbers double as config ids, so get and set reach the converters
// under different ids, such as 3368 and 3369. Both flag words must be given.
constexpr CmdRow Pair(uint32_t g, uint32_t s, uint32_t dg, uint32_t ds, uint32_t wire, uint32_t api, uint32_t gf,
                      uint32_t sf)
{
    return CmdRow{g, s, g, s, dg, ds, api, wire, gf, sf, RoadWhen::Never, 0, 0, 0, SUPPORT_A, 0};
}

} // namespace

// Sizes run wire, then API. A set command of 0 marks a row that can only be read, such as 1096.
// Two rows may share a config id: 134/135 and 6103/6104 both use 4118.
const CmdRow kSnapCmdRows[] = {
    R(134, 135, 4118, 0x20002, 0x20003, 96, 108, NO),
    R(6103, 6104, 4118, 0x116103, 0x116104, 96, 108, NO),
    R(1067, 1068, 12291, 0x111096, 0x111095, 152, 152, D8 | kLinkOption0),
    Pair(3368, 3369, 0x111096, 0x111095, 496, 492, D8 | LO | VAR, D8 | LO | VAR),
    R(1070, 1071, 12304, 0x1110A0, 0x1110A1, 8, 8, CH),
    R(1072, 1073, 12305, 0x1110A2, 0x1110A3, 20, 20, CH),
    R(1074, 1075, 12306, 0x1110A4, 0x1110A5, 16, 16, CH),
    R(1076, 1077, 12307, 0x1110A6, 0x1110A7, 64, 64, CH),
    R(1078, 1079, 12308, 0x1110A8, 0x1110A9, 64, 64, CH),
    R(1080, 1081, 12309, 0x1110AB, 0x1110AC, 152, 152, V),
    R(1082, 1083, 12310, 0x1110AD, 0x1110AE, 40, 40, CH),
    R(1084, 1085, 12311, 0x1110AF, 0x1110B1, 204, 204, V),
    R(1086, 1087, 12312, 0x1110B2, 0x1110B3, 76, 76, V),
    R(1088, 1089, 12322, 0x1110BA, 0x1110BB, 164, 164, NO | kChannel0),
    R(1090, 1091, 12336, 0x20006, 0x20007, 1216, 1216, NO),
    R(1092, 1093, 12313, 0x1110B4, 0x1110B5, 132, 172, V),
    R(1094, 1095, 12320, 0x1110B7, 0x1110B8, 32, 32, NO | kChannel0),
    R(1096, 0, 12321, 0x1110B9, 0, 584, 2504, NO | kChannel0),
    R(3001, 3002, 12323, 0x113001, 0x113002, 320, 320, NO | kCcdRoad),
    R(3003, 3004, 12326, 0x113501, 0x113502, 3188, 4388, CH),
    R(3005, 3006, 12329, 0x113503, 0x113504, 32, 32, CH),
    R(3013, 0, 12327, 0x113507, 0, 3152, 4352, CH),
    R(3015, 3016, 12328, 0x113505, 0x113506, 36, 36, NO),
    R(3100, 3101, 12324, 0x300000, 0x300001, 96, 144, NO | kChannel0),
    R(3115, 3116, 12335, 0x113516, 0x113517, 164, 164, CH),
    R(3119, 3120, 12337, 0x11351A, 0x11351B, 1540, 1540, CH),
    R(3130, 0, 12338, 0x11351E, 0, 32, 32, CH | VAR | RV),
    Pair(3131, 3132, 0x1110BE, 0x1110BF, 144, 144, VAR | RV | kChannel1, CH | VAR | RV | kChannel1),
    R(3249, 3250, 12334, 0x113035, 0x113036, 752, 752, CH),
    R(3255, 3256, 12332, 0x113041, 0x113042, 2024, 2012, CH | kItsRoad),
    R(3257, 3258, 12333, 0x113043, 0x113044, 260, 260, CH),
    R(12005, 0, 24577, 0x120005, 0, 24, 24, CH | RV),
    R(12006, 12007, 24578, 0x120006, 0x120007, 24, 24, CH | VAR | RV),
};
const size_t kSnapCmdRowCount = sizeof kSnapCmdRows / sizeof kSnapCmdRows[0];

// Finds the row of dwCommand, hands the command to a composite road when the device needs one, and
// otherwise lets SelectCmdRows fill the context before this table's own flags adjust it.
int GetSnapParamCmdInfo(CONFIG_PARAM* ctx)
{
    const CmdRow* row = nullptr;
    bool get = false;
    for (size_t i = 0; i < kSnapCmdRowCount && row == nullptr; ++i) {
        // The test against 0 keeps a command number of 0 from matching the empty set column of a
        // get-only row.
        if (kSnapCmdRows[i].apiGet != 0 && kSnapCmdRows[i].apiGet == ctx->dwCommand) {
            row = &kSnapCmdRows[i];
            get = true;
        } else if (kSnapCmdRows[i].apiSet != 0 && kSnapCmdRows[i].apiSet == ctx->dwCommand) {
            row = &kSnapCmdRows[i];
        }
    }
    if (row == nullptr) {
        return SEL_NOT_MINE;
    }
    // The two directions can differ: 3131 has no ROW_CH, its set 3132 does.
    const uint32_t f = get ? row->getFlags : row->setFlags;
    // The road completes the whole command, so no row is selected afterwards. dwInterCommand has
    // to be set first, because ConvertCCDParamCfg returns -1 unless it finds 12323 there.
    if ((f & kCcdRoad) && ctx->dwDevVersion < kVerSnapCcd) {
        ctx->dwInterCommand = row->configIdGet;
        return ConvertCCDParamCfg(ctx) == 1 ? SEL_SERVED : SEL_FAILED;
    }
    // Same pattern as above, with 12332 as the id the road checks for.
    if ((f & kItsRoad) && (GetConfigSupport(ctx, SUPPORT_C) & 0x40) == 0) {
        ctx->dwInterCommand = row->configIdGet;
        return ConvertITSCfg3255Old(ctx) == 1 ? SEL_SERVED : SEL_FAILED;
    }
    int r = SelectCmdRows(ctx, row, 1);
    if (r != SEL_FILLED) {
        return r;
    }
    // These adjustments come after SelectCmdRows so that they have the last word on bChanAsCond,
    // lChannel and byLinkFlag.
    if (f & kNoChannel) {
        ctx->bChanAsCond = 0;
    }
    if (f & kChByVersion) {
        ctx->bChanAsCond = ctx->dwDevVersion >= kVerMain ? 1 : 0;
    }
    if (f & kChBySupportD) {
        ctx->bChanAsCond = (GetConfigSupport(ctx, SUPPORT_D) & 0x08) != 0 ? 1 : 0;
    }
    // Replaces the caller's channel in the context itself, so whatever runs later with this
    // context sees 0. For 1088 this goes together with NO: no channel word, and channel 0.
    if (f & kChannel0) {
        ctx->lChannel = 0;
    }
    if (f & kChannel1) {
        ctx->lChannel = 1;
    }
    if (f & kLinkOption0) {
        ctx->byLinkFlag = 0;
    }
    return r;
}
