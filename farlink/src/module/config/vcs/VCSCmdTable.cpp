// The command table of the video control system: the single and versioned
// records with their device commands and sizes, the counted records sized from
// the item count with their buffer checks, the scene and wall rows whose device
// form follows a capability bit; and the dispatcher that converts by config id.
#include "module/config/vcs/VCSCmdTable.h"

#include <cstring>

#include "base/globalcontrol/LastError.h"
#include "module/config/ConfigBaseFun.h"
#include "module/config/ConvertCfgFamily.h"
#include "module/config/decoder/ConvertDecoderMatrixParam.h"
#include "module/config/engine/FieldKinds.h"
#include "module/config/matrix/WallCfg.h"
#include "module/config/vcs/VCSCfg.h"
#include "module/config/vcs/VCSUserCfg.h"
#include "module/config/vcs/VCSVersioned.h"

namespace {

// Largest item count the sized forms take. It keeps the 32-bit products in At small: the largest
// length per item in the tables, 996, gives 254976 at 256 items.
constexpr uint32_t kMaxItems = 256;
// Count -1 as an unsigned word, the request for every item. As it is above kMaxItems, FillCount's
// range test refuses it for rows without such a form.
constexpr uint32_t kAll = 0xFFFFFFFFu;

// A command with fixed sizes. id is the config id ConvertVCSParam switches on, so a get and a set
// of the same record share it, as 1610 and 1611 share 510; dev is the device command, and channel
// becomes bChanAsCond.
struct SingleRow {
    uint32_t command;
    bool get;
    uint32_t id, dev, api, wire;
    bool channel;
};
// The sizes must agree with the converter that ConvertVCSParam picks for the id. For 1608 they are
// 130824 and 77064, the values of kInputSignalListApi and kInputSignalListWire.
constexpr SingleRow kSingle[] = {
    {1601, true, 511, 0x1119A0, 296, 176, true},     {1602, false, 511, 0x1119A1, 296, 176, true},
    {1603, true, 503, 0x1119A3, 44, 44, true},       {1605, true, 505, 0x1119A5, 158600, 158600, true},
    {1606, false, 504, 0x1119A6, 9912, 9912, true},  {1607, false, 506, 0x1119A7, 4, 4, true},
    {1608, true, 508, 0x1119A8, 130824, 77064, true}, {1609, false, 509, 0x1119A9, 584, 344, true},
    {1610, false, 510, 0x1119AA, 88, 88, true},      {1611, true, 510, 0x1119AB, 88, 88, true},
    {1612, false, 512, 0x111314, 568, 568, true},    {1613, true, 512, 0x111315, 568, 568, true},
    {1614, true, 513, 0x1119B4, 72, 72, false},      {1616, false, 1616, 0x1119AD, 1608, 1608, true},
    {1617, false, 1617, 0x1119AE, 4, 4, true},       {1623, true, 1623, 0x1119B9, 36176, 36056, true},
    {1624, false, 1624, 0x1119BA, 36176, 36056, true},
};

// Records with the versioned head: get or set as the call is, no buffer check
// here (the calls check sizes after), and the reply length not compared.
struct VersionedRow {
    // There is no separate id: the command itself becomes dwInterCommand, so each command listed
    // here needs its own case in ConvertVCSParam.
    uint32_t command, dev, api, wire;
    bool channel;
};
constexpr VersionedRow kVersioned[] = {
    {1730, 0x1119F1, 160, 160, true},    {1731, 0x1119F2, 160, 160, true},   {1732, 0x1119F3, 8324, 8324, true},
    {1738, 0x1119FD, 684, 684, true},    {1739, 0x1119FE, 684, 684, true},   {1740, 0x1119FF, 36, 36, true},
    {1741, 0x111A00, 36, 36, true},      {1742, 0x111A01, 40, 40, false},    {1743, 0x111A02, 40, 40, false},
    {1780, 0x111980, 3096, 696, true},   {1781, 0x111981, 3096, 696, true},
};

// A length per item plus a constant.
struct Len {
    uint32_t per, plus;
};
// Marker that stands in a row where a length per item would be. It has to be tested for before the
// length is used, since At would multiply it like any number.
constexpr uint32_t kLeft = 0xFFFFFFFFu;

// A command whose lengths FillCount works out from dwCount. The condition check is skipped in two
// ways: condPer 0, and kLeft for 1621, which still requires a condition but does not measure it.
struct CountRow {
    uint32_t command;
    bool get;
    uint32_t dev;
    Len api, wire;
    uint32_t condPer;    // condition bytes per item the call needs; kLeft: not checked
    // False clears bNeedCond; true leaves the flag as the context brought it.
    bool condRequired;
    Len request, reply, status;   // reply.per kLeft: left as the export set it
    // The form for every item (count -1): 0 when the row refuses it.
    uint32_t allApi, allWire, allRequest, allReply;
};
// The lengths of a row are tied together. The reply of 1650 has 64 + 4 = 68 bytes per item, record
// and status; the request of 1651 has 104 + 64 = 168, condition and record. Changing one record
// size means changing these sums too.
constexpr CountRow kCount[] = {
    {1618, true, 0x1119B1, {0, 140}, {0, 140}, 0, false, {0, 0}, {0, 140}, {0, 0}, 0, 0, 0, 0},
    {1619, true, 0x1119B5, {844, 0}, {724, 4}, 4, true, {4, 4}, {728, 4}, {4, 0}, 3376, 2900, 4, 2900},
    {1620, false, 0x1119B6, {844, 0}, {724, 0}, 4, true, {728, 4}, {4, 0}, {4, 0}, 0, 0, 0, 0},
    {1621, true, 0x1119B7, {28, 0}, {28, 0}, kLeft, true, {4, 4}, {32, 4}, {4, 0}, 6272, 6272, 4, 6276},
    {1622, false, 0x1119B8, {28, 0}, {28, 0}, 0, false, {28, 4}, {4, 0}, {4, 0}, 0, 0, 0, 0},
    {1650, true, 0x1119C2, {64, 0}, {64, 0}, 104, true, {104, 4}, {68, 0}, {4, 0}, 0, 0, 0, 0},
    {1651, false, 0x1119C3, {64, 0}, {64, 0}, 104, true, {168, 4}, {4, 0}, {4, 0}, 0, 0, 0, 0},
    {1652, true, 0x1119C4, {996, 0}, {276, 0}, 104, true, {104, 4}, {280, 0}, {4, 0}, 0, 0, 0, 0},
    {1653, false, 0x1119C5, {996, 0}, {276, 0}, 104, true, {380, 4}, {4, 0}, {4, 0}, 0, 0, 0, 0},
    {1654, true, 0x1119C6, {88, 0}, {88, 0}, 104, true, {104, 4}, {92, 0}, {4, 0}, 0, 0, 0, 0},
    {1655, false, 0x1119C7, {88, 0}, {88, 0}, 104, true, {192, 4}, {4, 0}, {4, 0}, 0, 0, 0, 0},
    {1656, false, 0x1119D1, {36, 0}, {36, 0}, 104, true, {140, 4}, {kLeft, 0}, {4, 0}, 0, 0, 0, 0},
    {1657, false, 0x30701, {0, 0}, {4, 0}, 104, true, {108, 4}, {kLeft, 0}, {4, 0}, 0, 0, 0, 0},
    {1658, false, 0x1119CE, {592, 0}, {352, 0}, 104, true, {456, 4}, {4, 0}, {4, 0}, 0, 0, 0, 0},
    {1659, false, 0x1119CF, {0, 0}, {0, 0}, 104, true, {104, 4}, {4, 0}, {4, 0}, 0, 0, 0, 0},
};

// The scene and wall commands whose device form follows a capability bit: each
// form has its own config id, device command and condition length.
enum class AllItems : uint8_t { Refused17, Refused23, Sized };
// How a form answers count -1. The two refusals differ only in the error, 17 or 23, and the sizes
// are read only when mode is Sized, so refused forms hold zeros.
struct AllForm {
    AllItems mode;
    bool needCond;            // the condition is checked as well as the out buffer
    // condSet goes to dwParamOffset and request to the send length. In the Sized forms request is
    // condSet plus 4, as 36 against 32 in the newer form of 1746.
    uint32_t api, wire, reply, condSet, request;
    bool condRequired;
};
// One device form of a command. The form decides the config id as well, so the converter may
// differ with it; ids such as 9003 and 9020 have no case in ConvertVCSParam, which answers -2 for
// them.
struct TwoForm {
    uint32_t id, dev;
    Len api, wire;
    // The two differ where the caller's condition is larger than the part that travels. The older
    // form of 9020 needs 48 bytes per item and takes 4, so 3 items need 144 caller bytes and give
    // an offset of 12.
    uint32_t condNeed, condSet;   // per item: bytes the call needs, bytes the body takes
    Len request, reply;           // reply.per kLeft: left as the export set it
    AllForm all;
};
// newer is taken when the capability byte for support has a bit of mask set, older otherwise.
struct TwoFormRow {
    uint32_t command;
    bool get;
    ConfigSupport support;
    uint8_t mask;
    TwoForm newer, older;
};
// Shared by the set rows, none of which accepts count -1 in either form.
constexpr AllForm kNoAll17{AllItems::Refused17, false, 0, 0, 0, 0, 0, true};
// Two commands can fall back to the same older form: 1746 and 9023 both end at id 9007 and
// 0x11192C. They still differ for count -1, where 1746 refuses with error 23 and 9023 asks for
// 3716 wire bytes.
constexpr TwoFormRow kTwoForm[] = {
    {1746, true, SUPPORT_F, 0x04,
     {1746, 0x1119FB, {116, 0}, {116, 0}, 32, 32, {32, 4}, {120, 0}, {AllItems::Sized, false, 3712, 3712, 3716, 32, 36, true}},
     {9007, 0x11192C, {116, 0}, {116, 0}, 4, 4, {4, 4}, {120, 0}, {AllItems::Refused23, false, 0, 0, 0, 0, 0, true}}},
    {1747, false, SUPPORT_F, 0x04,
     {1747, 0x1119FC, {116, 0}, {116, 0}, 32, 32, {148, 4}, {4, 0}, kNoAll17},
     {9008, 0x11192B, {116, 0}, {116, 0}, 32, 4, {120, 4}, {kLeft, 0}, kNoAll17}},
    {9020, true, SUPPORT_D, 0x80,
     {9020, 0x111911, {48, 0}, {48, 4}, 48, 48, {48, 4}, {52, 4}, {AllItems::Sized, true, 12292, 12292, 12292, 48, 52, true}},
     {9003, 0x111926, {48, 0}, {48, 4}, 48, 4, {4, 4}, {52, 4}, {AllItems::Sized, false, 262144, 262148, 262148, 0, 4, false}}},
    {9021, false, SUPPORT_D, 0x80,
     {9021, 0x111912, {48, 0}, {48, 0}, 48, 48, {96, 4}, {4, 0}, kNoAll17},
     {9004, 0x111925, {48, 0}, {48, 0}, 48, 4, {52, 4}, {kLeft, 0}, kNoAll17}},
    {9023, true, SUPPORT_D, 0x80,
     {9023, 0x11190F, {116, 0}, {116, 0}, 48, 48, {48, 4}, {120, 0}, {AllItems::Sized, false, 3716, 3716, 3716, 48, 52, true}},
     {9007, 0x11192C, {116, 0}, {116, 0}, 4, 4, {4, 4}, {120, 0}, {AllItems::Sized, false, 3712, 3716, 3716, 0, 4, false}}},
    {9024, false, SUPPORT_D, 0x80,
     {9024, 0x111910, {116, 0}, {116, 0}, 48, 48, {164, 4}, {4, 0}, kNoAll17},
     {9008, 0x11192B, {116, 0}, {116, 0}, 48, 4, {120, 4}, {kLeft, 0}, kNoAll17}},
};

// Sets the error and hands back SEL_FAILED, so a failed check is a single return.
int Refuse(uint32_t error = 17)
{
    SetLastErrorNumber(error);
    return SEL_FAILED;
}

// With {728, 4} and 3 items this gives 728 * 3 + 4 = 2188.
uint32_t At(const Len& l, uint32_t n) { return l.per * n + l.plus; }   // n <= 256: no overflow

// Measures a get against the out buffer and a set against the SDK buffer, and writes nothing
// before that, so a refused call leaves the context as it came.
int FillSingle(CONFIG_PARAM* ctx, const SingleRow& r)
{
    if (r.get ? (ctx->lpOutBuffer == nullptr || ctx->dwOutBufferSize < r.api)
              : (ctx->lpSdkBuffer == nullptr || ctx->dwSdkBufSize < r.api)) {
        return Refuse();
    }
    ctx->dwInterCommand = r.id;
    ctx->dwCommToDVR = r.dev;
    // For a set this field held the caller's capacity until now; from here on it is the exact
    // record size. The check above therefore has to come first.
    ctx->dwSdkBufSize = r.api;
    ctx->dwTempBufSize = r.wire;
    ctx->bChanAsCond = r.channel ? 1 : 0;
    return SEL_FILLED;
}

// Fills the context for a counted command. The config id, device command and bNeedCond are written
// before the checks, so they stay changed when the call is refused.
int FillCount(CONFIG_PARAM* ctx, const CountRow& r)
{
    const uint32_t n = ctx->dwCount;
    ctx->dwInterCommand = r.command;
    ctx->dwCommToDVR = r.dev;
    if (!r.condRequired) {
        ctx->bNeedCond = 0;
    }
    // The form for every item has fixed totals. 1619 is sized for 4 entries, 844 * 4 = 3376 in the
    // API and 724 * 4 + 4 = 2900 on the wire; 1621 for 224, 28 * 224 = 6272. ConvertVCSParam must
    // use the same entry counts.
    if (n == kAll && r.allApi != 0) {
        if (ctx->lpOutBuffer == nullptr || ctx->dwOutBufferSize < r.allApi) {
            return Refuse();
        }
        ctx->dwSdkBufSize = r.allApi;
        ctx->dwTempBufSize = r.allWire;
        ctx->struSendProBuf.dwLen = r.allRequest;
        ctx->dwExpectRecvLen = r.allReply;
        ctx->dwStatusListSize = 0;
        return SEL_FILLED;
    }
    // Compared unsigned: -1 is refused where the row has no form for every item.
    if (n > kMaxItems) {
        return Refuse();
    }
    const uint32_t api = At(r.api, n);
    // With a count of 0 the length test passes, but a row that measures its condition still needs
    // a non-null pointer.
    if (r.condPer != kLeft && r.condPer != 0 &&
        (ctx->lpCondBuffer == nullptr || ctx->dwCondBufferSize < r.condPer * n)) {
        return Refuse();
    }
    // api is 0 for 1657 and 1659, whose records hold nothing for the caller, and for a count of 0
    // in rows without a constant; no caller buffer is asked for then.
    if (api != 0 && (r.get ? (ctx->lpOutBuffer == nullptr || ctx->dwOutBufferSize < api)
                           : (ctx->lpSdkBuffer == nullptr || ctx->dwSdkBufSize < api))) {
        return Refuse();
    }
    ctx->dwSdkBufSize = api;
    ctx->dwTempBufSize = At(r.wire, n);
    ctx->struSendProBuf.dwLen = At(r.request, n);
    // 1656 and 1657 keep the reply length that is already in the context.
    if (r.reply.per != kLeft) {
        ctx->dwExpectRecvLen = At(r.reply, n);
    }
    ctx->dwStatusListSize = At(r.status, n);
    return SEL_FILLED;
}

// Tests the buffer that the direction uses, for both the counted and the every-item path of
// FillTwoForm.
bool CallerHolds(const CONFIG_PARAM* ctx, bool get, uint64_t bytes)
{
    return get ? ctx->lpOutBuffer != nullptr && ctx->dwOutBufferSize >= bytes
               : ctx->lpSdkBuffer != nullptr && ctx->dwSdkBufSize >= bytes;
}

// A null condition fails even when bytes is 0, so a count of 0 still needs a pointer here.
bool CondHolds(const CONFIG_PARAM* ctx, uint64_t bytes)
{
    return ctx->lpCondBuffer != nullptr && ctx->dwCondBufferSize >= bytes;
}

// The form is chosen first because the ids, the sizes and even the error for count -1 depend on
// it. The fields are filled only after the checks have passed.
int FillTwoForm(CONFIG_PARAM* ctx, const TwoFormRow& r)
{
    const TwoForm& f = (GetConfigSupport(ctx, r.support) & r.mask) != 0 ? r.newer : r.older;
    const uint32_t n = ctx->dwCount;
    if (n == kAll) {
        if (f.all.mode != AllItems::Sized) {
            return Refuse(f.all.mode == AllItems::Refused23 ? 23 : 17);
        }
        // Only the newer form of 9020 sets needCond and so asks for 48 condition bytes; the other
        // Sized forms do not measure the condition.
        if (!CallerHolds(ctx, r.get, f.all.api) || (f.all.needCond && !CondHolds(ctx, f.all.condSet))) {
            return Refuse();
        }
        ctx->dwInterCommand = f.id;
        ctx->dwCommToDVR = f.dev;
        ctx->dwSdkBufSize = f.all.api;
        ctx->dwTempBufSize = f.all.wire;
        ctx->dwExpectRecvLen = f.all.reply;
        ctx->dwParamOffset = f.all.condSet;
        ctx->struSendProBuf.dwLen = f.all.request;
        ctx->dwStatusListSize = 0;
        ctx->dwAllItems = 1;
        if (!f.all.condRequired) {
            ctx->bNeedCond = 0;
        }
        return SEL_FILLED;
    }
    // The order matters: At works in 32 bits, so n must be known to be at most 256 before it is
    // called.
    if (n > kMaxItems || !CondHolds(ctx, uint64_t(f.condNeed) * n) || !CallerHolds(ctx, r.get, At(f.api, n))) {
        return Refuse();
    }
    ctx->dwInterCommand = f.id;
    ctx->dwCommToDVR = f.dev;
    ctx->dwSdkBufSize = At(f.api, n);
    ctx->dwTempBufSize = At(f.wire, n);
    // For the newer form of 1747 and 2 items the conditions take 64 bytes and the request is 148 *
    // 2 + 4 = 300, which is 4 + 64 + 2 * 116.
    ctx->dwParamOffset = f.condSet * n;
    ctx->struSendProBuf.dwLen = At(f.request, n);
    if (f.reply.per != kLeft) {
        ctx->dwExpectRecvLen = At(f.reply, n);
    }
    ctx->dwStatusListSize = 4 * n;
    return SEL_FILLED;
}

} // namespace

