/*
 * Holds one constant table that ties each device command number to the processor, record sizes,
 * converters, thread flags and limits a session works by, with three read-only helpers over it.
 * FindLongCfgCommand gives the row of a command, and the processors then read sizes, converter ids
 * and limits from the row instead of carrying their own. MissingLongCfgConverter compares a row
 * with the converters registered at that moment, so its answer can change as units register
 * theirs. The table is not written after it is built, so reading it needs no lock.
 */
#include "module/longcfg/LongCfgCommands.h"

#include "module/longcfg/LongCfgSession.h"

namespace {

using S = CLongCfgSession;
using G = LongCfgGroup;
using C = LongCfgConv;
using X = LongCfgSendConv;

// The values follow the field order of LONGCFG_COMMAND, so a new field must be added to each row
// in the same place. For 0x11127D, 280 wire bytes become a 728-byte API record, nothing is
// converted for sending, the three flags are off, one message may hold 128 records and there is no
// file path. A row's sizes must agree with its converter, because the processors step through a
// message by wireSize and pass both sizes on as the bounds.
const LONGCFG_COMMAND kRows[] = {
    // List commands: ring, 128 records a message at most.
    {0x11127D, G::List, &S::ProcessConfigList, 280, 728, C::AlarmHostCfg16386, X::None, false, false, false, 128, 0},
    {0x11127E, G::List, &S::ProcessConfigList, 164, 612, C::AlarmHostCfg16388, X::None, false, false, false, 128, 0},
    {0x11128D, G::List, &S::ProcessConfigList, 72, 72, C::AlarmHostLongCfgItem2, X::None, false, false, false, 128, 0},
    {0x111290, G::List, &S::ProcessConfigList, 84, 84, C::AlarmHostLongCfgItem, X::None, false, false, false, 128, 0},
    {0x11152D, G::List, &S::ProcessConfigList, 212, 212, C::MatrixLongCfgItem, X::None, false, false, false, 128, 0},
    {0x113025, G::List, &S::ProcessConfigList, 136, 136, C::GetIpv6ListCfg, X::None, false, false, false, 128, 0},
    {0x113431, G::List, &S::ProcessConfigList, 284, 284, C::PdcResultInfo, X::None, false, false, false, 128, 0},
    {0x115077, G::List, &S::ProcessConfigList, 308, 1028, C::GetEctChannelState, X::None, false, false, false, 128, 0},
    {0x115109, G::List, &S::ProcessConfigList, 292, 292, C::VqdPlan, X::None, false, false, false, 128, 0},
    {0x115114, G::List, &S::ProcessConfigList, 72, 72, C::MonitorIdVqd, X::None, false, false, false, 128, 0},
    // The other ring commands.
    {0x30D2F, G::Ring, &S::ProcessInquestCDRWStatus, 124, 124, C::InquestCDWState, X::None, false, false, false, 1, 0},
    {0x116223, G::Ring, &S::ProcessFCInfo, 84, 84, C::XVRCtrl6230, X::None, false, false, false, 0, 0},
    {0x116226, G::Ring, &S::ProcessFCInfo, 644, 644, C::XVRLongCfgItem, X::None, false, false, false, 0, 0},
    {0x116281, G::Ring, &S::ProcessFindNasDirectory, 148, 148, C::Cfg0x116281, X::None, false, false, false, 128, 0},
    {0x116232, G::Ring, &S::ProcessVQDDiagnoseInfo, 64, 64, C::VQDDiagnoseAlarm, X::None, false, false, false, 64, 0},
    {0x113534, G::Ring, &S::ProcessITSExDevStatus, 164, 164, C::ITSLongCfgItem, X::None, false, false, false, 64, 0},
    {0x11352D, G::Ring, &S::ProcessITSExDevStatus, 380, 380, C::VehicleControlInfo, X::None, false, false, false, 64, 0},
    {0x113429, G::Ring, &S::ProcessHeatMapInfo, 156, 156, C::HeatMapInfo, X::None, false, false, false, 64, 0},
    // Callback commands.
    {0x111256, G::Callback, &S::ProcessCallBackData, 0, 0, C::None, X::None, false, false, false, 0, 0},
    {0x111257, G::Callback, &S::ProcessCallBackData, 0, 0, C::None, X::None, false, false, false, 0, 0},
    {0x1118A5, G::Callback, &S::ProcessVehicleGps, 68, 68, C::Cfg14577, X::None, false, false, true, 0, 0},
    {0x113030, G::Callback, &S::ProcessCfg0x113030, 68, 68, C::Cfg12073, X::Cfg0x113050, true, false, false, 0, 0},
    {0x11305C, G::Callback, &S::ProcessPtzLockInfo, 136, 136, C::PtzLockInfo, X::None, false, false, false, 0, 0},
    {0x113408, G::Callback, &S::ProcessCfg0x113408, 0, 0, C::None, X::None, false, false, false, 0, 0},
    {0x113523, G::Callback, &S::ProcessVehicleControlSet, 0, 0, C::None, X::VcaLongCfgItem, true, false, false, 0, 0},
    {0x11352C, G::Callback, &S::ProcessVehicleControlSet, 0, 0, C::None, X::VehicleControlInfo, true, false, false, 0, 0},
    {0x113537, G::Callback, &S::ProcessErrorList, 0, 0, C::None, X::VehicleControlInfo, true, false, false, 0, 0},
    {0x115075, G::Callback, &S::ProcessTransparentData, 0, 0, C::None, X::None, true, false, false, 0, 0},
    {0x11601E, G::Callback, &S::ProcessStreamInfoList, 72, 72, C::StreamInfo, X::None, false, false, true, 0, 0},
    {0x116315, G::Callback, &S::ProcessGopRetInfo, 152, 152, C::GopInfoResult, X::None, false, false, false, 0, 0},
    // State commands.
    {0x116202, G::State, &S::ProcessDeviceState, 0, 0, C::None, X::None, false, false, false, 0, 0},
    {0x116015, G::State, &S::ProcessDeviceState, 0, 0, C::None, X::None, false, false, false, 0, 0},
    {0x116016, G::State, &S::ProcessDeviceState, 0, 0, C::None, X::None, false, false, false, 0, 0},
    {0x116212, G::State, &S::ProcessCfg0x116212, 0, 0, C::None, X::None, false, false, false, 0, 0},
    {0x111084, G::State, &S::ProcessAlarmHostState, 0, 0, C::None, X::None, false, false, false, 0, 0},
    {0x111085, G::State, &S::ProcessAlarmHostState, 0, 0, C::None, X::None, false, false, false, 0, 0},
    {0x111086, G::State, &S::ProcessAlarmHostState, 0, 0, C::None, X::None, false, false, false, 0, 0},
    {0x111087, G::State, &S::ProcessAlarmHostState, 0, 0, C::None, X::None, false, false, false, 0, 0},
    {0x111088, G::State, &S::ProcessAlarmHostState, 0, 0, C::None, X::None, false, false, false, 0, 0},
    // File commands: the file follows the command; results are status-typed reports.
    {0x11628A, G::File, &S::ProcessFileResult, 2304, 2304, C::XVRLongCfgItem2, X::None, false, true, false, 0, 0},
    {0x11628C, G::File, &S::ProcessFileResult, 6656, 6656, C::StreamInfoItem, X::None, false, true, false, 0, 4608},
};
// Adding or removing a row breaks the build until this number is changed too, so a row cannot be
// lost unnoticed.
static_assert(sizeof(kRows) / sizeof(kRows[0]) == 41, "41 device commands");

}  // namespace

