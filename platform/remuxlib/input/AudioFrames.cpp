/*
 * Recognises an ADTS or MPEG audio frame by its first bytes and works out its length, sample count
 * and sample rate. Both readers depend on nothing but the bytes passed in, so a caller can try one
 * offset after another until a header is accepted. Sync bits also turn up by chance inside audio
 * data, which is why reserved field values are refused as well.
 */
#include "input/AudioFrames.h"

namespace rmx {

bool ReadAdtsHeader(const uint8_t* d, size_t n, AudioFrameInfo* out)
{
    static const uint32_t rates[13] = {96000, 88200, 64000, 48000, 44100, 32000, 24000,
                                       22050, 16000, 12000, 11025, 8000,  7350};
    if (n < 7 || d[0] != 0xFF || (d[1] & 0xF6) != 0xF0)
        return false;
    uint32_t sf = (d[2] >> 2) & 0x0F;
    uint32_t len = ((uint32_t)(d[3] & 3) << 11) | ((uint32_t)d[4] << 3) | (d[5] >> 5);
    // A clear low bit in d[1] means a CRC follows, making the header 9 bytes. A length shorter
    // than the header is refused, so a caller that steps by it moves forward.
    uint32_t headLen = (d[1] & 1) ? 7 : 9;
    if (sf > 12 || len < headLen)
        return false;
    out->length = len;
    out->samples = 1024 * ((d[6] & 3) + 1u);
    out->sampleRate = rates[sf];
    return true;
}

bool ReadMpaHeader(const uint8_t* d, size_t n, AudioFrameInfo* out)
{
    // Bit rates in kbit/s by version group and layer.
    static const uint16_t v1[3][15] = {
        {0, 32, 64, 96, 128, 160, 192, 224, 256, 288, 320, 352, 384, 416, 448},
        {0, 32, 48, 56, 64, 80, 96, 112, 128, 160, 192, 224, 256, 320, 384},
        {0, 32, 40, 48, 56, 64, 80, 96, 112, 128, 160, 192, 224, 256, 320}};
    static const uint16_t v2[2][15] = {{0, 32, 48, 56, 64, 80, 96, 112, 128, 144, 160, 176, 192, 224, 256},
                                       {0, 8, 16, 24, 32, 40, 48, 56, 64, 80, 96, 112, 128, 144, 160}};
    static const uint32_t rates[3][3] = {{44100, 48000, 32000}, {22050, 24000, 16000}, {11025, 12000, 8000}};
    if (n < 4 || d[0] != 0xFF || (d[1] & 0xE0) != 0xE0)
        return false;
    uint32_t version = (d[1] >> 3) & 3; // 3 MPEG-1, 2 MPEG-2, 0 MPEG-2.5
    uint32_t layer = (d[1] >> 1) & 3;   // 3 layer I, 2 II, 1 III
    uint32_t bi = d[2] >> 4, si = (d[2] >> 2) & 3, pad = (d[2] >> 1) & 1;
    // Bit rate index 0 is the free format, whose length cannot be computed from a table. Layer 0,
    // bi 15 and si 3 would index past the tables.
    if (version == 1 || layer == 0 || bi == 0 || bi == 15 || si == 3)
        return false;
    uint32_t l = 3 - layer; // 0 layer I, 1 II, 2 III
    uint32_t kbps = version == 3 ? v1[l][bi] : v2[l == 0 ? 0 : 1][bi];
    uint32_t rate = rates[version == 3 ? 0 : version == 2 ? 1 : 2][si];
    uint32_t br = kbps * 1000;
    if (l == 0) {
        out->length = (12 * br / rate + pad) * 4;
        out->samples = 384;
    } else if (l == 1 || version == 3) {
        // 128 kbit/s at 44100 Hz: 144 * 128000 / 44100 gives 417 bytes, or 418 with padding.
        out->length = 144 * br / rate + pad;
        out->samples = 1152;
    } else {
        out->length = 72 * br / rate + pad;
        out->samples = 576;
    }
    out->sampleRate = rate;
    return out->length >= 4;
}

} // namespace rmx
