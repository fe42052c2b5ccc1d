// The analysis unit's command table and dispatch. The rows whose records are
// built are here; the newer rule commands fall back to the older command of
// their family on devices that do not speak them.
#include "module/config/vca/ConvertVcaParam.h"

#include <vector>

#include "base/globalcontrol/LastError.h"
#include "module/config/ConfigBaseFun.h"
#include "module/config/ConfigPending.h"
#include "module/config/ConfigRoadCalls.h"
#include "module/config/ConvertCfgFamily.h"
#include "module/config/device/IpParaCfg.h"
#include "module/config/vca/ItsCfg.h"
#include "module/config/vca/VcaCfg.h"

namespace {

typedef int (*Widen)(ApiSpan older, ApiSpan newer);

struct VcaRow {
    uint32_t apiRead, apiWrite;
    uint32_t configId;
    uint32_t devRead, devWrite;
    uint32_t wire;
    uint32_t api;        // set for the reading command
    // The older family of the newer rule commands: its commands and record.
    uint32_t olderRead, olderWrite, olderSize;
    Widen widen;
    Widen narrow;
    bool notBuilt;   // the newer record has no converter yet: 23 before anything is sent
    bool apiBoth = false;   // the writing command sets the API size too
    bool ch0 = false;       // the channel flag stays 0
    // A 16-bit-head record: its reply length varies, its version level is 0, and a
    // read is sent as a versioned-reply request.
    bool head16 = false;
    bool chKeep = false;    // the channel flag is left as the caller's context has it
    // The whole list in one reply: no condition, no status words, a 4-byte body.
    bool wholeList = false;
};

constexpr VcaRow kRows[] = {
    {153, 152, 8193, 0x100033, 0x100032, 1740, 3148, 0, 0, 0, nullptr, nullptr, false},
    {177, 176, 8206, 0x100061, 0x100060, 31372, 53772, 0, 0, 0, nullptr, nullptr, false},
    {405, 404, 8225, 0x1000B5, 0x1000B4, 2508, 3596, 0, 0, 0, nullptr, nullptr, false},
    {407, 406, 8226, 0x1000B7, 0x1000B6, 1388, 2476, 0, 0, 0, nullptr, nullptr, false},
    {421, 420, 8228, 0x1000F1, 0x1000F0, 244, 428, 0, 0, 0, nullptr, nullptr, false},
    {5011, 5012, 8240, 0x115032, 0x115031, 3596, 5004, 153, 152, 3148, WidenVcaRuleCfg153, NarrowVcaRuleCfgTo153, false},
    {5013, 5014, 8245, 0x115035, 0x115036, 4780, 5868, 405, 404, 3596, WidenVcaCfg405, NarrowVcaCfgTo405, false},
    {5015, 5016, 8246, 0x115037, 0x115038, 3140, 4228, 407, 406, 2476, WidenVcaCfg407, NarrowVcaCfgTo407, false},
    {5017, 5018, 8241, 0x115039, 0x11503A, 412, 596, 421, 420, 428, WidenVcaCfg421, NarrowVcaCfgTo421, false},
    {185, 184, 8209, 0x100083, 0x100082, 80, 128, 0, 0, 0, nullptr, nullptr, false, true},
    {161, 160, 8198, 0x100048, 0x100047, 132, 156, 0, 0, 0, nullptr, nullptr, false},
    {163, 162, 8199, 0x10004E, 0x10004D, 7172, 13892, 0, 0, 0, nullptr, nullptr, false},
    {165, 164, 8200, 0x10004C, 0x10004B, 148, 148, 0, 0, 0, nullptr, nullptr, false, false, true},
    {167, 166, 8201, 0x100054, 0x100055, 200, 360, 0, 0, 0, nullptr, nullptr, false},
    {169, 168, 8202, 0x100056, 0x100057, 68, 108, 0, 0, 0, nullptr, nullptr, false},
    {173, 172, 8204, 0x10005C, 0x10005D, 5604, 10084, 0, 0, 0, nullptr, nullptr, false},
    {175, 174, 8205, 0x10005E, 0x10005F, 1908, 3028, 0, 0, 0, nullptr, nullptr, false},
    {181, 180, 8212, 0x10006E, 0x10006F, 96, 96, 0, 0, 0, nullptr, nullptr, false},
    // Part one's record, converted by its own converter.
    {187, 186, 8211, 0x100086, 0x100087, 252, 492, 0, 0, 0, nullptr, nullptr, false},
    {195, 194, 8216, 0x10009B, 0x10009A, 20, 36, 0, 0, 0, nullptr, nullptr, false},
    {197, 196, 8214, 0x100095, 0x100094, 24, 24, 0, 0, 0, nullptr, nullptr, false},
    {199, 199, 8217, 0x10009C, 0x10009C, 44, 44, 0, 0, 0, nullptr, nullptr, false, true, true},
    {400, 401, 8224, 0x1000B0, 0x1000B1, 380, 700, 0, 0, 0, nullptr, nullptr, false},
    {402, 403, 8224, 0x1000B2, 0x1000B3, 380, 700, 0, 0, 0, nullptr, nullptr, false},
    {409, 408, 8227, 0x1000BD, 0x1000BC, 812, 1196, 0, 0, 0, nullptr, nullptr, false},
    {5001, 5002, 8229, 0x115001, 0x115002, 660, 1108, 0, 0, 0, nullptr, nullptr, false},
    {5005, 5006, 8233, 0x115011, 0x115012, 140, 260, 0, 0, 0, nullptr, nullptr, false},
    {5007, 5008, 8232, 0x115013, 0x115014, 836, 836, 0, 0, 0, nullptr, nullptr, false},
    {5021, 5021, 8243, 0x115041, 0x115041, 68, 68, 0, 0, 0, nullptr, nullptr, false},
    {5025, 5026, 8244, 0x115042, 0x115043, 128, 128, 0, 0, 0, nullptr, nullptr, false},
    {5019, 5020, 8242, 0x11503B, 0x11503C, 420, 468, 185, 184, 128, WidenVcaCfg185, NarrowVcaCfgTo185, false},
    {5029, 5030, 5029, 0x115089, 0x11508A, 1156, 1796, 0, 0, 0, nullptr, nullptr, false, false, false, true},
    {5037, 5038, 5037, 0x115091, 0x115092, 68, 68, 0, 0, 0, nullptr, nullptr, false, false, false, true},
    {5042, 5043, 5042, 0x115096, 0x115097, 132, 132, 0, 0, 0, nullptr, nullptr, false, false, false, true},
    // The traffic-camera records.
    {5060, 5060, 20576, 0x115060, 0x115060, 448, 448, 0, 0, 0, nullptr, nullptr, false, false, false, false, true},
    {5063, 5064, 20578, 0x115063, 0x115064, 64, 64, 0, 0, 0, nullptr, nullptr, false},
    {5065, 5066, 20579, 0x115065, 0x115066, 132, 372, 0, 0, 0, nullptr, nullptr, false},
    {5069, 5069, 20581, 0x115069, 0x115069, 11884, 58212, 0, 0, 0, nullptr, nullptr, false, false, false, false, true,
     true},
    {5070, 5071, 20582, 0x11506A, 0x11506B, 168, 168, 0, 0, 0, nullptr, nullptr, false},
    {5076, 5076, 20585, 0x115070, 0x115070, 3712, 3712, 0, 0, 0, nullptr, nullptr, false},
    {5077, 5077, 20601, 0x115073, 0x115073, 140, 140, 0, 0, 0, nullptr, nullptr, false},
    // Rows whose record has no converter: 23 before anything is sent.
    {183, 182, 8208, 0x100081, 0x100080, 260, 260, 0, 0, 0, nullptr, nullptr, true},
    {5078, 5079, 20594, 0x115071, 0x115072, 1068, 1068, 0, 0, 0, nullptr, nullptr, true, true},
};

const uint8_t kNewerRuleCommands = 0x08;

// The whole exchange through the older command, its record widened into the
// caller's or narrowed from it.
int OlderFamily(CONFIG_PARAM* ctx, const VcaRow& row)
{
    uint8_t* rec = RoadCallerRecord(ctx, row.api);
    if (rec == nullptr) {
        return SEL_FAILED;
    }
    std::vector<uint8_t> older(row.olderSize, 0);
    if (RoadIsGet(ctx)) {
        if (RoadOlderGet(ctx, row.olderRead, ctx->lChannel, older) != 0 ||
            row.widen(ApiSpan{older.data(), older.size()}, ApiSpan{rec, row.api}) != 0) {
            return SEL_FAILED;
        }
    } else {
        std::vector<uint8_t> copy(rec, rec + row.api);
        if (row.narrow(ApiSpan{copy.data(), copy.size()}, ApiSpan{older.data(), older.size()}) != 0 ||
            RoadOlderSet(ctx, row.olderWrite, ctx->lChannel, older) != 0) {
            return SEL_FAILED;
        }
    }
    return SEL_SERVED;
}

} // namespace

