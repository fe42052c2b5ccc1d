#include "splitter/AudioFrameHeader.h"

bool ReadMpegAudioHeader(const uint8_t* d, uint32_t n, AUDIO_PARA* a)
{
    if (!d || n < 4 || d[0] != 0xFF || (d[1] & 0xE0) != 0xE0)
        return false;
    uint32_t version = (d[1] >> 3) & 3; // 3 MPEG-1, 2 MPEG-2, 0 MPEG-2.5
    uint32_t layer = (d[1] >> 1) & 3;   // 3 I, 2 II, 1 III
    uint32_t rateIndex = d[2] >> 4, srIndex = (d[2] >> 2) & 3;
    if (version == 1 || layer == 0 || rateIndex == 0 || rateIndex == 15 || srIndex == 3)
        return false;
    static const uint16_t kRates[3][3] = {{44100, 48000, 32000}, {22050, 24000, 16000}, {11025, 12000, 8000}};
    static const uint16_t kKbps[5][15] = {
        {0, 32, 64, 96, 128, 160, 192, 224, 256, 288, 320, 352, 384, 416, 448},
        {0, 32, 48, 56, 64, 80, 96, 112, 128, 160, 192, 224, 256, 320, 384},
        {0, 32, 40, 48, 56, 64, 80, 96, 112, 128, 160, 192, 224, 256, 320},
        {0, 32, 48, 56, 64, 80, 96, 112, 128, 144, 160, 176, 192, 224, 256},
        {0, 8, 16, 24, 32, 40, 48, 56, 64, 80, 96, 112, 128, 144, 160},
    };
    uint32_t v = version == 3 ? 0 : version == 2 ? 1 : 2;
    uint32_t table = v == 0 ? 3 - layer : (layer == 3 ? 3 : 4);
    uint32_t samples = layer == 3 ? 384 : (layer == 1 && v != 0) ? 576 : 1152;
    a->nSampleRate = kRates[v][srIndex];
    a->nBitRate = kKbps[table][rateIndex] * 1000;
    a->nChannels = (d[3] >> 6) == 3 ? 1 : 2;
    a->nBitsPerSample = 16;
    a->nDuration = (int32_t)(samples * 1000 / (uint32_t)a->nSampleRate);
    return true;
}

bool ReadAdtsHeader(const uint8_t* d, uint32_t n, AUDIO_PARA* a)
{
    if (!d || n < 7 || d[0] != 0xFF || (d[1] & 0xF6) != 0xF0)
        return false;
    static const uint32_t kRates[13] = {96000, 88200, 64000, 48000, 44100, 32000, 24000,
                                        22050, 16000, 12000, 11025, 8000,  7350};
    uint32_t srIndex = (d[2] >> 2) & 0xF;
    uint32_t config = ((d[2] & 1u) << 2) | (d[3] >> 6);
    uint32_t frameLength = ((d[3] & 3u) << 11) | ((uint32_t)d[4] << 3) | (d[5] >> 5);
    uint32_t blocks = (d[6] & 3u) + 1;
    if (srIndex >= 13 || config == 0 || frameLength < 7)
        return false;
    uint32_t rate = kRates[srIndex];
    a->nSampleRate = (int32_t)rate;
    a->nChannels = config == 7 ? 8 : (int32_t)config;
    a->nBitsPerSample = 16;
    // 1024 samples a raw data block.
    a->nBitRate = (int32_t)((uint64_t)frameLength * 8 * rate / (1024u * blocks));
    a->nDuration = (int32_t)(1024u * blocks * 1000 / rate);
    return true;
}

uint32_t AudioFrameBytes(uint32_t codec, const uint8_t* d, uint32_t n, uint32_t* samples, uint32_t* rate)
{
    AUDIO_PARA a{};
    uint32_t bytes = 0, count = 0;
    if (codec == 0x2001 && ReadAdtsHeader(d, n, &a)) {
        bytes = ((d[3] & 3u) << 11) | ((uint32_t)d[4] << 3) | (d[5] >> 5);
        count = 1024u * ((d[6] & 3u) + 1);
    } else if (codec == 0x2000 && ReadMpegAudioHeader(d, n, &a)) {
        const uint32_t layer = (d[1] >> 1) & 3, mpeg1 = ((d[1] >> 3) & 3) == 3, padding = (d[2] >> 1) & 1;
        const uint32_t rate = (uint32_t)a.nSampleRate, bits = (uint32_t)a.nBitRate;
        if (layer == 3) {
            count = 384;
            bytes = (12 * bits / rate + padding) * 4;
        } else {
            count = layer == 1 && !mpeg1 ? 576 : 1152;
            bytes = count / 8 * bits / rate + padding;
        }
    }
    if (bytes == 0 || bytes > n)
        return 0;
    if (samples)
        *samples = count;
    if (rate)
        *rate = (uint32_t)a.nSampleRate;
    return bytes;
}
