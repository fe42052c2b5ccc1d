// The live-view request record that the exports fill and a session copies
// whole. It stays in memory only: the window and the user values are
// pointer-sized so that handles and addresses of this platform fit.
#pragma once

#include <cstdint>

// The real-data callbacks: handle, data type, bytes, length, user value.
typedef void (*PREVIEW_DATA_CALLBACK)(int32_t handle, uint32_t dataType, uint8_t* buffer, uint32_t size,
                                      uintptr_t user);

// Play window first; the card display fields follow for the hard player.
struct PREVIEW_DISPLAY {
    uintptr_t hPlayWnd;
    uintptr_t card[2];
};
static_assert(sizeof(PREVIEW_DISPLAY) == 24, "display record of 24 bytes");

enum {
    PREVIEW_SOURCE_CHANNEL = 0,
    PREVIEW_SOURCE_ZERO_CHANNEL = 1,
    PREVIEW_SOURCE_STREAM_ID = 2,
};

struct PREVIEW_PARA {
    int32_t lUserID;
    int32_t lChannel;          // -1 with a stream ID
    int32_t bBlocked;
    int32_t bCard;
    int32_t lCardChannel;
    int32_t nPreviewMode;      // link mode: 0 TCP, 1 UDP, 2 multicast, 3 RTP, up to 8
    uint32_t dwStreamType;     // 0 main, 1 sub, 2 and up further streams
    PREVIEW_DISPLAY struDisplay;
    char sMultiCastIP[16];
    char sMultiCastIPv6[128];
    int32_t bSeparateStream;
    PREVIEW_DATA_CALLBACK fnDataCallBack;
    uintptr_t dwUser;
    PREVIEW_DATA_CALLBACK fnDataCallBack2;
    uintptr_t dwUser2;
    PREVIEW_DATA_CALLBACK fnStdDataCallBack;
    uintptr_t dwStdUser;
    uint32_t dwSourceKind;     // PREVIEW_SOURCE_*
    uint8_t byPreviewMode;     // 1: the 72-byte request
    uint8_t byRes1[3];
    int32_t bRecordStream;     // 1: the "streaming/record" RTSP path where offered
    uint8_t byProtoType;       // non-zero: standard path on protocol code 0xFF
    char sStreamID[32];
    uint8_t byRes2[3];
    uint32_t dwDisplayBufNum;  // 0 means 1
};

// The older exports pass link mode and stream type in one word: the low 31
// bits are the link mode, bit 31 the stream type.
inline void SplitLinkModeWord(uint32_t word, int32_t* linkMode, uint32_t* streamType)
{
    *linkMode = static_cast<int32_t>(word & 0x7FFFFFFFu);
    *streamType = word >> 31;
}

// The stream ID counts when it is non-empty and the channel is -1.
inline bool PreviewUsesStreamId(const PREVIEW_PARA& p)
{
    return p.sStreamID[0] != '\0' && p.lChannel == -1;
}
