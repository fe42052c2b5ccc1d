// The media probe: what container and codecs a file or a memory block holds, the
// media of an SDP text, and the picture size of an H.264 sequence parameter set.
#pragma once

#include <cstddef>
#include <cstdint>

#pragma pack(push, 1)
// Defines the packed records and entry points through which callers ask what a file, memory block
// or SDP text holds. The short result is one flat 24-byte record, while the info record holds
// arrays with a count for each kind of stream. Packing is switched on around the records and off
// after them, and the assertions that follow fix sizes and offsets, so the byte layout is part of
// the interface. The entries return 0 for a match, 1 for no match and negative codes for errors.
struct MEDIA_PROBE_RESULT {
    uint8_t reserved0;
    uint8_t reserved1;
    // 1 is the maker's stream, 2 a program stream, 3 a transport stream and 5 MP4; the maker's
    // file test puts 0 here when it fails.
    uint16_t systemFormat;
    uint16_t videoCodec;
    uint16_t frameRate;
    uint16_t audioCodec;
    uint8_t channels;
    uint8_t bitsPerSample;
    uint32_t sampleRate;
    uint32_t bitRate;
    uint32_t reserved2;
};

struct MEDIA_PROBE_VIDEO {
    uint32_t codec;
    // In milliseconds; the MP4 test fills it from whole seconds.
    uint32_t duration;
    uint32_t frameCount;
    uint32_t width;
    uint32_t height;
    // Frames per second. The MPEG and MP4 tests put 25 here when the stream gives no usable
    // timing.
    uint32_t frameRate;
    uint32_t reserved;
};

struct MEDIA_PROBE_AUDIO {
    uint16_t codec;
    uint8_t channels;
    uint8_t bitsPerSample;
    uint32_t sampleRate;
    uint32_t bitRate;
    uint32_t duration;
    uint32_t reserved;
};

struct MEDIA_PROBE_INFO {
    uint8_t reserved0;
    uint8_t reserved1;
    uint16_t systemFormat;
    // 1 when the maker's descriptor was seen in an MPEG stream, 3 for a transport stream without
    // it whose map is on PID 0xFF or 0x62, otherwise 0.
    uint32_t origin;
    uint32_t videoCount;
    uint32_t audioCount;
    uint32_t privateCount;
    // The container tests fill entry 0 only, so a second track of the same kind does not get an
    // entry of its own.
    MEDIA_PROBE_VIDEO video[8];
    MEDIA_PROBE_AUDIO audio[8];
    uint8_t reserved[48];
};

struct SDP_MEDIA {
    uint32_t mediaKind;  // 0 audio, 1 video
    uint32_t codec;
    uint32_t payloadType;
    uint32_t clockRate;
    uint8_t config[1024];
    uint32_t configLength;
    uint32_t spsLength;
    uint32_t ppsLength;
    uint8_t reserved0[12];
    uint32_t width;
    uint32_t height;
    uint8_t reserved1[8];
};

struct SDP_MEDIA_SET {
    SDP_MEDIA media[2];
    uint32_t mediaCount;
};
#pragma pack(pop)

static_assert(sizeof(MEDIA_PROBE_RESULT) == 24, "MEDIA_PROBE_RESULT is 24 bytes");
static_assert(offsetof(MEDIA_PROBE_RESULT, channels) == 10 && offsetof(MEDIA_PROBE_RESULT, sampleRate) == 12 &&
                  offsetof(MEDIA_PROBE_RESULT, reserved2) == 20,
              "MEDIA_PROBE_RESULT offsets");
static_assert(sizeof(MEDIA_PROBE_VIDEO) == 28, "MEDIA_PROBE_VIDEO is 28 bytes");
static_assert(sizeof(MEDIA_PROBE_AUDIO) == 20, "MEDIA_PROBE_AUDIO is 20 bytes");
static_assert(sizeof(MEDIA_PROBE_INFO) == 452, "MEDIA_PROBE_INFO is 452 bytes");
// 20 bytes of header fields, then 8 * 28 = 224 bytes of video up to 244, then 8 * 20 = 160 bytes
// of audio up to 404, then 48 reserved bytes make 452.
static_assert(offsetof(MEDIA_PROBE_INFO, video) == 20 && offsetof(MEDIA_PROBE_INFO, audio) == 244 &&
                  offsetof(MEDIA_PROBE_INFO, reserved) == 404,
              "MEDIA_PROBE_INFO offsets");
static_assert(sizeof(SDP_MEDIA) == 1080, "SDP_MEDIA is 1080 bytes");
static_assert(offsetof(SDP_MEDIA, configLength) == 1040 && offsetof(SDP_MEDIA, width) == 1064,
              "SDP_MEDIA offsets");
static_assert(sizeof(SDP_MEDIA_SET) == 2164, "SDP_MEDIA_SET is 2164 bytes");

// Return codes of the entries.
constexpr int MEDIA_PROBE_MATCHED = 0;
constexpr int MEDIA_PROBE_NO_MATCH = 1;
// The cast turns the unsigned pattern into a negative int, which keeps errors apart from the 0 and
// 1 answers.
constexpr int MEDIA_PROBE_E_ARGUMENT = static_cast<int>(0x80000001u);
constexpr int MEDIA_PROBE_E_OPEN = static_cast<int>(0x80000002u);
constexpr int MEDIA_PROBE_E_SHORT = static_cast<int>(0x80000002u);
constexpr int MEDIA_PROBE_E_ENTRIES = static_cast<int>(0x80000004u);

// The smallest work buffer the buffered tests accept, and what they read at most.
constexpr int MEDIA_PROBE_WORK_MIN = 0x100000;

int MediaProbe_DetectFile(const char* path, MEDIA_PROBE_RESULT* result, unsigned char* workBuffer, int workSize);
int MediaProbe_DetectFileEx(const char* path, MEDIA_PROBE_RESULT* result, unsigned char* workBuffer, int workSize,
                            MEDIA_PROBE_INFO* info);
int MediaProbe_DetectStream(const unsigned char* data, int length, MEDIA_PROBE_RESULT* result);
int MediaProbe_DetectStreamEx(const unsigned char* data, int length, MEDIA_PROBE_RESULT* result,
                              MEDIA_PROBE_INFO* info);
int MediaProbe_GetStreamInfo(const unsigned char* data, int length, MEDIA_PROBE_INFO* info);
int MediaProbe_GetFileInfo(const char* path, MEDIA_PROBE_INFO* info, unsigned char* workBuffer, int workSize);

void Sdp_Parse(const char* text, int length, SDP_MEDIA_SET* set);
void Sdp_AnalyzeSps(const unsigned char* nal, int length, uint32_t* width, uint32_t* height);
