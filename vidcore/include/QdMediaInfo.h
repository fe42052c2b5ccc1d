/* Description of an opened input: what QD_GetMediaInfo hands out, and what
 * the engine's sources report. */
#ifndef QD_MEDIA_INFO_H
#define QD_MEDIA_INFO_H
#include <stdint.h>

#include "QdRecords.h"

#ifdef __cplusplus
extern "C" {
#endif

// 64-bit values are held as a high and a low 32-bit half.
typedef struct STREAM_VIDEO_INFO {
    uint32_t nCodec;
    uint32_t nFirstFrameHigh, nFirstFrameLow;
    uint32_t nLastFrameHigh, nLastFrameLow;
    uint32_t nStartTimeHigh, nStartTimeLow; // ms
    uint32_t nEndTimeHigh, nEndTimeLow;
    uint32_t nReserved;
    QD_SYSTEM_TIME* pStartAbsTime;
    QD_SYSTEM_TIME* pEndAbsTime;
} STREAM_VIDEO_INFO;

typedef struct STREAM_AUDIO_INFO {
    uint32_t nCodec;
    uint32_t nChannels;
    uint32_t nBitsPerSample;
    uint32_t nSampleRate;
    uint32_t nBitRate;
    uint32_t nReserved;
    QD_SYSTEM_TIME* pStartAbsTime;
    QD_SYSTEM_TIME* pEndAbsTime;
} STREAM_AUDIO_INFO;

typedef struct STREAM_PRIVATE_INFO {
    uint32_t nType;
    QD_SYSTEM_TIME* pStartAbsTime;
    QD_SYSTEM_TIME* pEndAbsTime;
} STREAM_PRIVATE_INFO;

// The pointed-to records belong to the engine (the source that filled this
// one) and stay valid while the input stays open.
typedef struct STREAM_INFO {
    uint32_t nDemux;          // 1 from the file demultiplexer sources
    uint32_t nSystemFormat;   // SYSTEM_FORMAT_ below
    uint32_t nVideoCount;
    uint32_t nAudioCount;
    uint32_t nPrivateCount;
    uint32_t nWidth;
    uint32_t nHeight;
    uint32_t nDataOffset;
    STREAM_VIDEO_INFO* pVideo[8];
    STREAM_AUDIO_INFO* pAudio[4];
    STREAM_PRIVATE_INFO* pPrivate[4];
} STREAM_INFO;
typedef STREAM_INFO QD_MEDIA_INFO;

// System formats of a stream.
enum {
    SYSTEM_FORMAT_MAKER = 1,
    SYSTEM_FORMAT_PS = 2,
    SYSTEM_FORMAT_TS = 3,
    SYSTEM_FORMAT_RTP = 4
};

#ifdef __cplusplus
}
#endif

#endif
