// Program-stream packer: wraps single frames into MPEG-2 program-stream
// packets (pack header, system header, program stream map with the maker's
// descriptors, PES). Plain functions over caller-owned state; no allocation,
// no lock.
#pragma once
#include <cstdint>

enum : uint32_t {
    PSMUX_OK = 1,
    PSMUX_ERR_NULL = 0x80000000,
    PSMUX_ERR_OVERFLOW = 0x80000001,
    PSMUX_ERR_KIND = 0x80000003,
};

enum : uint32_t {
    PSMUX_MAX_PES = 65496,
    PSMUX_STATE_SIZE = 152,
};

struct PSMUX_PARAM {
    uint32_t nStreamMask;       // bit 0 video, 1 audio, 2 private data
    uint32_t nRateBase;         // mux rate = rate base / 50 + 1
    uint32_t nMaxPesSize;
    uint32_t nVideoType, nAudioType, nPrivateType;
    uint32_t nDescFlags;        // bit 0 0x40, 1 0x41, 2 0x42, 3 0x43, 4 0x44, 5 0x2A
    uint32_t nReserved0;
    uint32_t nSeqOption;
    uint32_t nReserved1[2];
    uint32_t nTimeCode;         // low 3 bits into descriptor 0x40
    uint32_t nReserved2;
    uint32_t nRegWords[4];      // descriptor 0x41
    // video description
    uint32_t nVideoUnused[2];
    uint32_t nVersion, nYear, nMonth, nDay;
    uint32_t nWidth, nHeight;
    uint32_t nFlagA, nCodeB, nFlagC, nFlagD, nCodeE, nFlagF;
    uint32_t nFrameDuration;    // 90 kHz ticks; 0 means 25 frames per second for 0x2A
    uint32_t nCodeG, nFlagH;
    uint32_t nForce44;
    uint32_t nValue44a, nValue44b, nWidth44, nHeight44;
    // audio description
    uint32_t nAudioUnused;
    uint32_t nAudioValue;
    uint32_t nChannelsMinus1;
    uint32_t nSampleRate, nBitRate;
};

struct PSMUX_MEM {
    uint32_t nSize;             // written by PSMUX_GetMemSize
    void* pMem;                 // state memory of that size
    PSMUX_PARAM stParam;
};

struct PSMUX_FRAME {
    uint32_t nKind;             // 0..3 video (3 key), 4 audio, 5 private data
    uint32_t bFirstPiece, bLastPiece;
    uint32_t bKey;              // system header and map before the frame
    uint32_t bFrameStart, bFrameEnd;
    uint32_t nScr;              // 45 kHz
    uint32_t nPts;              // 45 kHz
    uint32_t nSequence;
    const uint8_t* pData;
    uint32_t nLength;
    uint8_t* pOut;
    uint32_t nOutLength;        // written
    uint32_t nOutCapacity;
    uint32_t nScrambling;
    uint32_t nMark;             // 16-bit company mark for 0x40
    uint32_t nMarkValue;
    uint32_t nYear, nMonth, nDay, nHour, nMinute, nSecond, nMillisecond;
};

uint32_t PSMUX_GetMemSize(PSMUX_MEM* mem);
uint32_t PSMUX_Create(PSMUX_MEM* mem, void** state);
uint32_t PSMUX_SetParams(void* state, const PSMUX_PARAM* param);
uint32_t PSMUX_PackFrame(void* state, PSMUX_FRAME* frame);
// CRC-32 of MPEG-2 systems, returned with its four bytes reversed: stored
// least significant byte first it lands in the stream's big-endian order.
uint32_t PSMUX_Crc32(const uint8_t* data, uint32_t length);
