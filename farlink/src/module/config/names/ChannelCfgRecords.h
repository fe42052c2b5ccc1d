// The per-channel records beside the audio names: cabinets, the time sign, the
// time calibration, the date modes, the test spot and the small records 3237,
// 3239, 3380, 5092, 5095 and 5096. Direction 1 is device to caller; the side
// written is cleared first. 0, or -1 with the error set (6 a wrong device head,
// 17 a wrong caller size or an absent buffer).
#pragma once

#include <cstdint>

#include "module/config/ConfigParam.h"
#include "module/config/engine/ConvSpan.h"

int ConvertCabinetCfg(uint8_t* wire, uint8_t* api, int direction);
// A get takes the device's 16-bit length as the size; only a versioned reply is length-checked.
int ConvertTimeSignCfg(uint8_t* wire, uint8_t* api, int direction);
int ConvertCfg3380(uint8_t* wire, uint8_t* api, int direction);
// The body by the mode at 4; an unknown mode carries only the bytes at 4 and 5.
int ConvertCfg5090(uint8_t* wire, uint8_t* api, int direction);
int ConvertCfg5092(uint8_t* wire, uint8_t* api, int direction);
int ConvertCfg5095(uint8_t* wire, uint8_t* api, int direction);
int ConvertCfg5096(uint8_t* wire, uint8_t* api, int direction);
int ConvertCfg3237(uint8_t* wire, uint8_t* api, int direction);
// Device to caller only; the other direction returns -1.
int ConvertCfg3239(uint8_t* wire, uint8_t* api, int direction);
int ConvertTestSpot(uint8_t* wire, uint8_t* api, int direction);
int ConvertCalibrateTime(uint8_t* wire, uint8_t* api, int direction);
// The older form: the six words only, device to caller, nothing checked.
int ConvertCalibrateTimeOld(uint8_t* wire, uint8_t* api, int direction);
// 1098: the newer form when the form marker at wire 26 is 1, else the older one.
int ConvertCfg1098(uint8_t* wire, uint8_t* api, int direction);

constexpr uint32_t kCalibrateTimeSize = 44;
constexpr uint32_t kCalibrateTimeOldWire = 24;

// The family members: the caller's record and (on a get) the reply must hold the record.
int MemberCabinetCfg(CONFIG_PARAM* ctx, WireSpan wire, ApiSpan api);
int MemberTimeSignCfg(CONFIG_PARAM* ctx, WireSpan wire, ApiSpan api);
int MemberCfg3380(CONFIG_PARAM* ctx, WireSpan wire, ApiSpan api);
int MemberCfg5090(CONFIG_PARAM* ctx, WireSpan wire, ApiSpan api);
int MemberCfg5092(CONFIG_PARAM* ctx, WireSpan wire, ApiSpan api);
int MemberCfg5095(CONFIG_PARAM* ctx, WireSpan wire, ApiSpan api);
int MemberCfg5096(CONFIG_PARAM* ctx, WireSpan wire, ApiSpan api);
int MemberCfg3237(CONFIG_PARAM* ctx, WireSpan wire, ApiSpan api);
int MemberCfg3239(CONFIG_PARAM* ctx, WireSpan wire, ApiSpan api);
int MemberTestSpot(CONFIG_PARAM* ctx, WireSpan wire, ApiSpan api);
int MemberCalibrateTime(CONFIG_PARAM* ctx, WireSpan wire, ApiSpan api);
int MemberCfg1098(CONFIG_PARAM* ctx, WireSpan wire, ApiSpan api);
