// The transport-stream packet rules of the file source and the file
// demultiplexer: one program followed through its tables, one video and one
// audio stream, frames collected as elementary-stream payload per PTS.
#pragma once
#include <cstdint>

#include "demux/ProgramDescriptors.h"

enum : uint32_t { TS_PACKET_SIZE = 188, TS_NO_PID = 0xFFFF };

// Frame types: the classifier's kinds for video (3 key, 1 and 2 other
// pictures, 0 none), 4 audio.
enum : uint32_t { TS_FRAME_AUDIO = 4 };

struct TS_FRAME_STATE {
    uint32_t nFrameType;
    uint32_t nPatDone, nPmtDone;
    uint32_t nPmtPid, nProgram;
    uint8_t* pPayload;
    uint32_t nPayloadLength, nPayloadCapacity;
    uint32_t nCurrentPid;
    uint32_t nPts;                 // 45 kHz
    uint32_t nVideoType, nAudioType;
    uint16_t wVideoPid, wAudioPid;
    uint32_t nFrameCount;
    uint32_t nWidth, nHeight;
    uint32_t nStarted;             // a key frame was classified
    uint32_t nInterval;            // 90 kHz ticks of the last classified rate; 0 none
    DESC_STATE stDesc;
};

// Results of reading one packet.
enum TS_STEP {
    TS_STEP_MORE = 0,      // fewer than 188 bytes
    TS_STEP_INVALID,       // resynchronise
    TS_STEP_PASSED,        // taken, no frame completed
    TS_STEP_COMPLETE,      // a frame is complete; the packet was not taken
};

// Which of the two readers: they end frames and read descriptors differently.
enum TS_RULES { TS_RULES_SOURCE = 0, TS_RULES_DEMUX = 1 };

void TsInitState(TS_FRAME_STATE* s);
void TsFreeState(TS_FRAME_STATE* s);
// Forgets the frame being collected and the counting, keeps the tables.
void TsResetFrame(TS_FRAME_STATE* s);
// Reads the packet at p (n bytes available). On TS_STEP_COMPLETE the
// collected payload is still there for the caller to finish.
TS_STEP TsReadPacket(TS_FRAME_STATE* s, const uint8_t* p, uint32_t n, TS_RULES rules);
// Offset of the next byte 0x47 after the first, or n when there is none.
uint32_t TsResyncOffset(const uint8_t* p, uint32_t n);
// Classifies the collected video payload into the state: 0, or the
// classifier's error. Counts a picture once a key frame was seen.
uint32_t TsClassifyVideo(TS_FRAME_STATE* s);