// Scans the rows from the top and returns the first match, so a second row for the same command
// would not be reached. The pointer is into the static table: callers may keep it and must not
// free it.
const LONGCFG_COMMAND* FindLongCfgCommand(uint32_t command)
{
    for (const LONGCFG_COMMAND& r : kRows) {
        if (r.command == command) {
            return &r;
        }
    }
    // An unknown command gives null, which the caller has to check before using the row.
    return nullptr;
}

// Writes through count without a check, so it must not be null. The rows returned are the table
// itself, not a copy.
const LONGCFG_COMMAND* LongCfgCommandRows(uint32_t* count)
{
    *count = uint32_t(sizeof(kRows) / sizeof(kRows[0]));
    return kRows;
}

// Reports the first gap only, the receiving converter before the sending one. For 0x113030, which
// needs both, it names ConvertCfg12073 while that is unregistered, and ConvertCfg0x113050 once
// only the sender is lacking.
const char* MissingLongCfgConverter(const LONGCFG_COMMAND& row)
{
    // None has to be ruled out first: its slot stays null, so without this test a command that
    // converts nothing would look as if its converter were missing.
    if (row.convert != LongCfgConv::None && GetLongCfgConverter(row.convert) == nullptr) {
        return LongCfgConverterName(row.convert);
    }
    if (row.sendConvert != LongCfgSendConv::None && GetLongCfgSendConverter(row.sendConvert) == nullptr) {
        return LongCfgSendConverterName(row.sendConvert);
    }
    return nullptr;
}
