#include "demux/OrvSource.h"

#include <cstring>
#include <new>

#include "demux/IFileDemux.h"
#include "splitter/ByteOrder.h"

const char* const INDEX_TEXT_REVISE = "Index revise!!";
const char* const INDEX_TEXT_DONE = "Index createdone!!";

COrvSource::~COrvSource()
{
    // The index thread calls back into this class: stop it while it still is one.
    Close();
}

void COrvSource::Resynchronise()
{
    ++m_nReadPos;
    uint32_t n = m_nReadEnd - m_nReadPos;
    int64_t at = OrvFindBlockStartCode(m_pReadBuffer + m_nReadPos, n);
    if (at >= 0)
        m_nReadPos += (uint32_t)at;
    else if (n > 3)
        m_nReadPos = m_nReadEnd - 3;
}

COrvSource::ScanEnd COrvSource::NextGroup(Group* g, bool stoppable)
{
    for (;;) {
        if (stoppable && StopRequested())
            return SCAN_STOPPED;
        uint32_t size = 0;
        int32_t r = OrvParseGroup(&m_stParse, m_pReadBuffer + m_nReadPos, m_nReadEnd - m_nReadPos, &size);
        if (r == ORV_PARSE_MORE) {
            if (!Refill())
                return SCAN_END;
            continue;
        }
        if (r == ORV_PARSE_INVALID) {
            Resynchronise();
            continue;
        }
        g->p = m_pReadBuffer + m_nReadPos;
        g->size = size;
        g->offset = m_nBufferBase + m_nReadPos;
        m_nReadPos += size;
        return SCAN_FOUND;
    }
}

uint32_t COrvSource::ScanHead()
{
    StartReading(0);
    Group g;
    while (NextGroup(&g, false) == SCAN_FOUND) {
        uint32_t kind = OrvGroupKind(g.p);
        if (kind != ORV_GROUP_VIDEO) {
            m_nAudioSeen = 1;
            continue;
        }
        if (OrvGroupType(g.p) != ORV_KEY_GROUP_TYPE)
            continue;
        m_nFirstFrame = OrvGroupFrameNum(g.p);
        m_nFirstTime = (uint32_t)OrvGroupMs(g.p);
        OrvUnpackDate(OrvGroupPackedDate(g.p), &m_stStartDate);
        m_nFirstKeyOffset = g.offset;
        return DEMUX_OK;
    }
    return DEMUX_ERR_NONE;
}

void COrvSource::ScanTail()
{
    StartReading(TailScanStart());
    Group g;
    while (NextGroup(&g, false) == SCAN_FOUND) {
        if (OrvGroupKind(g.p) != ORV_GROUP_VIDEO) {
            m_nAudioSeen = 1;
            continue;
        }
        uint32_t blocks = OrvGroupBlocks(g.p);
        m_nLastFrame = OrvGroupFrameNum(g.p) + blocks - 1;
        m_nLastTime = (uint32_t)OrvGroupMs(g.p) + (blocks - 1) * (1000 / OrvGroupRate(g.p));
        OrvUnpackDate(OrvGroupPackedDate(g.p), &m_stEndDate);
    }
}

uint32_t COrvSource::BuildStreamInfo(STREAM_INFO* out)
{
    if (!out)
        return DEMUX_ERR_PARAM;
    m_stParse.pMediaHeader = m_byHeader;
    if (ScanHead() != DEMUX_OK)
        return DEMUX_ERR_NONE;
    // The stream description's data offset is 32 bits wide.
    if (m_nFirstKeyOffset > 0xFFFFFFFFull)
        return DEMUX_ERR_NONE;
    STREAM_INFO& s = *m_pInfo;
    s.nWidth = m_stParse.nWidth;
    s.nHeight = m_stParse.nHeight;
    s.nDataOffset = (uint32_t)m_nFirstKeyOffset;
    ScanTail();

    s.nDemux = 1;
    s.nVideoCount = 1;
    s.nAudioCount = 1;
    s.nPrivateCount = 0;
    STREAM_VIDEO_INFO& v = *s.pVideo[0];
    v.nFirstFrameHigh = v.nLastFrameHigh = v.nStartTimeHigh = v.nEndTimeHigh = 0;
    v.nFirstFrameLow = m_nFirstFrame;
    v.nLastFrameLow = m_nLastFrame;
    v.nStartTimeLow = m_nFirstTime;
    v.nEndTimeLow = m_nLastTime;
    *v.pStartAbsTime = m_stStartDate;
    *v.pEndAbsTime = m_stEndDate;

    STREAM_AUDIO_INFO& a = *s.pAudio[0];
    const uint8_t* h = m_byHeader;
    uint32_t tag = ReadMediaTag(h);
    if (tag == MEDIA_TAG_4ZQB) {
        s.nSystemFormat = SYSTEM_FORMAT_MAKER;
        v.nCodec = 1;
        if (m_nAudioSeen) {
            a.nCodec = ReadLE32(h + 32);
            a.nChannels = (uint32_t)ReadLE16(h + 20) - 0x1000;
            a.nBitsPerSample = ReadLE16(h + 22);
            a.nSampleRate = ReadLE32(h + 24);
            a.nBitRate = 16000;
        } else {
            a.nCodec = a.nChannels = a.nBitsPerSample = a.nSampleRate = a.nBitRate = 0;
        }
    } else if (tag == MEDIA_TAG_4WQB || tag == MEDIA_TAG_4WVB) {
        s.nSystemFormat = SYSTEM_FORMAT_MAKER;
        v.nCodec = 3;
    } else {
        // The current header form: formats and audio as the other sources read them.
        FillCommonInfo(s.nWidth, s.nHeight, m_nAudioSeen);
    }
    std::memcpy(out, &s, sizeof(STREAM_INFO));
    return DEMUX_OK;
}

void COrvSource::IndexThread()
{
    StartReading(m_nFirstKeyOffset);
    Refill();
    Group g;
    for (;;) {
        ScanEnd e = NextGroup(&g, true);
        if (e == SCAN_STOPPED)
            return;
        if (e == SCAN_END)
            break;
        m_nPreviousFrame = m_nCurrentFrame;
        bool video = OrvGroupKind(g.p) == ORV_GROUP_VIDEO;
        if (video)
            m_nCurrentFrame = OrvGroupFrameNum(g.p);
        if (m_nPreviousFrame > m_nCurrentFrame) {
            SendIndexText(INDEX_TEXT_REVISE);
            m_nIndexRevised = 1;
        }
        if (video && OrvGroupType(g.p) == ORV_KEY_GROUP_TYPE) {
            uint32_t first = OrvGroupBlocks(g.p) > 0 ? ReadLE32(g.p + 48 + 16) + 68 : 48;
            AddKeyFrame(g.p, g.offset, first);
        }
    }
    m_nIndexPos = ReadOffset();
    FinishIndex();
}

bool COrvSource::AddKeyFrame(const uint8_t* group, uint64_t offset, uint32_t size)
{
    QD_SYSTEM_TIME date{};
    OrvUnpackDate(OrvGroupPackedDate(group), &date);
    return AddNode(offset, size, OrvGroupFrameNum(group) - m_nFirstFrame, (uint32_t)OrvGroupMs(group) - m_nFirstTime,
                   date);
}

uint32_t COrvSource::GetFrameRange(uint32_t*, uint32_t*, uint32_t*, uint32_t*) { return DEMUX_ERR_NOT_OFFERED; }
