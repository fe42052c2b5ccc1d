// The long-configuration items of the monitoring commands, converted from the
// device's record to the caller's by device command. Each takes its wire and
// API records at their full sizes; direction 1 is device to caller.
#pragma once

#include <cstdint>

#include "module/config/engine/ConvSpan.h"

constexpr uint32_t kIpv6ListItemSize = 136;
constexpr uint32_t kEctChannelStateWireSize = 308;
constexpr uint32_t kEctChannelStateApiSize = 1028;
constexpr uint32_t kVqdPlanSize = 292;
constexpr uint32_t kMonitorIdSize = 72;
constexpr uint32_t kNasDirectoryWireSize = 128;
constexpr uint32_t kNasDirectoryApiSize = 148;

// 0, or -1 (error 17 for a null record). Direction 0: 0 doing nothing.
int ConvertGetIpv6ListCfg(uint8_t* wire, uint8_t* api, int direction);
int ConvertGetEctChannelState(uint8_t* wire, uint8_t* api, int direction);
// Direction 0: -1.
int ConvertVqdPlan(uint8_t* wire, uint8_t* api, int direction);
int MonitorIdVqd(uint8_t* wire, uint8_t* api, int direction);
// Direction 0 copies the 128 bytes to the wire.
int ConvertCfg0x116281(uint8_t* wire, uint8_t* api, int direction);

// The same as the long-configuration session calls them: the received bytes
// must hold the wire record and the caller's buffer the API record.
int Ipv6ListItemFromWire(WireSpan wire, ApiSpan api);
int EctChannelStateFromWire(WireSpan wire, ApiSpan api);
int VqdPlanFromWire(WireSpan wire, ApiSpan api);
int MonitorIdFromWire(WireSpan wire, ApiSpan api);
int NasDirectoryFromWire(WireSpan wire, ApiSpan api);
