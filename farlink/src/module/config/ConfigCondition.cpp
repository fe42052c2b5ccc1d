// The condition blocks of the counted configuration calls, one row per config
// id range: how the block is laid out (count word or not, what -1 does, the
// capability bits that choose a form) and which item converter writes the
// records. A row whose converter belongs to a record family not built yet
// names it and refuses the call with 23 until the family plugs it in here.
#include "module/config/ConfigCondition.h"
#include "module/config/ConfigBaseFun.h"
#include "module/config/ConfigPending.h"

#include <cstring>

#include "base/globalcontrol/LastError.h"
#include "base/protocol/StatusToError.h"
#include "base/protocol/WireBytes.h"
#include "base/sdklog/SdkLog.h"
#include "module/config/count/ConvertCondItems.h"
#include "module/config/count/ConvertDecoderConds.h"
#include "module/config/count/ConvertRuleCond.h"
#include "module/config/detect/ConvertDetectRecords.h"
#include "module/config/names/ConvertNameRecords.h"
#include "module/config/remote/RemoteCtrlRecords.h"
#include "module/config/serial/SerialCfg.h"
#include "module/config/familyc/FamilyCCfg.h"
#include "module/config/familyc/FamilyCConds.h"
#include "module/config/familyc/VideoBatchConds.h"
#include "module/config/camera/IpcBatchConds.h"
#include "module/config/snap/SnapCfg.h"
#include "module/config/vqd/ConvertVqdRecords.h"
#include "module/config/vca/ConvertVcaParam.h"
#include "module/config/vcs/VCSVersioned.h"
#include "module/config/xvr/XvrSearchConds.h"

