// The alarm-host unit's members of the configuration chains: the selector
// with its command table, and the dispatcher from configuration id to record.
#include "module/config/alarmhost/ConvertNetAlarmHost.h"

#include "base/globalcontrol/LastError.h"
#include "module/config/alarm/ConvertAlarmRecords.h"
#include "module/config/alarmhost/AlarmHostCfg.h"
#include "module/config/ConfigBaseFun.h"
#include "module/config/ConvertCfgFamily.h"
#include "module/config/ConvertLinkageRecords.h"
#include "module/config/engine/FieldKinds.h"

namespace {

// One row: commands a and b (b 0 for a single command serving both
// directions), their config ids and device commands, the wire size and the
// API size of each command (0: left as the export preset it).
struct HostRow {
    // Rows are matched against apiA first and then apiB, and the match decides whether SelectRow
    // reads the A or the B column of every pair below.
    uint32_t apiA, apiB;
    // In every row with explicit ids both columns hold the same one, so ConvertAlarmHostParam
    // needs a single case for the pair; kSame rows need a case per command.
    uint32_t cfgA, cfgB;
    uint32_t devA, devB;
    // Becomes dwTempBufSize. For 2058 and 2059 it is only a starting value, since SelectRow
    // replaces it with a size worked out from the count.
    uint32_t wire;
    uint32_t apiSizeA, apiSizeB;
    // True sets bChanAsCond to 1; false leaves the flag as it came in.
    bool ch;
};

// Zero can serve as the marker because no row has 0 as a real id. For example 2005 keeps 2005 as
// its id, while 1180 is mapped to 16384.
constexpr uint32_t kSame = 0;   // config id = the API command

// No command appears twice, so the order of the rows does not matter. A new row also needs a case
// for its id in ConvertAlarmHostParam, or the conversion ends in -2. Commands 2064, 2065 and 2072
// are left out because the device decides their form.
constexpr HostRow kHostRows[] = {
    {1180, 1181, 16384, 16384, 0x111221, 0x111220, 188, 0, 188, true},
    {1182, 1183, 16387, 16387, 0x11122C, 0x11122D, 280, 0, 728, true},
    {1184, 1185, 16388, 16388, 0x11122E, 0x11122F, 164, 0, 612, true},
    {1186, 1187, 16389, 16389, 0x1111D0, 0x1111D1, 172, 0, 620, true},
    {1188, 1189, 16390, 16390, 0x111229, 0x11122A, 88, 0, 88, true},
    {1190, 0, 16391, 16391, 0x1111D6, 0x1111D6, 340, 2652, 2652, false},
    {1191, 0, 16392, 16392, 0x1111D5, 0x1111D5, 104, 104, 104, false},
    {1192, 1193, 16386, 16386, 0x1111D8, 0x1111D7, 80, 0, 172, false},
    {1194, 1195, 16393, 16393, 0x111237, 0x111238, 1424, 0, 1424, true},
    {1196, 1197, 16416, 16416, 0x111242, 0x111243, 72, 72, 0, true},
    {1198, 1199, 16417, 16417, 0x111245, 0x111246, 476, 476, 0, false},
    {1204, 1205, 16422, 16422, 0x11125A, 0x11125B, 20, 20, 20, false},
    {2001, 2002, 16419, 16419, 0x111250, 0x111251, 120, 664, 0, true},
    {2005, 2006, kSame, kSame, 0x11125C, 0x11125D, 744, 1344, 1344, false},
    {2007, 2008, kSame, kSame, 0x11125E, 0x11125F, 580, 1060, 1060, false},
    {2009, 2010, kSame, kSame, 0x111263, 0x111264, 112, 112, 112, true},
    {2011, 2012, kSame, kSame, 0x111265, 0x111266, 552, 552, 552, true},
    {2015, 2016, kSame, kSame, 0x111269, 0x11126A, 128, 128, 128, true},
    {2018, 2019, kSame, kSame, 0x11126C, 0x11126D, 104, 104, 104, true},
    {2020, 0, kSame, kSame, 0x11126E, 0x11126E, 8, 8, 8, true},
    {2021, 2022, kSame, kSame, 0x11126F, 0x111270, 660, 660, 660, false},
    {2023, 0, kSame, kSame, 0x111271, 0x111271, 68, 68, 68, true},
    {2030, 2031, kSame, kSame, 0x111277, 0x111278, 848, 848, 848, true},
    {2032, 2033, kSame, kSame, 0x11127B, 0x11127C, 276, 276, 276, false},
    {2037, 2038, kSame, kSame, 0x111280, 0x111281, 396, 396, 396, true},
    {2039, 2040, kSame, kSame, 0x111282, 0x111283, 336, 336, 336, false},
    {2044, 2045, kSame, kSame, 0x112001, 0x112002, 20, 20, 0, false},
    {2046, 2047, kSame, kSame, 0x112003, 0x112004, 44, 44, 0, false},
    {2048, 0, kSame, kSame, 0x111284, 0x111284, 260, 260, 260, true},
    {2050, 0, kSame, kSame, 0x111286, 0x111286, 552, 552, 552, false},
    {2051, 2052, kSame, kSame, 0x111289, 0x11128A, 140, 140, 140, true},
    {2053, 2054, kSame, kSame, 0x111287, 0x111288, 196, 652, 652, true},
    {2055, 2056, kSame, kSame, 0x11128B, 0x11128C, 104, 104, 104, true},
    {2058, 2059, kSame, kSame, 0x11128E, 0x11128F, 136, 136, 136, false},
    {2061, 2062, kSame, kSame, 0x111291, 0x111292, 36, 36, 36, true},
    {2063, 0, kSame, kSame, 0x111293, 0x111293, 80, 80, 80, true},
    {2068, 2069, kSame, kSame, 0x112005, 0x112006, 1284, 1284, 1284, true},
};

const uint32_t kEntryApiSize = 828;
// Sixteen entries of 828 bytes: 16 * 828 = 13248.
const uint32_t kAllEntriesApiSize = 13248;
// Keeps the 32-bit products below from wrapping: at 256 entries the API side is 256 * 828 = 211968
// bytes.
const uint32_t kMaxEntries = 256;
// As the count of 2064 this asks for the whole list. 2065 refuses it, because it is above
// kMaxEntries.
const uint32_t kAllCount = 0xFFFFFFFF;
// The two limits meet at the same point: 2064 tests "below 0x04013049" and 2065 tests "above
// 0x04013048", so 0x04013049 is the first version to use the new form for both.
const uint32_t kVerEntryListNew = 0x04013049;   // 2064: this version and above
const uint32_t kVerEntryWriteNew = 0x04013048;  // 2065: above this version

int Refuse17()
{
    SetLastErrorNumber(FLK_ERR_PARAMETER);
    return SEL_FAILED;
}

// Writes all five request fields at once. A caller that wants to keep one of them must pass its
// present value back in, as the old form of 2064 does with the body length and the parameter
// offset.
void DeviceConfig(CONFIG_PARAM* ctx, uint32_t body, uint32_t reply, uint32_t status, uint32_t condLen, int32_t need)
{
    ctx->struSendProBuf.dwLen = body;
    ctx->dwExpectRecvLen = reply;
    ctx->dwStatusListSize = status;
    ctx->dwParamOffset = condLen;
    ctx->bNeedCond = need;
}

// The sizes are 64-bit so that a count times an entry size cannot wrap before it is compared:
// 0xFFFFFFFF * 828 would not fit 32 bits. A null pointer fails even when nothing is needed, so a
// call with count 0 still has to bring its buffers.
bool Holds(const void* p, uint64_t have, uint64_t need) { return p != nullptr && have >= need; }

// 2064: read the entry list, old or new form by the device version.
int Select2064(CONFIG_PARAM* ctx)
{
    const uint32_t n = ctx->dwCount;
    const bool caller = ctx->lpOutBuffer != nullptr;
    // The old form gets its own id, 2066, which later leads ConvertAlarmHostParam to the old list
    // converter.
    if (ctx->dwDevVersion < kVerEntryListNew) {
        ctx->dwInterCommand = 2066;
        ctx->dwCommToDVR = 0x111260;
        if (n == kAllCount && caller) {
            // 704 is 16 entries of 44 bytes, and the reply of 708 adds a 4-byte word.
            ctx->dwTempBufSize = 704;
            ctx->dwSdkBufSize = kAllEntriesApiSize;
            DeviceConfig(ctx, ctx->struSendProBuf.dwLen, 708, 0, ctx->dwParamOffset, 0);
            // Tells the conversion step that dwCount holds the whole-list marker and not a number
            // of entries.
            ctx->dwAllItems = 1;
            return SEL_FILLED;
        }
        // For 3 entries the wire side is 132 bytes, the API side 2484 and the reply 136. The
        // whole-list marker without an output buffer also ends up here and is refused by the limit
        // of 16.
        if (n <= 16 && Holds(ctx->lpOutBuffer, ctx->dwOutBufferSize, uint64_t(n) * kEntryApiSize)) {
            ctx->dwTempBufSize = n * 44;
            ctx->dwSdkBufSize = n * kEntryApiSize;
            DeviceConfig(ctx, ctx->struSendProBuf.dwLen, n * 44 + 4, 0, ctx->dwParamOffset, 0);
            return SEL_FILLED;
        }
        return Refuse17();
    }
    ctx->dwInterCommand = 2064;
    ctx->dwCommToDVR = 0x111294;
    if (n == kAllCount && caller) {
        // 1792 is 16 entries of 112 bytes; here the expected reply has the same length, with no
        // extra word.
        ctx->dwTempBufSize = 1792;
        ctx->dwSdkBufSize = kAllEntriesApiSize;
        DeviceConfig(ctx, 4, 1792, 0, 4, 0);
        ctx->dwAllItems = 1;
        return SEL_FILLED;
    }
    // A counted read in the new form needs a condition buffer with 4 bytes for each entry, as well
    // as room for the result.
    if (n <= kMaxEntries && Holds(ctx->lpCondBuffer, ctx->dwCondBufferSize, uint64_t(n) * 4) &&
        Holds(ctx->lpOutBuffer, ctx->dwOutBufferSize, uint64_t(n) * kEntryApiSize)) {
        ctx->dwTempBufSize = n * 112;
        ctx->dwSdkBufSize = n * kEntryApiSize;
        // For 3 entries the body is 16 bytes (a word plus 12 of conditions), the status list 12,
        // and the reply 348, which is 3 * 4 of status plus 3 * 112 of entries.
        DeviceConfig(ctx, n * 4 + 4, n * 116, n * 4, n * 4, 1);
        return SEL_FILLED;
    }
    return Refuse17();
}

// 2065: write entries.
int Select2065(CONFIG_PARAM* ctx)
{
    const uint32_t n = ctx->dwCount;
    // This check covers both forms and comes before any field is written, so a refused call leaves
    // the context as it was.
    if (n > kMaxEntries || !Holds(ctx->lpSdkBuffer, ctx->dwSdkBufSize, uint64_t(n) * kEntryApiSize)) {
        return Refuse17();
    }
    if (ctx->dwDevVersion > kVerEntryWriteNew) {
        if (!Holds(ctx->lpCondBuffer, ctx->dwCondBufferSize, uint64_t(n) * 4)) {
            return Refuse17();
        }
        ctx->dwInterCommand = 2065;
        ctx->dwCommToDVR = 0x111295;
        ctx->dwTempBufSize = n * 112;
        ctx->dwSdkBufSize = n * kEntryApiSize;
        // For 2 entries the body is 236 bytes: a word, 8 bytes of conditions and 224 of entries.
        // The reply is 12 bytes, a word and two status words, and the parameters start 8 bytes in,
        // after the conditions.
        ctx->struSendProBuf.dwLen = n * 116 + 4;
        ctx->dwExpectRecvLen = n * 4 + 4;
        ctx->dwParamOffset = n * 4;
        ctx->bNeedCond = 1;
        return SEL_FILLED;
    }
    // The old form sends no condition list, so lpCondBuffer is not looked at. For 2 entries the
    // body is 2 * 44 + 4 = 92 bytes.
    ctx->dwInterCommand = 2067;
    ctx->dwCommToDVR = 0x111261;
    ctx->dwTempBufSize = n * 44;
    ctx->dwSdkBufSize = n * kEntryApiSize;
    DeviceConfig(ctx, n * 44 + 4, 0, 0, 4, 0);
    return SEL_FILLED;
}

// Copies the row into the context first and then lets the switch correct the commands whose sizes
// a fixed row cannot express, so the switch has to stay last.
int SelectRow(CONFIG_PARAM* ctx, const HostRow& row, bool first)
{
    const uint32_t api = ctx->dwCommand;
    ctx->dwInterCommand = (first ? row.cfgA : row.cfgB) == kSame ? api : (first ? row.cfgA : row.cfgB);
    ctx->dwCommToDVR = first ? row.devA : row.devB;
    ctx->dwTempBufSize = row.wire;
    const uint32_t apiSize = first ? row.apiSizeA : row.apiSizeB;
    if (apiSize != 0) {
        ctx->dwSdkBufSize = apiSize;
    }
    if (row.ch) {
        ctx->bChanAsCond = 1;
    }
    const uint32_t n = ctx->dwCount;
    switch (api) {
    case 2050:
        // Only the request lengths are set here; the offset is passed back unchanged, and the
        // buffer sizes stay those of the row.
        DeviceConfig(ctx, 4, 552, 0, ctx->dwParamOffset, 0);
        break;
    case 2058:
    case 2059:
        // A count the entry sizes cannot be worked out for is refused.
        if (n > kMaxEntries) {
            return Refuse17();
        }
        ctx->dwTempBufSize = n * 136;
        ctx->dwSdkBufSize = n * 136;
        if (api == 2058) {
            // With 2 entries: 164 bytes sent, 8 bytes of status, and a reply of 280, which is 2 *
            // (4 + 136).
            ctx->struSendProBuf.dwLen = n * 80 + 4;
            ctx->dwStatusListSize = n * 4;
            ctx->dwExpectRecvLen = n * 140;
        } else {
            // A write sends 80 bytes of condition and 136 of record for each entry, so 2 entries
            // give 436 bytes with the leading word. The reply holds nothing but the status words,
            // hence the two equal lengths.
            ctx->struSendProBuf.dwLen = n * 216 + 4;
            ctx->dwExpectRecvLen = n * 4;
            ctx->dwStatusListSize = n * 4;
        }
        break;
    default:
        break;
    }
    return SEL_FILLED;
}

} // namespace

