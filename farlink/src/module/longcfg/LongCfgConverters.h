// The record converters the long-configuration commands name, by name. Each
// reads one wire record (the bytes really there) into an API record (its
// capacity), or writes the wire form of a caller's record for sending. A
// converter unit registers its converters here; a command whose converter
// is not registered is refused at its start with 23, before anything is sent.
#pragma once

#include <cstdint>

#include "module/config/engine/ConvSpan.h"

// Wire to API: 0, or -1 for a record that fails its own checks.
typedef int (*LONGCFG_RECORD_CONVERTER)(WireSpan wire, ApiSpan api);
// API to wire: 0, or -1.
typedef int (*LONGCFG_SEND_CONVERTER)(const uint8_t* api, uint32_t apiLen, uint8_t* wire, uint32_t wireLen);

enum class LongCfgConv : uint8_t {
    None,
    AlarmHostCfg16386,
    AlarmHostCfg16388,
    AlarmHostLongCfgItem2,
    AlarmHostLongCfgItem,
    MatrixLongCfgItem,
    GetIpv6ListCfg,
    PdcResultInfo,
    GetEctChannelState,
    VqdPlan,
    MonitorIdVqd,
    InquestCDWState,
    XVRCtrl6230,
    XVRLongCfgItem,
    Cfg0x116281,
    VQDDiagnoseAlarm,
    ITSLongCfgItem,
    VehicleControlInfo,
    HeatMapInfo,
    Cfg14577,
    Cfg12073,
    PtzLockInfo,
    StreamInfo,
    GopInfoResult,
    XVRLongCfgItem2,
    StreamInfoItem,
    Count
};

enum class LongCfgSendConv : uint8_t { None, Cfg0x113050, VcaLongCfgItem, VehicleControlInfo, Count };

const char* LongCfgConverterName(LongCfgConv id);
const char* LongCfgSendConverterName(LongCfgSendConv id);

LONGCFG_RECORD_CONVERTER GetLongCfgConverter(LongCfgConv id);
LONGCFG_SEND_CONVERTER GetLongCfgSendConverter(LongCfgSendConv id);
// The converter units call these once their converters exist; null takes one out.
void SetLongCfgConverter(LongCfgConv id, LONGCFG_RECORD_CONVERTER fn);
void SetLongCfgSendConverter(LongCfgSendConv id, LONGCFG_SEND_CONVERTER fn);
