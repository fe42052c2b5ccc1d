/*
 * Collects transport packets into frames and derives from them the file's start, its end time and
 * its key-frame index. Next advances the shared state packet by packet and FinishFrame judges each
 * completed frame, while ScanHead, ScanTail and IndexThread act on the events. ScanHead must
 * succeed first, as it sets the offset and time the other two count from. The tables it read stay
 * in the state for them, and the index pass leaves the picture count there for GetFrameRange.
 */
#include "demux/Mpeg2TsSource.h"

#include "splitter/EsFrameInfo.h"

namespace {
QD_SYSTEM_TIME DescDate(const DESC_STATE& d)
{
    // Without a date in the descriptors the record stays all zero.
    QD_SYSTEM_TIME t{};
    if (d.bDate) {
        t.wYear = (uint16_t)d.stDate.nYear;
        t.wMonth = (uint16_t)d.stDate.nMonth;
        t.wDay = (uint16_t)d.stDate.nDay;
        t.wHour = (uint16_t)d.stDate.nHour;
        t.wMinute = (uint16_t)d.stDate.nMinute;
        t.wSecond = (uint16_t)d.stDate.nSecond;
        t.wMilliseconds = (uint16_t)d.stDate.nMillisecond;
    }
    return t;
}
bool IsPicture(uint32_t type) { return type <= ES_KIND_KEY; }
} // namespace

CMPEG2TSSource::CMPEG2TSSource() { TsInitState(&m_stState); }

CMPEG2TSSource::~CMPEG2TSSource()
{
    Close();
    TsFreeState(&m_stState);
}

void CMPEG2TSSource::FinishFrame()
{
    TS_FRAME_STATE& s = m_stState;
    // Cleared first, so a picture that fails classification, or a frame on any other PID, counts
    // as invalid.
    m_nFrameValid = 0;
    if (s.nCurrentPid == s.wVideoPid) {
        if (TsClassifyVideo(&s) == 0) {
            // Every picture is a valid frame: the last one ends the file.
            m_nFrameValid = 1;
            // 1800 ticks at 45 per millisecond put the time of a type 0 frame 40 ms later.
            m_nLastPts = s.nFrameType == 0 ? s.nPts + 1800 : s.nPts;
            if (s.nFrameType == ES_KIND_KEY) {
                m_nWidth = s.nWidth;
                m_nHeight = s.nHeight;
            }
        }
    } else if (s.nCurrentPid == s.wAudioPid) {
        s.nFrameType = TS_FRAME_AUDIO;
        m_nFrameValid = 1;
    }
    // The callers test this length at the end of the file to tell whether a last frame is still
    // waiting to be finished.
    s.nPayloadLength = 0;
}

CMPEG2TSSource::Event CMPEG2TSSource::Next(bool stoppable)
{
    for (;;) {
        if (stoppable && StopRequested())
            return EV_STOPPED;
        TS_STEP st = TsReadPacket(&m_stState, ReadPtr(), ReadLeft(), TS_RULES_SOURCE);
        switch (st) {
        case TS_STEP_MORE:
            if (!Refill())
                return EV_END;
            continue;
        case TS_STEP_INVALID: {
            m_nReadPos += TsResyncOffset(ReadPtr(), ReadLeft());
            continue;
        }
        case TS_STEP_PASSED: m_nReadPos += TS_PACKET_SIZE; return EV_PASSED;
        // The read position is not moved: the packet that showed the frame to be complete belongs
        // to the next one, so ReadOffset() is the end of the finished frame.
        case TS_STEP_COMPLETE: FinishFrame(); return EV_FRAME;
        }
    }
}

uint32_t CMPEG2TSSource::ScanHead()
{
    StartReading(0);
    m_nFrameBytes = 0;
    uint64_t lastPat = 0;
    bool havePat = false;
    for (;;) {
        Event e = Next(false);
        if (e == EV_PASSED) {
            // Counts the bytes since the last finished frame, but not those read before a table
            // has been seen.
            if (m_stState.nPatDone || m_stState.nPmtDone)
                m_nFrameBytes += TS_PACKET_SIZE;
            const uint8_t* p = ReadPtr() - TS_PACKET_SIZE;
            // The packet just passed lies right behind the read position. A PID of 0, spread over
            // the low five bits of the second byte and the whole third byte, marks the program
            // association table.
            if (p[0] == 0x47 && (p[1] & 0x1F) == 0 && p[2] == 0) {
                lastPat = ReadOffset() - TS_PACKET_SIZE;
                havePat = true;
            }
            continue;
        }
        bool atEnd = e == EV_END;
        // At the end of the file no further packet completes the last frame, so it is finished
        // here and may still be the key frame looked for.
        if (atEnd) {
            if (!m_stState.nPayloadLength)
                return DEMUX_ERR_NONE;
            FinishFrame();
        }
        if (m_nFrameValid && m_stState.nFrameType == ES_KIND_KEY) {
            // With the read offset at 18,800 and 5,640 bytes counted, the key frame starts at
            // 13,160.
            m_nFirstKeyOffset = ReadOffset() - m_nFrameBytes;
            // A file cut in the middle of its tables' period: reading
            // starts at the last tables before the key frame, or the
            // splitter would pass the key frame over unknowing its stream.
            if (havePat && lastPat < m_nFirstKeyOffset)
                m_nFirstKeyOffset = lastPat;
            m_nFirstTime = m_nLastPts / 45;
            return DEMUX_OK;
        }
        if (atEnd)
            return DEMUX_ERR_NONE;
        if (m_nFrameValid && m_stState.nFrameType == TS_FRAME_AUDIO)
            m_nAudioSeen = 1;
        m_nFrameBytes = 0;
    }
}

