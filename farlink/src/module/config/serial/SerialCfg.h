// Serial ports, transparent channels and the records that carry a server
// address (IPv4 text, IPv6 text or a domain name), with the conditions of
// their batch calls. Direction 1 is wire to API.
#pragma once

#include <cstdint>

#include "module/config/ConfigParam.h"
#include "module/config/engine/ConvSpan.h"

int ConvertRS485WorkMode(WireSpan wire, ApiSpan api, int direction);       // 36 / 36
int ConvertTransParentChanCfg(WireSpan wire, ApiSpan api, int direction);  // 520 / 1000, by mode
int ConvertCfg6150(WireSpan wire, ApiSpan api, int direction);             // 208 / 328
int ConvertCfg2070(WireSpan wire, ApiSpan api, int direction);             // 196 / 440

// count entries back to back; the destination's count entries are cleared first
// and the first failing entry ends the batch.
int ConvertCfg3117(uint32_t count, WireSpan wire, ApiSpan api, int direction);  // 148 / 148
int ConvertCfg3121(uint32_t count, WireSpan wire, ApiSpan api, int direction);  // 1204 / 1284
int ConvertCfg5099(uint32_t count, WireSpan wire, ApiSpan api, int direction);  // 68 / 68, get only
int ConvertCfg6162(uint32_t count, WireSpan wire, ApiSpan api, int direction);  // 508 / 588

// Conditions, caller to device: count API entries into count wire entries.
int ConvertRs485AccessInfoCond(uint32_t count, uint8_t* wire, const uint8_t* api);  // 28 -> 28
int ConvertCond3121(uint32_t count, uint8_t* wire, const uint8_t* api);             // 12 -> 12
int ConvertCond5099(uint32_t count, uint8_t* wire, const uint8_t* api);             // 72 -> 72
int ConvertInputInfoToNet(uint32_t count, uint8_t* wire, const uint8_t* api);       // 80 -> 80

// The family members, by the context's command.
int MemberSerialCfg(CONFIG_PARAM* ctx, WireSpan wire, ApiSpan api);
int MemberSerialBatch(CONFIG_PARAM* ctx, WireSpan wire, ApiSpan api);