namespace {

// The calls' -1 seen as an unsigned 32-bit count. It has to be tested apart from real counts,
// because multiplied by an item size it would ask for gigabytes.
constexpr uint32_t kAllItems = 0xFFFFFFFF;
// A count the calls never pass (they allow 256); it also keeps the size sums in range.
constexpr uint32_t kMaxCondItems = 0x10000;

// What RunItems hands to an item converter. When a converter that takes -1 itself is called for
// it, wire and api are both null, so such a converter must test the count before touching either.
struct CondCall {
    CONFIG_PARAM* ctx;
    // The count as the block passed it, not the number of items that was checked. A count of 0
    // arrives as 0 even where one item was checked for it, and a single-record converter can see 0
    // or -1 here.
    uint32_t count;       // items handed to the converter
    uint8_t* wire;        // where its first item goes
    uint8_t* api;         // the caller's first condition record
};
// The result becomes the result of the whole block, so 0 has to mean success.
typedef int (*CondItemFn)(const CondCall& call);

// An item converter with the item sizes the block is checked against.
struct CondItems {
    // Used for the log and for the pending list only; nothing is looked up by it.
    const char* name;
    CondItemFn fn;        // nullptr: its record family is not built yet (23)
    // The caller's record and the wire record are checked separately because they can differ:
    // kVcsCfgCond2 reads 32 bytes per item and writes 4.
    uint32_t apiItem;
    uint32_t wireItem;
    // With 1, a count of 0 still needs room for one record and the converter runs. With 0, a count
    // of 0 succeeds without a condition buffer and the converter is not called.
    uint8_t itemsForZero; // items a count of 0 stands for
    // Such a converter gets -1 before any size check and with null pointers. Without this flag or
    // the single flag, -1 is refused as too large a count.
    bool takesAll;        // handles a count of -1 itself
    // Takes precedence over the count and over itemsForZero when the sizes are checked. The
    // default lets rows with ordinary lists leave it out.
    bool single = false;  // one record whatever the count
};

// The layout of the block at the start of the send body. WriteBlock has one case for each value,
// so a new layout needs its case there as well.
enum class Block : uint8_t {
    Nothing,          // no bytes; 0
    CountOnly,        // the count word alone
    CountHostOrder,   // the count word as the caller's count lies in memory
    Count,            // the count word, then the items
    CountAllEnds,     // as Count, but -1 is the count word alone
    NoCount,          // the items from offset 0
    OneNoCount,       // one item from offset 0
    FirstAfterAll,    // as Count; -1: the count word, then the caller's first word
    FirstAfterAllOpt, // as FirstAfterAll, but -1 without a condition is the count word alone
    SupportFOne,      // supportF bit 2: one item without count word; else nothing
    SupportFCount,    // count word; supportF bit 2: items (1 for -1), else alt with -1 ending
    SupportDCount,    // count word; supportD bit 0x80: items (1 for -1), else alt with -1 ending
    Copy32,           // the caller's first 32 bytes
    FirstWord,        // the caller's first word in network order
};

// Both ends of the id range belong to it. WriteBlock dereferences items without a null test in
// every layout that runs a converter, and alt in the two Support...Count layouts, so rows with
// those layouts must fill them in.
struct CondRow {
    uint32_t first, last;
    Block block;
    const CondItems* items;
    const CondItems* alt;
};

// ---- the item converters as the block calls them ----

uint8_t SupportD(const CONFIG_PARAM* ctx) { return GetConfigSupport(ctx, SUPPORT_D); }

// These wrappers bring converters with different parameter lists to the one CondItemFn signature,
// so that the table can hold them all. They check nothing themselves; RunItems has already
// compared both buffers with the item sizes.
int StreamInfoItems(const CondCall& c) { return ConvertStreamInfoCondHostToNet(c.count, c.wire, c.api); }
int DeviceIdItems(const CondCall& c) { return ConvertDeviceIDInfoHostToNet(c.count, c.wire, c.api); }
int ItcTriggerItems(const CondCall& c) { return ConvertItcVideoTrigCond(c.count, c.wire, c.api); }
int MultiStreamItems(const CondCall& c) { return ConvertMutiStreamCompressionCondHostToNet(c.count, c.wire, c.api); }
int StreamCompressionItems(const CondCall& c) { return ConvertStreamCompressionCondHostToNet(c.count, c.wire, c.api); }
int DecoderWallItems(const CondCall& c) { return ConvertDecoderWall(c.count, c.wire, c.api); }
int ChanInfoItems(const CondCall& c) { return ConvertChanInfoHostToNet(c.count, c.wire, c.api, 0); }
int Cond1713Items(const CondCall& c) { return ConvertCond1713(c.count, c.wire, c.api, 0); }
int FtpItems(const CondCall& c) { return ConvertFTPCTGV40Cond(c.count, c.wire, c.api); }
// The converter has no count parameter and handles exactly one record, so its row must use a
// layout or a flag that checks for one record.
int Cond1724Item(const CondCall& c) { return ConvertCond1724(c.wire, c.api, 0); }
// The capability bit goes along as 0x80 or 0, since the converter has no access to the context.
int Cond9009Item(const CondCall& c) { return ConvertCond9009(c.wire, c.api, 0, SupportD(c.ctx) & 0x80); }
int Cond9010Item(const CondCall& c) { return ConvertCond9010(c.wire, c.api, 0); }
int Cfg9020Items(const CondCall& c) { return ConvertCfg9020(c.count, c.wire, c.api); }
int Cond1722Item(const CondCall& c) { return ConvertCond1722(c.wire, c.api, 0); }
int Cond6405Item(const CondCall& c) { return ConvertCond6405(c.wire, c.api, 0); }
int ChannelIndexItems(const CondCall& c) { return ConvertChannelIndex(c.count, c.wire, c.api, 0); }
int GbtAlarmInItems(const CondCall& c) { return ConvertGBT28181AlarmInHostToNet(c.count, c.wire, c.api, 0); }
int ChannelGroupItems(const CondCall& c) { return ConvertChannelGroup(c.count, c.wire, c.api, 0); }
int IoOutItems(const CondCall& c) { return ConvertIOOutCondCfg(c.count, c.wire, c.api, 0); }
int MulStreamGroupItems(const CondCall& c) { return ConvertMulStreamChannelGroup(c.count, c.wire, c.api, 0); }
int RoiDetectItems(const CondCall& c) { return ConvertRoiDetect(c.count, c.wire, c.api, 0); }
// Passes 1 whatever the caller's count is, in step with the single flag of kVqdPlanInfo, which has
// only one record checked.
int VqdPlanInfoItem(const CondCall& c) { return ConvertVQDPlanInfoHostToNet(1, c.wire, c.api); }
int RecordInfoItems(const CondCall& c) { return ConvertRecordInfoHostToNet(c.count, c.wire, c.api); }
int Cond3405Items(const CondCall& c) { return ConvertCond3405(c.count, c.wire, c.api, 0); }
int Cond3407Items(const CondCall& c) { return ConvertCond3407(c.count, c.wire, c.api, 0); }
// The raw count is passed on although kCond5027 is a single-record row, so the converter may see a
// count larger than the one record that was checked.
int Cond5027Item(const CondCall& c) { return ConvertCond5027(c.count, c.wire, c.api); }
int Cond5203Items(const CondCall& c) { return ConvertCond5203(c.count, c.wire, c.api); }
int Cond5035Item(const CondCall& c) { return ConvertCond5035(c.count, c.wire, c.api); }
int InputInfoItems(const CondCall& c) { return ConvertInputInfoToNet(c.count, c.wire, c.api); }
int Rs485AccessItems(const CondCall& c) { return ConvertRs485AccessInfoCond(c.count, c.wire, c.api); }
int Cond3121Items(const CondCall& c) { return ConvertCond3121(c.count, c.wire, c.api); }
int Cond5099Items(const CondCall& c) { return ConvertCond5099(c.count, c.wire, c.api); }
int Cond5074Items(const CondCall& c) { return ConvertCond5074(c.count, c.wire, c.api, 0); }
int AlarmRelCondItems(const CondCall& c) { return ConvertAlarmRelCond(c.count, c.wire, c.api); }
int Cond1018Items(const CondCall& c) { return ConvertCond1018(c.count, c.wire, c.api); }
int Cond3126Items(const CondCall& c) { return ConvertCond3126(c.count, c.wire, c.api); }
int PtzLimitCondItems(const CondCall& c) { return ConvertBatchPtzLimitCond(c.count, c.wire, c.api); }
int PrivacyMasksCondItems(const CondCall& c) { return ConvertBatchPrivacyMasksCond(c.count, c.wire, c.api); }
int ItsOverlapItems(const CondCall& c) { return ConvertItsOverlapCond(c.count, c.wire, c.api); }
int ItsCloudStorageItems(const CondCall& c) { return ConvertItsCloudStorageCond(c.count, c.wire, c.api); }
int DefaultVideoItems(const CondCall& c) { return ConvertDefaultVideoCond(c.count, c.wire, c.api); }
int Cond5081Items(const CondCall& c) { return ConvertCond5081(c.count, c.wire, c.api); }
int Cond5057Items(const CondCall& c) { return ConvertCond5057(c.count, c.wire, c.api); }
int VcaCtrlInfoItems(const CondCall& c) { return ConvertVCACtrlInfoCond(c.count, c.wire, c.api); }
int PrestCfgItem(const CondCall& c) { return ConvertPrestcfgHostToNet(c.count, c.wire, c.api); }
int PtzCruiseCfgItem(const CondCall& c) { return ConvertPtzCruiseCfgHostToNet(c.count, c.wire, c.api); }
int ChannelIndexCondItems(const CondCall& c) { return ConvertChannelIndexCond(c.count, c.wire, c.api, 0); }
int MrdSearchItem(const CondCall& c) { return ConvertMRDSearchCond(c.wire, c.api, 0); }
int AccessDeviceChannelItem(const CondCall& c) { return ConvertAccessDeviceChannelCond(c.wire, c.api, 0); }
int PreviewSwitchItem(const CondCall& c) { return ConvertPreviewSwitchCond(c.wire, c.api, 0); }
int ItsCond5084Items(const CondCall& c)
{
    // The spans carry their own length, 36 bytes per item as in kItsCond5084; a count of 3 gives
    // 108 bytes on each side. The multiplication is done in 64 bits so that it cannot wrap.
    const uint64_t n = uint64_t(c.count) * 36;
    return ConvertITSCond5084(c.count, WireSpan{c.wire, n}, ApiSpan{c.api, n}, 0, c.ctx->byConvFlag);
}
int VcsCondItems(const CondCall& c) { return ConvertVCSCfgCond(c.count, c.wire, c.api, 0, c.ctx->byConvFlag); }
int VcsCond2Items(const CondCall& c) { return ConvertVCSCfgCond2(c.count, c.wire, c.api); }
int Cond9020CompatItems(const CondCall& c)
{
    // The older forms run under another config id; the API command names the word.
    const uint32_t api = c.ctx->dwCommand;
    // For 9023 and 9024 the command the caller used is passed. For 9020 and 9021 it is the
    // internal config id, which may differ from the command.
    return ConvertCond9020Compat(c.count, c.wire, c.api, api == 9023 || api == 9024 ? api : c.ctx->dwInterCommand);
}

// The one converter here that handles -1 itself. Under 9103 it never gets to do so, because that
// row's layout ends after the count word for -1.
const CondItems kStreamInfo = {"ConvertStreamInfoCondHostToNet", StreamInfoItems, 72, 72, 1, true};
const CondItems kDeviceId = {"ConvertDeviceIDInfoHostToNet", DeviceIdItems, 104, 104, 1, false};
const CondItems kItcTrigger = {"ConvertItcVideoTrigCond", ItcTriggerItems, 28, 28, 1, false};
const CondItems kMultiStream = {"ConvertMutiStreamCompressionCondHostToNet", MultiStreamItems, 112, 112, 1, false};
const CondItems kStreamCompression = {"ConvertStreamCompressionCondHostToNet", StreamCompressionItems, 44, 44, 1,
                                      false};
const CondItems kDecoderWall = {"ConvertDecoderWall", DecoderWallItems, 4, 4, 1, false};
// A count of 0 leaves just the count word. What -1 does depends on the row: 1619 uses CountAllEnds
// and succeeds with the count word alone, while 1620 uses Count and has -1 refused in RunItems.
const CondItems kChanInfo = {"ConvertChanInfoHostToNet", ChanInfoItems, 4, 4, 0, false};
const CondItems kCond1713 = {"ConvertCond1713", Cond1713Items, 4, 4, 0, false};
const CondItems kFtp = {"ConvertFTPCTGV40Cond", FtpItems, 4, 4, 1, false};
// Not marked single, because its only row uses OneNoCount, which already replaces the caller's
// count with 1.
const CondItems kCond1724 = {"ConvertCond1724", Cond1724Item, kCond1724ApiSize, kCond1724WireSize, 1, false};
const CondItems kCond9009 = {"ConvertCond9009", Cond9009Item, kCond9009ApiSize, 8, 1, false};
const CondItems kCond9010 = {"ConvertCond9010", Cond9010Item, 9, 9, 1, false};
const CondItems kCfg9020 = {"ConvertCfg9020", Cfg9020Items, kCfg9020Size, kCfg9020Size, 1, false};
// The alternative to kCfg9020 for devices without the supportD bit. The caller's records have the
// same size in both forms, but here each one shrinks to 4 bytes on the wire.
const CondItems kCond9020Compat = {"ConvertCond9020Compat", Cond9020CompatItems, kCfg9020Size, 4, 1, false};
// Marked single because its row uses NoCount, which passes the caller's count on. Without the flag
// a count of 5 would demand 140 bytes for a converter that handles one 28-byte record.
const CondItems kCond1722 = {"ConvertCond1722", Cond1722Item, 28, 28, 1, false, true};
const CondItems kCond6405 = {"ConvertCond6405", Cond6405Item, 28, 28, 1, false, true};
const CondItems kChannelIndex = {"ConvertChannelIndex", ChannelIndexItems, kChannelIndexSize, kChannelIndexSize, 1,
                                 false};
const CondItems kGbt28181AlarmIn = {"ConvertGBT28181AlarmInHostToNet", GbtAlarmInItems, kGbtAlarmInCondSize,
                                    kGbtAlarmInCondSize, 1, false};
// These run over exactly the count's entries.
const CondItems kChannelGroup = {"ConvertChannelGroup", ChannelGroupItems, kChannelGroupSize, kChannelGroupSize, 0,
                                 false};
const CondItems kIoOutCond = {"ConvertIOOutCondCfg", IoOutItems, kIoOutCondSize, kIoOutCondSize, 0, false};
const CondItems kMulStreamChannelGroup = {"ConvertMulStreamChannelGroup", MulStreamGroupItems, kMulStreamGroupSize,
                                          kMulStreamGroupSize, 0, false};
const CondItems kRoiDetect = {"ConvertRoiDetect", RoiDetectItems, kRoiDetectCondSize, kRoiDetectCondSize, 0, false};
const CondItems kVqdPlanInfo = {"ConvertVQDPlanInfoHostToNet", VqdPlanInfoItem, kVqdPlanRecordSize, kVqdPlanRecordSize,
                                1, false, true};
const CondItems kRecordInfo = {"ConvertRecordInfoHostToNet", RecordInfoItems, kRecordInfoCondSize, kRecordInfoCondSize,
                               1, false};

// The records of other families; each plugs its function and sizes in when it lands.
constexpr CondItems Later(const char* name) { return {name, nullptr, 0, 0, 1, false}; }
const CondItems kCond1018 = {"ConvertCond1018", Cond1018Items, kCond1018Size, kCond1018Size, 0, false};
const CondItems kVcsCfgCond = {"ConvertVCSCfgCond", VcsCondItems, 32, 32, 1, false};
// Reads the same 32-byte caller records as kVcsCfgCond but writes 4 bytes for each. Three items
// need 96 condition bytes in both forms, and a body of 100 bytes in the newer form or 16 in this
// one, count word included.
const CondItems kVcsCfgCond2 = {"ConvertVCSCfgCond2", VcsCond2Items, 32, 4, 1, false};
const CondItems kInputInfo = {"ConvertInputInfoToNet", InputInfoItems, 80, 80, 1, false};
const CondItems kRs485Access = {"ConvertRs485AccessInfoCond", Rs485AccessItems, 28, 28, 1, false};
const CondItems kCond3121 = {"ConvertCond3121", Cond3121Items, 12, 12, 1, false};
const CondItems kCond3126 = {"ConvertCond3126", Cond3126Items, 4, 4, 0, false};
// The channel's whole preset or cruise list: one item whatever the count.
const CondItems kPrestCfg = {"ConvertPrestcfgHostToNet", PrestCfgItem, kPtzListCondSize, kPtzListCondSize, 1, false,
                             true};
const CondItems kPtzCruiseCfg = {"ConvertPtzCruiseCfgHostToNet", PtzCruiseCfgItem, kPtzListCondSize,
                                 kPtzListCondSize, 1, false, true};
const CondItems kBatchPtzLimit = {"ConvertBatchPtzLimitCond", PtzLimitCondItems, kIpcBatchCondSize,
                                   kIpcBatchCondSize, 0, false};
const CondItems kBatchPrivacyMasks = {"ConvertBatchPrivacyMasksCond", PrivacyMasksCondItems, kIpcBatchCondSize,
                                       kIpcBatchCondSize, 0, false};
const CondItems kAlarmRelCond = {"ConvertAlarmRelCond", AlarmRelCondItems, kAlarmRelCondSize, kAlarmRelCondSize, 0,
                                  false};
const CondItems kCond3405 = {"ConvertCond3405", Cond3405Items, kRuleCondSize, kRuleCondSize, 1, false};
const CondItems kCond3407 = {"ConvertCond3407", Cond3407Items, kRuleCondSize, kRuleCondSize, 1, false};
const CondItems kVcaCtrlInfo = {"ConvertVCACtrlInfoCond", VcaCtrlInfoItems, kVcaCtrlInfoCondSize,
                                 kVcaCtrlInfoCondSize, 1, false};
// Only one 72-byte record is checked and converted, yet the count word in front of it still shows
// the caller's count.
const CondItems kCond5027 = {"ConvertCond5027", Cond5027Item, 72, 72, 1, false, true};
const CondItems kCond5035 = {"ConvertCond5035", Cond5035Item, 72, 72, 1, false, true};
const CondItems kCond5057 = {"ConvertCond5057", Cond5057Items, kCond5057Size, kCond5057Size, 0, false};
const CondItems kItsCloudStorage = {"ConvertItsCloudStorageCond", ItsCloudStorageItems, kItsCloudStorageCondSize,
                                     kItsCloudStorageCondSize, 0, false};
const CondItems kItsOverlap = {"ConvertItsOverlapCond", ItsOverlapItems, kItsOverlapCondSize, kItsOverlapCondSize, 1,
                                false};
const CondItems kCond5074 = {"ConvertCond5074", Cond5074Items, 76, 76, 1, false};
const CondItems kCond5081 = {"ConvertCond5081", Cond5081Items, kCond5081Size, kCond5081Size, 0, false};
const CondItems kItsCond5084 = {"ConvertITSCond5084", ItsCond5084Items, 36, 36, 1, false};
const CondItems kCond5099 = {"ConvertCond5099", Cond5099Items, 72, 72, 1, false};
const CondItems kCond5203 = {"ConvertCond5203", Cond5203Items, 60, 60, 1, false};
const CondItems kDefaultVideo = {"ConvertDefaultVideoCond", DefaultVideoItems, kDefaultVideoCondSize,
                                  kDefaultVideoCondSize, 1, false};
// One search, channel or switch condition for the one record of the call.
const CondItems kMrdSearch = {"ConvertMRDSearchCond", MrdSearchItem, kMrdSearchCondSize, kMrdSearchCondSize, 1,
                              false, true};
const CondItems kAccessDeviceChannel = {"ConvertAccessDeviceChannelCond", AccessDeviceChannelItem,
                                        kAccessChannelCondApiSize, kAccessChannelCondWireSize, 1, false, true};
const CondItems kPreviewSwitch = {"ConvertPreviewSwitchCond", PreviewSwitchItem, kPreviewSwitchCondSize,
                                  kPreviewSwitchCondSize, 1, false, true};
// Calls for 6210 and 6211 get their count word written and are then refused in RunItems. The zero
// sizes are not used, because the missing function is noticed first.
const CondItems kStreamInfoRecord = Later("ConvertStreamInfoHostToNet");
const CondItems kChannelIndexCond = {"ConvertChannelIndexCond", ChannelIndexCondItems, kChannelIndexCondSize,
                                     kChannelIndexCondSize, 0, false};

using B = Block;

// Searched from the top, and the first range that holds the id wins. The rows are grouped by
// layout and converter rather than sorted, so check a new range against the whole table: where it
// overlaps an earlier row, that row hides it.
const CondRow kCondRows[] = {
    {1018, 1018, B::Count, &kCond1018, nullptr},
    {1618, 1618, B::Nothing, nullptr, nullptr},
    {2066, 2066, B::Nothing, nullptr, nullptr},
    {5104, 5104, B::Nothing, nullptr, nullptr},
    {9104, 9105, B::Nothing, nullptr, nullptr},
    {1619, 1619, B::CountAllEnds, &kChanInfo, nullptr},
    {1621, 1621, B::CountAllEnds, &kChanInfo, nullptr},
    {2064, 2064, B::CountAllEnds, &kChanInfo, nullptr},
    {6035, 6036, B::CountAllEnds, &kChanInfo, nullptr},
    {1620, 1620, B::Count, &kChanInfo, nullptr},
    {2065, 2065, B::Count, &kChanInfo, nullptr},
    {3248, 3248, B::Count, &kChanInfo, nullptr},
    {5031, 5034, B::Count, &kChanInfo, nullptr},
    {5201, 5202, B::Count, &kChanInfo, nullptr},
    {5215, 5218, B::Count, &kChanInfo, nullptr},
    {1622, 1622, B::CountOnly, nullptr, nullptr},
    {5103, 5103, B::CountOnly, nullptr, nullptr},
    {5108, 5108, B::CountOnly, nullptr, nullptr},
    {20000, 20000, B::CountOnly, nullptr, nullptr},
    {1650, 1659, B::Count, &kDeviceId, nullptr},
    {1713, 1713, B::Count, &kCond1713, nullptr},
    {1716, 1716, B::Count, &kCond1713, nullptr},
    {1722, 1723, B::NoCount, &kCond1722, nullptr},
    {1724, 1724, B::OneNoCount, &kCond1724, nullptr},
    {1733, 1734, B::CountAllEnds, &kDecoderWall, nullptr},
    {1736, 1736, B::CountAllEnds, &kDecoderWall, nullptr},
    {1749, 1749, B::CountAllEnds, &kDecoderWall, nullptr},
    {9001, 9004, B::CountAllEnds, &kDecoderWall, nullptr},
    {9007, 9008, B::CountAllEnds, &kDecoderWall, nullptr},
    {9011, 9011, B::CountAllEnds, &kDecoderWall, nullptr},
    {9111, 9116, B::CountAllEnds, &kDecoderWall, nullptr},
    {1735, 1735, B::FirstAfterAll, &kDecoderWall, nullptr},
    {9012, 9012, B::FirstAfterAllOpt, &kDecoderWall, nullptr},
    {1745, 1745, B::SupportFOne, &kVcsCfgCond, nullptr},
    {1746, 1747, B::SupportFCount, &kVcsCfgCond, &kVcsCfgCond2},
    {2050, 2050, B::OneNoCount, &kChanInfo, nullptr},
    {20581, 20581, B::OneNoCount, &kChanInfo, nullptr},
    {2058, 2059, B::Count, &kInputInfo, nullptr},
    {2067, 2067, B::CountHostOrder, nullptr, nullptr},
    {3017, 3018, B::Count, &kItcTrigger, nullptr},
    {3117, 3118, B::Count, &kRs485Access, nullptr},
    {3121, 3122, B::Count, &kCond3121, nullptr},
    {3126, 3127, B::Count, &kCond3126, nullptr},
    {3216, 3217, B::Count, &kMultiStream, nullptr},
    {3224, 3224, B::Count, &kPrestCfg, nullptr},
    {3225, 3225, B::Count, &kPtzCruiseCfg, nullptr},
    {3251, 3252, B::Count, &kStreamInfo, nullptr},
    {5106, 5107, B::Count, &kStreamInfo, nullptr},
    {6017, 6022, B::Count, &kStreamInfo, nullptr},
    {6024, 6025, B::Count, &kStreamInfo, nullptr},
    {9101, 9102, B::Count, &kStreamInfo, nullptr},
    {9103, 9103, B::CountAllEnds, &kStreamInfo, nullptr},
    {3253, 3254, B::Count, &kGbt28181AlarmIn, nullptr},
    {3276, 3277, B::Count, &kBatchPtzLimit, nullptr},
    {3285, 3286, B::Count, &kBatchPrivacyMasks, nullptr},
    {3349, 3349, B::Count, &kMulStreamChannelGroup, nullptr},
    {3350, 3351, B::Count, &kRoiDetect, nullptr},
    {3352, 3353, B::Count, &kChannelGroup, nullptr},
    {3356, 3357, B::Count, &kChannelGroup, nullptr},
    {3360, 3367, B::Count, &kChannelGroup, nullptr},
    {4268, 4268, B::Count, &kChannelGroup, nullptr},
    {5040, 5041, B::Count, &kChannelGroup, nullptr},
    {6406, 6407, B::Count, &kChannelGroup, nullptr},
    {3384, 3385, B::Count, &kChannelIndex, nullptr},
    {3394, 3395, B::Count, &kIoOutCond, nullptr},
    {3403, 3404, B::Count, &kAlarmRelCond, nullptr},
    {3405, 3406, B::Count, &kCond3405, nullptr},
    {3407, 3408, B::Count, &kCond3407, nullptr},
    {4374, 4374, B::Count, &kFtp, nullptr},
    {5022, 5023, B::Count, &kVcaCtrlInfo, nullptr},
    {5027, 5028, B::Count, &kCond5027, nullptr},
    {5035, 5036, B::Count, &kCond5035, nullptr},
    {5057, 5057, B::Count, &kCond5057, nullptr},
    {5058, 5059, B::Count, &kItsCloudStorage, nullptr},
    {5072, 5073, B::Count, &kItsOverlap, nullptr},
    {5074, 5075, B::Count, &kCond5074, nullptr},
    {5081, 5081, B::Count, &kCond5081, nullptr},
    {5084, 5085, B::Count, &kItsCond5084, nullptr},
    {5099, 5099, B::Count, &kCond5099, nullptr},
    {5102, 5102, B::Count, &kVqdPlanInfo, nullptr},
    {5105, 5105, B::Count, &kRecordInfo, nullptr},
    {5203, 5214, B::Count, &kCond5203, nullptr},
    {6105, 6105, B::Count, &kDefaultVideo, nullptr},
    {6147, 6147, B::Count, &kStreamCompression, nullptr},
    {6164, 6164, B::NoCount, &kMrdSearch, nullptr},
    {6165, 6165, B::NoCount, &kAccessDeviceChannel, nullptr},
    {6166, 6167, B::NoCount, &kPreviewSwitch, nullptr},
    {6210, 6211, B::Count, &kStreamInfoRecord, nullptr},
    {6405, 6405, B::NoCount, &kCond6405, nullptr},
    {9009, 9009, B::OneNoCount, &kCond9009, nullptr},
    {9010, 9010, B::OneNoCount, &kCond9010, nullptr},
    {9020, 9021, B::SupportDCount, &kCfg9020, &kCond9020Compat},
    {9023, 9024, B::SupportDCount, &kCfg9020, &kCond9020Compat},
    {9110, 9110, B::Copy32, nullptr, nullptr},
    {9117, 9117, B::FirstWord, nullptr, nullptr},
    {20489, 20489, B::FirstWord, nullptr, nullptr},
    {0x0FFFFFFB, 0x10000002, B::Count, &kChannelIndexCond, nullptr},
};

// A plain linear search with both range ends included. For example 5210 falls in 5203 to 5214 and
// gets kCond5203.
const CondRow* FindRow(uint32_t configId)
{
    for (const CondRow& r : kCondRows) {
        if (configId >= r.first && configId <= r.last) {
            return &r;
        }
    }
    // The caller turns this into a result of -1 without writing anything to the body.
    return nullptr;
}

// Shared by the entry check and by the layouts that read the caller's first bytes directly. Those
// also come here when a buffer exists but is too short, so the log text covers both cases.
int MissingBuffer()
{
    WriteSdkLog(SDK_LOG_DBG, __FILE__, __LINE__, "ConvertCfgCondHostToNet buffer is NULL");
    return Refuse(FLK_ERR_PARAMETER);
}

// A pointer with a size of 0 counts as no condition, just like a null pointer with a size.
bool HaveCond(const CONFIG_PARAM* ctx) { return ctx->lpCondBuffer != nullptr && ctx->dwCondBufferSize != 0; }

// Runs an item converter for count items at offset at, once both buffers
// are known to hold them.
int RunItems(CONFIG_PARAM* ctx, const CondItems& items, uint32_t count, uint32_t at)
{
    // This test has to come first. A row made by Later has item sizes of 0, so any condition
    // buffer would pass the size check below and the call would go through a null function
    // pointer.
    if (items.fn == nullptr) {
        WriteSdkLog(SDK_LOG_ERR, __FILE__, __LINE__, "config id %u: condition converter %s not available",
                    ctx->dwInterCommand, items.name);
        return Refuse(FLK_ERR_NOT_SUPPORT);
    }
    // Handled before the size check because -1 gives no number of records to check. The converter
    // gets null pointers and so cannot write past a buffer that nobody measured.
    if (count == kAllItems && items.takesAll) {
        return items.fn(CondCall{ctx, count, nullptr, nullptr});
    }
    // The number of records the buffers must hold. A single row gives 1 for any count, even -1; a
    // count of 0 gives 1 for kDeviceId and 0 for kChanInfo; any other count stands for itself.
    const uint64_t n = items.single ? 1 : count == 0 ? items.itemsForZero : count;
    // This is also where -1 ends for converters that do not take it: 4294967295 is far above the
    // limit of 65536.
    if (n > kMaxCondItems) {
        return Refuse(FLK_ERR_PARAMETER);
    }
    // Widened to 64 bits, as n is, so that the sums in the next test cannot wrap and let a short
    // buffer through.
    const uint64_t room = ctx->struSendProBuf.dwLen;
    // Two kDeviceId items behind a count word need 2 * 104 = 208 condition bytes and 4 + 208 = 212
    // body bytes. With no items the test is skipped, which lets a count of 0 pass without a
    // condition buffer where the row allows it.
    if (n != 0 && (!HaveCond(ctx) || ctx->dwCondBufferSize < n * items.apiItem || room < at + n * items.wireItem)) {
        WriteSdkLog(SDK_LOG_ERR, __FILE__, __LINE__, "%s: %u items of %u/%u bytes, condition %u, body %u",
                    items.name, unsigned(n), items.apiItem, items.wireItem, ctx->dwCondBufferSize,
                    ctx->struSendProBuf.dwLen);
        return Refuse(FLK_ERR_PARAMETER);
    }
    uint8_t* body = static_cast<uint8_t*>(ctx->struSendProBuf.pBuf);
    uint8_t* cond = static_cast<uint8_t*>(ctx->lpCondBuffer);
    // The converter is left out altogether, since cond may be null here. If the layout has a count
    // word, it is already in the body.
    if (n == 0) {
        return 0;
    }
    // Passes count and not n, so each converter must itself treat 0 as one record where its row
    // says so.
    return items.fn(CondCall{ctx, count, body + at, cond});
}

// Writes the caller's count to the first four bytes, unchanged even for -1, which goes out as FF
// FF FF FF. The body pointer must not be null; ConvertCfgCondHostToNet has checked that.
int PutCount(CONFIG_PARAM* ctx, bool hostOrder)
{
    if (ctx->struSendProBuf.dwLen < 4) {
        return Refuse(FLK_ERR_PARAMETER);
    }
    uint8_t* body = static_cast<uint8_t*>(ctx->struSendProBuf.pBuf);
    // On a little-endian host a count of 3 goes out as 03 00 00 00 in host order, and as 00 00 00
    // 03 otherwise.
    if (hostOrder) {
        std::memcpy(body, &ctx->dwCount, 4);
    } else {
        wire::PutBe32(body, ctx->dwCount);
    }
    return 0;
}

// -1: the count word, then the caller's first condition word.
int AllThenFirstWord(CONFIG_PARAM* ctx)
{
    // Tested again here because the entry check lets -1 through without a condition, and this
    // layout reads from it.
    if (!HaveCond(ctx) || ctx->dwCondBufferSize < 4) {
        return MissingBuffer();
    }
    // Four bytes for the count word that PutCount has already written and four for the word that
    // follows it.
    if (ctx->struSendProBuf.dwLen < 8) {
        return Refuse(FLK_ERR_PARAMETER);
    }
    uint32_t first;
    // Copied rather than read through a cast pointer, since the caller's buffer need not be
    // aligned for a 32-bit read.
    std::memcpy(&first, ctx->lpCondBuffer, 4);
    wire::PutBe32(static_cast<uint8_t*>(ctx->struSendProBuf.pBuf) + 4, first);
    return 0;
}

// Builds the block from offset 0 of the body and returns 0 or the result of the step that ended
// it. The body may already hold a count word when a later step refuses, so its content counts only
// after a result of 0.
int WriteBlock(CONFIG_PARAM* ctx, const CondRow& row)
{
    const uint32_t count = ctx->dwCount;
    const bool all = count == kAllItems;
    uint8_t* body = static_cast<uint8_t*>(ctx->struSendProBuf.pBuf);
    switch (row.block) {
    case B::Nothing:
        return 0;
    case B::CountOnly:
    case B::CountHostOrder:
        return PutCount(ctx, row.block == B::CountHostOrder);
    case B::Count:
    case B::CountAllEnds:
        if (PutCount(ctx, false) != 0) {
            return -1;
        }
        // Only CountAllEnds stops here for -1. Under Count, -1 goes on to RunItems, which hands it
        // to a converter that takes it, uses one record for a single row, or refuses it.
        return all && row.block == B::CountAllEnds ? 0 : RunItems(ctx, *row.items, count, 4);
    case B::NoCount:
        // Every row with this layout has a single-record converter, so one record is written at
        // offset 0 whatever the count is.
        return RunItems(ctx, *row.items, count, 0);
    case B::OneNoCount:
        // The fixed 1 replaces the caller's count. This matters for list converters such as
        // kChanInfo under 2050, which would otherwise write nothing for 0 and be refused for -1.
        return RunItems(ctx, *row.items, 1, 0);
    case B::FirstAfterAll:
    case B::FirstAfterAllOpt:
        if (PutCount(ctx, false) != 0) {
            return -1;
        }
        if (!all) {
            return RunItems(ctx, *row.items, count, 4);
        }
        // This separates 9012 from 1735: with -1 and no condition, 9012 succeeds with the count
        // word alone, while 1735 goes on and is refused for the missing buffer.
        if (row.block == B::FirstAfterAllOpt && !HaveCond(ctx)) {
            return 0;
        }
        return AllThenFirstWord(ctx);
    case B::SupportFOne:
        // Without the capability bit the call succeeds and leaves the body untouched.
        return (GetConfigSupport(ctx, SUPPORT_F) & 0x04) != 0 ? RunItems(ctx, *row.items, 1, 0) : 0;
    case B::SupportFCount:
    case B::SupportDCount: {
        // Picks the record form by what the device reports: bit 0x04 of supportF for 1746 and
        // 1747, bit 0x80 of supportD for the 9020 group. Both layouts share the steps below.
        const bool newer = row.block == B::SupportFCount ? (GetConfigSupport(ctx, SUPPORT_F) & 0x04) != 0
                                                         : (GetConfigSupport(ctx, SUPPORT_D) & 0x80) != 0;
        if (PutCount(ctx, false) != 0) {
            return -1;
        }
        if (newer) {
            // The newer form sends one record for -1, while the count word in front of it stays
            // -1. The change to 1 is needed because neither kVcsCfgCond nor kCfg9020 takes -1, and
            // RunItems would refuse it.
            return RunItems(ctx, *row.items, all ? 1 : count, 4);
        }
        // In the older form -1 is complete with its count word, and the caller's condition is not
        // read.
        return all ? 0 : RunItems(ctx, *row.alt, count, 4);
    }
    case B::Copy32:
        if (!HaveCond(ctx) || ctx->dwCondBufferSize < 32 || ctx->struSendProBuf.dwLen < 32) {
            return MissingBuffer();
        }
        // The bytes go out exactly as the caller laid them out; no byte order is changed.
        std::memcpy(body, ctx->lpCondBuffer, 32);
        return 0;
    case B::FirstWord: {
        if (!HaveCond(ctx) || ctx->dwCondBufferSize < 4 || ctx->struSendProBuf.dwLen < 4) {
            return MissingBuffer();
        }
        uint32_t first;
        std::memcpy(&first, ctx->lpCondBuffer, 4);
        // The word sits at offset 0 with no count word before it. A host value of 0x00000102 goes
        // out as 00 00 01 02.
        wire::PutBe32(body, first);
        return 0;
    }
    }
    // Every layout returns inside the switch, so this is reached only by a value without a case of
    // its own.
    return -1;
}

} // namespace