void CMPEG2TSSource::NoteVideoTime()
{
    // In decode order a key frame can be followed by pictures shown before
    // it; the file ends with the latest picture shown after the last key.
    uint32_t t = m_nLastPts / 45;
    if (m_stState.nFrameType == ES_KIND_KEY || t > m_nLastTime)
        m_nLastTime = t;
}

void CMPEG2TSSource::ScanTail()
{
    uint64_t start = TailScanStart();
    if (start > m_nFirstKeyOffset)
        start -= (start - m_nFirstKeyOffset) % TS_PACKET_SIZE;
    else
        start = m_nFirstKeyOffset;
    StartReading(start);
    // Half a frame from the head scan must not run into the tail, so payload and PID are dropped
    // while the tables are kept.
    m_stState.nPayloadLength = 0;
    m_stState.nCurrentPid = TS_NO_PID;
    m_nLastTime = m_nFirstTime;
    for (;;) {
        Event e = Next(false);
        if (e == EV_PASSED)
            continue;
        if (e == EV_END) {
            if (!m_stState.nPayloadLength)
                return;
            FinishFrame();
        }
        if (m_nFrameValid && IsPicture(m_stState.nFrameType))
            NoteVideoTime();
        else if (m_nFrameValid && m_stState.nFrameType == TS_FRAME_AUDIO)
            m_nAudioSeen = 1;
        if (e == EV_END)
            return;
    }
}

// Starts from a fresh state on each call. The tail scan overwrites the size if it meets key
// frames, so the latest size is the one reported.
uint32_t CMPEG2TSSource::BuildStreamInfo(STREAM_INFO* out)
{
    if (!out)
        return DEMUX_ERR_PARAM;
    TsFreeState(&m_stState);
    TsInitState(&m_stState);
    if (ScanHead() != DEMUX_OK || m_nFirstKeyOffset > 0xFFFFFFFFull)
        return DEMUX_ERR_NONE;
    ScanTail();
    FillCommonInfo(m_nWidth, m_nHeight, m_nAudioSeen);
    STREAM_VIDEO_INFO& v = *m_pInfo->pVideo[0];
    // The frame count is known once the index is built.
    v.nFirstFrameLow = v.nLastFrameLow = 0xFFFFFFFF;
    v.nStartTimeLow = m_nFirstTime;
    v.nEndTimeLow = m_nLastTime;
    *v.pStartAbsTime = QD_SYSTEM_TIME{};
    *v.pEndAbsTime = QD_SYSTEM_TIME{};
    *out = *m_pInfo;
    return DEMUX_OK;
}

void CMPEG2TSSource::IndexThread()
{
    // The tables stay known: a key frame may start after them.
    TsResetFrame(&m_stState);
    m_nPrevPts = 0;
    StartReading(m_nFirstKeyOffset);
    m_nFrameBytes = 0;
    for (;;) {
        Event e = Next(true);
        if (e == EV_STOPPED)
            return;
        if (e == EV_PASSED) {
            // Every passed packet counts here, so a key frame's node covers all packets since the
            // previous frame ended, including those of other PIDs.
            m_nFrameBytes += TS_PACKET_SIZE;
            continue;
        }
        bool atEnd = e == EV_END;
        if (atEnd) {
            // The last frame counts as well.
            if (m_stState.nPayloadLength)
                FinishFrame();
            else
                m_nFrameValid = 0;
        }
        const TS_FRAME_STATE& s = m_stState;
        if (m_nFrameValid && s.nFrameType == ES_KIND_KEY) {
            // Pictures after a key frame may be shown before it, so only
            // key frames tell whether the times run backwards.
            if (m_nPrevPts > s.nPts) {
                // A key frame timed earlier than the one before flags the index as revised; its
                // node is still added below.
                m_nIndexRevised = 1;
                SendIndexText(INDEX_TEXT_REVISE);
            }
            m_nPrevPts = s.nPts;
            uint64_t offset = ReadOffset() - m_nFrameBytes;
            // The node's time is in milliseconds after the first key frame: a PTS of 90,000 is
            // 2000 ms, and with a first time of 1500 it is entered as 500.
            AddNode(offset, m_nFrameBytes, s.nFrameCount, s.nPts / 45 - m_nFirstTime, DescDate(s.stDesc));
        }
        if (atEnd)
            break;
        m_nFrameBytes = 0;
    }
    FinishIndex();
}

uint32_t CMPEG2TSSource::Locate(uint32_t kind, const QD_SYSTEM_TIME* date, uint32_t frameHigh, uint32_t frameLow,
                                uint32_t timeHigh, uint32_t timeLow, KEY_FRAME_NODE* out)
{
    // Kind 1 alone is passed on to the base class; 0 and 2 are recognised but not offered, and
    // other values are parameter errors.
    if (kind == 0 || kind == 2)
        return DEMUX_ERR_NOT_OFFERED;
    if (kind != 1)
        return DEMUX_ERR_PARAM;
    return CDemuxFileSource::Locate(kind, date, frameHigh, frameLow, timeHigh, timeLow, out);
}

uint32_t CMPEG2TSSource::GetFrameRange(uint32_t* firstLow, uint32_t* firstHigh, uint32_t* lastLow, uint32_t* lastHigh)
{
    if (!firstLow || !firstHigh || !lastLow || !lastHigh)
        return DEMUX_ERR_PARAM;
    // The index thread counts nFrameCount in a plain field, so it is read here just after the
    // acquiring load shows the index done.
    bool done = m_nIndexDone.load(std::memory_order_acquire) != 0;
    *firstLow = done ? 1 : 0xFFFFFFFF;
    *lastLow = done ? m_stState.nFrameCount : 0xFFFFFFFF;
    *firstHigh = *lastHigh = 0;
    return DEMUX_OK;
}
