/*
 * Recognises a media header by its first four bytes, or builds one from a probe's result, with
 * numbers stored low byte first.
 */
#include "FileMediaHeader.h"

#include <cstring>

namespace {

void Put16(uint8_t* p, uint16_t v)
{
    p[0] = static_cast<uint8_t>(v);
    p[1] = static_cast<uint8_t>(v >> 8);
}

void Put32(uint8_t* p, uint32_t v)
{
    // For example, 48000 is 0x0000BB80 and is stored as 80 BB 00 00.
    for (int i = 0; i < 4; ++i)
        p[i] = static_cast<uint8_t>(v >> (8 * i));
}

} // namespace

bool HasMediaHeaderTag(const uint8_t* data, size_t length)
{
    if (!data || length < 4)
        return false;
    static const char* const kTags[] = {"ZQWB", "4ZQB", "4WQB", "4WVB", "2WVB"};
    for (const char* tag : kTags)
        if (std::memcmp(data, tag, 4) == 0)
            return true;
    return false;
}

MediaHeaderBytes MediaHeaderFromProbe(const MEDIA_PROBE_RESULT& probed)
{
    // Zeroed first, so bytes 6, 7 and 20 onward, which nothing below writes, stay zero.
    MediaHeaderBytes h{};
    std::memcpy(h.data(), "ZQWB", 4);
    Put16(h.data() + 4, 0x0101);
    Put16(h.data() + 8, probed.systemFormat);
    Put16(h.data() + 10, probed.videoCodec);
    Put16(h.data() + 12, probed.audioCodec);
    h[14] = probed.channels;
    h[15] = probed.bitsPerSample;
    Put32(h.data() + 16, probed.sampleRate);
    return h;
}
