// The program-stream unit rules of the file source and the file
// demultiplexer: pack headers, program stream maps with the maker's
// descriptors and PES packets, read into a frame state one unit at a time.
#pragma once
#include <cstdint>

#include "demux/ProgramDescriptors.h"

// Frame types: 0 a video frame of packets with the PES priority bit clear,
// 1 a frame opened by a pack header, 3 a key frame opened by a map, 4 audio,
// 5 private data. Without the company mark video frames take the
// classifier's kind (1 B, 2 P, 3 key).
enum : uint32_t {
    PS_FRAME_PLAIN = 0,
    PS_FRAME_PACK = 1,
    PS_FRAME_CLASSIFIED_P = 2,
    PS_FRAME_KEY = 3,
    PS_FRAME_AUDIO = 4,
    PS_FRAME_PRIVATE = 5,
};

struct PS_DATE {
    uint32_t nYear, nMonth, nDay, nHour, nMinute, nSecond, nMillisecond;
};

struct PS_FRAME_STATE {
    uint32_t nFrameType;
    uint32_t nStreamId;
    uint32_t nPayloadLength;   // bytes collected in the reader's payload buffer
    uint32_t nPts;             // 45 kHz
    // The stream's running values from here on.
    uint32_t nMapSeen;
    uint32_t nVideoType, nAudioType, nPrivateType;
    uint32_t nCompanyMark;
    uint32_t nFrameNumber;
    uint32_t nWidth, nHeight;
    uint32_t nBFrames;
    uint32_t nInterval;        // 90 kHz ticks
    uint32_t nDisplay, nDisplayWidth, nDisplayHeight;
    uint32_t nChannelsMinus1, nSampleRate, nBitRate;
    uint32_t nAudioDesc;       // an audio descriptor gave the three above
    PS_DATE stDate;
    DESC_STATE stDesc;
};

// Copies the running values (map seen to the end) of one state to another.
void PsCopyStreamValues(PS_FRAME_STATE* to, const PS_FRAME_STATE& from);

enum PS_RULES { PS_RULES_SOURCE = 0, PS_RULES_DEMUX = 1 };
enum : int { PS_UNIT_MORE = -1, PS_UNIT_INVALID = -2 };

struct PS_UNIT {
    uint32_t nSize;
    uint32_t bPes;             // 0xBD, 0xBF, 0xC0 or 0xE0
    uint32_t bNewFrame;        // PES: a new PTS, or another stream than the saved frame's
    uint32_t bLastPiece;       // PES: bit 0 of its last header byte clear
    const uint8_t* pPayload;
    uint32_t nPayload;
};

// Reads the unit at p (n bytes) into the state: PS_UNIT_MORE,
// PS_UNIT_INVALID or 0 with the unit described.
int PsParseUnit(PS_FRAME_STATE* s, uint32_t savedStreamId, const uint8_t* p, uint32_t n, PS_RULES rules,
                PS_UNIT* unit);
// Where to go on after an invalid unit at p: the next start code the rules
// accept after the first byte, else n - 3 (at least 1).
uint32_t PsResyncOffset(const uint8_t* p, uint32_t n, PS_RULES rules);

// The codec code of an audio stream type of a map; 0 for none known.
uint32_t PsAudioCodecOfStreamType(uint32_t type);

// The source's date advance: at most one second carried.
void PsAdvanceDateOneSecond(PS_DATE* d, uint32_t ms);
// The demultiplexer's: every unit carried by division.
void PsAdvanceDateFull(PS_DATE* d, uint32_t ms);