namespace {

constexpr uint32_t kRecord5040 = 1468;
constexpr uint32_t kMaxIds = 256;

// 5040 sets and 5041 reads count records, each named by a 76-byte channel item.
int CountRows5040(CONFIG_PARAM* ctx)
{
    const bool set = ctx->dwCommand == 5040;
    const uint32_t n = ctx->dwCount;
    if (n == 0 || n > kMaxIds) {
        SetLastErrorNumber(FLK_ERR_PARAMETER);
        return SEL_FAILED;
    }
    // The caller's records are read whole: they must be there.
    if (set && (ctx->lpSdkBuffer == nullptr || ctx->dwSdkBufSize < n * kRecord5040)) {
        SetLastErrorNumber(FLK_ERR_PARAMETER);
        return SEL_FAILED;
    }
    ctx->dwInterCommand = ctx->dwCommand;
    ctx->dwCommToDVR = set ? 0x116312 : 0x116311;
    ctx->bChanAsCond = 0;
    ctx->byConvFlag = 0;
    ctx->dwTempBufSize = n * kRecord5040;
    ctx->dwSdkBufSize = n * kRecord5040;
    ctx->struSendProBuf.dwLen = set ? 1544 * n + 4 : 76 * n + 4;
    ctx->dwExpectRecvLen = set ? 4 * n : 1472 * n;
    ctx->dwStatusListSize = 4 * n;
    return SEL_FILLED;
}

} // namespace

