#include "demux/OrvPsDemux.h"

#include <cstring>
#include <new>

#include "demux/IDemuxSource.h"

COrvPSDemux::~COrvPSDemux() { Release(); }

uint32_t COrvPSDemux::Create()
{
    Release();
    return AllocateBuffer();
}

uint32_t COrvPSDemux::Release()
{
    FreeBuffer();
    Reset();
    return DEMUX_OK;
}

uint32_t COrvPSDemux::Reset()
{
    m_nFrameStart = m_nFrameEnd = m_nScan = m_nDataEnd = 0;
    m_nHeld = m_nPending = m_nBWait = m_nEnded = 0;
    m_stCur.nMapSeen = 0;
    return DEMUX_OK;
}

uint32_t COrvPSDemux::EndOfData()
{
    m_nEnded = 1;
    return m_nHeld ? DEMUX_OK : DEMUX_ERR_NONE;
}

uint32_t COrvPSDemux::InputData(const uint8_t* data, uint32_t count)
{
    uint32_t r = CBufferedFileDemux::InputData(data, count);
    if (r == DEMUX_OK && count)
        m_nEnded = 0;
    return r;
}

void COrvPSDemux::Compact()
{
    uint32_t from = m_nHeld && m_nHeldStart < m_nFrameStart ? m_nHeldStart : m_nFrameStart;
    if (from == 0)
        return;
    std::memmove(m_pBuffer, m_pBuffer + from, m_nDataEnd - from);
    m_nDataEnd -= from;
    m_nScan -= from;
    m_nFrameStart -= from;
    m_nFrameEnd = m_nFrameEnd > from ? m_nFrameEnd - from : 0;
    m_nHeldStart = m_nHeldStart > from ? m_nHeldStart - from : 0;
    m_nHeldEnd = m_nHeldEnd > from ? m_nHeldEnd - from : 0;
}

bool COrvPSDemux::ParseFrame()
{
    for (;;) {
        PS_UNIT u;
        int r = PsParseUnit(&m_stCur, 0, m_pBuffer + m_nScan, m_nDataEnd - m_nScan, PS_RULES_DEMUX, &u);
        if (r == PS_UNIT_MORE)
            return false;
        if (r == PS_UNIT_INVALID) {
            m_nScan += PsResyncOffset(m_pBuffer + m_nScan, m_nDataEnd - m_nScan, PS_RULES_DEMUX);
            m_nHeld = 0;
            m_nFrameStart = m_nScan;
            continue;
        }
        m_nScan += u.nSize;
        if (u.bPes && u.bLastPiece) {
            m_nFrameEnd = m_nScan;
            return true;
        }
    }
}

void COrvPSDemux::Bookkeeping(PS_FRAME_STATE& s)
{
    if (s.nFrameType == PS_FRAME_PACK) {
        uint32_t diff = s.nPts - m_nDateRefPts;
        if (s.nPts < m_nDateRefPts)
            ++diff;
        PsAdvanceDateFull(&s.stDate, diff / 45);
        m_nDateRefPts = s.nPts;
    } else if (s.nFrameType == PS_FRAME_KEY) {
        m_nDateRefPts = s.nPts;
    }
}

