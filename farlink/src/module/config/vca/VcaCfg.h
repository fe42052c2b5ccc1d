// The analysis (VCA) records: the geometry blocks every analysis record is built
// from, the two forms of an event type and the event parameter union, and the
// rule and rule-set records. Direction 1 is wire to API, 0 API to wire.
#pragma once

#include <cstdint>

#include "module/config/engine/ConvSpan.h"
#include "module/config/engine/FieldKinds.h"

// Block sizes, wire / API.
constexpr uint32_t kVcaPolygonWire = 44, kVcaPolygonApi = 84;
constexpr uint32_t kVcaLineWire = 8, kVcaLineApi = 16;
constexpr uint32_t kVcaCalibWire = 16, kVcaCalibApi = 24;
constexpr uint32_t kVcaSizeFilterWire = 20, kVcaSizeFilterApi = 36;
constexpr uint32_t kVcaUnionWire = 60, kVcaUnionApi = 92;
constexpr uint32_t kVcaRuleWire = 216, kVcaRuleApi = 392;
constexpr uint32_t kVcaRuleV41Wire = 444, kVcaRuleV41Api = 620;
constexpr uint32_t kVcaRuleCfgWire = 1740, kVcaRuleCfgApi = 3148;
constexpr uint32_t kVcaRuleCfgV41Wire = 3596, kVcaRuleCfgV41Api = 5004;
constexpr uint32_t kVcaSceneRuleWire = 140, kVcaSceneRuleApi = 240;
constexpr uint32_t kVcaSceneRuleCfgWire = 31372, kVcaSceneRuleCfgApi = 53772;

// Block converters: 0, or -1 with error 17 (a rectangle refused on writing).
int ConvertPolygon(uint8_t* wire44, uint8_t* api84, int direction);
int ConvertLine(uint8_t* wire8, uint8_t* api16, int direction);
int ConvertLineSegment(uint8_t* wire8, uint8_t* api16, int direction);
int ConvertPointPair(uint8_t* wire8, uint8_t* api16, int direction);
int ConvertCalibPoint(uint8_t* wire16, uint8_t* api24, int direction);
int ConvertSizeFilter(uint8_t* wire20, uint8_t* api36, int direction);
// The 64-flag set: 8 wire bytes <-> 64 API bytes.
void ConvertVcaFlagSet(uint8_t* wire8, uint8_t* api64, int direction);

// Event types: direction 1 writes *number from bitValue, 0 writes *bitValue from
// number. A value in no row leaves the output unchanged.
void ConvertVcaEventTypeV41(uint32_t* bitValue, uint16_t* number, int direction);

// The event parameter union (60 wire / 92 API bytes), its member picked by the
// bit-flag type or by the number. 0, or -1 with the last error set.
int ConvertVcaEventParam(uint8_t* wire60, uint8_t* api92, int direction, uint32_t bitValue);
int ConvertVcaEventParamV41(uint8_t* wire60, uint8_t* api92, int direction, uint32_t number);
int ConvertVcaLineRule(uint8_t* wire, uint8_t* api, int direction);
int ConvertVcaRegionRule(uint8_t* wire, uint8_t* api, int direction);
int ConvertVcaSizeParam(uint8_t* wire, uint8_t* api, int direction);
int ConvertVcaLecture(uint8_t* wire, uint8_t* api, int direction);
int ConvertVcaAnswer(uint8_t* wire, uint8_t* api, int direction);

// One rule inside a rule set (the spans hold the rule whole).
int ConvertVcaRule(uint8_t* wire216, uint8_t* api392, int direction);
// supportF: the device's capability byte; bit 0 = it keeps the event as a number.
// On a set the caller's rule may be switched to the form the device keeps.
int ConvertVcaRuleV41(uint8_t* wire444, uint8_t* api620, int direction, uint8_t supportF);

// Rule-set records.
int ConvertVcaRuleCfg(WireSpan wire, ApiSpan api, int direction);                     // 8193
int ConvertVcaRuleCfgV41(WireSpan wire, ApiSpan api, int direction, uint8_t supportF); // 8240
int ConvertVcaSceneRuleCfg(WireSpan wire, ApiSpan api, int direction);                // 8206

