// The command tables of the network-camera unit: configuration rows walked by
// the shared row selector, and the remote-control rows.
#include <cstring>

#include "base/globalcontrol/LastError.h"
#include "module/config/camera/IpcCfg.h"

namespace {

// The rows whose get or set sends no channel word, whatever the export preset.
constexpr uint32_t kClearChannel = 0x80000000u;

// Short names keep each table row on one line. NOCH is this file's own bit; it is tested in
// GetIPCParamCmdInfo after the shared selector has run.
constexpr uint32_t CH = ROW_CH, VAR = ROW_VAR, RV = ROW_RV, VR = ROW_VR_GET, SA = ROW_SET_SETS_API,
                   NOCH = kClearChannel;

// Arguments come in get/set pairs: API commands, config ids, device commands. Then follow the API
// size and the wire size, in that order, which is the reverse of the remote-control rows. The row
// for 307 thus reads 296 bytes in memory and 236 on the wire.
constexpr CmdRow R(uint32_t g, uint32_t s, uint32_t cg, uint32_t cs, uint32_t dg, uint32_t ds, uint32_t api,
                   uint32_t wire, uint32_t gf, uint32_t sf)
{
    return CmdRow{g, s, cg, cs, dg, ds, api, wire, gf, sf, RoadWhen::Never, 0, 0, 0, SUPPORT_A, 0};
}
// A pair whose config ids are its own API commands.
constexpr CmdRow Same(uint32_t g, uint32_t s, uint32_t dg, uint32_t ds, uint32_t api, uint32_t wire, uint32_t gf,
                      uint32_t sf)
{
    return R(g, s, g, s, dg, ds, api, wire, gf, sf);
}

// The older form of 3400/3401 on devices without bit 0x02 of supportE.
const CmdRow kRow3400Old = R(3400, 3401, 3228, 3229, 0x11301F, 0x113020, 68, 68, CH, CH | SA);

// Returns the first row that holds the command on either side and tells through get which side
// matched. When nothing matches, get is left untouched, so the caller has to initialise it.
const CmdRow* MatchRow(const CmdRow* rows, size_t n, uint32_t command, bool* get)
{
    for (size_t i = 0; i < n; ++i) {
        // Zero marks a side the row does not have. Without this test, and the same one for the set
        // side, command 0 would match the empty set side of the 305 row.
        if (rows[i].apiGet != 0 && rows[i].apiGet == command) {
            *get = true;
            return &rows[i];
        }
        if (rows[i].apiSet != 0 && rows[i].apiSet == command) {
            *get = false;
            return &rows[i];
        }
    }
    return nullptr;
}

} // namespace

