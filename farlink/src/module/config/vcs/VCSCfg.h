// Records of the video control system: windows, input signals, plans, screens,
// devices and network signals. Direction 1 wire to API, 0 API to wire; 0, or -1
// with the last error set.
#pragma once

#include <cstdint>

#include "module/config/engine/ConvSpan.h"

constexpr uint32_t kWinCfgSize = 44;
constexpr uint32_t kInputSignalWire = 344, kInputSignalApi = 584;
constexpr uint32_t kInputSignalListWire = 77064, kInputSignalListApi = 130824;
constexpr uint32_t kPlanCfgSize = 1608;
constexpr uint32_t kScreenCtrlSize = 80;
constexpr uint32_t kScreenInputStatusSize = 80;
constexpr uint32_t kNetSignalWire = 352, kNetSignalApi = 592;
constexpr uint32_t kNetSignalResultSize = 104;
constexpr uint32_t kVCSDevInfoWire = 1780, kVCSDevInfoApi = 2500;

int ConvertWinCfg(WireSpan wire, ApiSpan api, int direction);
// The embedded stream source's two address words travel in network order here.
int ConvertInputSignalInfo(WireSpan wire, ApiSpan api, int direction);
int ConvertInputSignalList(WireSpan wire, ApiSpan api, int direction);   // wire to API only
int ConvertPlanCfg(WireSpan wire, ApiSpan api, int direction);
// API to wire; a wrong API size is error 6.
int ConvertScreenCtrl(WireSpan wire, ApiSpan api, int direction);
// One 80-byte entry, wire to API.
int ConvertScreenInputStatus(WireSpan wire, ApiSpan api, int direction);
int ConvertNetSignalCfg(uint32_t count, WireSpan wire, ApiSpan api, int direction);
int ConvertNetSignalResult(WireSpan wire, ApiSpan api, int direction);
int ConvertVCSDevInfo(WireSpan wire, ApiSpan api, int direction);   // wire to API only

// The screen records and the single records of the video control system.
int ConvertVCSCfg1606(WireSpan wire, ApiSpan api, int direction);
// Wire to API only; below 0x04012E05 a screen whose head is wrong stays zero.
int ConvertVCSCfg1605(WireSpan wire, ApiSpan api, int direction, uint32_t deviceVersion);
int ConvertVCSCfg1607(WireSpan wire, ApiSpan api, int direction);   // also 1617
int ConvertVCSCfg1610(WireSpan wire, ApiSpan api, int direction);
int ConvertVCSCfg1601(WireSpan wire, ApiSpan api, int direction);
int ConvertVCSCfg1612(WireSpan wire, ApiSpan api, int direction);
int ConvertVCSCfg1614(WireSpan wire, ApiSpan api, int direction);
int ConvertVCSCfg1618(WireSpan wire, ApiSpan api, int direction);
int ConvertVCSCfg1656(WireSpan wire, ApiSpan api, int direction);
// Lists of count entries; 1619 and the display screens read theirs after a count word.
int ConvertVCSCfg1619(uint32_t count, WireSpan wire, ApiSpan api, int direction);
int ConvertDispScreenCfg(uint32_t count, WireSpan wire, ApiSpan api, int direction);
int ConvertVCSCfg1650(uint32_t count, WireSpan wire, ApiSpan api, int direction);
int ConvertVCSCfg1652(uint32_t count, WireSpan wire, ApiSpan api, int direction);
int ConvertVCSCfg1654(uint32_t count, WireSpan wire, ApiSpan api, int direction);

// The ability records of ability types 1536 and 1552 (wire to API only).
int ConvertVCSAbility(WireSpan reply, ApiSpan api, int direction);
int ConvertVCSAbility2(WireSpan reply, ApiSpan api, int direction);
// 1749: count decode channel records (560 on the wire, 680 in the API), read only.
int ConvertVCSCfg1749(uint32_t count, WireSpan wire, ApiSpan api);
