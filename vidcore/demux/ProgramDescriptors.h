// The maker's descriptors in program stream maps and program map tables: the
// byte layout of tags 0x40 to 0x44 and the walk over a descriptor block that
// the file readers share. Offsets count from the tag byte; values big-endian.
#pragma once
#include <cstdint>

enum : uint8_t {
    DESC_TAG_DATE = 0x40,
    DESC_TAG_DEVICE = 0x41,
    DESC_TAG_VIDEO = 0x42,
    DESC_TAG_AUDIO = 0x43,
    DESC_TAG_DISPLAY = 0x44,
};
// Content lengths (the length byte) of the forms that are read.
enum : uint8_t {
    DESC_LEN_DATE = 14,
    DESC_LEN_DEVICE = 18,
    DESC_LEN_VIDEO = 14,
    DESC_LEN_AUDIO = 10,
    DESC_LEN_DISPLAY = 10,
};

struct DESC_DATE {
    uint32_t nYear;         // full year
    uint32_t nMonth;
    uint32_t nDay;
    uint32_t nHour;
    uint32_t nMinute;
    uint32_t nSecond;
    uint32_t nMillisecond;
    uint32_t nCode;         // bits 2-0 of byte 11 (encryption kind)
};
struct DESC_VIDEO {
    uint32_t nWidth;
    uint32_t nHeight;
    uint32_t nInterlace;    // bit 7 of byte 10
    uint32_t nBFrames;      // bits 6-5 of byte 10
    uint32_t nCodeG;        // bits 7-5 of byte 11
    uint32_t nInterval;     // frame duration in 90 kHz ticks (23 bits)
};
struct DESC_AUDIO {
    uint32_t nChannels;
    uint32_t nSampleRate;
    uint32_t nBitRate;
};
struct DESC_DISPLAY {
    uint32_t nValue1;       // bytes 2-3
    uint32_t nValue2;       // 14 bits: byte 4 bits 6-0, byte 5 bits 7-1
    uint32_t nWidth;
    uint32_t nHeight;
};

// Bytes 2-3 hold the company mark "ZQ" (tags 0x40 and 0x41).
bool HasCompanyMark(const uint8_t* desc);
// Each reads a descriptor whose whole content lies in the given bytes.
void ReadDateDescriptor(const uint8_t* desc, DESC_DATE* out);
// The four 32-bit words at 4, 8, 12, 16, least significant byte first.
void ReadDeviceDescriptor(const uint8_t* desc, uint32_t out[4]);
void ReadVideoDescriptor(const uint8_t* desc, DESC_VIDEO* out);
void ReadAudioDescriptor(const uint8_t* desc, DESC_AUDIO* out);
void ReadDisplayDescriptor(const uint8_t* desc, DESC_DISPLAY* out);

// How a reader treats the company mark of tags 0x40 and 0x41.
enum DESC_MARK_RULE {
    // The mark decides: "ZQ" sets it and the content is read; else it is
    // cleared and the content is not read.
    DESC_MARK_GATES = 0,
    // The content is read whatever the mark; a wrong mark writes a line.
    DESC_MARK_WARN_TS_SOURCE = 1,
    DESC_MARK_WARN_DEMUX = 2,
};

// A reader's running stream state: values stay until the next descriptor of
// the same tag replaces them.
struct DESC_STATE {
    int nCompanyMark;
    int bDate;
    DESC_DATE stDate;
    int bVideo;
    DESC_VIDEO stVideo;
    int bAudio;
    DESC_AUDIO stAudio;
    int bDisplay;           // cleared by each video descriptor
    DESC_DISPLAY stDisplay;
};

// Walks a block: 0 when walked to its end, -2 when a descriptor does not
// fit (fewer than 2 bytes left, or its length runs past the block).
int WalkProgramDescriptors(const uint8_t* block, uint32_t length, DESC_MARK_RULE rule, DESC_STATE* state);

// Writers of the same forms, for the packer's program stream map. Each writes
// the whole descriptor (tag, length, content) and returns its size.
struct DESC_DATE_OUT {
    uint32_t nMark;         // 16-bit company mark, "ZQ" = 0x5A51
    uint32_t nYear, nMonth, nDay, nHour, nMinute, nSecond, nMillisecond;
    uint32_t nCode;         // 3 bits
    uint32_t nMarkValue;    // byte
};
struct DESC_VIDEO_OUT {
    uint32_t nVersion;      // 16 bits
    uint32_t nYear, nMonth, nDay;
    uint32_t nWidth, nHeight;
    uint32_t nFlagA, nCodeB, nFlagC, nFlagD, nCodeE, nCodeG, nFlagH, nFlagF;
    uint32_t nDuration;     // 90 kHz ticks, 23 bits
};
int WriteDateDescriptor(uint8_t* out, const DESC_DATE_OUT* in);                    // 16 bytes
int WriteDeviceDescriptor(uint8_t* out, const uint32_t words[4]);                  // 20 bytes
int WriteVideoDescriptor(uint8_t* out, const DESC_VIDEO_OUT* in);                  // 16 bytes
int WriteAudioDescriptor(uint8_t* out, uint32_t value, uint32_t channelsMinus1, uint32_t sampleRate,
                         uint32_t bitRate);                                        // 12 bytes
int WriteDisplayDescriptor(uint8_t* out, uint32_t value1, uint32_t value2, uint32_t width,
                           uint32_t height);                                       // 12 bytes
