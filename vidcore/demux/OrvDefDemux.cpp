/*
 * Cuts buffered data into groups and hands out their blocks one per GetFrame call, after
 * delivering the media header once. NextGroup places m_nGroupStart on a whole group, and GetFrame
 * then steps through it with m_nNextBlock and m_nBlockOffset. Create must come first, since it
 * allocates the buffer. Delivered pointers lead into that buffer and hold until its bytes are
 * moved or released.
 */
#include "demux/OrvDefDemux.h"

#include <cmath>
#include <cstring>
#include <new>

#include "demux/IDemuxSource.h"
#include "splitter/ByteOrder.h"

COrvDefDemux::~COrvDefDemux() { Release(); }

uint32_t COrvDefDemux::Create()
{
    Release();
    if (AllocateBuffer() != DEMUX_OK)
        return DEMUX_ERR_NO_MEMORY;
    m_stParse.pMediaHeader = m_byHeader;
    return DEMUX_OK;
}

uint32_t COrvDefDemux::Release()
{
    FreeBuffer();
    m_nGroupStart = m_nDataEnd = 0;
    m_nInGroup = 0;
    return DEMUX_OK;
}

// Drops the buffered data and waits for a key group again, but does not deliver the media header a
// second time.
uint32_t COrvDefDemux::Reset()
{
    m_nGroupStart = m_nDataEnd = 0;
    m_nInGroup = 0;
    m_nKeySeen = 0;
    return DEMUX_OK;
}

// Moves the unread bytes to the front to make room behind them; the ranges may overlap, hence
// memmove.
void COrvDefDemux::Compact()
{
    uint32_t unread = m_nDataEnd - m_nGroupStart;
    std::memmove(m_pBuffer, m_pBuffer + m_nGroupStart, unread);
    m_nGroupStart = 0;
    m_nDataEnd = unread;
}

bool COrvDefDemux::NextGroup()
{
    for (;;) {
        uint32_t n = m_nDataEnd - m_nGroupStart;
        uint32_t size = 0;
        int32_t r = OrvParseGroup(&m_stParse, m_pBuffer + m_nGroupStart, n, &size);
        if (r == ORV_PARSE_MORE) {
            Compact();
            return false;
        }
        if (r == ORV_PARSE_INVALID) {
            // On to the next place where a whole valid group header lies.
            uint32_t at = m_nGroupStart + 1;
            while (at + 48 <= m_nDataEnd && !OrvCheckGroupHeader(&m_stParse, m_pBuffer + at))
                ++at;
            // The last 47 bytes may be the beginning of a 48-byte header, so they are kept: with
            // data from 0 to 1000 the search resumes at 953.
            if (at + 48 > m_nDataEnd)
                at = m_nDataEnd >= 47 && m_nDataEnd - 47 > m_nGroupStart ? m_nDataEnd - 47 : m_nGroupStart + 1;
            m_nGroupStart = at > m_nDataEnd ? m_nDataEnd : at;
            continue;
        }
        const uint8_t* g = m_pBuffer + m_nGroupStart;
        if (!m_nKeySeen) {
            // Delivery starts at a video group of the key type; groups before it are skipped
            // whole.
            if (OrvGroupKind(g) == ORV_GROUP_VIDEO && OrvGroupType(g) == ORV_KEY_GROUP_TYPE) {
                m_nKeySeen = 1;
            } else {
                m_nGroupStart += size;
                continue;
            }
        }
        m_nGroupSize = size;
        m_nBlocks = OrvGroupBlocks(g);
        m_nNextBlock = 0;
        m_nBlockOffset = 48;
        m_nInGroup = 1;
        return true;
    }
}

uint32_t COrvDefDemux::GetFrame(DEMUX_FRAME_INFO* f)
{
    if (!f || !m_pBuffer)
        return DEMUX_ERR_PARAM;
    if (!m_nHeaderDelivered) {
        std::memset(f, 0, sizeof(*f));
        f->nKind = DEMUX_KIND_HEADER;
        f->pData = m_byHeader;
        f->nLength = MEDIA_HEADER_SIZE;
        m_nHeaderDelivered = 1;
        return DEMUX_OK;
    }
    while (!m_nInGroup || m_nNextBlock >= m_nBlocks) {
        if (m_nInGroup) {
            m_nGroupStart += m_nGroupSize;
            m_nInGroup = 0;
        }
        if (!NextGroup())
            return DEMUX_ERR_NONE;
    }
    const uint8_t* g = m_pBuffer + m_nGroupStart;
    const uint8_t* b = g + m_nBlockOffset;
    uint32_t i = m_nNextBlock;
    uint32_t len = ReadLE32(b + 16);
    std::memset(f, 0, sizeof(*f));
    f->pData = i == 0 ? g : b;
    // The first block goes out with the group header in front: 1000 data bytes give 1068, in later
    // blocks 1020.
    f->nLength = (i == 0 ? 48 : 0) + 20 + len;
    f->nFrameNum = OrvGroupFrameNum(g) + i;
    uint64_t ts = OrvGroupMs(g);
    // The rate is stored with 0x1000 added: 0x1019 means 25 frames a second, and a rate of 0 is
    // taken as 25 too.
    uint32_t rate = ReadLE32(g + 28) - 0x1000;
    float fps = rate == 0 ? 25.0f : (float)rate;
    f->fFrameRate = fps;
    f->wWidth = (uint16_t)m_stParse.nWidth;
    f->wHeight = (uint16_t)m_stParse.nHeight;
    QD_SYSTEM_TIME d;
    OrvUnpackDate(OrvGroupPackedDate(g), &d);
    f->nYear = d.wYear;
    f->nMonth = d.wMonth;
    f->nDay = d.wDay;
    f->nHour = d.wHour;
    f->nMinute = d.wMinute;
    f->nSecond = d.wSecond;
    uint64_t t = ts;
    switch (ReadLE16(b)) {
    case 0x1003: f->nKind = DEMUX_KIND_KEY; break;
    case 0x1004:
        f->nKind = DEMUX_KIND_VIDEO_P;
        // The P picture is shown after the B pictures of its group: three blocks at 25 frames a
        // second put it 80 ms after the group time, and the B pictures at indexes 1 and 2 at 0 and
        // 40 ms.
        t = ts + (uint64_t)std::trunc((double)(m_nBlocks - 1) * 1000.0 / fps);
        break;
    case 0x1005:
        // A B picture leading its group has no anchor before it: its group time.
        f->nKind = DEMUX_KIND_VIDEO_B;
        if (i > 0)
            t = ts + (uint64_t)std::trunc((double)(i - 1) * 1000.0 / fps);
        break;
    case 0x1001:
    case 0x1002:
        f->nKind = DEMUX_KIND_AUDIO;
        f->fFrameRate = 25.0f;
        t = ts + 40ull * i;
        break;
    default:
        f->nKind = DEMUX_KIND_PRIVATE;
        f->fFrameRate = -1.0f;
        t = ts + 40ull * i;
        break;
    }
    f->nTimeLow = (uint32_t)t;
    f->nTimeHigh = (uint32_t)(t >> 32);
    m_nBlockOffset += 20 + len;
    ++m_nNextBlock;
    return DEMUX_OK;
}
