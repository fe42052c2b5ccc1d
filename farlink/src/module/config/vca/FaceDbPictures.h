// The face database and black-list records that carry pictures behind them.
// Replies come wire to API (direction 1): the pictures follow the fixed record
// back to back in the order of their lengths, and each non-zero length gets a
// pointer into the received buffer, valid as long as that buffer. A picture that
// does not lie whole inside the bytes received refuses the reply (error 11), so
// that what a caller copies from the pointers stays inside the packet.
#pragma once

#include <cstddef>
#include <cstdint>

#include "module/config/engine/ConvSpan.h"

// One picture descriptor of the black-list records: two lengths and where the
// two pictures are.
struct FACE_PIC_DESC {
    uint32_t dwFirstLength;
    uint32_t dwSecondLength;
    uint8_t byRes[20];
    uint8_t* pFirst;
    uint8_t* pSecond;
};
static_assert(offsetof(FACE_PIC_DESC, pFirst) == 32 && sizeof(FACE_PIC_DESC) == 48, "descriptor layout");

const uint32_t kFacePicDescCount = 10;

struct FACE_BLACKLIST_PARA {
    uint32_t dwSize;
    uint8_t struInfo[156];   // the black-list info block
    uint8_t byRes1[20];
    uint32_t dwValue180;
    FACE_PIC_DESC struPic[kFacePicDescCount];
    uint8_t byRes2[40];
};
static_assert(offsetof(FACE_BLACKLIST_PARA, struPic) == 184, "black-list descriptors");

struct FACE_BLACKLIST_PICTURE {
    uint32_t dwSize;
    uint32_t dwValue4;
    uint8_t byRes[20];
    FACE_PIC_DESC struPic[kFacePicDescCount];
};
static_assert(offsetof(FACE_BLACKLIST_PICTURE, struPic) == 32, "black-list picture descriptors");

struct FACE_DETECT_ENTRY {
    uint32_t dwPicLength;
    uint32_t dwValue4;
    float fRect[4];
    uint8_t byRes[20];
    uint8_t* pPicture;
};
const uint32_t kFaceDetectEntries = 30;

struct FACE_DETECT_RESULT {
    uint32_t dwSize;
    uint32_t dwValue4;
    uint8_t byRes[20];
    uint32_t dwValue28;
    FACE_DETECT_ENTRY struEntry[kFaceDetectEntries];
};
static_assert(offsetof(FACE_DETECT_RESULT, struEntry) == 32 && sizeof(FACE_DETECT_ENTRY) == 56, "detection entries");

struct FACE_PICTURE_MODEL_RESULT {
    uint32_t dwModelLength;
    uint32_t dwPicLength;
    uint8_t byRes[20];
    uint8_t* pModel;
    uint8_t* pPicture;
};

struct FACE_MATCH_PIC {
    uint32_t dwSize;
    uint32_t dwFirstLength;
    uint32_t dwSecondLength;
    uint8_t byRes[20];
    uint8_t* pFirst;
    uint8_t* pSecond;
};

struct FACE_FIND_MATCH_RESULT {
    uint32_t dwSize;
    uint32_t dwValue[3];
    uint32_t dwPicLength;
    uint8_t byRes[64];
    uint8_t* pPicture;
};

const uint32_t kFaceDetectResultWire = 1112;
const uint32_t kPictureModelResultWire = 28;
const uint32_t kBlackListParaWire = 504;
const uint32_t kBlackListPictureWire = 308;
const uint32_t kFaceMatchPicWire = 32;
const uint32_t kFindMatchResultWire = 84;

// The black-list info block, the same 156 bytes on both sides.
int ConvertBlackListInfo(uint8_t* wire156, uint8_t* api156, int direction);

// Replies only (a request asked of them: -1, no error).
int ConvertDetectImageResult(WireSpan wire, FACE_DETECT_RESULT* api, int direction);
int ConvertPictureModelResult(WireSpan wire, FACE_PICTURE_MODEL_RESULT* api, int direction);
int ConvertBlackListPicture(WireSpan wire, FACE_BLACKLIST_PICTURE* api, int direction);
int ConvertFaceMatchPic(WireSpan wire, FACE_MATCH_PIC* api, int direction);
int ConvertFindMatchPicResult(WireSpan wire, FACE_FIND_MATCH_RESULT* api, int direction);

// Both ways: towards the wire the lengths go out (the pictures follow the record,
// sent by the caller), the API size word must be sizeof (17).
int ConvertBlackListPara(WireSpan wire, FACE_BLACKLIST_PARA* api, int direction);

// The converted local reply into the caller's record: its size word, the word at
// 4 and the two lengths of each descriptor; the caller's picture buffers stay.
int ConvertBlackListPictureCond(const FACE_BLACKLIST_PICTURE* local, FACE_BLACKLIST_PICTURE* caller);
