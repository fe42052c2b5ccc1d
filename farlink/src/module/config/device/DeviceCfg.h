// The classic device parameter records of configuration ids 4096 to 4215.
#pragma once

#include <cstdint>

#include "module/config/engine/ConvSpan.h"

// 204/205: the 36-byte compression record of older devices, the same form on
// both sides with two 16-byte halves.
int ConvertCfg4123(WireSpan wire, ApiSpan api, int direction);

// (wire, API, direction), direction 1 wire to API; 0, or -1 with the error set
// (6 a wrong wire size word, 17 a wrong API size word). Records without a size
// word take no size check.
int ConvertCfg4096(WireSpan wire, ApiSpan api, int direction);   // 100/101, 132 / 132
int ConvertCfg4097(WireSpan wire, ApiSpan api, int direction);   // 102/103, 376 / 264 (API / wire)
int ConvertCfg4099(WireSpan wire, ApiSpan api, int direction);   // 106/107, 132/133, 28
int ConvertCfg4100(WireSpan wire, ApiSpan api, int direction);   // 108/109, 268
// 110/111, 400 / 64: bytes 16-31 are bit fields from version 0x0104155E on.
int ConvertCfg4101(WireSpan wire, ApiSpan api, int direction, uint32_t version);
int ConvertCfg4102(WireSpan wire, ApiSpan api, int direction);   // 112/113, 152 / 116
int ConvertCfg4117(WireSpan wire, ApiSpan api, int direction);   // 130/131, 212
int ConvertCfg4153(WireSpan wire, ApiSpan api, int direction);   // 238/239, 420
int ConvertCfg4122(WireSpan wire, ApiSpan api, int direction);   // 140/141, 92
int ConvertCfg4192(WireSpan wire, ApiSpan api, int direction);   // 1032/1033, 356
int ConvertCfg4131(WireSpan wire, ApiSpan api, int direction);   // 222/223, 692 / 680, no size word
int ConvertCfg4132(WireSpan wire, ApiSpan api, int direction);   // 224/225, 80, no size word
int ConvertCfg4133(WireSpan wire, ApiSpan api, int direction);   // 226/227, 128, no size word
int ConvertCfg4134(WireSpan wire, ApiSpan api, int direction);   // 228/229, 464, no size word
int ConvertCfg4136(WireSpan wire, ApiSpan api, int direction);   // 230/231, 1156 / 1060
int ConvertCfg4138(WireSpan wire, ApiSpan api, int direction);   // 244/245, 68 / 44
int ConvertCfg4140(WireSpan wire, ApiSpan api, int direction);   // 274/275, 196, no size word
int ConvertCfg4162(WireSpan wire, ApiSpan api, int direction);   // 250/251, 344
int ConvertCfg4180(WireSpan wire, ApiSpan api, int direction);   // 1012/1013, 564 / 660
int ConvertCfg4184(WireSpan wire, ApiSpan api, int direction);   // 1020/1021, 148 / 196
int ConvertCfg4198(WireSpan wire, ApiSpan api, int direction);   // 1038/1039, 5508 / 3588
int ConvertCfg4200(WireSpan wire, ApiSpan api, int direction);   // 1042/1043, 784 / 112
int ConvertCfg4208(WireSpan wire, ApiSpan api, int direction);   // 1010/1011, 1900, no size word
int ConvertCfg4215(WireSpan wire, ApiSpan api, int direction);   // 1058/1059, 8, no size word
int ConvertCfg12325(WireSpan wire, ApiSpan api, int direction);  // 3201/3202, 8, no size word
int ConvertCfg12330(WireSpan wire, ApiSpan api, int direction);  // 3203/3204, 12

// The picture records: rectangles and the limited values are clamped to 704 x 576
// on a set, and the clamped values are written back into the caller's record.
// 104/105: API 868; the 532-byte wire form above version 0x010214CE, the 196-byte
// form up to it (the same threshold the command's wire size follows).
int ConvertCfg4098(WireSpan wire, ApiSpan api, int direction, uint32_t version);
int ConvertCfg4111(WireSpan wire, ApiSpan api, int direction);   // 200/201, 892 / 556

// The 1010/1011 road of older devices: the 196-byte server record of 274/275
// names one entry of the 1900-byte record by its byte 0; an index of 10 or more
// names none and is refused (6 on a get, 17 on a set).
int ConvertCfg4208Legacy(uint8_t* older, uint8_t* newer, int direction);
// The 692-byte record of 222/223 against entry 2 of the 1900-byte record; on a
// set only its fields are replaced in the record fetched from the device.
int ConvertCfg4208Server(uint8_t* older, uint8_t* newer, int direction);
// The address of the 264-byte network record (0x20100 / 0x20101, by one command
// each for userId) against entry 0. A get never fails; a set fails with the
// exchange's error when the record cannot be fetched or the write is refused.
int ConvertCfg4208Address(uint8_t* netBuf, uint8_t* newer, int direction, int32_t userId);