// Searches the four tables in turn; no command stands in two of them, so their order does not
// change the result. 9022 is handled by hand since its wire size and bChanAsCond follow a
// capability bit while the caller's record does not change.
int GetVCSParamCmdInfo(CONFIG_PARAM* ctx)
{
    for (const SingleRow& r : kSingle) {
        if (r.command == ctx->dwCommand) {
            return FillSingle(ctx, r);
        }
    }
    for (const CountRow& r : kCount) {
        if (r.command == ctx->dwCommand) {
            return FillCount(ctx, r);
        }
    }
    for (const VersionedRow& r : kVersioned) {
        if (r.command == ctx->dwCommand) {
            ctx->dwInterCommand = r.command;
            ctx->dwCommToDVR = r.dev;
            ctx->dwSdkBufSize = r.api;
            ctx->dwTempBufSize = r.wire;
            ctx->bChanAsCond = r.channel ? 1 : 0;
            ctx->byVarLenReply = 1;
            // ConvertVCSParam passes byConvFlag to the versioned converters as their level, so it
            // has to start from a known value.
            ctx->byConvFlag = 0;
            return SEL_FILLED;
        }
    }
    for (const TwoFormRow& r : kTwoForm) {
        if (r.command == ctx->dwCommand) {
            return FillTwoForm(ctx, r);
        }
    }
    if (ctx->dwCommand == 9022) {
        // Devices with the second scene forms send the scene itself; the others its number.
        const bool second = (GetConfigSupport(ctx, SUPPORT_D) & 0x80) != 0;
        if (ctx->lpOutBuffer == nullptr || ctx->dwOutBufferSize < 116) {
            return Refuse();
        }
        ctx->dwInterCommand = 9022;
        ctx->dwCommToDVR = second ? 0x11190E : 0x11190A;
        ctx->dwSdkBufSize = 116;
        // The caller gets 116 bytes in both forms; the 4-byte reply is expanded to that size in
        // ConvertVCSParam.
        ctx->dwTempBufSize = second ? 116 : 4;
        ctx->bChanAsCond = second ? 1 : 0;
        return SEL_FILLED;
    }
    return SEL_NOT_MINE;
}