int GetAlarmHostCmdInfo(CONFIG_PARAM* ctx)
{
    const uint32_t api = ctx->dwCommand;
    switch (api) {
    case 2064:
        return Select2064(ctx);
    case 2065:
        return Select2065(ctx);
    case 2072:
        // The support bit picks between a 520-byte and a 340-byte wire record. Both fill the same
        // 4132-byte API record, so the caller does not see which one was used.
        if (GetConfigSupport(ctx, SUPPORT_C) & 0x10) {
            ctx->dwInterCommand = 16400;
            ctx->dwCommToDVR = 0x111296;
            ctx->dwTempBufSize = 520;
        } else {
            ctx->dwInterCommand = 16391;
            ctx->dwCommToDVR = 0x1111D6;
            ctx->dwTempBufSize = 340;
        }
        ctx->dwSdkBufSize = 4132;
        return SEL_FILLED;
    default:
        break;
    }
    for (const HostRow& row : kHostRows) {
        // The test for 0 keeps an API command of 0 from matching the rows that have no second
        // command.
        if (api == row.apiA || (row.apiB != 0 && api == row.apiB)) {
            return SelectRow(ctx, row, api == row.apiA);
        }
    }
    // Nothing in the context has been changed on this path, so another selector can still take the
    // command.
    return SEL_NOT_MINE;
}

