// Description of an opened input, as the sources report it (the handle API
// hands the same record out as its media information).
#pragma once
#include <cstdint>

#include "handle/QdRecords.h"

struct STREAM_VIDEO_INFO {
    uint32_t nCodec;
    uint32_t nFirstFrameHigh, nFirstFrameLow;
    uint32_t nLastFrameHigh, nLastFrameLow;
    uint32_t nStartTimeHigh, nStartTimeLow; // ms
    uint32_t nEndTimeHigh, nEndTimeLow;
    uint32_t nReserved;
    QD_SYSTEM_TIME* pStartAbsTime;
    QD_SYSTEM_TIME* pEndAbsTime;
};

// The span from the first to the last video time in ms. Sources give 32-bit
// times (the high words 0) taken from a recorder's running clock, which may
// pass 2^32 ms inside a recording: then the span is the modular difference.
inline uint64_t VideoTimeSpan(const STREAM_VIDEO_INFO& v)
{
    if (v.nStartTimeHigh == 0 && v.nEndTimeHigh == 0)
        return (uint32_t)(v.nEndTimeLow - v.nStartTimeLow);
    const uint64_t first = ((uint64_t)v.nStartTimeHigh << 32) | v.nStartTimeLow;
    const uint64_t last = ((uint64_t)v.nEndTimeHigh << 32) | v.nEndTimeLow;
    return last > first ? last - first : 0;
}

struct STREAM_AUDIO_INFO {
    uint32_t nCodec;
    uint32_t nChannels;
    uint32_t nBitsPerSample;
    uint32_t nSampleRate;
    uint32_t nBitRate;
    uint32_t nReserved;
    QD_SYSTEM_TIME* pStartAbsTime;
    QD_SYSTEM_TIME* pEndAbsTime;
};

struct STREAM_PRIVATE_INFO {
    uint32_t nType;
    QD_SYSTEM_TIME* pStartAbsTime;
    QD_SYSTEM_TIME* pEndAbsTime;
};

// The pointed-to records belong to the source that filled this one.
struct STREAM_INFO {
    uint32_t nDemux;          // 1 from the file demultiplexer sources
    uint32_t nSystemFormat;   // 1 maker's stream, 2 PS, 3 TS, 4 RTP
    uint32_t nVideoCount;
    uint32_t nAudioCount;
    uint32_t nPrivateCount;
    uint32_t nWidth;
    uint32_t nHeight;
    uint32_t nDataOffset;
    STREAM_VIDEO_INFO* pVideo[8];
    STREAM_AUDIO_INFO* pAudio[4];
    STREAM_PRIVATE_INFO* pPrivate[4];
};
typedef STREAM_INFO QD_MEDIA_INFO;

// System formats of a stream.
enum : uint16_t {
    SYSTEM_FORMAT_MAKER = 1,
    SYSTEM_FORMAT_PS = 2,
    SYSTEM_FORMAT_TS = 3,
    SYSTEM_FORMAT_RTP = 4,
};