// Entry point for the condition part of a counted call: it checks the buffers, finds the row for
// the config id and lets WriteBlock fill the body. The context itself must not be null. Returns 0
// on success, also for layouts that write nothing.
int ConvertCfgCondHostToNet(CONFIG_PARAM* ctx)
{
    // A missing condition is let through for -1 and for calls that do not need one. The steps that
    // really read the buffer test it again, so those calls fail only if their layout depends on
    // it.
    if (ctx->struSendProBuf.pBuf == nullptr ||
        (!HaveCond(ctx) && ctx->dwCount != kAllItems && ctx->bNeedCond != 0)) {
        return MissingBuffer();
    }
    // The scene and wall commands with two device forms give each form a config id
    // of its own; their condition block is the API command's in both forms.
    const uint32_t c = ctx->dwCommand;
    const bool twoForm = c == 1746 || c == 1747 || c == 9020 || c == 9021 || c == 9023 || c == 9024;
    // For example, a call with command 1746 gets the 1746 row even when its internal config id is
    // a different one. All other calls are looked up by the internal id.
    const CondRow* row = FindRow(twoForm ? c : ctx->dwInterCommand);
    if (row == nullptr) {
        return -1;
    }
    return WriteBlock(ctx, *row);
}

// Turns the device's list of big-endian status words into a list of error numbers in host order.
// Both lists must hold 4 * count bytes, which is not checked here; a count of 0 writes nothing and
// still returns 0, provided neither pointer is null.
int ConvertCfgStatusList(uint32_t count, const void* deviceList, void* callerList)
{
    if (deviceList == nullptr || callerList == nullptr) {
        return -1;
    }
    // The conversion below delivers its result through the last-error number. The value from
    // before is kept so that filling the list does not change what the caller sees as the last
    // error.
    const uint32_t kept = GetLastErrorNumber();
    const uint8_t* src = static_cast<const uint8_t*>(deviceList);
    uint8_t* dst = static_cast<uint8_t*>(callerList);
    for (uint32_t i = 0; i < count; ++i) {
        // Entry i lies at byte 4 * i in both lists, so entry 2 takes bytes 8 to 11. The offset is
        // computed in size_t.
        ConvertCommandStatusToErrorCode(wire::GetBe32(src + 4 * size_t(i)));
        // Must be read right after the conversion, before the next entry overwrites it.
        const uint32_t error = GetLastErrorNumber();
        std::memcpy(dst + 4 * size_t(i), &error, 4);
    }
    // Without this the status of the last entry would remain as the last error of the whole call.
    SetLastErrorNumber(kept);
    return 0;
}

// Appends the config ids whose converter is still without a function, and does not clear the list
// first. As the table stands, 6210 and 6211 are reported, both with the name held in
// kStreamInfoRecord.
void ListPendingConditions(std::vector<PendingRow>* out)
{
    for (const CondRow& r : kCondRows) {
        // Both forms of a row are looked at, so a row with two missing converters would be listed
        // for each of them. Most rows have no alt, hence the null test.
        for (const CondItems* items : {r.items, r.alt}) {
            if (items != nullptr && items->fn == nullptr) {
                out->push_back(PendingRow{r.first, items->name});
                // Only the two ends of a range are listed, not the ids between them, and a range
                // of one id is listed once.
                if (r.last != r.first) {
                    out->push_back(PendingRow{r.last, items->name});
                }
            }
        }
    }
}
