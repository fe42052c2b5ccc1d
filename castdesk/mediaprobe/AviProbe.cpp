// The AVI test: the main header and the stream lists of the "hdrl" list.
#include <cstring>

#include "ProbeTests.h"

namespace mediaprobe {
namespace {

// Compares four raw bytes, so case counts: "h264" is listed beside "H264", while "xvid" gives 0,
// which the caller takes as no known codec.
uint16_t VideoFromHandler(const uint8_t* h) {
    static const char* const kMpeg4[] = {"MP4V", "DIVX", "XVID", "FMP4"};
    static const char* const kH264[] = {"H264", "h264", "S264", "s264", "X264", "x264", "avc1"};
    if (!memcmp(h, "MJPG", 4)) return 4;
    for (const char* c : kMpeg4)
        if (!memcmp(h, c, 4)) return 3;
    for (const char* c : kH264)
        if (!memcmp(h, c, 4)) return 0x100;
    return 0;
}

uint16_t AudioFromTag(uint16_t tag) {
    switch (tag) {
    case 1: return 0x1000;
    case 6: return 0x7111;
    case 7: return 0x7110;
    case 0x50: case 0x55: return 0x2000;
    default: return 0;
    }
}

// Stops at the first mark with 12 bytes from its start, so the caller can read the form type at
// offset 8 without a length check. A later mark is not tried if that one proves not to be AVI.
long FindRiff(const uint8_t* d, long length) {
    for (long i = 0; i + 12 <= length; ++i)
        if (!memcmp(d + i, "RIFF", 4)) return i;
    return -1;
}

}  // namespace

// Walks the header lists once, checking each size against what encloses it before moving on. The
// records are written after the last check, so a rejected input leaves both untouched for the
// tests that follow. `info` may be null.
int TestAviData(const uint8_t* d, long length, MEDIA_PROBE_RESULT* result, MEDIA_PROBE_INFO* info) {
    const long riff = FindRiff(d, length);
    if (riff < 0 || memcmp(d + riff + 8, "AVI ", 4) != 0) return -2;
    long at = riff + 12;
    if (length - at < 12 || memcmp(d + at, "LIST", 4) != 0 || memcmp(d + at + 8, "hdrl", 4) != 0) return -2;
    const uint64_t hdrlSize = Le32(d + at + 4);
    // A list's size counts from its type word, hence at least 4. It is compared in 64 bits before
    // the cast, which keeps hdrlEnd inside the data: a list at 12 with size 200 ends at 220.
    if (hdrlSize < 4 || hdrlSize > static_cast<uint64_t>(length - at - 8)) return -2;
    const long hdrlEnd = at + 8 + static_cast<long>(hdrlSize);
    at += 12;
    if (hdrlEnd - at < 8 + 56 || memcmp(d + at, "avih", 4) != 0 || Le32(d + at + 4) != 56) return -2;
    const uint8_t* avih = d + at + 8;
    const uint32_t streams = Le32(avih + 24);
    const uint32_t width = Le32(avih + 32), height = Le32(avih + 36);
    at += 8 + 56;
    uint16_t video = 0, audio = 0, frameRate = 0;
    uint32_t channels = 0, bits = 0, rate = 0, bytesPerSecond = 0;
    // The count comes from the input, but a pass either moves on by at least one list or returns,
    // so a huge count ends at hdrlEnd with -2.
    for (uint32_t i = 0; i < streams; ++i) {
        // Other chunks (such as "JUNK") may stand between the lists.
        while (hdrlEnd - at >= 8 && memcmp(d + at, "LIST", 4) != 0) {
            // RIFF pads odd chunks to an even length: size 5 takes 8 + 5 + 1 = 14 bytes.
            const uint64_t skip = 8 + uint64_t(Le32(d + at + 4)) + (Le32(d + at + 4) & 1);
            if (skip > static_cast<uint64_t>(hdrlEnd - at)) return -2;
            at += static_cast<long>(skip);
        }
        if (hdrlEnd - at < 12 || memcmp(d + at + 8, "strl", 4) != 0) return -2;
        const uint64_t listSize = Le32(d + at + 4);
        if (listSize < 4 || listSize > static_cast<uint64_t>(hdrlEnd - at - 8)) return -2;
        const long listEnd = at + 8 + static_cast<long>(listSize);
        long p = at + 12;
        if (listEnd - p < 8 + 56 || memcmp(d + p, "strh", 4) != 0 || Le32(d + p + 4) != 56) return -2;
        const uint8_t* strh = d + p + 8;
        p += 8 + 56;
        if (listEnd - p < 8 || memcmp(d + p, "strf", 4) != 0) return -2;
        const uint32_t strfSize = Le32(d + p + 4);
        if (strfSize > static_cast<uint32_t>(listEnd - p - 8)) return -2;
        const uint8_t* strf = d + p + 8;
        if (!memcmp(strh, "vids", 4)) {
            if (strfSize < 40) return -2;
            video = VideoFromHandler(strh + 4);
            const uint32_t scale = Le32(strh + 20), rateWord = Le32(strh + 24);
            // Whole frames only: 30000 / 1001 gives 29. A scale of 0 would divide by zero, so 25
            // is used.
            frameRate = static_cast<uint16_t>(scale ? rateWord / scale : 25);
        } else if (!memcmp(strh, "auds", 4)) {
            if (strfSize < 16) return -2;
            audio = AudioFromTag(Le16(strf));
            if (audio) {
                channels = Le16(strf + 2);
                rate = Le32(strf + 4);
                bytesPerSecond = Le32(strf + 8);
                bits = Le16(strf + 14);
            } else {
                // Clears what an earlier audio stream left, so that no rate stays beside a codec
                // of 0.
                channels = bits = rate = bytesPerSecond = 0;
            }
        }
        at = listEnd + static_cast<long>(listSize & 1);
        // The pad byte of the last list may lie beyond the header list; without the clamp `at`
        // would pass hdrlEnd.
        if (at > hdrlEnd) at = hdrlEnd;
    }
    if (!video && !audio) return -2;
    result->systemFormat = 7;
    result->videoCodec = video;
    result->audioCodec = audio;
    result->channels = static_cast<uint8_t>(channels);
    result->bitsPerSample = static_cast<uint8_t>(bits);
    result->sampleRate = rate;
    result->bitRate = bytesPerSecond;
    result->frameRate = frameRate;
    if (info) {
        info->systemFormat = 7;
        if (video) {
            info->videoCount = 1;
            info->video[0].codec = video;
            info->video[0].width = width;
            info->video[0].height = height;
            info->video[0].frameRate = frameRate;
        }
        if (audio) {
            info->audioCount = 1;
            info->audio[0].codec = audio;
            info->audio[0].channels = static_cast<uint8_t>(channels);
            info->audio[0].bitsPerSample = static_cast<uint8_t>(bits);
            info->audio[0].sampleRate = rate;
            info->audio[0].bitRate = bytesPerSecond;
        }
    }
    return 0;
}

int TestAviFile(FILE* file, MEDIA_PROBE_RESULT* result, unsigned char* work, int workSize, MEDIA_PROBE_INFO* info) {
    const long n = FillWorkBuffer(file, work, workSize);
    // The header list must fit whole in the work buffer, since TestAviData sees nothing beyond it.
    if (n < 1024) return -2;
    return TestAviData(work, n, result, info);
}

}  // namespace mediaprobe
