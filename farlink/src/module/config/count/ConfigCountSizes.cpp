// The count-based rows of the command table as data, and the selectors that
// walk them. A row names the per-item sizes and its rules; the lengths that
// are not the plain n x item come as a x n + b. Rows whose older-device or
// local road is built with another record family refuse with 23 until it lands.
#include "module/config/count/ConfigCountSizes.h"
#include "module/config/ConfigPending.h"

#include <cstring>

#include "base/globalcontrol/LastError.h"
#include "base/sdklog/SdkLog.h"
#include "module/config/ConfigBaseFun.h"
#include "module/config/ConfigSelectors.h"
#include "module/config/count/CountRoads.h"
#include "module/config/familyc/MultiStreamEmulation.h"
#include "module/config/snap/SnapCfg.h"
#include "module/config/vqd/ConvertVqdRecords.h"
#include "module/config/vca/ConvertVcaParam.h"
#include "module/config/xvr/XvrComposite.h"

namespace {

// The caller's count of -1 as it reads in the unsigned dwCount. It is tested before any arithmetic
// on the count, since every later step takes the number literally.
constexpr uint32_t kAll = 0xFFFFFFFF;
constexpr uint32_t kMaxCount = 256;
constexpr uint32_t kAllApi = 0x40000;
// Four bytes more than the caller's share, as in the rows that bring their own pair, for instance
// 3712 and 3716.
constexpr uint32_t kAllWire = 0x40004;

enum : uint32_t {
    C_ALL = 1u << 0,        // a count of -1 asks for the whole list
    C_ZERO1 = 1u << 1,      // a count of 0 is one item
    C_LE256 = 1u << 2,      // count <= 256, conditions of at least 4n bytes, a record buffer
    C_ATLEAST = 1u << 3,    // the caller's buffer may be larger
    C_NOCHECK = 1u << 4,    // the selector checks no size
    C_SCCS = 1u << 5,       // the shared sizing: n = max(count, 1), only the record size checked
    C_NOCOND = 1u << 6,     // no condition list
    // SetFlags turns this bit and the next two into bChanAsCond, byVarLenReply and
    // dwVersionedReply; they change no length in this table.
    C_CH = 1u << 7,
    C_VAR = 1u << 8,
    C_VR = 1u << 9,
    // byConvFlag takes the row's rv. Without this bit rv is ignored and byConvFlag keeps what it
    // held.
    C_RV = 1u << 10,
    C_NOSTATUS = 1u << 11,  // no status words in the reply
    C_FIXEDCOND = 1u << 12, // one condition of condItem bytes whatever the count
    C_ALLNONE = 1u << 13,   // -1: nothing but the count word
    C_ALL80 = 1u << 14,     // -1: one 80-byte record behind two condition words
    C_DATALEN = 1u << 15,   // the record names the data that follows it
    C_IDLIST = 1u << 16,    // the wire size follows the ids listed in each item
    C_LOCALRV = 1u << 17,   // the local record-version setting applies
    // Tested after the zero rule, so a count of 0 passes only if C_ZERO1 or C_SCCS has already
    // made it 1.
    C_ONE = 1u << 18,       // one item only
};

// a x n + b; a of kDefault means the rule's own formula.
struct Lin {
    // With a = 0 the length is b whatever the count, as in L(0, 4); with a = kDefault b is not
    // read.
    uint32_t a, b;
};
// Zero could not mark the default, because an a of 0 is in use for fixed lengths.
constexpr uint32_t kDefault = 0xFFFFFFFF;
constexpr Lin D = {kDefault, 0};
constexpr Lin L(uint32_t a, uint32_t b) { return {a, b}; }

// Roads of rows that leave the plain exchange.
enum class CountRoad : uint8_t {
    None,
    NeedsBit,      // without the row's capability bit: another family's road (23 until built)
    LocalWithoutBit,   // without the bit the selector answers the call before any sizing
    ServeWithoutBit,   // without the bit the row's road serves the sized call
    Probe,             // the sized call first asks the device whether it knows the command
    Served,            // always served by the row's road
    OneItemWithoutBit, // without the bit one item is served by the row's road
    NotBuilt,          // the row's record is not converted yet: 23 before anything is sent
};

// One command in one direction. R fills the fields by position, so a field added or moved here
// must be added or moved there too, or the sizes shift silently into their neighbours.
struct CountRow {
    uint32_t api;
    bool get;
    // Written to dwCommToDVR by SetFlags, even when it is 0.
    uint32_t dev;
    uint32_t configId;   // 0: the API command stays the config id
    // Bytes of one item in the caller's record, on the wire and in the condition list. The first
    // two may differ: 3285 takes 252 bytes from the caller and 212 on the wire.
    uint32_t apiItem, wireItem, condItem;
    uint32_t flags;
    uint8_t rv;
    // Overrides for dwTempBufSize, dwExpectRecvLen and the send length, in that order. A default
    // aux is different: it leaves dwOutPartFlag untouched instead of computing a length.
    Lin tbuf, reply, body, aux;
    uint32_t allApi, allWire;   // 0: the whole-list defaults
    CountRoad road;
    // Names the capability byte that mask is tested against. A mask of 0 always reads as "without
    // the bit", so the rows that carry one must not choose a road that depends on it.
    ConfigSupport support;
    uint8_t mask;
    // Text for the log and the pending list. A NeedsBit row may leave it null and is logged as "no
    // road"; a NotBuilt row needs it, because it is printed directly.
    const char* roadName;
    // Must be set for each road that calls it: LocalWithoutBit, ServeWithoutBit, Probe, Served and
    // OneItemWithoutBit.
    int (*serve)(CONFIG_PARAM*);
    int (*bitRoad)(CONFIG_PARAM* ctx);   // the road without the bit, when built
};

// Builds a plain row: road None, mask 0 and no functions. The helpers below take such a row by
// value and change only their own fields, so WithId can wrap it first and a road helper after
// that.
constexpr CountRow R(uint32_t api, bool get, uint32_t dev, uint32_t apiItem, uint32_t wireItem, uint32_t condItem,
                     uint32_t flags = 0, uint8_t rv = 0, Lin tbuf = D, Lin reply = D, Lin body = D, Lin aux = D,
                     uint32_t allApi = 0, uint32_t allWire = 0)
{
    return {api, get, dev, 0, apiItem, wireItem, condItem, flags, rv, tbuf, reply, body, aux, allApi, allWire,
            CountRoad::None, SUPPORT_A, 0, nullptr, nullptr, nullptr};
}

// Without the bit the row refuses with 23, as bitRoad stays null here; WithBitRoad is the variant
// that fills it.
constexpr CountRow WithBit(CountRow r, ConfigSupport s, uint8_t mask, const char* road)
{
    r.road = CountRoad::NeedsBit;
    r.support = s;
    r.mask = mask;
    r.roadName = road;
    return r;
}

constexpr CountRow WithRoad(CountRow r, CountRoad road, ConfigSupport s, uint8_t mask, int (*serve)(CONFIG_PARAM*))
{
    r.road = road;
    r.support = s;
    r.mask = mask;
    r.serve = serve;
    return r;
}

constexpr CountRow WithServe(CountRow r, ConfigSupport s, uint8_t mask, int (*serve)(CONFIG_PARAM*))
{
    r.road = CountRoad::OneItemWithoutBit;
    r.support = s;
    r.mask = mask;
    r.serve = serve;
    return r;
}

// Without the bit fn takes the whole call before SetFlags and before any size check, so it has to
// check the count and the buffers by itself.
constexpr CountRow WithBitRoad(CountRow r, ConfigSupport s, uint8_t mask, const char* road,
                               int (*fn)(CONFIG_PARAM* ctx))
{
    r = WithBit(r, s, mask, road);
    r.bitRoad = fn;
    return r;
}

// The sizes stay in the row as data but are not used: SizeRow refuses a NotBuilt row first.
constexpr CountRow Pending(CountRow r, const char* what)
{
    r.road = CountRoad::NotBuilt;
    r.roadName = what;
    return r;
}

// For commands whose config id differs from the API command: 6162 and 6163 both go on under 4374
// once SetFlags has written it to dwInterCommand.
constexpr CountRow WithId(CountRow r, uint32_t id)
{
    r.configId = id;
    return r;
}

// Shorthand for the get column. SelectCount compares it with dwDirection, where anything but 0 is
// a get.
constexpr bool G = true, S = false;

// ---- the rows, by selector in chain order ----

const CountRow kRows3248[] = {
    R(6210, G, 0x116210, 152, 152, 80), R(6211, S, 0x116211, 152, 152, 80),
    R(9002, G, 0x111924, 56, 56, 4, C_CH | C_NOCHECK | C_ALL, 0, L(56, 4), L(60, 4), L(4, 4)),
    R(9001, S, 0x111923, 56, 56, 4, C_CH | C_NOCHECK, 0, D, L(4, 0), L(60, 4)),
    R(9003, G, 0x111926, 48, 48, 4, C_CH | C_NOCHECK | C_ALL, 0, L(48, 4), L(52, 4), L(4, 4)),
    R(9004, S, 0x111925, 48, 48, 4, C_CH | C_NOCHECK, 0, D, D, L(52, 4)),
    R(9007, G, 0x11192C, 116, 116, 4, C_CH | C_LE256 | C_ATLEAST | C_ALL, 0, D, L(120, 0), D, D, 3712, 3716),
    R(9008, S, 0x11192B, 116, 116, 4, C_CH | C_LE256 | C_ATLEAST),
    R(9011, G, 0x11192A, 80, 80, 4, C_CH | C_LE256 | C_ATLEAST),
    R(9012, S, 0x111929, 80, 80, 4, C_CH | C_LE256 | C_ATLEAST | C_ALL80),
    R(9111, G, 0x111938, 296, 296, 4, C_CH | C_ALL), R(9112, S, 0x111939, 296, 296, 4, C_CH),
    WithRoad(R(9113, G, 0x111940, 52, 52, 4, C_CH | C_ALL), CountRoad::LocalWithoutBit, SUPPORT_D, 0x20,
             AnswerMatrixItemsLocally),
    WithRoad(R(9114, G, 0x111941, 108, 108, 4, C_CH | C_ALL), CountRoad::LocalWithoutBit, SUPPORT_D, 0x20,
             AnswerMatrixItemsLocally),
    WithRoad(R(9115, G, 0x111942, 4, 4, 4, C_CH | C_ALL, 0, D, D, D, D, 1024, 1028), CountRoad::LocalWithoutBit,
             SUPPORT_D, 0x20, AnswerMatrixItemsLocally),
    WithRoad(R(9116, G, 0x111943, 4, 4, 4, C_CH | C_ALL, 0, D, D, D, D, 1024, 1028), CountRoad::LocalWithoutBit,
             SUPPORT_D, 0x20, AnswerMatrixItemsLocally),
    // One value with no status word behind it.
    WithRoad(R(9117, G, 0x111944, 4, 4, 4, C_CH | C_NOSTATUS, 0, D, L(0, 4), L(0, 4)), CountRoad::LocalWithoutBit,
             SUPPORT_D, 0x20, AnswerMatrixItemsLocally),
    R(20000, G, 0x200000, 32, 32, 0, C_NOCOND, 0, D, L(36, 0), L(0, 4)),
    R(3248, G, 0x113034, 68, 68, 4, C_SCCS | C_VAR | C_RV | C_VR),
    R(3276, G, 0x11304B, 128, 128, 72, 0, 0, D, L(132, 0)), R(3277, S, 0x11304C, 128, 128, 72),
    R(3285, G, 0x113055, 252, 212, 72), R(3286, S, 0x113056, 252, 212, 72),
    WithServe(R(3405, G, 0x113427, 960, 912, 72, C_ZERO1), SUPPORT_E, 0x80, ConfigPDCRuleCfgV42ToV41),
    WithServe(R(3406, S, 0x113428, 960, 912, 72, C_ZERO1), SUPPORT_E, 0x80, ConfigPDCRuleCfgV42ToV41),
    R(3407, G, 0x113425, 1768, 1448, 72, C_ZERO1), R(3408, S, 0x113426, 1768, 1448, 72, C_ZERO1),
    // One 20-byte condition whatever the count.
    R(3224, G, 0x11301B, 48, 44, 20, C_FIXEDCOND, 0, D, D, L(0, 24)),
    R(3225, G, 0x11301C, 1576, 1448, 20, C_FIXEDCOND, 0, D, D, L(0, 24)),
    // One 76-byte record and one status word, no condition.
    R(5104, G, 0x115100, 76, 76, 0, C_NOCOND | C_ZERO1, 0, D, L(0, 80), L(0, 4)),
    WithBit(R(6035, G, 0x116149, 76, 76, 4), SUPPORT_E, 0x80, nullptr),
    WithBit(R(6036, S, 0x116150, 76, 76, 4), SUPPORT_E, 0x40, nullptr),
};
// Declared ahead because the table holds its address while its body reads the table.
int ServeCompositeWithoutBit(CONFIG_PARAM* ctx);
// The order matters here: ServeCompositeWithoutBit takes kRows6017[1] as the 6018 set row, so
// nothing may be put before it.
const CountRow kRows6017[] = {
    R(6017, G, 0x116017, 304, 260, 72), R(6018, S, 0x116018, 304, 260, 72, C_ALLNONE),
    WithBitRoad(R(6024, G, 0x116023, 1020, 1020, 72, C_ONE), SUPPORT_G, 0x02, "ConvertXVRCompositeCfg6018",
                ServeCompositeWithoutBit),
    WithBitRoad(R(6025, S, 0x116024, 1020, 1020, 72, C_ONE), SUPPORT_G, 0x02, "ConvertXVRCompositeCfg6018",
                ServeCompositeWithoutBit),
    Pending(R(9105, G, 0x11A001, 0x200000, 0x200004, 0, C_NOCOND | C_NOSTATUS), "its stream-source record"),
};
const CountRow kRows6019[] = {
    R(6019, G, 0x116019, 512, 512, 72), R(6020, S, 0x116020, 512, 512, 72),
};
// Both rows are sized in full first; the probe then runs on the filled ctx and its result becomes
// the selector's result.
const CountRow kRows6021[] = {
    WithRoad(R(6021, G, 0x116021, 20, 20, 72), CountRoad::Probe, SUPPORT_A, 0, ProbeStreamRecordStatus),
    WithRoad(R(6022, S, 0x116022, 20, 20, 72), CountRoad::Probe, SUPPORT_A, 0, ProbeStreamRecordStatus),
};
// The 6189 to 6191 rows are Served and leave SizeRow before SetFlags, so their command, config id
// and flags have not reached ctx when the road starts. 6189 stands twice, once for each direction.
const CountRow kRows1018[] = {
    WithRoad(R(1018, G, 0x113310, 1604, 1604, 40), CountRoad::ServeWithoutBit, SUPPORT_F, 0x10, ServeCruiseByRoute),
    R(3117, G, 0x113518, 148, 148, 28), R(3118, S, 0x113519, 148, 148, 28),
    R(3121, G, 0x11351C, 1284, 1204, 12), R(3122, S, 0x11351D, 1284, 1204, 12),
    R(3126, G, 0x11352E, 232, 232, 4, C_RV), R(3127, S, 0x11352F, 232, 232, 4, C_RV),
    WithBitRoad(R(3216, G, 0x113012, 116, 116, 112), SUPPORT_C, 0x01, "EmulateMultiStreamCompression",
                RoadMultiStreamCompression),
    WithBitRoad(R(3217, S, 0x113013, 116, 116, 112), SUPPORT_C, 0x01, "EmulateMultiStreamCompression",
                RoadMultiStreamCompression),
    WithBitRoad(WithId(R(6162, G, 0x116282, 588, 508, 4, C_ZERO1), 4374), SUPPORT_D, 0x02, "GetSnapCompositeCfg6162",
                GetSnapCompositeCfg6162),
    WithBitRoad(WithId(R(6163, S, 0x116283, 588, 508, 4), 4374), SUPPORT_D, 0x02, "GetSnapCompositeCfg6162",
                GetSnapCompositeCfg6162),
    R(3251, G, 0x113037, 324, 324, 72), R(3252, S, 0x113038, 324, 324, 72),
    R(3253, G, 0x113039, 324, 324, 108), R(3254, S, 0x113040, 324, 324, 108),
    R(3349, G, 0x113200, 660, 660, 184),
    R(3350, G, 0x113203, 568, 560, 152, 0, 0, D, L(564, 0)), R(3351, S, 0x113204, 568, 560, 152),
    R(3352, G, 0x113205, 892, 892, 76), R(3353, S, 0x113206, 892, 892, 76),
    R(3356, G, 0x113209, 956, 956, 76), R(3357, S, 0x11320A, 956, 956, 76),
    R(3360, G, 0x113400, 1440, 1376, 76, C_VAR | C_ATLEAST, 0, D, L(1380, 0)),
    R(3361, S, 0x113401, 1440, 1376, 76, C_VAR, 0, D, D, L(1452, 4)),
    R(3362, G, 0x113402, 1696, 1376, 76, C_VAR | C_ATLEAST, 0, D, L(1380, 0)),
    R(3363, S, 0x113403, 1696, 1376, 76, C_VAR, 0, D, D, L(1452, 4)),
    R(3364, G, 0x113404, 364, 364, 76, C_VAR | C_ATLEAST), R(3365, S, 0x113405, 364, 364, 76, C_VAR),
    R(3366, G, 0x113406, 920, 952, 76, C_VAR, 0, D, L(956, 0)), R(3367, S, 0x113407, 920, 952, 76, C_VAR),
    R(3385, G, 0x113415, 100, 100, 76, C_VAR | C_ATLEAST, 0, D, L(104, 0)),
    R(3384, S, 0x113414, 100, 100, 76, C_VAR, 0, D, D, L(176, 4)),
    R(3394, G, 0x113416, 264, 264, 68, C_VAR | C_RV), R(3395, S, 0x113417, 264, 264, 68, C_VAR | C_RV),
    R(3403, G, 0x11340E, 2312, 2188, 76, C_VAR | C_RV, 0, D, L(2192, 0)),
    R(3404, S, 0x11340F, 2312, 2188, 76, C_VAR | C_RV | C_IDLIST),
    R(5074, G, 0x115078, 4388, 3188, 76, 0, 0, D, L(3192, 0)), R(5075, S, 0x115079, 4388, 3188, 76),
    R(5085, G, 0x113533, 824, 680, 36, C_RV), R(5084, S, 0x113532, 824, 680, 36, C_RV),
    R(5099, G, 0x113541, 68, 68, 72),
    R(6147, G, 0x11612B, 1296, 1296, 44, C_NOSTATUS, 0, D, L(1296, 0)),
    // One record behind one condition without a count word; no status word.
    // 6165's 300-byte condition travels as 180 bytes; the set sends the record behind its condition.
    R(6164, G, 0x116284, 68, 68, 112, C_FIXEDCOND | C_VAR | C_NOSTATUS | C_ONE, 0, D, L(0, 68), L(0, 112)),
    R(6165, G, 0x116285, 104, 104, 300, C_FIXEDCOND | C_VAR | C_NOSTATUS | C_ONE, 0, D, L(0, 104), L(0, 180)),
    R(6166, G, 0x116286, 168, 168, 8, C_FIXEDCOND | C_VAR | C_NOSTATUS | C_ONE, 0, D, L(0, 168), L(0, 8)),
    R(6167, S, 0x116287, 168, 168, 8, C_FIXEDCOND | C_VAR | C_NOSTATUS | C_ONE, 0, D, L(0, 0), L(0, 176)),
    WithRoad(R(6189, G, 0x111072, kWorkStateRecordSize, 0, 0), CountRoad::Served, SUPPORT_A, 0, ServeWorkState),
    WithRoad(R(6189, S, 0x111072, kWorkStateRecordSize, 0, 0), CountRoad::Served, SUPPORT_A, 0, ServeWorkState),
    WithRoad(WithId(R(6190, G, 0, 0, 0, 76), 4268), CountRoad::Served, SUPPORT_A, 0, ServeOlderAlarmLists),
    WithRoad(WithId(R(6191, S, 0, 0, 0, 76), 4268), CountRoad::Served, SUPPORT_A, 0, ServeOlderAlarmLists),
    R(6406, G, 0x116230, 984, 956, 76, 0, 0, D, L(960, 0)), R(6407, S, 0x116231, 984, 956, 76),
};
// Three record versions share the device commands 0xFFFFFF5 and 0xFFFFFF6. Their records of 40, 76
// and 112 bytes are told apart by rv 0, 1 and 2, so rv and the item size must be changed together.
const CountRow kRows3017[] = {
    R(3017, G, 0x113509, 4640, 3496, 28, C_ZERO1), R(3018, S, 0x11350A, 4640, 3496, 28, C_ZERO1),
    R(0xFFFFFFB, G, 0xFFFFFF5, 40, 40, 40, C_RV | C_VR, 0, D, L(44, 0)),
    R(0xFFFFFFC, S, 0xFFFFFF6, 40, 40, 40, C_RV, 0),
    R(0xFFFFFFD, G, 0xFFFFFF5, 76, 76, 40, C_RV | C_VR, 1, D, L(80, 0)),
    R(0xFFFFFFE, S, 0xFFFFFF6, 76, 76, 40, C_RV, 1),
    R(0xFFFFFFF, G, 0xFFFFFF5, 112, 112, 40, C_RV | C_VR, 2, D, L(116, 0)),
    R(0x10000000, S, 0xFFFFFF6, 112, 112, 40, C_RV | C_LOCALRV, 2),
    R(0x10000001, G, 0xFFFFFF7, 40, 40, 40, C_RV | C_VR, 0, D, L(44, 0)),
    R(0x10000002, S, 0xFFFFFF8, 40, 40, 40, C_RV | C_LOCALRV, 0),
};
// The rows 1734 and 1735 add one word to the buffer and the reply: two items of 1734 give 2 x 100
// + 4 = 204 and 2 x 104 + 4 = 212. The set 1736 expects 8 reply bytes an item and puts 4 an item
// into dwOutPartFlag, so 24 and 12 for three items.
const CountRow kRows1733[] = {
    R(1734, G, 0x1119F5, 100, 100, 4, C_LE256 | C_ATLEAST | C_VAR | C_RV | C_ALL, 0, L(100, 4), L(104, 4)),
    R(1733, S, 0x1119F4, 100, 100, 4, C_LE256 | C_ATLEAST | C_VAR | C_RV),
    R(1735, G, 0x1119F6, 104, 104, 4, C_LE256 | C_ATLEAST | C_VAR | C_RV | C_ALL, 0, L(104, 4), L(108, 4)),
    R(1736, S, 0x1119F7, 104, 104, 4, C_LE256 | C_ATLEAST | C_VAR | C_RV, 0, D, L(8, 0), D, L(4, 0)),
    Pending(R(1745, G, 0x11190A, 4, 4, 0, C_NOCOND), "its sizing by the bit"),
    R(1749, G, 0x111A04, 680, 560, 4, C_LE256 | C_ATLEAST, 0, D, L(564, 0)),
    R(5022, G, 0x11503E, 92, 92, 140, C_ZERO1), R(5023, S, 0x11503F, 92, 92, 140, C_ZERO1),
    R(5057, G, 0x11507A, 292, 292, 24),
    R(5058, G, 0x113539, 508, 388, 72), R(5059, S, 0x11353A, 508, 388, 72),
    R(5072, G, 0x11506C, 1560, 1560, 28, C_ZERO1), R(5073, S, 0x11506D, 1560, 1560, 28, C_ZERO1),
    R(5081, G, 0x115076, 1336, 1096, 264, C_ZERO1),
};
// The get 5027 reserves 524424 bytes an item: the 136-byte record and 0x80000 bytes of data, the
// same limit SizeRow puts on the data of 5028.
const CountRow kRows5027[] = {
    R(5027, G, 0x115087, 136, 524424, 72, C_SCCS), R(5028, S, 0x115088, 136, 136, 72, C_SCCS | C_DATALEN),
    R(5031, G, 0x11508B, 68, 68, 4, C_SCCS), R(5032, S, 0x11508C, 68, 68, 4, C_SCCS),
    R(5033, G, 0x11508D, 3588, 3588, 4, C_SCCS), R(5034, S, 0x11508E, 3588, 3588, 4, C_SCCS),
    R(5201, G, 0x115201, 1260, 1260, 4, C_SCCS), R(5202, S, 0x115202, 1260, 1260, 4, C_SCCS),
    R(5215, G, 0x11520F, 516, 516, 4, C_SCCS), R(5216, S, 0x115210, 516, 516, 4, C_SCCS),
    R(5217, G, 0x115211, 28, 28, 4, C_SCCS), R(5218, S, 0x115212, 28, 28, 4, C_SCCS),
    R(5035, G, 0x11508F, 660, 580, 72, C_SCCS), R(5036, S, 0x115090, 660, 580, 72, C_SCCS),
    R(5203, G, 0x115203, 700, 380, 60, C_SCCS), R(5204, S, 0x115204, 700, 380, 60, C_SCCS),
    Pending(R(5205, G, 0x115205, 260, 260, 60, C_SCCS), "the calibration record"),
    Pending(R(5206, S, 0x115206, 260, 260, 60, C_SCCS), "the calibration record"),
    R(5207, G, 0x115207, 700, 380, 60, C_SCCS), R(5208, S, 0x115208, 700, 380, 60, C_SCCS),
    R(5209, G, 0x115209, 1196, 812, 60, C_SCCS), R(5210, S, 0x11520A, 1196, 812, 60, C_SCCS),
    R(5211, G, 0x11520B, 5868, 4780, 60, C_SCCS), R(5212, S, 0x11520C, 5868, 4780, 60, C_SCCS),
    R(5213, G, 0x11520D, 4228, 3140, 60, C_SCCS), R(5214, S, 0x11520E, 4228, 3140, 60, C_SCCS),
};
const CountRow kRows6105[] = {
    R(6105, G, 0x11612D, 36, 36, 44, 0, 0, D, L(40, 0)),
    // A record of exactly 40 bytes; its one 28-byte condition goes without a count word.
    R(6405, G, 0x116055, 40, 40, 28, C_FIXEDCOND, 0, D, D, L(0, 28)),
};
// The extra 716800 bytes are added once and not per item: one item gives a buffer of 716872 and a
// reply of 716876 bytes.
const CountRow kRows5105[] = {
    R(5105, G, 0x115112, kRecordInfoApiSize, 72, 360, 0, 0, L(72, 716800), L(76, 716800)),
};
const CountRow kRows5103[] = {
    R(5103, S, 0x115115, 292, 292, 0, C_NOCOND, 0, D, D, L(292, 4)),
    R(5108, S, 0x115110, 292, 292, 0, C_NOCOND, 0, D, D, L(292, 4)),
};
// The single 292-byte condition is counted once. Three items send 3 x 72 + 296 = 512 bytes: the
// count word, the condition and three records. The default formula would charge the condition for
// each item.
const CountRow kRows5102[] = {
    R(5102, S, 0x115116, 72, 72, 292, C_FIXEDCOND, 0, D, D, L(72, 296)),
};
const CountRow kRows5106[] = {
    R(5106, G, 0x115105, 68, 68, 72, 0, 0, D, L(72, 0)), R(5107, S, 0x115106, 68, 68, 72),
};

// The product is taken in 64 bits because n is; the result may still be too large for the 32-bit
// fields, which is what Fits checks.
uint64_t Apply(Lin l, uint64_t n, uint64_t fallback) { return l.a == kDefault ? fallback : l.a * n + l.b; }

bool Fits(uint64_t v) { return v <= 0xFFFFFFFFull; }

// The wire size of a 3404 set: 140 bytes an item and four for every id of
// its 512-entry list that is not -1.
bool IdListWire(const CONFIG_PARAM* ctx, uint32_t n, uint32_t apiItem, uint64_t* wire)
{
    const uint8_t* rec = static_cast<const uint8_t*>(ctx->lpSdkBuffer);
    if (rec == nullptr) {
        return false;
    }
    // The total replaces n x wireItem for the whole set, so it is summed over the items, each of
    // which may list a different number of ids.
    uint64_t total = 0;
    for (uint32_t i = 0; i < n; ++i) {
        // The list starts 8 bytes into the caller's item. SizeRow has already checked that the
        // buffer holds n full items, so the walk stays inside it.
        const uint8_t* list = rec + size_t(i) * apiItem + 8;
        uint64_t listed = 0;
        for (uint32_t k = 0; k < 512; ++k) {
            int32_t v;
            // Copied out because the caller's buffer need not be aligned for a 32-bit read.
            std::memcpy(&v, list + 4 * k, 4);
            listed += v != -1;
        }
        // Three listed ids give 140 + 12 = 152 bytes; a full list gives 140 + 2048 = 2188, the
        // row's wireItem and so the upper limit of an item.
        total += 140 + 4 * listed;
    }
    *wire = total;
    return true;
}

// Sets marks but never clears one, so a mark already in ctx survives a row that lacks the flag.
// The device command is the exception and is always overwritten.
void SetFlags(CONFIG_PARAM* ctx, const CountRow& row)
{
    ctx->dwCommToDVR = row.dev;
    if (row.configId != 0) {
        ctx->dwInterCommand = row.configId;
    }
    if (row.flags & C_CH) {
        ctx->bChanAsCond = 1;
    }
    if (row.flags & C_VAR) {
        ctx->byVarLenReply = 1;
    }
    if (row.flags & C_VR) {
        ctx->dwVersionedReply = 1;
    }
    if (row.flags & C_RV) {
        ctx->byConvFlag = row.rv;
    }
}

// Sizes for a count of -1. The flags are tried in this order and the first that matches wins; a
// row with none of them refuses the whole list. The lengths are fixed and the caller's buffer is
// not compared with them here.
int SizeAll(CONFIG_PARAM* ctx, const CountRow& row)
{
    if (row.flags & C_ALLNONE) {
        ctx->dwSdkBufSize = 0;
        ctx->dwTempBufSize = 0;
        ctx->dwExpectRecvLen = 0;
        ctx->struSendProBuf.dwLen = 4;
    } else if (row.flags & C_ALL80) {
        ctx->dwSdkBufSize = 80;
        ctx->dwTempBufSize = 80;
        // Two condition words of 4 bytes and the 80-byte record.
        ctx->struSendProBuf.dwLen = 88;
        // Leaves before the lines below, so bNeedCond, dwStatusListSize and dwAllItems keep their
        // values for this form.
        return SEL_FILLED;
    } else if (row.flags & C_ALL) {
        ctx->dwSdkBufSize = row.allApi != 0 ? row.allApi : kAllApi;
        ctx->dwTempBufSize = row.allWire != 0 ? row.allWire : kAllWire;
        ctx->dwExpectRecvLen = ctx->dwTempBufSize;
        // The body is just the count word, except that 1735 sends 8 bytes.
        ctx->struSendProBuf.dwLen = row.api == 1735 ? 8 : 4;
    } else {
        return Refuse(FLK_ERR_PARAMETER);
    }
    // A whole list has no item count to derive a status list or a condition list from, so both are
    // switched off.
    ctx->dwStatusListSize = 0;
    ctx->bNeedCond = 0;
    ctx->dwAllItems = 1;
    if (row.api == 1734 && ctx->dwCondBufferSize == 4) {
        ctx->dwSingleCond = 1;   // one number names the list
    }
    return SEL_FILLED;
}

// Turns one row and the caller's count into the lengths of the exchange. The order is fixed: roads
// that replace the exchange, then the flags, the whole list, the count rules, the buffer checks,
// the lengths, and last the roads that want a sized ctx. On the plain path the size fields are
// written only after every check has passed, but SetFlags has by then already changed the command
// and the marks.
int SizeRow(CONFIG_PARAM* ctx, const CountRow& row)
{
    const bool get = row.get;
    if (row.road == CountRoad::NotBuilt) {
        WriteSdkLog(SDK_LOG_DBG, __FILE__, __LINE__, "cmd[%u] waits for %s", row.api, row.roadName);
        return Refuse(FLK_ERR_NOT_SUPPORT);
    }
    // Only the missing bit diverts the call; with the bit the row goes on like a plain one.
    if (row.road == CountRoad::NeedsBit && (GetConfigSupport(ctx, row.support) & row.mask) == 0) {
        if (row.bitRoad != nullptr) {
            return row.bitRoad(ctx);
        }
        // The road without the bit is another record family's; a device
        // command of nothing is never sent.
        WriteSdkLog(SDK_LOG_DBG, __FILE__, __LINE__, "cmd[%u] without its capability bit: %s not available",
                    row.api, row.roadName != nullptr ? row.roadName : "no road");
        return Refuse(FLK_ERR_NOT_SUPPORT);
    }
    // True for every row with mask 0 as well, so it is only used together with a road that needs
    // it.
    const bool withoutBit = (GetConfigSupport(ctx, row.support) & row.mask) == 0;
    if (row.road == CountRoad::OneItemWithoutBit && withoutBit) {
        // The older road carries one item only.
        if (ctx->dwCount != 1) {
            return Refuse(FLK_ERR_PARAMETER);
        }
        return row.serve(ctx);
    }
    // These roads answer the call themselves and see the caller's sizes unchanged.
    if (row.road == CountRoad::Served || (row.road == CountRoad::LocalWithoutBit && withoutBit)) {
        return row.serve(ctx);
    }
    // Comes before the whole-list test because SizeAll does not write the device command or the
    // marks.
    SetFlags(ctx, row);
    // Has to come before the limit of 0x10000 below, which would refuse -1 as a huge count.
    if (ctx->dwCount == kAll) {
        return SizeAll(ctx, row);
    }
    uint64_t n = ctx->dwCount;
    if ((row.flags & C_SCCS) || ((row.flags & C_ZERO1) && n == 0)) {
        n = n == 0 ? 1 : n;
    }
    if ((row.flags & C_ONE) && n != 1) {
        return Refuse(FLK_ERR_PARAMETER);
    }
    // The export starts the body at the condition size; the caller's own size
    // stays the same when the selector runs again after a re-login.
    const uint32_t condLen = ctx->dwCondBufferSize;
    // On a set dwSdkBufSize is read here as the caller's size and overwritten below with n x
    // apiItem. That value passes both the exact and the at-least check, so a second run gives the
    // same result.
    const uint32_t have = get ? ctx->dwOutBufferSize : ctx->dwSdkBufSize;
    const void* record = get ? ctx->lpOutBuffer : ctx->lpSdkBuffer;
    // For 9007 with three items the condition buffer needs at least 12 bytes and the record buffer
    // 3 x 116 = 348. The condition may be longer, which is why these rows skip the exact
    // comparison below.
    if ((row.flags & C_LE256) && (n > kMaxCount || condLen < 4 * n || record == nullptr)) {
        return Refuse(FLK_ERR_PARAMETER);
    }
    // The limit for all rows, those without a size check included. It keeps n times a 32-bit size
    // far below the 64-bit range, so the sums below cannot wrap.
    if (n > 0x10000) {
        return Refuse(FLK_ERR_PARAMETER);
    }
    if ((row.flags & C_FIXEDCOND) && condLen != row.condItem) {
        return Refuse(FLK_ERR_PARAMETER);
    }
    const uint64_t api = n * row.apiItem;
    if (!(row.flags & C_NOCHECK)) {
        const bool sizeOk = (row.flags & C_ATLEAST) ? have >= api : have == api;
        // These four kinds either have no condition list, have compared its length already or do
        // not check it; the others must match n x condItem exactly.
        const bool condChecked = !(row.flags & (C_SCCS | C_NOCOND | C_LE256 | C_FIXEDCOND));
        if (!sizeOk || (condChecked && condLen != n * row.condItem)) {
            return Refuse(FLK_ERR_PARAMETER);
        }
    }
    uint64_t wire = n * row.wireItem;
    // A count word leads the body, and a set adds the records to the conditions. Two items of 3285
    // send 2 x 72 + 4 = 148 bytes and expect 2 x 216 = 432 back; two of 3286 send 2 x (72 + 212) +
    // 4 = 572 and expect 8.
    uint64_t body = get ? n * row.condItem + 4 : n * (uint64_t(row.condItem) + row.wireItem) + 4;
    if (row.flags & C_DATALEN) {
        // The record says how much data follows it: byte 5 of 2 names a length at 20.
        const uint8_t* rec = static_cast<const uint8_t*>(ctx->lpSdkBuffer);
        // Stays 0 for another kind in byte 5 or a null record, and then the lengths are those of
        // the bare record. Only the first record is looked at, whatever the count.
        uint32_t data = 0;
        if (rec != nullptr && rec[5] == 2) {
            std::memcpy(&data, rec + 20, 4);
        }
        // Checked before adding; exactly 0x80000 bytes still pass.
        if (data > 0x80000) {
            return Refuse(FLK_ERR_PICTURE_SIZE);
        }
        wire += data;
        body += data;
    }
    // Runs after the default body was computed and replaces it, since that one counted the full
    // wireItem for each item.
    if (!get && (row.flags & C_IDLIST)) {
        if (!IdListWire(ctx, uint32_t(n), row.apiItem, &wire)) {
            return Refuse(FLK_ERR_PARAMETER);
        }
        body = wire + n * row.condItem + 4;
    }
    const uint64_t tbuf = Apply(row.tbuf, n, wire);
    // A get expects each record with a 4-byte status word, a set the status words alone.
    const uint64_t reply = Apply(row.reply, n, get ? n * (uint64_t(row.wireItem) + 4) : 4 * n);
    body = Apply(row.body, n, body);
    // Large counts can pass the limit above and still fail here: 65536 items of 5027 need over 34
    // billion bytes, which a 32-bit field would cut to a small number.
    if (!Fits(api) || !Fits(tbuf) || !Fits(reply) || !Fits(body)) {
        return Refuse(FLK_ERR_PARAMETER);
    }
    ctx->dwSdkBufSize = uint32_t(api);
    ctx->dwTempBufSize = uint32_t(tbuf);
    ctx->dwExpectRecvLen = uint32_t(reply);
    ctx->struSendProBuf.dwLen = uint32_t(body);
    // One 4-byte status word an item; with C_ZERO1 or C_SCCS a count of 0 has become one item by
    // now.
    ctx->dwStatusListSize = (row.flags & C_NOSTATUS) ? 0 : uint32_t(4 * n);
    if (row.aux.a != kDefault) {
        ctx->dwOutPartFlag = uint32_t(Apply(row.aux, n, 0));
    }
    if (row.flags & C_NOCOND) {
        ctx->bNeedCond = 0;
    }
    // Called after SetFlags, so the row's own rv is already in byConvFlag.
    if (row.flags & C_LOCALRV) {
        ApplyLocalRecordVersion(ctx);
    }
    // These two roads get a fully sized ctx, and their result stands in for SEL_FILLED.
    if ((row.road == CountRoad::ServeWithoutBit && withoutBit) || row.road == CountRoad::Probe) {
        return row.serve(ctx);
    }
    return SEL_FILLED;
}

// 6024/6025 without the native commands: one record through 6017/6018; a
// whole-list 6025 is sized as 6018's.
int ServeCompositeWithoutBit(CONFIG_PARAM* ctx)
{
    // The 6018 row carries C_ALLNONE, so the call ends with a 4-byte body, empty buffers and
    // device command 0x116018. That row has no road of its own, so this does not come back here.
    if (ctx->dwCommand == 6025 && ctx->dwCount == kAll) {
        return SizeRow(ctx, kRows6017[1]);
    }
    if (ctx->dwCount != 1) {
        return Refuse(FLK_ERR_PARAMETER);
    }
    return ConvertXVRCompositeCfg6018(ctx);
}

// The table length is deduced from the array, so a row added to a table is searched without any
// other change.
template <size_t N>
int SelectCount(CONFIG_PARAM* ctx, const CountRow (&rows)[N])
{
    for (const CountRow& row : rows) {
        // The search goes on after a row of the wrong direction: a 6189 set passes over the get
        // row and finds the next one. A command with no matching row is SEL_NOT_MINE, which is
        // different from a refusal.
        if (row.api == ctx->dwCommand) {
            // A get row serves only gets and a set row only sets.
            if (row.get == (ctx->dwDirection != 0)) {
                return SizeRow(ctx, row);
            }
        }
    }
    return SEL_NOT_MINE;
}

// Gives tables of different lengths one type, so that one loop can walk them all.
struct CountRowSpan {
    const CountRow* rows;
    size_t n;
};
// Every count table, for the listing of the rows still waiting.
const CountRowSpan kCountTables[] = {
    {kRows3248, sizeof kRows3248 / sizeof kRows3248[0]},
    {kRows6017, sizeof kRows6017 / sizeof kRows6017[0]},
    {kRows6019, sizeof kRows6019 / sizeof kRows6019[0]},
    {kRows6021, sizeof kRows6021 / sizeof kRows6021[0]},
    {kRows1018, sizeof kRows1018 / sizeof kRows1018[0]},
    {kRows3017, sizeof kRows3017 / sizeof kRows3017[0]},
    {kRows1733, sizeof kRows1733 / sizeof kRows1733[0]},
    {kRows5027, sizeof kRows5027 / sizeof kRows5027[0]},
    {kRows6105, sizeof kRows6105 / sizeof kRows6105[0]},
    {kRows5105, sizeof kRows5105 / sizeof kRows5105[0]},
    {kRows5103, sizeof kRows5103 / sizeof kRows5103[0]},
    {kRows5102, sizeof kRows5102 / sizeof kRows5102[0]},
    {kRows5106, sizeof kRows5106 / sizeof kRows5106[0]},
};

} // namespace

