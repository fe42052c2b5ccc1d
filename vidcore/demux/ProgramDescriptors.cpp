#include "demux/ProgramDescriptors.h"

#include <cstdio>

namespace {
uint32_t BE16(const uint8_t* p) { return ((uint32_t)p[0] << 8) | p[1]; }
// 22 bits: two bytes and bits 7-2 of the third.
uint32_t Read22(const uint8_t* p) { return BE16(p) * 64 + (p[2] >> 2); }
} // namespace

bool HasCompanyMark(const uint8_t* d) { return d[2] == 'Z' && d[3] == 'Q'; }

void ReadDateDescriptor(const uint8_t* d, DESC_DATE* o)
{
    o->nYear = 2000u + d[6];
    o->nMonth = d[7] >> 4;
    o->nDay = (((uint32_t)d[7] << 1) | (d[8] >> 7)) & 0x1F;
    o->nHour = (d[8] >> 2) & 0x1F;
    o->nMinute = (((uint32_t)d[8] << 4) | (d[9] >> 4)) & 0x3F;
    o->nSecond = (((uint32_t)d[9] << 2) | (d[10] >> 6)) & 0x3F;
    o->nMillisecond = (((uint32_t)d[10] << 5) | (d[11] >> 3)) & 0x3FF;
    o->nCode = d[11] & 7;
}

void ReadDeviceDescriptor(const uint8_t* d, uint32_t out[4])
{
    for (int i = 0; i < 4; ++i) {
        const uint8_t* p = d + 4 + 4 * i;
        out[i] = (uint32_t)p[0] | ((uint32_t)p[1] << 8) | ((uint32_t)p[2] << 16) | ((uint32_t)p[3] << 24);
    }
}

void ReadVideoDescriptor(const uint8_t* d, DESC_VIDEO* o)
{
    o->nWidth = BE16(d + 6);
    o->nHeight = BE16(d + 8);
    o->nInterlace = d[10] >> 7;
    o->nBFrames = (d[10] >> 5) & 3;
    o->nCodeG = d[11] >> 5;
    o->nInterval = BE16(d + 13) * 128 + (d[15] >> 1);
}

void ReadAudioDescriptor(const uint8_t* d, DESC_AUDIO* o)
{
    o->nChannels = (d[4] & 1) + 1u;
    o->nSampleRate = Read22(d + 5);
    o->nBitRate = Read22(d + 8);
}

void ReadDisplayDescriptor(const uint8_t* d, DESC_DISPLAY* o)
{
    o->nValue1 = BE16(d + 2);
    o->nValue2 = (((uint32_t)d[4] & 0x7F) << 7) | (d[5] >> 1);
    o->nWidth = BE16(d + 6);
    o->nHeight = BE16(d + 8);
}

int WalkProgramDescriptors(const uint8_t* block, uint32_t length, DESC_MARK_RULE rule, DESC_STATE* s)
{
    uint32_t pos = 0;
    while (pos < length) {
        uint32_t left = length - pos;
        if (left < 2)
            return -2;
        const uint8_t* d = block + pos;
        uint32_t size = d[1] + 2u;
        if (size > left)
            return -2;
        uint8_t tag = d[0];
        // A form shorter than its fields is passed over like an unknown tag.
        if ((tag == DESC_TAG_DATE && d[1] >= DESC_LEN_DATE) || (tag == DESC_TAG_DEVICE && d[1] >= DESC_LEN_DEVICE)) {
            bool mark = HasCompanyMark(d);
            bool read = true;
            if (rule == DESC_MARK_GATES) {
                s->nCompanyMark = mark ? 1 : 0;
                read = mark;
            } else if (!mark) {
                std::fputs(rule == DESC_MARK_WARN_TS_SOURCE ? "SingleThreadDecode: company mark is not correct!\n"
                                                            : "FileOperator: company mark is not correct!\n",
                           stdout);
            }
            if (read && tag == DESC_TAG_DATE) {
                ReadDateDescriptor(d, &s->stDate);
                s->bDate = 1;
            }
        } else if (tag == DESC_TAG_VIDEO && d[1] >= DESC_LEN_VIDEO) {
            ReadVideoDescriptor(d, &s->stVideo);
            s->bVideo = 1;
            s->bDisplay = 0;
            s->stDisplay = DESC_DISPLAY{};
        } else if (tag == DESC_TAG_AUDIO && d[1] >= DESC_LEN_AUDIO) {
            ReadAudioDescriptor(d, &s->stAudio);
            s->bAudio = 1;
        } else if (tag == DESC_TAG_DISPLAY && d[1] >= DESC_LEN_DISPLAY) {
            ReadDisplayDescriptor(d, &s->stDisplay);
            s->bDisplay = 1;
        }
        pos += size;
    }
    return 0;
}

