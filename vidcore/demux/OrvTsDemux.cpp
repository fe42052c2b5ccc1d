#include "demux/OrvTsDemux.h"

#include <cstring>
#include <new>

#include "demux/IDemuxSource.h"
#include "splitter/EsFrameInfo.h"

COrvTSDemux::COrvTSDemux() { TsInitState(&m_stState); }

COrvTSDemux::~COrvTSDemux()
{
    Release();
    TsFreeState(&m_stState);
}

uint32_t COrvTSDemux::Create()
{
    Release();
    return AllocateBuffer();
}

uint32_t COrvTSDemux::Release()
{
    FreeBuffer();
    m_nFrameStart = m_nScan = m_nDataEnd = m_nFrameSize = m_nFrameComplete = 0;
    return DEMUX_OK;
}

// A frame ends only with the next PES header of another time: at the end of
// the file the frame collected last is whole.
uint32_t COrvTSDemux::EndOfData()
{
    if (m_nFrameComplete || m_stState.nPayloadLength == 0 || m_nScan <= m_nFrameStart)
        return DEMUX_ERR_NONE;
    m_nEnded = 1;
    return DEMUX_OK;
}

uint32_t COrvTSDemux::Reset()
{
    m_nFrameStart = m_nScan = m_nDataEnd = m_nFrameSize = m_nFrameComplete = m_nEnded = 0;
    m_stState.nPayloadLength = 0;
    return DEMUX_OK;
}

void COrvTSDemux::Compact()
{
    uint32_t keep = m_nDataEnd - m_nFrameStart;
    std::memmove(m_pBuffer, m_pBuffer + m_nFrameStart, keep);
    m_nScan -= m_nFrameStart;
    m_nFrameStart = 0;
    m_nDataEnd = keep;
}

uint32_t COrvTSDemux::GetFrame(DEMUX_FRAME_INFO* f)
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
    if (m_nFrameComplete) {
        m_nFrameStart += m_nFrameSize;
        m_nFrameComplete = 0;
        m_stState.nPayloadLength = 0;
    }
    while (m_nDataEnd - m_nScan >= TS_PACKET_SIZE) {
        TS_STEP st = TsReadPacket(&m_stState, m_pBuffer + m_nScan, m_nDataEnd - m_nScan, TS_RULES_DEMUX);
        if (st == TS_STEP_INVALID) {
            m_stState.nPayloadLength = 0;
            m_nScan += TsResyncOffset(m_pBuffer + m_nScan, m_nDataEnd - m_nScan);
            m_nFrameStart = m_nScan;
            continue;
        }
        if (st == TS_STEP_PASSED) {
            m_nScan += TS_PACKET_SIZE;
            if (!m_stState.nPatDone && !m_stState.nPmtDone)
                m_nFrameStart = m_nScan;
            continue;
        }
        m_nFrameComplete = 1;
        m_nFrameSize = m_nScan - m_nFrameStart;
        return Deliver(f);
    }
    if (m_nEnded) {
        m_nEnded = 0;
        if (m_stState.nPayloadLength && m_nScan > m_nFrameStart) {
            m_nFrameComplete = 1;
            m_nFrameSize = m_nScan - m_nFrameStart;
            return Deliver(f);
        }
    }
    Compact();
    return DEMUX_ERR_NONE;
}

uint32_t COrvTSDemux::Deliver(DEMUX_FRAME_INFO* f)
{
    TS_FRAME_STATE& s = m_stState;
    uint32_t r = DEMUX_OK;
    if (s.nCurrentPid == s.wVideoPid) {
        switch (s.nVideoType) {
        case 2: case 16: case 27: case 176: case 177: r = TsClassifyVideo(&s); break;
        default: r = DEMUX_ERR_NOT_OFFERED; break;
        }
    } else if (s.nCurrentPid == s.wAudioPid) {
        s.nFrameType = TS_FRAME_AUDIO;
    } else {
        r = DEMUX_ERR_NOT_OFFERED;
    }
    if (r != DEMUX_OK)
        return r;
    std::memset(f, 0, sizeof(*f));
    f->pData = m_pBuffer + m_nFrameStart;
    f->nLength = m_nFrameSize;
    f->nTimeLow = s.nPts / 45;
    f->nFrameNum = s.nFrameCount;
    if (!s.nStarted) {
        f->fFrameRate = -1.0f;
        f->wWidth = f->wHeight = 0xFFFF;
        f->nYear = f->nMonth = f->nDay = f->nHour = f->nMinute = f->nSecond = 0xFFFFFFFF;
    } else {
        uint32_t interval = s.nInterval ? s.nInterval : 3600;
        f->fFrameRate = (float)(90000u / interval);
        const DESC_STATE& d = s.stDesc;
        f->wWidth = (uint16_t)(d.bDisplay ? d.stDisplay.nWidth : s.nWidth);
        f->wHeight = (uint16_t)(d.bDisplay ? d.stDisplay.nHeight : s.nHeight);
        if (d.bDate) {
            f->nYear = d.stDate.nYear;
            f->nMonth = d.stDate.nMonth;
            f->nDay = d.stDate.nDay;
            f->nHour = d.stDate.nHour;
            f->nMinute = d.stDate.nMinute;
            f->nSecond = d.stDate.nSecond;
        }
    }
    switch (s.nFrameType) {
    case ES_KIND_KEY: f->nKind = DEMUX_KIND_KEY; break;
    case ES_KIND_PREDICTED: f->nKind = DEMUX_KIND_VIDEO_P; break;
    case ES_KIND_BIDIRECTIONAL:
    case 0: f->nKind = DEMUX_KIND_VIDEO_B; break;
    case TS_FRAME_AUDIO:
        f->nKind = DEMUX_KIND_AUDIO;
        f->nFrameNum = 0xFFFFFFFF;
        f->fFrameRate = 25.0f;
        break;
    default:
        f->nKind = DEMUX_KIND_PRIVATE;
        f->nFrameNum = 0xFFFFFFFF;
        f->fFrameRate = -1.0f;
        break;
    }
    return DEMUX_OK;
}
