/*
 * Keeps the registry that maps converter ids to functions, and adapts converters of other units to
 * the two function types the sessions call. The registry is built on first use with the converters
 * known here, and other units add, replace or remove entries through the two setters. Sessions
 * look a function up by id and get null for an id that has none. The name tables run parallel to
 * the ids and serve the log. Entries are atomics, so a lookup and a registration may meet on
 * different threads without a lock.
 */
#include "module/longcfg/LongCfgConverters.h"

#include <atomic>
#include <cstring>

#include "base/globalcontrol/LastError.h"
#include "export/include/FlkAlarmRecords.h"
#include "module/config/vca/VcaNestedBlocks.h"
#include "module/config/ConvertStreamInfo.h"
#include "module/config/alarm/ConvertAlarmRecords.h"
#include "module/config/count/ConvertLongCfgItems.h"
#include "module/config/alarmhost/AlarmHostCfg.h"
#include "module/config/xvr/XvrLongCfgItems.h"

namespace {

// The position in this list is the LongCfgConv value, so the order must follow the enum exactly.
// Index 0 belongs to None.
const char* const kNames[] = {
    "",
    "ConvertAlarmHostCfg16386",
    "ConvertAlarmHostCfg16388",
    "ConvertAlarmHostLongCfgItem2",
    "ConvertAlarmHostLongCfgItem",
    "ConvertMatrixLongCfgItem",
    "ConvertGetIpv6ListCfg",
    "ConvertPdcResultInfo",
    "ConvertGetEctChannelState",
    "ConvertVqdPlan",
    "MonitorIdVqd",
    "ConvertInquestCDWState",
    "ConvertXVRCtrl6230",
    "ConvertXVRLongCfgItem",
    "ConvertCfg0x116281",
    "VQDDiagnoseAlarmConvert",
    "ConvertITSLongCfgItem",
    "ConvertVehicleControlInfo",
    "ConvertHeatMapInfo",
    "ConvertCfg14577",
    "ConvertCfg12073",
    "ConvertPtzLockInfo",
    "ConvertStreamInfo",
    "ConvertGopInfoResult",
    "ConvertXVRLongCfgItem2",
    "ConvertStreamInfoItem",
};
// Catches a missing or extra name, but not two names in the wrong order.
static_assert(sizeof(kNames) / sizeof(kNames[0]) == size_t(LongCfgConv::Count), "a name per converter");

// Indexed by LongCfgSendConv in the same way, with index 0 for None.
const char* const kSendNames[] = {"", "ConvertCfg0x113050", "ConvertVcaLongCfgItem", "ConvertVehicleControlInfo"};
static_assert(sizeof(kSendNames) / sizeof(kSendNames[0]) == size_t(LongCfgSendConv::Count), "a name per converter");

// The session's 436-byte VCA item as its 428-byte wire form (size word checked).
int VcaLongCfgItemToWire(const uint8_t* api, uint32_t apiLen, uint8_t* wire, uint32_t wireLen)
{
    // The length test must come before the copy below, which reads a full record whatever length
    // the caller gave.
    if (api == nullptr || apiLen < kVcaLongCfgItemApi) {
        SetLastErrorNumber(FLK_ERR_PARAMETER);
        return -1;
    }
    // The converter gets a local copy of exactly one record, so the caller's const bytes are not
    // handed on and anything behind them is ignored.
    uint8_t record[kVcaLongCfgItemApi];
    std::memcpy(record, api, sizeof record);
    return ConvertVcaLongCfgItem({wire, wireLen}, {record, sizeof record}, 0);
}

// ConvertStreamInfo is given no length, so the 72 wire bytes and the room for the API record have
// to be checked here first.
int StreamInfoFromWire(WireSpan wire, ApiSpan api)
{
    if (wire.p == nullptr || api.p == nullptr || wire.n < 72 || api.cap < sizeof(FLK_STREAM_INFO)) {
        return -1;
    }
    // Converting into a real FLK_STREAM_INFO gives the converter a properly aligned struct, and
    // leaves the caller's buffer untouched when the conversion fails.
    FLK_STREAM_INFO out;
    if (ConvertStreamInfo(wire.p, &out, 1) != 0) {
        return -1;
    }
    std::memcpy(api.p, &out, sizeof out);
    return 0;
}

// Only the API side is measured here; the wire span goes on to the converter together with its
// length.
int VqdDiagnoseFromWire(WireSpan wire, ApiSpan api)
{
    if (api.p == nullptr || api.cap < sizeof(ALARM_VQD_DIAGNOSE)) {
        return -1;
    }
    ALARM_VQD_DIAGNOSE out;
    // Cleared first so that fields the converter leaves alone reach the caller as zero, not as old
    // stack bytes.
    std::memset(&out, 0, sizeof out);
    if (VQDDiagnoseAlarmConvert(wire, &out) != 0) {
        return -1;
    }
    std::memcpy(api.p, &out, sizeof out);
    return 0;
}

// The alarm-host records the sessions receive. The 280/728-byte record of
// 0x11127D is the zone record 16387.
int AlarmHostZoneFromWire(WireSpan wire, ApiSpan api) { return ConvertAlarmHostCfg16387(wire, api, 1); }
// These wrappers fix the third argument at 1, which gives the converters the two-argument form of
// LONGCFG_RECORD_CONVERTER.
int AlarmHostZone16388FromWire(WireSpan wire, ApiSpan api) { return ConvertAlarmHostCfg16388(wire, api, 1); }
int AlarmHostItem2FromWire(WireSpan wire, ApiSpan api) { return ConvertAlarmHostLongCfgItem2(wire, api, 1); }
int XvrCtrl6230FromWire(WireSpan wire, ApiSpan api) { return ConvertXVRCtrl6230(wire, api, 1); }

// The converters that exist so far; the others come with their units.
struct Table {
    // The empty initialiser makes each slot null, and null is what the getters hand out for a
    // converter that is not registered.
    std::atomic<LONGCFG_RECORD_CONVERTER> records[size_t(LongCfgConv::Count)] = {};
    std::atomic<LONGCFG_SEND_CONVERTER> sends[size_t(LongCfgSendConv::Count)] = {};
    // Ids not stored here, such as MatrixLongCfgItem or PdcResultInfo, stay null until a unit
    // registers them, and MissingLongCfgConverter names them until then.
    Table()
    {
        sends[size_t(LongCfgSendConv::VcaLongCfgItem)].store(&VcaLongCfgItemToWire);

        records[size_t(LongCfgConv::StreamInfo)].store(&StreamInfoFromWire);
        records[size_t(LongCfgConv::VQDDiagnoseAlarm)].store(&VqdDiagnoseFromWire);
        // The monitoring items.
        records[size_t(LongCfgConv::GetIpv6ListCfg)].store(&Ipv6ListItemFromWire);
        records[size_t(LongCfgConv::GetEctChannelState)].store(&EctChannelStateFromWire);
        records[size_t(LongCfgConv::VqdPlan)].store(&VqdPlanFromWire);
        records[size_t(LongCfgConv::MonitorIdVqd)].store(&MonitorIdFromWire);
        records[size_t(LongCfgConv::Cfg0x116281)].store(&NasDirectoryFromWire);
        records[size_t(LongCfgConv::AlarmHostCfg16386)].store(&AlarmHostZoneFromWire);
        records[size_t(LongCfgConv::AlarmHostCfg16388)].store(&AlarmHostZone16388FromWire);
        records[size_t(LongCfgConv::AlarmHostLongCfgItem2)].store(&AlarmHostItem2FromWire);
        records[size_t(LongCfgConv::AlarmHostLongCfgItem)].store(&ConvertAlarmHostLongCfgItem);
        // The recorder's results.
        records[size_t(LongCfgConv::XVRCtrl6230)].store(&XvrCtrl6230FromWire);
        records[size_t(LongCfgConv::GopInfoResult)].store(&ConvertGopInfoResult);
        records[size_t(LongCfgConv::XVRLongCfgItem2)].store(&ConvertXVRLongCfgItem2);
        records[size_t(LongCfgConv::StreamInfoItem)].store(&ConvertStreamInfoItem);
    }
};

// A function-local static is built on the first call, and only once even with several threads. A
// unit may therefore register from its own static initialiser, whatever order the units are
// initialised in.
Table& Converters()
{
    static Table t;
    return t;
}

}  // namespace