// Analysis, region and single rule records; reading checks the wire length (6).
int ConvertVcaCfg8225(WireSpan wire, ApiSpan api, int direction);   // 2508 / 3596
int ConvertVcaCfg8245(WireSpan wire, ApiSpan api, int direction);   // 4780 / 5868
int ConvertVcaCfg8226(WireSpan wire, ApiSpan api, int direction);   // 1388 / 2476
int ConvertVcaCfg8246(WireSpan wire, ApiSpan api, int direction);   // 3140 / 4228
int ConvertVcaCfg8228(WireSpan wire, ApiSpan api, int direction);   // 244 / 428
int ConvertVcaCfg8241(WireSpan wire, ApiSpan api, int direction);   // 412 / 596
int ConvertVcaCfg8242(WireSpan wire, ApiSpan api, int direction);   // 420 / 468
int ConvertVcaCfg8209(WireSpan wire, ApiSpan api, int direction);   // 80 / 128
int ConvertVcaCfg8224(WireSpan wire, ApiSpan api, int direction);   // 380 / 700
int ConvertVcaCfg8227(WireSpan wire, ApiSpan api, int direction);   // 812 / 1196
int ConvertVcaCfg8229(WireSpan wire, ApiSpan api, int direction);   // 660 / 1108
int ConvertVcaCfg8232(WireSpan wire, ApiSpan api, int direction);   // 836 / 836
int ConvertVcaCfg8233(WireSpan wire, ApiSpan api, int direction);   // 140 / 260
int ConvertVcaCfg8243(WireSpan wire, ApiSpan api, int direction);   // 68 / 68
int ConvertVcaCfg8244(WireSpan wire, ApiSpan api, int direction);   // 128 / 128
// The 16-bit-head records: a get takes a reply whose total length is at least
// the record's (6), a set needs the caller's size word (17) and writes the
// length with version 0.
int ConvertVcaCfg5029(WireSpan wire, ApiSpan api, int direction);   // 1156 / 1796, sixteen regions
int ConvertVcaCfg5037(WireSpan wire, ApiSpan api, int direction);   // 68 / 68, one switch byte
// 804 / 828 with the 16-bit head, for the camera unit's 3261/3262.
int ConvertCfg3261(WireSpan wire, ApiSpan api, int direction);
int ConvertVcaCfg5042(WireSpan wire, ApiSpan api, int direction);   // 132 / 132, one switch byte
// count records of 580 / 660 with the same head rule; a count of 0 is one.
int ConvertVcaCfg5035(uint32_t count, WireSpan wire, ApiSpan api, int direction);
int ConvertVcaCfg8212(WireSpan wire, ApiSpan api, int direction);   // 96 / 96, no head checked
int ConvertVcaCfg8214(WireSpan wire, ApiSpan api, int direction);   // 24 / 24
int ConvertVcaCfg8216(WireSpan wire, ApiSpan api, int direction);   // 20 / 36, no head
int ConvertVcaCfg8217(WireSpan wire, ApiSpan api, int direction);   // 44 / 44, one value
// No head checked on either side; the output gets its own size.
int ConvertVcaCfg8198(WireSpan wire, ApiSpan api, int direction);   // 132 / 156
int ConvertVcaCfg8199(WireSpan wire, ApiSpan api, int direction);   // 7172 / 13892
int ConvertVcaCfg8200(WireSpan wire, ApiSpan api, int direction);   // 148 / 148
int ConvertVcaCfg8201(WireSpan wire, ApiSpan api, int direction);   // 200 / 360
int ConvertVcaCfg8202(WireSpan wire, ApiSpan api, int direction);   // 68 / 108
int ConvertVcaCfg8204(WireSpan wire, ApiSpan api, int direction);   // 5604 / 10084
int ConvertVcaCfg8205(WireSpan wire, ApiSpan api, int direction);   // 1908 / 3028

// The older devices' records widened into the newer ones (the VCA fallbacks read
// the older command) and narrowed back (they write it). Plain copies of API
// records; 0, or -1 with error 17 for a record too small.
int WidenVcaRuleCfg153(ApiSpan old3148, ApiSpan new5004);     // 153 -> 8240
int NarrowVcaRuleCfgTo153(ApiSpan new5004, ApiSpan old3148);
int WidenVcaCfg405(ApiSpan old3596, ApiSpan new5868);         // 405 -> 8245
int NarrowVcaCfgTo405(ApiSpan new5868, ApiSpan old3596);
int WidenVcaCfg407(ApiSpan old2476, ApiSpan new4228);         // 407 -> 8246
int NarrowVcaCfgTo407(ApiSpan new4228, ApiSpan old2476);
int WidenVcaCfg421(ApiSpan old428, ApiSpan new596);           // 421 -> 8241
int NarrowVcaCfgTo421(ApiSpan new596, ApiSpan old428);
int WidenVcaCfg185(ApiSpan old128, ApiSpan new468);           // 185 -> 8242
int NarrowVcaCfgTo185(ApiSpan new468, ApiSpan old128);
