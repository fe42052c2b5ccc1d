// The command table of the miscellaneous unit. None of its commands sends the
// channel word.
#include "module/config/misc/MiscCfg.h"

namespace {

// The id fills two members of the row, and the sizes are stored api first although the parameters
// take wire first. In the first row below, 216 is therefore the wire size and 456 the caller's
// size.
constexpr CmdRow R(uint32_t g, uint32_t s, uint32_t id, uint32_t dg, uint32_t ds, uint32_t wire, uint32_t api)
{
    return CmdRow{g, s, id, id, dg, ds, api, wire, 0, 0, RoadWhen::Never, 0, 0, 0, SUPPORT_A, 0};
}

} // namespace

const CmdRow kMiscCmdRows[] = {
    R(1145, 1146, 20488, 0x1111FA, 0x1111FB, 216, 456),
    R(1147, 0, 20489, 0x111071, 0, 68, 68),
    R(1170, 1171, 16394, 0x111300, 0x111301, 124, 360),
    R(1172, 0, 16395, 0x111304, 0, 132, 608),
    R(1173, 1174, 16396, 0x111305, 0x111306, 492, 1836),
    R(1175, 0, 16397, 0x11130A, 0, 12, 12),
    R(0, 1176, 16398, 0, 0x11130B, 48, 0),
    R(8000, 8001, 20480, 0x111800, 0x111801, 104, 104),
    R(8002, 8003, 20481, 0x111802, 0x111803, 692, 748),
    R(8004, 8005, 20482, 0x111804, 0x111805, 88, 224),
    R(8006, 8007, 20483, 0x111806, 0x111807, 60, 116),
    R(8008, 8009, 20484, 0x111808, 0x111809, 68, 148),
    R(8010, 8011, 20485, 0x111810, 0x111811, 92, 212),
    R(8012, 8013, 20486, 0x111812, 0x111813, 20, 20),
    R(8014, 8015, 20487, 0x111814, 0x111815, 100, 340),
};
const size_t kMiscCmdRowCount = sizeof kMiscCmdRows / sizeof kMiscCmdRows[0];

// The row lookup decides the result: anything but SEL_FILLED goes straight back to the caller, and
// the adjustments below are then skipped.
int GetMiscCfgCmdInfo(CONFIG_PARAM* ctx)
{
    int r = SelectCmdRows(ctx, kMiscCmdRows, kMiscCmdRowCount);
    if (r != SEL_FILLED) {
        return r;
    }
    ctx->bChanAsCond = 0;
    // These values are set after the row has been selected, so for 1147 they stand whatever the
    // selection put there. The 68 repeats the sizes in that command's row and has to change with
    // them.
    if (ctx->dwCommand == 1147) {
        // A counted-style get: a 4-byte request body, a 68-byte reply, no status list.
        ctx->struSendProBuf.dwLen = 4;
        ctx->dwExpectRecvLen = 68;
        ctx->dwStatusListSize = 0;
    }
    return r;
}
