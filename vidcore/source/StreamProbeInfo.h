// What the stream-type probe finds out about data that has no usable media
// header: how it is packed and which codecs it carries.
#pragma once
#include <cstdint>

struct STREAM_PROBE_INFO {
    uint16_t wReserved0;
    uint16_t wSystemFormat; // 1 maker's stream or block format, 2 PS, 3 TS, 5 MP4
    uint16_t wVideoCodec;
    uint16_t wReserved6;
    uint16_t wAudioCodec;
    uint8_t byChannels;
    uint8_t byBitsPerSample;
    uint32_t dwSampleRate;
    uint32_t dwBitRate;
    uint32_t dwReserved;
};