// The range test keeps an id of Count or above from reading past the names.
const char* LongCfgConverterName(LongCfgConv id)
{
    return id < LongCfgConv::Count ? kNames[size_t(id)] : "";
}

const char* LongCfgSendConverterName(LongCfgSendConv id)
{
    return id < LongCfgSendConv::Count ? kSendNames[size_t(id)] : "";
}

// Null stands for None, an id out of range and an unregistered converter alike, so callers must
// test the result before calling it.
LONGCFG_RECORD_CONVERTER GetLongCfgConverter(LongCfgConv id)
{
    return id < LongCfgConv::Count ? Converters().records[size_t(id)].load() : nullptr;
}

LONGCFG_SEND_CONVERTER GetLongCfgSendConverter(LongCfgSendConv id)
{
    return id < LongCfgSendConv::Count ? Converters().sends[size_t(id)].load() : nullptr;
}

// None and ids out of range are ignored without an error, which keeps the None slot null.
// ConvertRecord looks its converter up for each record, so a change also reaches running sessions
// from their next record on.
void SetLongCfgConverter(LongCfgConv id, LONGCFG_RECORD_CONVERTER fn)
{
    if (id != LongCfgConv::None && id < LongCfgConv::Count) {
        Converters().records[size_t(id)].store(fn);
    }
}

void SetLongCfgSendConverter(LongCfgSendConv id, LONGCFG_SEND_CONVERTER fn)
{
    if (id != LongCfgSendConv::None && id < LongCfgSendConv::Count) {
        Converters().sends[size_t(id)].store(fn);
    }
}
