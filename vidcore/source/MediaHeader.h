// The 40-byte media header in front of the maker's recordings and of every
// pushed stream: the current form "ZQWB" and the older forms "4ZQB", "4WQB",
// "4WVB" and "2WVB". A stored format: little-endian, read and written field
// by field.
#pragma once
#include <cstddef>
#include <cstdint>

#include "source/StreamInfo.h"
#include "source/StreamProbeInfo.h"

// The tag compared as one little-endian word of its four characters.
constexpr uint32_t MediaTag(char a, char b, char c, char d)
{
    return (uint32_t)(uint8_t)a | ((uint32_t)(uint8_t)b << 8) | ((uint32_t)(uint8_t)c << 16) |
           ((uint32_t)(uint8_t)d << 24);
}
enum : uint32_t {
    MEDIA_TAG_ZQWB = MediaTag('Z', 'Q', 'W', 'B'),
    MEDIA_TAG_4ZQB = MediaTag('4', 'Z', 'Q', 'B'),
    MEDIA_TAG_4WQB = MediaTag('4', 'W', 'Q', 'B'),
    MEDIA_TAG_4WVB = MediaTag('4', 'W', 'V', 'B'),
    MEDIA_TAG_2WVB = MediaTag('2', 'W', 'V', 'B'),
    MEDIA_HEADER_SIZE = 40,
};

// Current form.
struct MEDIA_HEADER {
    uint32_t dwTag;          // "ZQWB"
    uint16_t wReserved4;
    uint16_t wReserved6;
    uint16_t wSystemFormat;  // 1 maker's stream, 2 PS, 3 TS, 4 RTP
    uint16_t wVideoCodec;    // 0 no video
    uint16_t wAudioCodec;    // 0 no audio
    uint8_t byChannels;
    uint8_t byBitsPerSample;
    uint32_t dwSampleRate;
    uint32_t dwBitRate;
    uint8_t byReserved[16];
};
static_assert(sizeof(MEDIA_HEADER) == 40, "MEDIA_HEADER is 40 bytes");
static_assert(offsetof(MEDIA_HEADER, wSystemFormat) == 8 && offsetof(MEDIA_HEADER, byChannels) == 14 &&
                  offsetof(MEDIA_HEADER, dwSampleRate) == 16 && offsetof(MEDIA_HEADER, byReserved) == 24,
              "MEDIA_HEADER offsets");

// Older forms: the tag implies system format 1 and the video codec.
struct MEDIA_HEADER_OLD {
    uint32_t dwTag;          // "4ZQB", "4WQB", "4WVB" or "2WVB"
    uint32_t dwReserved4;
    uint32_t dwVersion;      // a date in hexadecimal digits, e.g. 0x20040309
    uint8_t byReserved12[6];
    uint16_t wVideoStandard; // 0x1001 or 0x1002, with the size word
    uint16_t wChannelCode;   // 0x1001 one channel, 0x1002 two
    uint16_t wBitsPerSample;
    uint32_t dwSampleRate;
    uint32_t dwSizeWord;     // size code, or width | height << 16
    uint32_t dwAudioCode;
    uint32_t dwFlags;        // bit 0: interlaced source pictures
};
static_assert(sizeof(MEDIA_HEADER_OLD) == 40, "MEDIA_HEADER_OLD is 40 bytes");
static_assert(offsetof(MEDIA_HEADER_OLD, wVideoStandard) == 18 && offsetof(MEDIA_HEADER_OLD, dwSampleRate) == 24 &&
                  offsetof(MEDIA_HEADER_OLD, dwFlags) == 36,
              "MEDIA_HEADER_OLD offsets");

uint32_t ReadMediaTag(const uint8_t* bytes);
bool IsOlderMediaTag(uint32_t tag);
void ReadMediaHeader(const uint8_t* bytes, MEDIA_HEADER* out);
void WriteMediaHeader(const MEDIA_HEADER& in, uint8_t* bytes);
void ReadMediaHeaderOld(const uint8_t* bytes, MEDIA_HEADER_OLD* out);
void WriteMediaHeaderOld(const MEDIA_HEADER_OLD& in, uint8_t* bytes);
// Video codec an older tag implies: "4ZQB" 1, "4WQB" and "4WVB" 3, "2WVB" 2.
uint32_t OlderTagVideoCodec(uint32_t tag);

// What a pushed stream's header says about its streams.
struct MEDIA_HEADER_DESC {
    int nOlderForm;
    uint32_t nSystemFormat;
    int nHasVideo;
    uint32_t nVideoCodec;
    int nHasAudio;
    uint32_t nAudioCodec;
    uint32_t nChannels;
    uint32_t nBitsPerSample;
    uint32_t nSampleRate;
    uint32_t nBitRate;
};
// Accepts all five tags. 0x80000008 for null or fewer than 40 bytes,
// 0x80000004 for another tag.
uint32_t ReadMediaHeaderDesc(const uint8_t* data, uint32_t length, MEDIA_HEADER_DESC* out);

// A header inside data ("ZQWB", "4ZQB", "4WQB", "4WVB"; not "2WVB"): 1 with
// its offset and system format, else 0. One that ends exactly at the end of
// the data is not found.
int FindHeader(const uint8_t* data, uint32_t length, uint32_t* offset, uint32_t* systemFormat);

// Writes a current-form header from a probe result into a 40-byte block;
// bytes 4..7 and 24..39 are left as they are, and so is the system format
// when the probe's is not 1, 2 or 3. *systemFormat gets the header's.
void BuildHeader(const STREAM_PROBE_INFO& probe, uint8_t* header, uint32_t* systemFormat);

// Writes a current-form header from an opened file's stream information;
// bytes 24..39 are left as they are.
void RebuildHeader(const STREAM_INFO& info, uint8_t* header);