// Picks the converter by the config id the selector stored, not by the command, so a get and its
// set mostly meet in one case and dwDirection tells them apart. An unknown id gives -2, which is
// distinct from a failed conversion.
int ConvertVCSParam(CONFIG_PARAM* ctx)
{
    const WireSpan w = ContextWire(ctx);
    const ApiSpan a = ContextApi(ctx);
    const int d = int(ctx->dwDirection);
    const uint32_t n = ctx->dwCount;
    switch (ctx->dwInterCommand) {
    case 503: return ConvertWinCfg(w, a, d);
    case 504: return ConvertVCSCfg1606(w, a, d);
    case 505: return ConvertVCSCfg1605(w, a, d, ctx->dwDevVersion);
    case 506: return ConvertVCSCfg1607(w, a, d);
    case 508: return ConvertInputSignalList(w, a, d);
    case 509: return ConvertInputSignalInfo(w, a, d);
    case 510: return ConvertVCSCfg1610(w, a, d);
    case 511: return ConvertVCSCfg1601(w, a, d);
    case 512: return ConvertVCSCfg1612(w, a, d);
    case 513: return ConvertVCSCfg1614(w, a, d);
    case 1616: return ConvertPlanCfg(w, a, d);
    case 1617: return ConvertVCSCfg1607(w, a, d);
    case 1618: return ConvertVCSCfg1618(w, a, d);
    case 1619:
    // Count -1 cannot serve as a number of entries, so it is replaced by the 4 that the row's
    // fixed sizes hold; the display screens below use 224 in the same way.
    case 1620: return ConvertVCSCfg1619(n == kAll ? 4 : n, w, a, d);
    case 1621:
    case 1622: return ConvertDispScreenCfg(n == kAll ? 224 : n, w, a, d);
    case 1650:
    case 1651: return ConvertVCSCfg1650(n, w, a, d);
    case 1652:
    case 1653: return ConvertVCSCfg1652(n, w, a, d);
    case 1654:
    case 1655: return ConvertVCSCfg1654(n, w, a, d);
    case 1623:
    case 1624: return ConvertVCSUserCfg(w, a, d);
    case 1656: return ConvertVCSCfg1656(w, a, d);
    case 1657:
    case 1659: return 0;   // nothing travels in these records
    case 1658: return ConvertNetSignalCfg(n, w, a, d);
    case 1730:
    case 1731: return ConvertVCSCfg1730(w, a, d, ctx->byConvFlag);
    case 1732: return ConvertVCSCfg1732(w, a, d, ctx->byConvFlag);
    case 1733:
    case 1734: return ConvertVCSCfg1733(ctx);
    case 1735:
    case 1736: return ConvertVCSCfg1735(ctx);
    case 1738:
    case 1739: return ConvertVCSCfg1738(w, a, d, ctx->byConvFlag);
    case 1740:
    case 1741: return ConvertVCSCfg1740(w, a, d, ctx->byConvFlag);
    case 1742:
    case 1743: return ConvertVCSCfg1742(w, a, d, ctx->byConvFlag);
    case 1780:
    case 1781: return ConvertVCSCfg1780(w, a, d, ctx->byConvFlag);
    case 1745: return ConvertMatrixCfg9115(0, 1, w, a, d);
    case 1749: return ConvertVCSCfg1749(n, w, a);
    case 9022:
        // The wire size was chosen in GetVCSParamCmdInfo by this same bit, so the two tests must
        // stay alike.
        if (GetConfigSupport(ctx, SUPPORT_D) & 0x80) {
            return ConvertWallSceneCfg(0, 1, w, a, d);
        }
        // The older form answers with the scene's number only.
        if (d == 0 || w.p == nullptr || a.p == nullptr || w.n < 4 || a.cap < 116) {
            SetLastErrorNumber(d == 0 ? 17 : 6);
            return -1;
        }
        std::memset(a.p, 0, 116);
        PutHost<uint32_t>(a.p, 116);
        a.p[36] = 1;
        // Only the low byte of the word is kept, as the field is one byte wide: 00 00 00 07 on the
        // wire puts 7 here.
        a.p[37] = uint8_t(GetBe32(w.p));
        return 0;
    default: return -2;
    }
}