// Sizes a call that has no table row, through a temporary one. Mind the argument order: wireItem
// comes before apiItem here, while R takes apiItem first. A count of -1 is refused, as the row has
// no whole-list flag.
int SetCountCfgSizes(CONFIG_PARAM* ctx, uint32_t devCommand, uint32_t configId, bool get, uint32_t wireItem,
                     uint32_t apiItem, uint32_t condItem)
{
    CountRow row = R(ctx->dwCommand, get, devCommand, apiItem, wireItem, condItem, C_SCCS);
    row.configId = configId;
    if (devCommand == 0) {
        // SetFlags always writes the row's command, so the present one is put into the row to
        // survive; a configId of 0 needs no such step because it is skipped there.
        row.dev = ctx->dwCommToDVR;
    }
    // Every other selector result becomes -1.
    return SizeRow(ctx, row) == SEL_FILLED ? 0 : -1;
}

int GetCfgCmdInfo3248(CONFIG_PARAM* ctx) { return SelectCount(ctx, kRows3248); }
int GetCfgCmdInfo6017(CONFIG_PARAM* ctx) { return SelectCount(ctx, kRows6017); }
int GetCfgCmdInfo6019(CONFIG_PARAM* ctx) { return SelectCount(ctx, kRows6019); }
int GetCfgCmdInfo6021(CONFIG_PARAM* ctx) { return SelectCount(ctx, kRows6021); }
int GetCfgCmdInfo1018(CONFIG_PARAM* ctx) { return SelectCount(ctx, kRows1018); }
int GetCfgCmdInfo3017(CONFIG_PARAM* ctx) { return SelectCount(ctx, kRows3017); }
int GetCfgCmdInfo1733(CONFIG_PARAM* ctx) { return SelectCount(ctx, kRows1733); }
int GetCfgCmdInfo5027(CONFIG_PARAM* ctx) { return SelectCount(ctx, kRows5027); }
int GetCfgCmdInfo6105(CONFIG_PARAM* ctx) { return SelectCount(ctx, kRows6105); }
int GetCfgCmdInfo5105(CONFIG_PARAM* ctx) { return SelectCount(ctx, kRows5105); }
int GetCfgCmdInfo5103(CONFIG_PARAM* ctx) { return SelectCount(ctx, kRows5103); }
int GetCfgCmdInfo5102(CONFIG_PARAM* ctx) { return SelectCount(ctx, kRows5102); }
int GetCfgCmdInfo5106(CONFIG_PARAM* ctx) { return SelectCount(ctx, kRows5106); }