namespace {
void PutBE16(uint8_t* p, uint32_t v)
{
    p[0] = (uint8_t)(v >> 8);
    p[1] = (uint8_t)v;
}
// 22 bits over three bytes, the two low bits of the last set.
void Put22(uint8_t* p, uint32_t v)
{
    p[0] = (uint8_t)(v >> 14);
    p[1] = (uint8_t)(v >> 6);
    p[2] = (uint8_t)((v << 2) | 3);
}
} // namespace

int WriteDateDescriptor(uint8_t* d, const DESC_DATE_OUT* in)
{
    uint32_t month = in->nMonth & 0xF, day = in->nDay & 0x1F, hour = in->nHour & 0x1F;
    uint32_t minute = in->nMinute & 0x3F, second = in->nSecond & 0x3F, ms = in->nMillisecond & 0x3FF;
    d[0] = DESC_TAG_DATE;
    d[1] = DESC_LEN_DATE;
    PutBE16(d + 2, in->nMark);
    d[4] = 0x01;
    d[5] = 0x00;
    d[6] = (uint8_t)(in->nYear >= 2000 ? in->nYear - 2000 : 0);
    d[7] = (uint8_t)((month << 4) | (day >> 1));
    d[8] = (uint8_t)(((day & 1) << 7) | (hour << 2) | (minute >> 4));
    d[9] = (uint8_t)(((minute & 0xF) << 4) | (second >> 2));
    d[10] = (uint8_t)(((second & 3) << 6) | 0x20 | (ms >> 5));
    d[11] = (uint8_t)(((ms & 0x1F) << 3) | (in->nCode & 7));
    d[12] = (uint8_t)in->nMarkValue;
    d[13] = d[14] = d[15] = 0xFF;
    return 16;
}

int WriteDeviceDescriptor(uint8_t* d, const uint32_t words[4])
{
    d[0] = DESC_TAG_DEVICE;
    d[1] = DESC_LEN_DEVICE;
    d[2] = 'Z';
    d[3] = 'Q';
    for (int i = 0; i < 4; ++i)
        for (int b = 0; b < 4; ++b)
            d[4 + 4 * i + b] = (uint8_t)(words[i] >> (8 * b));
    return 20;
}

int WriteVideoDescriptor(uint8_t* d, const DESC_VIDEO_OUT* in)
{
    uint32_t year = in->nYear >= 2000 ? in->nYear - 2000 : 0;
    uint32_t month = in->nMonth & 0xF, dur = in->nDuration & 0x7FFFFF;
    d[0] = DESC_TAG_VIDEO;
    d[1] = DESC_LEN_VIDEO;
    PutBE16(d + 2, in->nVersion);
    d[4] = (uint8_t)(((year & 0x7F) << 1) | (month >> 3));
    d[5] = (uint8_t)(((month & 7) << 5) | (in->nDay & 0x1F));
    PutBE16(d + 6, in->nWidth);
    PutBE16(d + 8, in->nHeight);
    d[10] = (uint8_t)(((in->nFlagA & 1) << 7) | ((in->nCodeB & 3) << 5) | ((in->nFlagC & 1) << 4) |
                      ((in->nFlagD & 1) << 3) | (in->nCodeE & 7));
    d[11] = (uint8_t)(((in->nCodeG & 7) << 5) | ((in->nFlagH & 1) << 4) | 0x0F);
    d[12] = 0xFF;
    d[13] = (uint8_t)(dur >> 15);
    d[14] = (uint8_t)(dur >> 7);
    d[15] = (uint8_t)(((dur & 0x7F) << 1) | (in->nFlagF & 1));
    return 16;
}

int WriteAudioDescriptor(uint8_t* d, uint32_t value, uint32_t channelsMinus1, uint32_t sampleRate, uint32_t bitRate)
{
    d[0] = DESC_TAG_AUDIO;
    d[1] = DESC_LEN_AUDIO;
    PutBE16(d + 2, value);
    d[4] = (uint8_t)(0xFE | (channelsMinus1 & 1));
    Put22(d + 5, sampleRate & 0x3FFFFF);
    Put22(d + 8, bitRate & 0x3FFFFF);
    d[11] = 0xFF;
    return 12;
}

int WriteDisplayDescriptor(uint8_t* d, uint32_t value1, uint32_t value2, uint32_t width, uint32_t height)
{
    d[0] = DESC_TAG_DISPLAY;
    d[1] = DESC_LEN_DISPLAY;
    PutBE16(d + 2, value1);
    d[4] = (uint8_t)(0x80 | ((value2 >> 8) & 0x7F));
    d[5] = (uint8_t)value2;
    PutBE16(d + 6, width);
    PutBE16(d + 8, height);
    d[10] = d[11] = 0xFF;
    return 12;
}
