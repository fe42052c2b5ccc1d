// The face database and black-list records of the analysis unit that carry no
// picture pointers. Direction 1 is wire to API, 0 API to wire; a request-only
// converter refuses a reply and the reverse (-1, no error set).
#pragma once

#include <cstdint>

#include "module/config/engine/ConvSpan.h"

// Shared blocks, the same layout on both sides except the face model (16 / 24).
int ConvertFacePicInfo(uint8_t* wire88, uint8_t* api88, int direction);
int ConvertFaceModel(uint8_t* wire16, uint8_t* api24, int direction);

int ConvertDetectImageParam(WireSpan wire, ApiSpan api, int direction);    // 144 / 204
int ConvertFastBlackListPara(WireSpan wire, ApiSpan api, int direction);   // 312 / 312
int ConvertFaceDBRecord(WireSpan wire, ApiSpan api, int direction);        // 280 / 288
int ConvertFastFaceDBRecord(WireSpan wire, ApiSpan api, int direction);    // 292 / 296
int ConvertDelDataBase(WireSpan wire, ApiSpan api, int direction);         // 76 / 76
int ConvertDataBaseParam(WireSpan wire, ApiSpan api, int direction);       // 128 / 128
int ConvertFaceSearchCond(WireSpan wire, ApiSpan api, int direction);      // request, 52
// Reply: 52 bytes, then the picture; at most 6144 picture bytes are copied.
constexpr uint32_t kFaceSearchPictureMax = 6144;
constexpr uint32_t kFaceSearchResultApi = 52 + kFaceSearchPictureMax;
int ConvertFaceSearchResult(WireSpan wire, ApiSpan api, int direction);

// Requests only (API to wire).
constexpr uint32_t kFaceRecordKeySize = 98;
constexpr uint32_t kSnapRecordKeySize = 152;
constexpr uint32_t kBlackListCondSize = 100;
int ConvertFaceRecordKey(uint8_t* wire98, uint8_t* api98, int direction);
int ConvertSnapRecordKey(WireSpan wire, ApiSpan api, int direction);      // 152
int ConvertDelFaceDBRecord(WireSpan wire, ApiSpan api, int direction);    // kind word + face record key
int ConvertDelSnapDBRecord(WireSpan wire, ApiSpan api, int direction);    // kind word + snapshot key
int ConvertBlackListCond(WireSpan wire, ApiSpan api, int direction);      // 100
int ConvertFaceMatchPicCond(WireSpan wire, ApiSpan api, int direction);   // 36, API size word checked (17)
int ConvertFindMatchPicCond(WireSpan wire, ApiSpan api, int direction);   // 80
// The advanced snapshot search's condition: 124 API bytes into 120; the model at
// 80 is a face model (kind 0 at 76) or one word (kind 1).
constexpr uint32_t kFaceMatchCondWire = 120;
constexpr uint32_t kFaceMatchCondApi = 124;
int ConvertFaceMatchCond(WireSpan wire, ApiSpan api, int direction);