int GetVcaParamCmdInfo(CONFIG_PARAM* ctx)
{
    const uint32_t api = ctx->dwCommand;
    if (api == 5040 || api == 5041) {
        return CountRows5040(ctx);
    }
    if (api == 178 || api == 179) {
        // A row without a converter: refused before anything is sent.
        ctx->dwInterCommand = 8207;
        SetLastErrorNumber(FLK_ERR_NOT_SUPPORT);
        return SEL_FAILED;
    }
    for (const VcaRow& row : kRows) {
        if (api != row.apiRead && api != row.apiWrite) {
            continue;
        }
        const bool read = api == row.apiRead;
        // The 16-bit-head rows keep the API command as their config id.
        ctx->dwInterCommand = row.head16 ? api : row.configId;
        if (!row.chKeep) {
            ctx->bChanAsCond = row.ch0 ? 0 : 1;
        }
        if (row.widen != nullptr && (GetConfigSupport(ctx, SUPPORT_B) & kNewerRuleCommands) == 0) {
            return OlderFamily(ctx, row);
        }
        if (row.notBuilt) {
            SetLastErrorNumber(FLK_ERR_NOT_SUPPORT);
            return SEL_FAILED;
        }
        ctx->dwCommToDVR = read ? row.devRead : row.devWrite;
        ctx->dwTempBufSize = row.wire;
        if (row.head16) {
            ctx->byVarLenReply = 1;
            ctx->byConvFlag = 0;
            if (read) {
                ctx->dwVersionedReply = 1;
            }
        }
        if (read || row.apiBoth) {
            ctx->dwSdkBufSize = row.api;
        }
        if (row.wholeList) {
            ctx->dwExpectRecvLen = row.wire;
            ctx->struSendProBuf.dwLen = 4;
            ctx->dwStatusListSize = 0;
            ctx->bNeedCond = 0;
        }
        return SEL_FILLED;
    }
    return SEL_NOT_MINE;
}

