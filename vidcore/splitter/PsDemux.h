// The packet parser of MPEG-2 program streams and transport streams: one
// packet per call, each PES payload piece handed out as a unit together with
// the maker's descriptors and flag byte. Works in place over the caller's
// bytes, in work memory the caller provides.
#pragma once
#include <cstdint>

enum : uint32_t {
    PSDMX_KIND_PS = 0x5053, // "PS"
    PSDMX_KIND_TS = 0x5453, // "TS"
    PSDMX_MAX_PROGRAMS = 65535,
    PSDMX_MAX_STREAMS = 65,
};

// Results of PSDMX_InputData and of the packet parsers inside it.
enum : uint32_t {
    PSDMX_RESYNCED = 1,
    PSDMX_E_NO_CONTEXT = 0x80000000,
    PSDMX_E_PARAM = 0x80000001,
    PSDMX_E_INCOMPLETE = 0x80000001,
    PSDMX_E_NOT_START = 0x80000002,
    PSDMX_E_BROKEN = 0x80000003,
};

// Bit 0 of a program's descriptor flags: the company mark was seen, so the
// maker's descriptors and unit extras count.
enum : uint32_t { PSDMX_DESC_MARK = 0x1, PSDMX_DESC_DISPLAY = 0x4 };

// A PES packet without a time stamp.
constexpr uint32_t PSDMX_NO_TIME = 0xFFFFFFFFu;

// A program's descriptor area (tags 0x40 and 0x41).
struct PSDMX_PROGRAM_DESC {
    uint32_t nEncryptKind;
    uint32_t dwDevice[4];   // descriptor 0x41, as they lie (little-endian)
    uint32_t nYear;
    uint32_t nMonth;
    uint32_t nDay;
    uint32_t nHour;
    uint32_t nMinute;
    uint32_t nSecond;
    uint32_t nMillisecond;
};
static_assert(sizeof(PSDMX_PROGRAM_DESC) == 48, "program descriptor area is 12 words");

// A stream's descriptor area (tags 0x42 to 0x44). Audio streams use the
// first four words for channels, bits per sample, sample rate and bit rate.
struct PSDMX_STREAM_DESC {
    uint32_t nFirst;        // video: the program number copied at each unit
    uint32_t nWidth;
    uint32_t nHeight;
    uint32_t nInterlace;
    uint32_t nBCount;
    uint32_t nCode3;
    float fFrameRate;
    uint32_t nFlags;        // PSDMX_DESC_DISPLAY: descriptor 0x44 seen
    uint32_t dwValues[4];   // descriptor 0x44
};
static_assert(sizeof(PSDMX_STREAM_DESC) == 48, "stream descriptor area is 12 words");

struct PSDMX_CONTEXT;
struct PSDMX_PROGRAM;

struct PSDMX_STREAM {
    PSDMX_CONTEXT* pOwner;
    uint32_t nContinuity;
    uint32_t nPid;
    uint32_t nStreamType;
    uint32_t nStreamId;
    uint32_t nScrambling;
    uint32_t nPts;          // bits 32..1 of the 33-bit value; PSDMX_NO_TIME none
    uint32_t nDts;
    uint32_t nFlagWord;     // the inverted last byte of the PES header
    PSDMX_STREAM_DESC stDesc;
};

struct PSDMX_PROGRAM {
    PSDMX_CONTEXT* pOwner;
    uint32_t nNumber;
    uint32_t nPmtPid;
    uint32_t nClock;        // PCR or SCR, bits 32..1 of the base
    PSDMX_STREAM* pStreams;
    uint32_t nStreamLimit;
    uint32_t nCurStream;
    uint32_t nKnown;        // stream records filled by a map or table
    uint32_t nDescFlags;
    PSDMX_PROGRAM_DESC stDesc;
};

// Only with the program's company mark.
struct PSDMX_UNIT_EXTRA {
    uint32_t nFlagBit1;
    uint32_t nEndOfFrame;   // bit 0 of the flag word
    uint32_t nFlagBit2;
    uint32_t nScrambling;
    const PSDMX_PROGRAM_DESC* pProgramDesc;
    const PSDMX_STREAM_DESC* pStreamDesc;
};

struct PSDMX_UNIT {
    uint32_t nIndex;        // program index * 65536 + stream index
    uint32_t nStreamType;   // private streams without a type: 0xBD or 0xBF
    uint32_t nClock;
    uint32_t nPts;
    uint32_t nDts;
    const uint8_t* pData;
    uint32_t nLength;
    PSDMX_UNIT_EXTRA* pExtra;
    PSDMX_UNIT_EXTRA stExtra;
};

typedef void (*PSDMX_UNIT_CB)(PSDMX_UNIT* unit, void* user);

struct PSDMX_PARAM {
    uint32_t nKind;
    PSDMX_UNIT_CB pfnUnit;  // none: one packet per call
    void* pUser;
    uint32_t nPrograms;     // 1..65535; 1 for a program stream
    uint32_t nStreams;      // per program, 1..65
    uint32_t nMemSize;      // out of PSDMX_GetMemSize
    void* pMemory;
};

struct PSDMX_CURSOR {
    const uint8_t* pData;
    uint32_t nBytes;
    uint32_t nLeft;         // out
    PSDMX_UNIT* pUnit;      // out: the unit of this call, or none
};

struct PSDMX_CONTEXT {
    uint32_t nKind;
    PSDMX_UNIT_CB pfnUnit;
    void* pUser;
    PSDMX_PROGRAM* pPrograms;
    uint32_t nPrograms;
    uint32_t nCurProgram;
    PSDMX_UNIT stUnit;
    PSDMX_UNIT* pLastUnit;
    uint32_t nLastPts;      // of any PES, for private stream 2
    const uint8_t* pLastPacket; // start of the packet that made the last unit
};

// 0 and the size in param; 0x80000001 for a bad record.
uint32_t PSDMX_GetMemSize(PSDMX_PARAM* param);
// 0 and the context in the work memory; 0x80000001 for null arguments or a
// memory too small.
uint32_t PSDMX_Create(PSDMX_PARAM* param, PSDMX_CONTEXT** context);
// 1 when bytes were skipped to resynchronise, 0 otherwise, 0x80000000
// without a usable context.
uint32_t PSDMX_InputData(PSDMX_CURSOR* cursor, PSDMX_CONTEXT* context);
