#include "source/FrameRenumber.h"

#include "source/StreamInfo.h"
#include "splitter/ByteOrder.h"

namespace {

enum : uint32_t { GROUP_HEADER_BYTES = 48, GROUP_VIDEO = 0x1000, GROUP_AUDIO = 0x1001, COUNT_BASE = 0x1000 };

uint32_t RateOf(const DEMUX_FRAME_INFO& frame)
{
    uint32_t rate = frame.fFrameRate > 0 ? (uint32_t)frame.fFrameRate : 0;
    return rate ? rate : 25;
}

uint32_t ReadBE16(const uint8_t* p) { return (uint32_t)p[0] << 8 | p[1]; }
uint32_t ReadBE32(const uint8_t* p)
{
    return (uint32_t)p[0] << 24 | (uint32_t)p[1] << 16 | (uint32_t)p[2] << 8 | p[3];
}

uint64_t ReadTimeStamp(const uint8_t* p)
{
    return ((uint64_t)(p[0] >> 1 & 7) << 30) | ((uint64_t)p[1] << 22) | ((uint64_t)(p[2] >> 1) << 15) |
           ((uint64_t)p[3] << 7) | (uint64_t)(p[4] >> 1);
}

// Keeps the four prefix bits already there (0010 PTS only, 0011 PTS before a
// DTS, 0001 the DTS).
void WriteTimeStamp(uint8_t* p, uint64_t v)
{
    v &= 0x1FFFFFFFFull;
    p[0] = (uint8_t)((p[0] & 0xF0) | ((v >> 29) & 0x0E) | 1);
    p[1] = (uint8_t)(v >> 22);
    p[2] = (uint8_t)(((v >> 14) & 0xFE) | 1);
    p[3] = (uint8_t)(v >> 7);
    p[4] = (uint8_t)(((v << 1) & 0xFE) | 1);
}

} // namespace

void CFrameRenumber::ClearShifts()
{
    nVideoFrameShift = nVideoTimeShift = nAudioFrameShift = nAudioTimeShift = 0;
    m_bVideoGroupSeen = m_bAudioGroupSeen = false;
    m_bPackSeen = m_bVideoPtsSeen = m_bAudioPtsSeen = false;
}

void CFrameRenumber::Reset()
{
    nNextVideoFrame = nNextVideoTime = nNextAudioFrame = nNextAudioTime = 0;
    ClearShifts();
}

void CFrameRenumber::Rewrite(uint32_t systemFormat, const DEMUX_FRAME_INFO& frame, uint8_t* bytes, uint32_t length)
{
    if (!bytes)
        return;
    if (systemFormat == SYSTEM_FORMAT_MAKER)
        RewriteGroup(frame, bytes, length);
    else if (systemFormat == SYSTEM_FORMAT_PS)
        RewriteProgramStream(frame, bytes, length);
}

// Only a group's first block carries the group header; later blocks start
// with their block header and stay as they are.
void CFrameRenumber::RewriteGroup(const DEMUX_FRAME_INFO& frame, uint8_t* b, uint32_t length)
{
    if (length < GROUP_HEADER_BYTES || ReadLE32(b) != 1)
        return;
    uint32_t number = ReadLE32(b + 4), clock = ReadLE32(b + 8), kind = ReadLE32(b + 12);
    uint32_t count = ReadLE32(b + 16);
    if (kind == GROUP_VIDEO) {
        if (!m_bVideoGroupSeen) {
            nVideoFrameShift = number - nNextVideoFrame - COUNT_BASE;
            nVideoTimeShift = clock - nNextVideoTime;
            m_bVideoGroupSeen = true;
        }
        number -= nVideoFrameShift;
        clock -= nVideoTimeShift;
        nNextVideoFrame = count + number - 2 * COUNT_BASE;
        nNextVideoTime = clock + (uint32_t)((uint64_t)(count - COUNT_BASE) * 64 / RateOf(frame));
    } else if (kind == GROUP_AUDIO) {
        if (!m_bAudioGroupSeen) {
            nAudioFrameShift = number - nNextAudioFrame - COUNT_BASE;
            nAudioTimeShift = clock - nNextAudioTime;
            m_bAudioGroupSeen = true;
        }
        number -= nAudioFrameShift;
        clock -= nAudioTimeShift;
        nNextAudioFrame = count + number - 2 * COUNT_BASE;
        nNextAudioTime = clock + 2 * (count - COUNT_BASE);
    } else {
        return;
    }
    WriteLE32(b + 4, number);
    WriteLE32(b + 8, clock);
}

void CFrameRenumber::RewriteProgramStream(const DEMUX_FRAME_INFO& frame, uint8_t* b, uint32_t length)
{
    uint32_t pos = 0;
    while (pos + 4 <= length) {
        uint8_t* u = b + pos;
        if (u[0] != 0 || u[1] != 0 || u[2] != 1)
            return;
        uint32_t left = length - pos, size;
        uint8_t id = u[3];
        if (id == 0xB9) {
            size = 4; // end code: no length field
        } else if (id == 0xBA) {
            if (left < 14 || (u[4] & 0xC0) != 0x40)
                return;
            size = 14 + (u[13] & 7);
            if (left < size)
                return;
            if (size == 20) {
                uint32_t number = ReadBE32(u + 16);
                if (!m_bPackSeen) {
                    nVideoFrameShift = number - nNextVideoFrame;
                    m_bPackSeen = true;
                }
                number -= nVideoFrameShift;
                u[16] = (uint8_t)(number >> 24);
                u[17] = (uint8_t)(number >> 16);
                u[18] = (uint8_t)(number >> 8);
                u[19] = (uint8_t)number;
                nNextVideoFrame = number + 1;
            }
        } else {
            if (left < 6)
                return;
            size = 6 + ReadBE16(u + 4);
            if (left < size)
                return;
            bool video = id == 0xE0, audio = id == 0xC0;
            if ((video || audio) && size >= 14 && u[7] >= 0x40) {
                uint64_t pts = ReadTimeStamp(u + 9);
                uint32_t t = (uint32_t)(pts / 90);
                bool& seen = video ? m_bVideoPtsSeen : m_bAudioPtsSeen;
                uint32_t& shift = video ? nVideoTimeShift : nAudioTimeShift;
                uint32_t& next = video ? nNextVideoTime : nNextAudioTime;
                if (!seen) {
                    shift = t - next;
                    seen = true;
                }
                t -= shift;
                uint64_t newPts = (uint64_t)t * 90;
                WriteTimeStamp(u + 9, newPts);
                // A DTS moves with its PTS, keeping the decoder's reordering.
                if ((u[7] & 0xC0) == 0xC0 && size >= 19)
                    WriteTimeStamp(u + 14, ReadTimeStamp(u + 14) - (pts - newPts));
                if (video) {
                    if (frame.nKind == DEMUX_KIND_VIDEO_B)
                        ++nNextVideoFrame;
                    else
                        nNextVideoTime = t + 1000 / RateOf(frame);
                } else {
                    nNextAudioTime = t + 40;
                }
            }
        }
        pos += size;
    }
}