int ConvertVcaParam(CONFIG_PARAM* ctx)
{
    const WireSpan w = ContextWire(ctx);
    const ApiSpan a = ContextApi(ctx);
    const int d = int(ctx->dwDirection);
    switch (ctx->dwInterCommand) {
    // A refused rule set is a failed call, not a converted one.
    case 8193: return ConvertVcaRuleCfg(w, a, d);
    case 8206: return ConvertVcaSceneRuleCfg(w, a, d);
    case 8225: return ConvertVcaCfg8225(w, a, d);
    case 8226: return ConvertVcaCfg8226(w, a, d);
    case 8228: return ConvertVcaCfg8228(w, a, d);
    case 8240: return ConvertVcaRuleCfgV41(w, a, d, GetConfigSupport(ctx, SUPPORT_F));
    case 8241: return ConvertVcaCfg8241(w, a, d);
    case 8242: return ConvertVcaCfg8242(w, a, d);
    case 8209: return ConvertVcaCfg8209(w, a, d);
    case 8198: return ConvertVcaCfg8198(w, a, d);
    case 8199: return ConvertVcaCfg8199(w, a, d);
    case 8200: return ConvertVcaCfg8200(w, a, d);
    case 8201: return ConvertVcaCfg8201(w, a, d);
    case 8202: return ConvertVcaCfg8202(w, a, d);
    case 8204: return ConvertVcaCfg8204(w, a, d);
    case 8205: return ConvertVcaCfg8205(w, a, d);
    case 8211: return ConvertCfg8211(w, a, d);
    case 8212: return ConvertVcaCfg8212(w, a, d);
    case 8214: return ConvertVcaCfg8214(w, a, d);
    case 8216: return ConvertVcaCfg8216(w, a, d);
    case 8217: return ConvertVcaCfg8217(w, a, d);
    case 8224: return ConvertVcaCfg8224(w, a, d);
    case 8227: return ConvertVcaCfg8227(w, a, d);
    case 8229: return ConvertVcaCfg8229(w, a, d);
    case 8232: return ConvertVcaCfg8232(w, a, d);
    case 8233: return ConvertVcaCfg8233(w, a, d);
    case 8243: return ConvertVcaCfg8243(w, a, d);
    case 8244: return ConvertVcaCfg8244(w, a, d);
    case 8245: return ConvertVcaCfg8245(w, a, d);
    case 8246: return ConvertVcaCfg8246(w, a, d);
    case 5029:
    case 5030: return ConvertVcaCfg5029(w, a, d);
    case 5037:
    case 5038: return ConvertVcaCfg5037(w, a, d);
    case 5042:
    case 5043: return ConvertVcaCfg5042(w, a, d);
    case 20576: return ConvertITSCfg20576(w, a, d);
    case 20578: return ConvertITSCfg20578(w, a, d);
    case 20579: return ConvertITSCfg20579(w, a, d);
    case 20581: return ConvertITSCfg20581(w, a, d);
    case 20582: return ConvertITSCfg20582(w, a, d);
    case 20585: return ConvertITSCfg20585(w, a, d);
    case 20601: return ConvertITSCfg20601(w, a, d);
    default: return -1;
    }
}

void ListPendingVcaRows(std::vector<PendingRow>* out)
{
    for (const VcaRow& row : kRows) {
        if (row.notBuilt) {
            out->push_back(PendingRow{row.apiRead, "the record's converter"});
            out->push_back(PendingRow{row.apiWrite, "the record's converter"});
        }
    }
}