// The order is not that of kCountTables: 6021 stands before 6019 here. A new selector needs its
// name in this list and its table in kCountTables.
const char* const kCountSelectorNames[] = {
    "GetCfgCmdInfo3248", "GetCfgCmdInfo6017", "GetCfgCmdInfo6021", "GetCfgCmdInfo6019", "GetCfgCmdInfo1018",
    "GetCfgCmdInfo3017", "GetCfgCmdInfo1733", "GetCfgCmdInfo5027", "GetCfgCmdInfo6105",
    "GetCfgCmdInfo5105", "GetCfgCmdInfo5103", "GetCfgCmdInfo5102", "GetCfgCmdInfo5106",
};
const size_t kCountSelectorCount = sizeof kCountSelectorNames / sizeof kCountSelectorNames[0];

// Appends to out without clearing it, in table order: 9105, 1745, 5205 and 5206 at present. Rows
// that refuse only when their bit is missing, such as 6035, are not listed.
void ListPendingCountRows(std::vector<PendingRow>* out)
{
    for (const CountRowSpan& t : kCountTables) {
        for (size_t i = 0; i < t.n; ++i) {
            if (t.rows[i].road == CountRoad::NotBuilt) {
                out->push_back(PendingRow{t.rows[i].api, t.rows[i].roadName});
            }
        }
    }
}