// Switches on dwInterCommand, which the selector has filled in, and not on the API command; the
// selector must therefore have run on the same context.
int ConvertAlarmHostParam(CONFIG_PARAM* ctx)
{
    const WireSpan w = ContextWire(ctx);
    const ApiSpan a = ContextApi(ctx);
    const int d = int(ctx->dwDirection);
    switch (ctx->dwInterCommand) {
    case 16384: return ConvertAlarmHostCfg16384(w, a, d);
    case 16386: return ConvertAlarmHostCfg16386(w, a, d);
    case 16387: return ConvertAlarmHostCfg16387(w, a, d);
    case 16388: return ConvertAlarmHostCfg16388(w, a, d);
    case 16389: return ConvertAlarmHostCfg16389(w, a, d);
    case 16390: return ConvertAlarmHostCfg16390(w, a, d);
    case 16391:
        // 1190 and 2072 can share wire id 16391 but have API records of 2652 and 4132 bytes, so
        // only the API command can tell which layout to fill.
        return ctx->dwCommand == 2072 ? ConvertAlarmHostCfg16391Ex(w, a, d) : ConvertAlarmHostCfg16391(w, a, d);
    case 16392: return ConvertAlarmHostCfg16392(w, a, d);
    case 16400: return ConvertAlarmHostCfg16400(w, a, d);
    case 16417: return ConvertAlarmHostCfg16417(w, a, d);
    case 16419: return ConvertAlarmHostCfg16419(w, a, d);
    case 16422: return ConvertAlarmHostCfg16422(w, a, d);
    case 2005:
    case 2006: return ConvertAlarmHostCfg2005(w, a, d);
    case 2007:
    case 2008: return ConvertAlarmHostCfg2007(w, a, d);
    case 2009:
    case 2010: return ConvertAlarmHostCfg2009(w, a, d);
    case 2011:
    case 2012: return ConvertAlarmHostCfg2011(w, a, d);
    case 2015:
    case 2016: return ConvertAlarmHostCfg2015(w, a, d);
    case 2018:
    case 2019: return ConvertAlarmHostCfg2018(w, a, d);
    case 2020: return ConvertAlarmHostCfg2020(w, a, d);
    case 2021:
    case 2022: return ConvertAlarmHostCfg2021(w, a, d);
    case 2023: return ConvertAlarmHostCfg2023(w, a, d);
    case 2030:
    case 2031: return ConvertAlarmHostCfg2030(w, a, d);
    case 2032:
    case 2033: return ConvertAlarmHostCfg2032(w, a, d);
    case 2037:
    case 2038: return ConvertAlarmHostCfg2037(w, a, d);
    case 2039:
    case 2040: return ConvertAlarmHostCfg2039(w, a, d);
    case 2044:
    case 2045: return ConvertAlarmHostCfg2044(w, a, d);
    case 2046:
    case 2047: return ConvertAlarmHostCfg2046(w, a, d);
    case 2048: return ConvertAlarmHostCfg2048(w, a, d);
    case 2050: return ConvertAlarmHostCfg2050(w, a, d);
    case 2051:
    case 2052: return ConvertAlarmHostCfg2051(w, a, d);
    case 2053:
    case 2054: return ConvertAlarmHostCfg2053(w, a, d);
    case 2055:
    case 2056: return ConvertAlarmHostCfg2055(w, a, d);
    case 2058:
    case 2059: return ConvertAlarmHostPointCfg(ctx->dwCount, w, a, d);
    case 2061:
    case 2062: return ConvertAlarmHostCfg2061(w, a, d);
    case 2064:
    case 2065: return ConvertAlarmHostEntryList(ctx->dwCount, w, a, d, ctx->dwAllItems);
    case 2066:
    case 2067: {
        const int r = ConvertAlarmHostEntryListOld(ctx->dwCount, w, a, d, ctx->dwAllItems);
        // Applies only to a successful read of the whole list; counted reads and writes skip it. A
        // dwCount of 0x05000000 becomes 5.
        if (r == 0 && d == CONV_WIRE_TO_API && ctx->dwAllItems != 0) {
            // The caller is told the count of the first byte, not the word.
            ctx->dwCount = __builtin_bswap32(ctx->dwCount);
        }
        return r;
    }
    case 2068:
    case 2069: return ConvertAlarmHostCfg2068(w, a, d);
    case 2063:
        if (d != CONV_WIRE_TO_API) {
            return -1;
        }
        // The sensor converter gets a bare pointer without a capacity, so the room for a full
        // ALARM_SENSOR has to be checked before the cast.
        if (a.p == nullptr || a.cap < sizeof(ALARM_SENSOR)) {
            SetLastErrorNumber(FLK_ERR_PARAMETER);
            return -1;
        }
        return ConvertSensorAlarm(w, reinterpret_cast<ALARM_SENSOR*>(a.p));
    case 16393: return ConvertCfg16393(w, a, d);
    case 16416: return ConvertCfg16416(w, a, d);
    default:
        return -2;
    }
}