// A row has room for one API size. The pairs 306/307 and 308/309 therefore take two rows each: the
// set row states an API size of 0, the get row 296 or 8.
const CmdRow kIpcCmdRows[] = {
    R(305, 0, 0x3000, 0, 0x20140, 0, 1048, 1048, NOCH, 0),
    R(0, 306, 0, 12289, 0, 0x20142, 0, 236, 0, 0),
    R(307, 0, 12289, 0, 0x20141, 0, 296, 236, NOCH, 0),
    R(0, 308, 0, 12290, 0, 0x20144, 0, 8, 0, 0),
    R(309, 0, 12290, 0, 0x20143, 0, 8, 8, NOCH, 0),
    R(310, 0, 12332, 0, 0x20145, 0, 256, 256, CH, 0),
    R(3209, 3210, 12292, 12292, 0x11300B, 0x11300C, 15332, 15332, CH, CH),
    R(3211, 3212, 12293, 12293, 0x11300D, 0x11300E, 68, 68, CH, CH),
    R(3218, 3219, 12294, 12294, 0x113015, 0x113016, 36, 36, CH, CH),
    R(3221, 0, 12295, 0, 0x113018, 0, 44, 44, NOCH, 0),
    R(3232, 3233, 12296, 12296, 0x113021, 0x113022, 1048, 1048, CH, CH),
    R(3234, 3235, 12297, 12297, 0x113023, 0x113024, 36, 36, CH, CH),
    Same(3245, 3246, 0x113031, 0x113032, 8, 4, CH, CH),
    Same(3261, 3262, 0x113045, 0x113046, 828, 804, CH | VAR | RV | VR, CH | VAR | RV),
    Same(3263, 3264, 0x113047, 0x113048, 268, 268, CH | VAR | RV | VR, CH | VAR | RV),
    Same(3270, 3271, 0x11303C, 0x11303D, 136, 136, CH | VAR | RV | VR, CH | VAR | RV),
    Same(3272, 3273, 0x11303E, 0x11303F, 132, 132, CH | VAR | RV | VR, CH | VAR | RV),
    Same(3274, 3275, 0x113049, 0x11304A, 132, 132, CH | VAR | RV | VR, CH | VAR | RV),
    Same(3281, 3282, 0x113051, 0x113052, 136, 136, CH | VAR | RV | VR, CH | VAR | RV),
    Same(3287, 3288, 0x11305D, 0x11305E, 128, 128, CH | VAR | RV | VR, CH | VAR | RV),
    Same(3291, 3292, 0x11305A, 0x11305B, 132, 132, CH | VAR | RV | VR, CH | VAR | RV),
    Same(3293, 3294, 0x113057, 0x113058, 136, 136, CH | VAR | RV | VR, CH | VAR | RV),
    R(3314, 3315, 20592, 20592, 0x11330D, 0x11330E, 144, 144, CH, CH),
    Same(3396, 3397, 0x113418, 0x113419, 132, 132, CH | VAR | RV, CH | VAR | RV),
    Same(3398, 3399, 0x113420, 0x113421, 516, 516, CH | VAR | RV, CH | VAR | RV),
    // The current form; devices without bit 0x02 of supportE take kRow3400Old.
    Same(3400, 3401, 0x11340A, 0x11340B, 444, 444, CH | RV, CH | RV | SA),
    Same(11001, 11002, 0x125001, 0x125002, 496, 376, VAR | RV | NOCH, VAR | RV | NOCH | SA),
    Same(11003, 11004, 0x125003, 0x125004, 80, 80, VAR | RV | NOCH, VAR | RV | NOCH | SA),
    Same(11005, 11006, 0x125005, 0x125006, 40, 40, VAR | RV | NOCH, VAR | RV | NOCH | SA),
    Same(11007, 11008, 0x125007, 0x125008, 152, 152, VAR | NOCH, VAR | RV | NOCH | SA),
    Same(11009, 11010, 0x125009, 0x125010, 136, 56, VAR | RV | NOCH, VAR | RV | NOCH | SA),
    Same(11011, 11012, 0x125011, 0x125012, 132, 52, VAR | RV | NOCH, VAR | RV | NOCH | SA),
    R(20200, 0, 20200, 0, 0x120200, 0, 36, 36, CH | VAR | RV | VR, 0),
};
// Derived from the array, so a new row needs no second edit.
const size_t kIpcCmdRowCount = sizeof kIpcCmdRows / sizeof kIpcCmdRows[0];

// Finds the row here, not in the shared selector, because the row may have to be swapped first and
// its flags are needed again afterwards. A command outside the table answers SEL_NOT_MINE with the
// context unchanged.
int GetIPCParamCmdInfo(CONFIG_PARAM* ctx)
{
    bool get = false;
    const CmdRow* row = MatchRow(kIpcCmdRows, kIpcCmdRowCount, ctx->dwCommand, &get);
    if (row == nullptr) {
        return SEL_NOT_MINE;
    }
    // The row's get command is 3400 for both halves of the pair, so this test covers 3401 too.
    // With a supportE of 0x01 the bit test gives 0, and a set of 3401 goes out as 0x113020 with 68
    // bytes instead of 444. The old row holds the same two API commands, so get stays right.
    if (row->apiGet == 3400 && (GetConfigSupport(ctx, SUPPORT_E) & 0x02) == 0) {
        row = &kRow3400Old;
    }
    // The selector is handed this single row, so it cannot settle on the current form once the old
    // one has been chosen.
    int r = SelectCmdRows(ctx, row, 1);
    // Only the flags of the requested side count, and only after a successful selection. Clearing
    // bChanAsCond must come after SelectCmdRows, so that nothing the selector does to the field
    // can override it.
    if (r == SEL_FILLED && ((get ? row->getFlags : row->setFlags) & kClearChannel)) {
        ctx->bChanAsCond = 0;
    }
    return r;
}