uint32_t COrvPSDemux::GetFrame(DEMUX_FRAME_INFO* f)
{
    if (!f)
        return DEMUX_ERR_PARAM;
    if (!m_nHeaderDelivered) {
        m_nHeaderDelivered = 1;
        std::memset(f, 0, sizeof(*f));
        f->nKind = DEMUX_KIND_HEADER;
        f->pData = m_byHeader;
        f->nLength = MEDIA_HEADER_SIZE;
        return DEMUX_OK;
    }
    if (!m_pBuffer)
        return DEMUX_ERR_NONE;
    for (;;) {
        if (m_nPending) {
            m_nPending = 0;
        } else if (!ParseFrame()) {
            if (m_nHeld && m_nEnded) {
                // An H.264 picture at the end of the file: nothing follows
                // to end it.
                m_nHeld = 0;
                Deliver(m_stHeld, m_nHeldStart, m_nHeldEnd, f);
                return DEMUX_OK;
            }
            Compact();
            return DEMUX_ERR_NONE;
        }
        Bookkeeping(m_stCur);
        uint32_t start = m_nFrameStart, end = m_nFrameEnd;
        if (m_nHeld) {
            m_nHeld = 0;
            if (m_stCur.nFrameType != m_stHeld.nFrameType || m_stCur.nPts != m_stHeld.nPts) {
                // The frame just parsed is handed out after the held one.
                m_nPending = 1;
                Deliver(m_stHeld, m_nHeldStart, m_nHeldEnd, f);
                return DEMUX_OK;
            }
            start = m_nHeldStart;
        }
        m_nFrameStart = m_nScan;
        uint32_t t = m_stCur.nFrameType;
        if ((t == PS_FRAME_PLAIN || t == PS_FRAME_PACK || t == PS_FRAME_KEY) && m_stCur.nVideoType == 27) {
            m_stHeld = m_stCur;
            m_nHeld = 1;
            m_nHeldStart = start;
            m_nHeldEnd = end;
            continue;
        }
        Deliver(m_stCur, start, end, f);
        return DEMUX_OK;
    }
}

void COrvPSDemux::Deliver(const PS_FRAME_STATE& r, uint32_t start, uint32_t end, DEMUX_FRAME_INFO* f)
{
    std::memset(f, 0, sizeof(*f));
    f->pData = m_pBuffer + start;
    f->nLength = end - start;
    f->nTimeLow = r.nPts / 45;
    f->nFrameNum = r.nFrameNumber;
    f->fFrameRate = r.nInterval ? (float)(90000u / r.nInterval) : 25.0f;
    uint32_t w = r.nWidth, h = r.nHeight;
    if (r.nDisplay) {
        if (r.nDisplayWidth && r.nDisplayWidth < w)
            w = r.nDisplayWidth;
        if (r.nDisplayHeight && r.nDisplayHeight < h)
            h = r.nDisplayHeight;
    }
    f->wWidth = (uint16_t)w;
    f->wHeight = (uint16_t)h;
    f->nYear = r.stDate.nYear;
    f->nMonth = r.stDate.nMonth;
    f->nDay = r.stDate.nDay;
    f->nHour = r.stDate.nHour;
    f->nMinute = r.stDate.nMinute;
    f->nSecond = r.stDate.nSecond;
    switch (r.nFrameType) {
    case PS_FRAME_PLAIN:
        f->nKind = DEMUX_KIND_VIDEO_B;
        if (m_nBWait == 0) {
            f->nFrameNum = 0xFFFFFFFF;
        } else {
            // B pictures follow the numbers of the reference frame before them.
            f->nFrameNum = m_nRefFrame + m_nBWait;
            if (++m_nBWait == r.nBFrames + 1)
                m_nBWait = 0;
        }
        break;
    case PS_FRAME_PACK:
        f->nKind = DEMUX_KIND_VIDEO_P;
        m_nRefFrame = r.nFrameNumber;
        m_nBWait = r.nBFrames ? 1 : 0;
        break;
    case PS_FRAME_KEY:
        f->nKind = DEMUX_KIND_KEY;
        m_nRefFrame = r.nFrameNumber;
        m_nBWait = 0;
        break;
    case PS_FRAME_AUDIO:
        f->nKind = DEMUX_KIND_AUDIO;
        f->nFrameNum = 0xFFFFFFFF;
        f->fFrameRate = 25.0f;
        m_nBWait = 0;
        break;
    default:
        f->nKind = DEMUX_KIND_PRIVATE;
        f->nFrameNum = 0xFFFFFFFF;
        f->fFrameRate = -1.0f;
        m_nBWait = 0;
        break;
    }
}
