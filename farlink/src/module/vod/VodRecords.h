// The records of the remote playback module: the start request that a session
// copies whole, the passive request of a device-initiated playback, and the
// stream identifier. In memory only; the window is pointer-sized so that a
// handle of this platform fits.
#pragma once

#include <cstddef>
#include <cstdint>

#include "base/globalcontrol/TimeCheck.h"
#include "module/config/ConvertStreamInfo.h"

using FLK_TIME = FLK_DATETIME;

enum VOD_TYPE : uint32_t {
    VOD_PLAY_BY_NAME = 1,
    VOD_PLAY_BY_TIME = 2,
    VOD_DOWN_BY_NAME = 3,
    VOD_DOWN_BY_TIME = 4,
    VOD_PLAY_BY_TIME_EX = 5,
    VOD_PLAY_BY_STREAM = 6,
};

inline bool VodIsDownload(uint32_t type) { return type == VOD_DOWN_BY_NAME || type == VOD_DOWN_BY_TIME; }
inline bool VodIsByName(uint32_t type) { return type == VOD_PLAY_BY_NAME || type == VOD_DOWN_BY_NAME; }
inline bool VodIsPlay(uint32_t type)
{
    return type == VOD_PLAY_BY_NAME || type == VOD_PLAY_BY_TIME || type == VOD_PLAY_BY_TIME_EX ||
           type == VOD_PLAY_BY_STREAM;
}

// Device commands that open a playback or download.
const uint32_t kVodOpenByName = 0x30101;
const uint32_t kVodOpenByNameEx = 0x11610A;
const uint32_t kVodOpenReverseByName = 0x30123;
const uint32_t kVodOpenByTime = 0x30102;
const uint32_t kVodOpenReverseByTime = 0x30124;
const uint32_t kVodOpenPcNvr = 0x116004;
const uint32_t kVodOpenByTimeEx = 0x3010C;
const uint32_t kVodOpenByStream = 0x11601A;

struct VOD_TARGET_BY_TIME {
    int32_t lChannel;
    FLK_TIME struStart;
    FLK_TIME struStop;
    uint32_t dwWordA;
    uint32_t dwWordB;
    uint8_t byCond1;
    uint8_t byCond2;
    uint8_t byCond3;
    uint8_t byRes;
    uint32_t dwCondWord;
};
static_assert(sizeof(VOD_TARGET_BY_TIME) == 68, "by-time target of 68 bytes");

struct VOD_TARGET_BY_STREAM {
    FLK_STREAM_INFO struStream;
    FLK_TIME struStart;
    FLK_TIME struStop;
    uint32_t dwCondWord;
    uint8_t byCond2;
    uint8_t byCond3;
    uint8_t byCond1;
};

union VOD_TARGET {
    char szFileName[100];
    VOD_TARGET_BY_TIME struTime;
    VOD_TARGET_BY_STREAM struStream;
    uint8_t byRaw[128];
};
static_assert(sizeof(VOD_TARGET) == 128, "target union of 128 bytes");

union VOD_WINDOW_OR_PATH {
    uintptr_t hWnd;        // play types; 0 for none
    char szSavePath[260];  // download types: at most 256 characters
};
static_assert(sizeof(VOD_WINDOW_OR_PATH) == 264 || sizeof(VOD_WINDOW_OR_PATH) == 260, "window or path");

struct VOD_REQUEST {
    uint32_t dwType;     // VOD_TYPE
    uint32_t dwCommand;  // the open command
    int32_t lUserID;
    VOD_TARGET struTarget;
    VOD_WINDOW_OR_PATH struWnd;
    uint32_t dwLinkMode;
    char szPcNvrAddr[144];  // IPv4 text (16), IPv6 text (128)
    uint16_t wPcNvrPort;
    char szPcNvrTextA[64];
    char szPcNvrTextB[48];
};

struct VOD_PASSIVE_REQUEST {
    uint32_t dwType;  // 1 by name, 2 by time
    uint32_t dwCommand;
    int32_t lUserID;
    int32_t iSocket;
    uint32_t dwHeaderLen;
    uint32_t dwFileSize;
    uint8_t byTarget[100];
    uint8_t byHeader[100];
    uint32_t dwInfoA;
    uint32_t dwInfoB;
};
static_assert(sizeof(VOD_PASSIVE_REQUEST) == 232, "passive request of 232 bytes");

// The transcoding record of 0x30127.
const size_t kVodConvertRecordLength = 28;
