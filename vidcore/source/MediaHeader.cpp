#include "source/MediaHeader.h"

#include <cstring>

#include "graph/ErrorCodes.h"
#include "splitter/ByteOrder.h"

uint32_t ReadMediaTag(const uint8_t* b) { return ReadLE32(b); }

bool IsOlderMediaTag(uint32_t tag)
{
    return tag == MEDIA_TAG_4ZQB || tag == MEDIA_TAG_4WQB || tag == MEDIA_TAG_4WVB || tag == MEDIA_TAG_2WVB;
}

void ReadMediaHeader(const uint8_t* b, MEDIA_HEADER* h)
{
    h->dwTag = ReadLE32(b + 0);
    h->wReserved4 = ReadLE16(b + 4);
    h->wReserved6 = ReadLE16(b + 6);
    h->wSystemFormat = ReadLE16(b + 8);
    h->wVideoCodec = ReadLE16(b + 10);
    h->wAudioCodec = ReadLE16(b + 12);
    h->byChannels = b[14];
    h->byBitsPerSample = b[15];
    h->dwSampleRate = ReadLE32(b + 16);
    h->dwBitRate = ReadLE32(b + 20);
    std::memcpy(h->byReserved, b + 24, sizeof(h->byReserved));
}

void WriteMediaHeader(const MEDIA_HEADER& h, uint8_t* b)
{
    WriteLE32(b + 0, h.dwTag);
    WriteLE16(b + 4, h.wReserved4);
    WriteLE16(b + 6, h.wReserved6);
    WriteLE16(b + 8, h.wSystemFormat);
    WriteLE16(b + 10, h.wVideoCodec);
    WriteLE16(b + 12, h.wAudioCodec);
    b[14] = h.byChannels;
    b[15] = h.byBitsPerSample;
    WriteLE32(b + 16, h.dwSampleRate);
    WriteLE32(b + 20, h.dwBitRate);
    std::memcpy(b + 24, h.byReserved, sizeof(h.byReserved));
}

void ReadMediaHeaderOld(const uint8_t* b, MEDIA_HEADER_OLD* h)
{
    h->dwTag = ReadLE32(b + 0);
    h->dwReserved4 = ReadLE32(b + 4);
    h->dwVersion = ReadLE32(b + 8);
    std::memcpy(h->byReserved12, b + 12, sizeof(h->byReserved12));
    h->wVideoStandard = ReadLE16(b + 18);
    h->wChannelCode = ReadLE16(b + 20);
    h->wBitsPerSample = ReadLE16(b + 22);
    h->dwSampleRate = ReadLE32(b + 24);
    h->dwSizeWord = ReadLE32(b + 28);
    h->dwAudioCode = ReadLE32(b + 32);
    h->dwFlags = ReadLE32(b + 36);
}

void WriteMediaHeaderOld(const MEDIA_HEADER_OLD& h, uint8_t* b)
{
    WriteLE32(b + 0, h.dwTag);
    WriteLE32(b + 4, h.dwReserved4);
    WriteLE32(b + 8, h.dwVersion);
    std::memcpy(b + 12, h.byReserved12, sizeof(h.byReserved12));
    WriteLE16(b + 18, h.wVideoStandard);
    WriteLE16(b + 20, h.wChannelCode);
    WriteLE16(b + 22, h.wBitsPerSample);
    WriteLE32(b + 24, h.dwSampleRate);
    WriteLE32(b + 28, h.dwSizeWord);
    WriteLE32(b + 32, h.dwAudioCode);
    WriteLE32(b + 36, h.dwFlags);
}

uint32_t OlderTagVideoCodec(uint32_t tag)
{
    switch (tag) {
    case MEDIA_TAG_4ZQB: return 1;
    case MEDIA_TAG_4WQB:
    case MEDIA_TAG_4WVB: return 3;
    case MEDIA_TAG_2WVB: return 2;
    default: return 0;
    }
}

