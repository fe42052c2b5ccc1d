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
