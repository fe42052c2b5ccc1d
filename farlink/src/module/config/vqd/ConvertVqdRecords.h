// The video quality diagnosis and monitoring records of the counted calls:
// the plans, the streams a plan covers, the monitoring states and the
// monitoring record with its data, and their conditions.
#pragma once

#include <cstdint>

constexpr uint32_t kVqdStreamSize = 72;
constexpr uint32_t kVqdPlanRecordSize = 292;
constexpr uint32_t kMonitorVqdSize = 68;
constexpr uint32_t kRecordInfoCondSize = 360;
// The monitoring record: a 72-byte wire head, its data from wire offset 76;
// the API entry's head holds a pointer to its data area, which follows it.
constexpr uint32_t kRecordInfoWireHead = 72;
constexpr uint32_t kRecordInfoWireData = 76;
constexpr uint32_t kRecordInfoApiHead = 80;
constexpr uint32_t kRecordInfoDataArea = 716800;
constexpr uint32_t kRecordInfoApiSize = kRecordInfoApiHead + kRecordInfoDataArea;

// A count of 0 converts one record. 0, or -1 with the error set.
// 5102's streams, caller to device (wrong API size: 17); the other direction -1.
int ConvertVqdStreamList(uint32_t count, uint8_t* wire, uint8_t* api, int direction);
// 5103/5108's plans, caller to device (wrong API size: 17); the other direction 0.
int ConvertMonitorPlanVQDCfg(uint32_t count, uint8_t* wire, uint8_t* api, int direction);
// 5106/5107 both ways: a wire size other than 68 is 6, an API size 17.
int ConvertMonitorVQDCfg(uint32_t count, uint8_t* wire, uint8_t* api, int direction);
// 5105, device to caller, the first entry: the data length must lie within the
// data area and within the wireLen bytes received (else 6).
int ConvertMonitorRecordInfo(uint32_t count, uint8_t* wire, uint32_t wireLen, uint8_t* api, int direction);

// Conditions (API to wire): 5102's one plan, 5105's stream identifiers with 256 bytes each.
int ConvertVQDPlanInfoHostToNet(uint32_t count, uint8_t* wire, const uint8_t* api);
int ConvertRecordInfoHostToNet(uint32_t count, uint8_t* wire, const uint8_t* api);

// The records as members of the counted calls' converter family: the
// context's count, the bytes really there and the record's capacity.
#include "module/config/ConfigParam.h"
#include "module/config/engine/ConvSpan.h"

int MemberVqdStreamList(CONFIG_PARAM* ctx, WireSpan wire, ApiSpan api);
int MemberMonitorPlan(CONFIG_PARAM* ctx, WireSpan wire, ApiSpan api);
int MemberMonitorVqd(CONFIG_PARAM* ctx, WireSpan wire, ApiSpan api);
int MemberMonitorRecordInfo(CONFIG_PARAM* ctx, WireSpan wire, ApiSpan api);