uint32_t ReadMediaHeaderDesc(const uint8_t* data, uint32_t length, MEDIA_HEADER_DESC* d)
{
    if (!data || !d || length < MEDIA_HEADER_SIZE)
        return QD_ERR_PARAM;
    std::memset(d, 0, sizeof(*d));
    uint32_t tag = ReadMediaTag(data);
    if (tag == MEDIA_TAG_ZQWB) {
        MEDIA_HEADER h;
        ReadMediaHeader(data, &h);
        d->nSystemFormat = h.wSystemFormat;
        d->nVideoCodec = h.wVideoCodec;
        d->nHasVideo = h.wVideoCodec != 0;
        if (h.wAudioCodec != 0) {
            d->nHasAudio = 1;
            d->nAudioCodec = h.wAudioCodec;
            d->nChannels = h.byChannels;
            d->nBitsPerSample = h.byBitsPerSample;
            d->nSampleRate = h.dwSampleRate;
            d->nBitRate = h.dwBitRate;
        }
        return QD_OK;
    }
    if (!IsOlderMediaTag(tag))
        return QD_ERR_NOT_SUPPORTED;
    MEDIA_HEADER_OLD h;
    ReadMediaHeaderOld(data, &h);
    // Older headers always describe both streams.
    d->nOlderForm = 1;
    d->nSystemFormat = SYSTEM_FORMAT_MAKER;
    d->nHasVideo = 1;
    d->nVideoCodec = OlderTagVideoCodec(tag);
    d->nHasAudio = 1;
    d->nAudioCodec = h.dwAudioCode;
    d->nChannels = h.wChannelCode;
    d->nBitsPerSample = h.wBitsPerSample;
    d->nSampleRate = h.dwSampleRate;
    d->nBitRate = 1;
    return QD_OK;
}

int FindHeader(const uint8_t* data, uint32_t length, uint32_t* offset, uint32_t* systemFormat)
{
    if (!data || !offset || length < MEDIA_HEADER_SIZE)
        return 0;
    for (uint32_t i = 0; i < length - MEDIA_HEADER_SIZE; ++i) {
        uint32_t tag = ReadLE32(data + i);
        uint32_t format;
        if (tag == MEDIA_TAG_4ZQB || tag == MEDIA_TAG_4WQB || tag == MEDIA_TAG_4WVB)
            format = SYSTEM_FORMAT_MAKER;
        else if (tag == MEDIA_TAG_ZQWB)
            format = ReadLE16(data + i + 8);
        else
            continue;
        if (systemFormat)
            *systemFormat = format;
        *offset = i;
        return 1;
    }
    return 0;
}

void BuildHeader(const STREAM_PROBE_INFO& p, uint8_t* b, uint32_t* systemFormat)
{
    if (!b)
        return;
    WriteLE32(b + 0, MEDIA_TAG_ZQWB);
    if (p.wSystemFormat >= 1 && p.wSystemFormat <= 3)
        WriteLE16(b + 8, p.wSystemFormat);
    uint16_t v = p.wVideoCodec;
    WriteLE16(b + 10, (v == 1 || v == 2 || v == 3 || v == 0x100) ? v : 0);
    uint16_t a = p.wAudioCodec;
    // AAC (0x2001) kept too: the transport stream file source follows its stream type.
    bool keep = a == 0x2000 || a == 0x2001 || a == 0x7110 || a == 0x7111 || a == 0x7221 || a == 0x7260;
    WriteLE16(b + 12, keep ? a : 0);
    b[14] = p.byChannels;
    b[15] = p.byBitsPerSample;
    WriteLE32(b + 16, p.dwSampleRate);
    WriteLE32(b + 20, p.dwBitRate);
    if (systemFormat)
        *systemFormat = ReadLE16(b + 8);
}

void RebuildHeader(const STREAM_INFO& info, uint8_t* b)
{
    if (!b)
        return;
    WriteLE32(b + 0, MEDIA_TAG_ZQWB);
    WriteLE32(b + 4, 0);
    WriteLE16(b + 8, (uint16_t)info.nSystemFormat);
    if (info.nVideoCount > 0 && info.pVideo[0])
        WriteLE16(b + 10, (uint16_t)info.pVideo[0]->nCodec);
    if (info.nAudioCount > 0 && info.pAudio[0]) {
        const STREAM_AUDIO_INFO& a = *info.pAudio[0];
        WriteLE16(b + 12, (uint16_t)a.nCodec);
        b[14] = (uint8_t)a.nChannels;
        b[15] = (uint8_t)a.nBitsPerSample;
        WriteLE32(b + 16, a.nSampleRate);
        WriteLE32(b + 20, a.nBitRate);
    }
}
