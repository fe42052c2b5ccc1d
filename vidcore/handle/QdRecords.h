// Records of the handle API that the engine's modules pass between each other.
// They live in memory only: pointer fields are machine pointers.
#pragma once
#include <cstdint>

// Wall-clock time of a frame.
typedef struct _QD_SYSTEM_TIME_ {
    uint16_t wYear;
    uint16_t wMonth;
    uint16_t wDayOfWeek;
    uint16_t wDay;
    uint16_t wHour;
    uint16_t wMinute;
    uint16_t wSecond;
    uint16_t wMilliseconds;
} QD_SYSTEM_TIME;
static_assert(sizeof(QD_SYSTEM_TIME) == 16, "eight 16-bit fields");

// Frame information handed to callbacks; producers clear it before filling.
typedef struct _QD_FRAME_INFO_ {
    int32_t nType;          // 3 YV12 picture, 101 PCM block
    int32_t nKeyFlag;
    int32_t nLength;
    int32_t nFrameNum;      // -1 for sound
    int32_t nSequence;
    int32_t nTimeStamp;
    int32_t nFramePeriod;
    int32_t nWidth;         // channels for sound
    int32_t nHeight;        // sample rate for sound
    int32_t nBits;
    uint8_t* pData;
    QD_SYSTEM_TIME stAbsTime;
    int32_t nExtraLen;
    int32_t nExtraFlag;
    int32_t nExtraValue;
    int32_t nReserved;
    uint8_t* pExtraData;
} QD_FRAME_INFO;

// Bytes given to an opened stream: type 0 media header, 1 stream data.
// Length -1 with no bytes marks the end of a pushed stream.
typedef struct _QD_STREAM_DATA_ {
    int32_t nType;
    int32_t nLength;
    uint8_t* pData;
} QD_STREAM_DATA;

// Where a key frame lies in a file.
typedef struct QD_FRAME_POS {
    uint32_t nFilePos;
    uint32_t nFrameNum;
    uint32_t nTimeStamp;
} QD_FRAME_POS;

typedef struct _QD_RECT_ {
    int32_t left;
    int32_t top;
    int32_t right;
    int32_t bottom;
} QD_RECT;
static_assert(sizeof(QD_RECT) == 16, "four 32-bit values");

// Encryption types of a stream as the splitter reports them.
typedef struct _QD_ENCRYPT_INFO_ {
    uint32_t nVideoType;
    uint32_t nAudioType;
    uint32_t nKeySet;
} QD_ENCRYPT_INFO;