// The wire size precedes the API size here: 3213 is 56 on the wire and 60 in memory. Converters
// are held as text, so the compiler does not catch a misspelt name. Several commands may share
// one, as 3207, 3311 and 3312 do. The 3223 row has no record, hence its zero sizes and null
// converter.
const IpcCtrlRow kIpcCtrlRows[] = {
    {3125, 0x113532, 136, 136, "ConvertVehicleDelCfg"},
    {3128, 0x113530, 24, 24, "ConvertBarrierGateCfg"},
    {3129, 0x113531, 24, 24, "ConvertGateLampCfg"},
    {3205, 0x113005, 40, 40, "ConvertIPCCtrl3205"},
    {3206, 0x113006, 40, 40, "ConvertIPCCtrl3205"},
    {3207, 0x113009, 24, 24, "ConvertIPCCtrl3207"},
    {3208, 0x11300A, 24, 24, "ConvertIPCCtrl3208"},
    {3213, 0x11300F, 56, 60, "ConvertIPCCtrl3213"},
    {3214, 0x113010, 52, 56, "ConvertIPCCtrl3214"},
    {3215, 0x113011, 56, 60, "ConvertIPCCtrl3215"},
    {3220, 0x113017, 80, 80, "ConvertIPCCtrl3220"},
    {3223, 0x11301A, 0, 0, nullptr},
    {3247, 0x113033, 68, 68, "ConvertCfg3247"},
    {3278, 0x11304E, 132, 132, "ConvertCfg3278"},
    {3279, 0x113050, 140, 140, "ConvertPTZClearCfg"},
    {3283, 0x113053, 136, 136, "ConvertIPCCtrl3283"},
    {3289, 0x113059, 136, 136, "ConvertZoomRatioCfg"},
    {3311, 0x11330C, 24, 24, "ConvertIPCCtrl3207"},
    {3312, 0x11330B, 24, 24, "ConvertIPCCtrl3207"},
    {3313, 0x30200, 12, 80, "ConvertCfg3313"},
    {3316, 0x11330F, 76, 80, "ConvertCfg3316"},
    {3386, 0x113409, 24, 24, "ConvertResumeInitTrackPosCfg"},
    {3409, 0x113430, 72, 72, "ConvertCfg3409"},
    {20004, 0x200004, 32, 32, "ConvertCfg20004"},
};
const size_t kIpcCtrlRowCount = sizeof kIpcCtrlRows / sizeof kIpcCtrlRows[0];

// Fills the context for a remote-control command from its table row. A row with an API size of 0
// skips the buffer test, so 3223 works with a null buffer.
int GetIPCRemoteCtrlCmdInfo(REMOTE_CTRL_PARAM* ctx)
{
    for (const IpcCtrlRow& row : kIpcCtrlRows) {
        if (row.apiCommand != ctx->dwCommand) {
            continue;
        }
        // The converter reads the whole API record: a shorter caller's record
        // is refused here, before anything is read.
        if (row.apiSize != 0 && (ctx->lpSdkBuffer == nullptr || ctx->dwSdkBufSize < row.apiSize)) {
            // The command does belong to this unit, so the answer is SEL_FAILED and not
            // SEL_NOT_MINE, and the context is still unchanged.
            SetLastErrorNumber(FLK_ERR_PARAMETER);
            return SEL_FAILED;
        }
        // The caller's size is replaced by the row's, so a larger buffer is cut to the record. For
        // 3213 with a 100-byte buffer, dwSdkBufSize becomes 60 and dwTempBufSize 56.
        ctx->dwCommToDVR = row.devCommand;
        ctx->dwTempBufSize = row.wireSize;
        ctx->dwSdkBufSize = row.apiSize;
        return SEL_FILLED;
    }
    return SEL_NOT_MINE;
}
