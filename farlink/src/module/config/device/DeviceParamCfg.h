// The further device parameter records of the first family: channel, picture,
// schedule, exception, serial, port and service settings of the older and V30
// generations, and the adapters that serve the V30 commands to older devices
// through the older records.
#pragma once

#include <cstdint>

#include "module/config/engine/ConvSpan.h"

// (wire, API, direction): direction 1 wire to API. 0, or -1 with the error set
// (6 a wrong wire length, 17 a wrong API size).
int ConvertCfg4103(WireSpan wire, ApiSpan api, int direction);   // 114/115, 272 / 272
int ConvertCfg4104(WireSpan wire, ApiSpan api, int direction);   // 116/117, 152 / 152
int ConvertCfg4106(WireSpan wire, ApiSpan api, int direction);   // 120/121, 142/143, 24 / 24
int ConvertCfg4107(WireSpan wire, ApiSpan api, int direction);   // 122/123, 36 / 36
int ConvertCfg4109(WireSpan wire, ApiSpan api, int direction);   // 126/127, 132 / 132
int ConvertCfg4110(WireSpan wire, ApiSpan api, int direction);   // 128/129, 68 / 68
int ConvertCfg4214(WireSpan wire, ApiSpan api, int direction);   // 294, 12 / 12, no head
int ConvertCfg4176(WireSpan wire, ApiSpan api, int direction);   // 1004/1005, 508 / 508
int ConvertCfg4202(WireSpan wire, ApiSpan api, int direction);   // 1008/1009, headed >= 2620 / 2620
int ConvertCfg4178(WireSpan wire, ApiSpan api, int direction);   // 1044-1047, 1104/1105, 1284/1285, 288
int ConvertCfg4186(WireSpan wire, ApiSpan api, int direction);   // 1024/1025, 876 / 1020
int ConvertCfg4187(WireSpan wire, ApiSpan api, int direction);   // 1026/1027, 280 / 280
int ConvertCfg4189(WireSpan wire, ApiSpan api, int direction);   // 1028/1029, 1372 / 1372
int ConvertCfg4191(WireSpan wire, ApiSpan api, int direction);   // 1030/1031, 420 / 420
int ConvertCfg4193(WireSpan wire, ApiSpan api, int direction);   // 1034/1035, 644 / 3204
int ConvertCfg4197(WireSpan wire, ApiSpan api, int direction);   // 1036/1037, 240 / 492
int ConvertCfg4209(WireSpan wire, ApiSpan api, int direction);   // 1050/1051, 2564
int ConvertCfg4210(WireSpan wire, ApiSpan api, int direction);   // 1052/1053, 1284
int ConvertCfg4211(WireSpan wire, ApiSpan api, int direction);   // 1054/1055, 6122/6123, 4760
int ConvertCfg4212(WireSpan wire, ApiSpan api, int direction);   // 1056/1057, 328 / 1224

// Older record and newer record, both API records; direction 1 older to newer
// (the get road), 0 newer to older (the set road). 0, or -1 with the error set.
int ConvertCfg4186Legacy(uint8_t* older, uint8_t* newer, int direction);   // 272 <-> 1020
int ConvertCfg4187Legacy(uint8_t* older, uint8_t* newer, int direction);   // 152 <-> 280
int ConvertCfg4189Legacy(uint8_t* older, uint8_t* newer, int direction);   // 36 <-> 1372
int ConvertCfg4191Legacy(uint8_t* older, uint8_t* newer, int direction);   // 212 <-> 420
int ConvertCfg4178Legacy(uint8_t* older, uint8_t* newer, int direction);   // 24 <-> 288
int ConvertCfg4193Legacy(uint8_t* older, uint8_t* newer, int direction);   // 132 <-> 3204
int ConvertCfg4176Legacy(uint8_t* older, uint8_t* newer, int direction);   // 268 <-> 508
int ConvertCfg4202Legacy(uint8_t* older, uint8_t* newer, int direction);   // 508 <-> 2620
int ConvertCfg4180Legacy(uint8_t* older, uint8_t* newer, int direction);   // 344 <-> 564
int ConvertCfg4111Legacy(uint8_t* older, uint8_t* newer, int direction);   // 868 <-> 892
int ConvertCfg4200Legacy(uint8_t* older, uint8_t* newer, int direction);   // 400 <-> 784
int ConvertCfg4192Legacy(uint8_t* older, uint8_t* newer, int direction);   // 92 <-> 356
int ConvertCfg4197Legacy(uint8_t* older, uint8_t* newer, int direction);   // 152 <-> 492
int ConvertCfg1114Legacy(uint8_t* older, uint8_t* newer, int direction);   // 244 <-> 320
// 1038/1039 through 230/231: eight 144-byte items into the first eight of sixteen;
// a set stops at the first item of a kind other than 0 (17).
int ConvertCfg4198Legacy(uint8_t* older, uint8_t* newer, int direction);   // 1156 <-> 5508
// The step from the 376-byte record of 102/103 to the 1156-byte one, for devices
// without 230/231: only the first entry's text and block; no size check, nothing
// cleared (the road cleared the newer record and fetched the older one).
int ConvertCfg4136Legacy(uint8_t* older, uint8_t* newer, int direction);   // 376 <-> 1156
