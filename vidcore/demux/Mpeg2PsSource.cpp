/*
 * Turns a program stream into result frames and draws from them the stream information and the
 * key-frame index. ParseFrame gathers units until a frame ends, and NextResult classifies or joins
 * what was gathered, updates the running values and points m_pResult at the outcome. The head
 * scan, the tail scan and the index thread all drive that loop over the same parsing state, so
 * they must not overlap. ScanHead has to come first: the other two start from the first key
 * offset, and their times and numbers build on its first values.
 */
#include "demux/Mpeg2PsSource.h"

#include <cstdlib>
#include <cstring>

#include "demux/OrvGroupRules.h"
#include "splitter/ByteOrder.h"
#include "source/FrameProbe.h"
#include "splitter/EsFrameInfo.h"

namespace {
// A frame's payload is cut at MAX_PAYLOAD bytes; the buffer starts at 64 KB so that small packets
// don't each cause a reallocation.
enum : uint32_t { MIN_PAYLOAD_CAPACITY = 64 * 1024, MAX_PAYLOAD = 2048000 };

QD_SYSTEM_TIME ToSystemTime(const PS_DATE& d)
{
    QD_SYSTEM_TIME t{};
    t.wYear = (uint16_t)d.nYear;
    t.wMonth = (uint16_t)d.nMonth;
    t.wDay = (uint16_t)d.nDay;
    t.wHour = (uint16_t)d.nHour;
    t.wMinute = (uint16_t)d.nMinute;
    t.wSecond = (uint16_t)d.nSecond;
    t.wMilliseconds = (uint16_t)d.nMillisecond;
    return t;
}
// Type 0, which Classify also gives to a frame it could not parse, passes this test as well.
bool IsPicture(uint32_t type) { return type <= PS_FRAME_KEY; }

// The pictures an H.264 (27) or MPEG-2 (2) frame's payload holds, and where
// the first key picture's own data (its parameter sets or sequence header
// first) begins, n when none: FFmpeg's packs of 2 KB put several small
// pictures behind one time stamp.
struct PayloadPictures {
    uint32_t count;
    uint32_t keyAt;
};
PayloadPictures ScanPictures(uint32_t codec, const uint8_t* p, uint32_t n)
{
    PayloadPictures out{0, n};
    // Where the headers in front of the coming picture begin; n means none since the last picture.
    uint32_t headersAt = n;
    // A picture's start code may come within its first bytes of the end.
    for (int64_t f = FindStartCode3(p, n, 0); f >= 0 && (uint64_t)f + 4 < n; f = FindStartCode3(p, n, (uint32_t)f + 3)) {
        const uint32_t i = (uint32_t)f;
        const uint8_t c = p[i + 3];
        if (codec == 27) {
            const uint32_t t = c & 0x1F;
            if (t == 7 && headersAt == n)
                headersAt = i;
            if (t == 1 || t == 5) {
                // Exp-Golomb codes 0 as a single 1 bit, so a set top bit marks the slice that
                // opens a picture. Further slices of the same picture are not counted.
                const bool first = (p[i + 4] & 0x80) != 0;  // first_mb_in_slice 0
                out.count += first;
                // With a sequence parameter set at 0, a picture parameter set at 30 and the key
                // slice at 40, keyAt becomes 0, so a decoder starting there gets the parameter
                // sets too.
                if (t == 5 && first && out.keyAt == n)
                    out.keyAt = headersAt < i ? headersAt : i;
                headersAt = n;
            }
        } else {
            if (c == 0xB3 && headersAt == n)
                headersAt = i;
            if (c == 0x00 && i + 5 < n) {
                ++out.count;
                if (((p[i + 5] >> 3) & 7) == 1 && out.keyAt == n)
                    out.keyAt = headersAt < i ? headersAt : i;
                headersAt = n;
            }
        }
    }
    return out;
}
void PutLE16(uint8_t* p, uint32_t v)
{
    p[0] = (uint8_t)v;
    p[1] = (uint8_t)(v >> 8);
}
void PutLE32(uint8_t* p, uint32_t v)
{
    for (int i = 0; i < 4; ++i)
        p[i] = (uint8_t)(v >> (8 * i));
}
} // namespace

CMPEG2PSSource::CMPEG2PSSource() = default;

CMPEG2PSSource::~CMPEG2PSSource()
{
    Close();
    std::free(m_pPayload);
}

// Adds a packet's bytes to the frame being collected and cuts them at the limit: with 2,047,000
// bytes held, a piece of 3,000 adds 1,000.
void CMPEG2PSSource::AppendPayload(const uint8_t* p, uint32_t n)
{
    PS_FRAME_STATE& s = m_stCur;
    uint32_t need = s.nPayloadLength + n;
    if (need > MAX_PAYLOAD) {
        n = s.nPayloadLength < MAX_PAYLOAD ? MAX_PAYLOAD - s.nPayloadLength : 0;
        need = s.nPayloadLength + n;
    }
    if (n == 0)
        return;
    if (need > m_nPayloadCapacity) {
        uint32_t cap = need < MIN_PAYLOAD_CAPACITY ? MIN_PAYLOAD_CAPACITY : need;
        // Growth doubles where it can: 70,000 bytes needed with 65,536 allocated gives 131,072.
        // Near the limit the exact need is allocated instead.
        if (cap < m_nPayloadCapacity * 2 && m_nPayloadCapacity * 2 <= MAX_PAYLOAD)
            cap = m_nPayloadCapacity * 2;
        uint8_t* b = static_cast<uint8_t*>(std::realloc(m_pPayload, cap));
        if (!b)
            return;
        // A failed realloc leaves the old block valid, so the member is replaced after the check
        // and the bytes collected so far survive.
        m_pPayload = b;
        m_nPayloadCapacity = cap;
    }
    std::memcpy(m_pPayload + s.nPayloadLength, p, n);
    s.nPayloadLength += n;
}

// Forgets frames under way but keeps the stream values in the states. ScanTail relies on this: it
// starts mid-file with what the head scan learned from the map.
void CMPEG2PSSource::ResetParsing(uint64_t offset)
{
    StartReading(offset);
    m_nHeld = m_nPending = m_nInFrame = 0;
    m_nRunStart = m_nSavedStart = m_nFrameStart = offset;
    m_stCur.nPayloadLength = m_stSaved.nPayloadLength = 0;
}

// Reads units until a frame ends. END_TAKEN means its last piece has been consumed; END_BEFORE
// means the packet that starts the next frame is still unread and will be parsed again by the next
// call.
CMPEG2PSSource::Ending CMPEG2PSSource::ParseFrame(bool stoppable)
{
    if (!m_nInFrame) {
        m_nFrameStart = ReadOffset();
        m_nInFrame = 1;
    }
    for (;;) {
        if (stoppable && StopRequested())
            return END_STOPPED;
        PS_UNIT u;
        int r = PsParseUnit(&m_stCur, m_stSaved.nStreamId, ReadPtr(), ReadLeft(), PS_RULES_SOURCE, &u);
        if (r == PS_UNIT_MORE) {
            if (!Refill())
                return END_FILE;
            continue;
        }
        if (r == PS_UNIT_INVALID) {
            // Bytes passed over before a frame's first unit are no part of it.
            uint64_t at = ReadOffset();
            m_nReadPos += PsResyncOffset(ReadPtr(), ReadLeft(), PS_RULES_SOURCE);
            if (m_nFrameStart == at)
                m_nFrameStart = ReadOffset();
            if (m_nRunStart == at)
                m_nRunStart = ReadOffset();
            // A frame held for joining is dropped here, so it is not merged with data from beyond
            // the damaged stretch.
            m_nHeld = 0;
            continue;
        }
        if (m_stCur.nMapSeen)
            m_nMapSeen = 1;
        if (!u.bPes) {
            m_nReadPos += u.nSize;
            continue;
        }
        if (m_stCur.nCompanyMark == 1) {
            m_nReadPos += u.nSize;
            // A private unit does not end the frame. m_nInFrame stays set, so its bytes count as
            // the start of the picture or audio frame that follows.
            if (u.bLastPiece && m_stCur.nFrameType != PS_FRAME_PRIVATE) {
                m_nInFrame = 0;
                return END_TAKEN;
            }
            continue;
        }
        // Without the mark a frame ends before the packet that starts the next.
        if (u.bNewFrame && m_stSaved.nPayloadLength) {
            m_stCur.nPayloadLength = 0;
            m_nInFrame = 0;
            return END_BEFORE;
        }
        if (!m_stSaved.nPayloadLength) {
            // The pack header and map in front of the first packet belong to the frame.
            m_nSavedStart = m_nRunStart;
        }
        AppendPayload(u.pPayload, u.nPayload);
        // The copy is taken after each packet because the next frame's first packet overwrites
        // m_stCur before the end of this frame is noticed.
        m_stSaved = m_stCur;
        m_nReadPos += u.nSize;
        // Whatever comes between here and the next packet, such as a pack header, becomes the
        // start of the next frame if that packet opens one.
        m_nRunStart = ReadOffset();
    }
}

void CMPEG2PSSource::Bookkeeping(PS_FRAME_STATE& s)
{
    // PTS values count 45 ticks to the millisecond: a PTS 3600 after the reference passes 80 ms to
    // the date. A key frame's date is taken as it stands and just renews the reference.
    if (s.nFrameType == PS_FRAME_PACK) {
        PsAdvanceDateOneSecond(&s.stDate, (s.nPts - m_nDateRefPts) / 45);
        m_nDateRefPts = s.nPts;
    } else if (s.nFrameType == PS_FRAME_KEY) {
        m_nDateRefPts = s.nPts;
    }
}

void CMPEG2PSSource::Classify(PS_FRAME_STATE& s)
{
    const uint8_t* p = m_pPayload;
    uint32_t n = p ? s.nPayloadLength : 0;
    uint32_t codec = 0;
    uint32_t vt = s.nVideoType;
    // A known stream type decides the codec. Without one the first bytes do: 00 00 01 gives 16, 00
    // 00 00 01 gives 27, and otherwise a valid block header gives 176. If nothing fits, the frame
    // keeps the type it had.
    if (vt == 2 || vt == 16 || vt == 27 || vt == 176) {
        codec = vt;
    } else if (n >= 3 && p[0] == 0 && p[1] == 0 && p[2] == 1) {
        codec = 16;
    } else if (n >= 4 && p[0] == 0 && p[1] == 0 && p[2] == 0 && p[3] == 1) {
        codec = 27;
    } else if (n >= 20) {
        ORV_PARSE_STATE st{m_byHeader, m_nKeyWidth, m_nKeyHeight};
        if (OrvCheckBlockHeader(&st, p))
            codec = 176;
    }
    if (!codec)
        return;
    // A packet may begin with the end of the picture before the one its time
    // stamp is for (FFmpeg fills packs of 2 KB): the frame begins at its
    // first start code.
    if (codec != 176 && n >= 4 && !(p[0] == 0 && p[1] == 0 && (p[2] == 1 || (p[2] == 0 && p[3] == 1)))) {
        int64_t at = FindStartCode3(p, n, 0);
        if (at > 0) {
            // A zero before the three-byte start code belongs to its four-byte form: in 9A 00 00
            // 00 01 the search finds 2 and the frame begins at 1.
            if (p[at - 1] == 0)
                --at;
            p += at;
            n -= (uint32_t)at;
        }
    }
    ES_FRAME_INFO es{};
    uint32_t r = ParseEsFrameInfo(codec, p, n, &es);
    uint32_t pictures = 1;
    if (codec == 27 || codec == 2) {
        // A frame that holds a key picture is a key frame, wherever in it.
        const PayloadPictures held = ScanPictures(codec, p, n);
        ES_FRAME_INFO key{};
        if (r == 0 && es.wKind != ES_KIND_KEY && held.keyAt < n &&
            ParseEsFrameInfo(codec, p + held.keyAt, n - held.keyAt, &key) == 0 && key.wKind == ES_KIND_KEY)
            es = key;
        // A count of 0 leaves pictures at 1, so a parsed frame moves the numbering on by at least
        // one.
        if (held.count > 1)
            pictures = held.count;
    }
    s.nFrameType = r == 0 ? es.wKind : 0;
    // With no B frames announced, UpdateRunning takes a kind 2 frame's own values at once instead
    // of waiting.
    s.nBFrames = 0;
    s.nInterval = 3600;
    if (r == 0 && es.wKind == ES_KIND_KEY && es.wWidth && es.wHeight) {
        s.nWidth = es.wWidth;
        s.nHeight = es.wHeight;
        m_nSizeKnown = 1;
    }
    // Frames count as the pictures of the video stream from the first key frame.
    if (r == 0 && m_nSizeKnown && es.wKind != 0)
        m_nPictures += pictures;
    // The number is that of the frame's last picture: a first key frame holding three pictures
    // gets 3, not 1.
    s.nFrameNumber = m_nPictures;
}

// Keeps the number, PTS and date that the scans report as first and last, along with the key frame
// size and the audio fields of the media header.
void CMPEG2PSSource::UpdateRunning(const PS_FRAME_STATE& r)
{
    switch (r.nFrameType) {
    case PS_FRAME_KEY:
        m_nBWait = 0;
        m_nRunFrame = r.nFrameNumber;
        m_nRunPts = r.nPts;
        m_stRunDate = r.stDate;
        m_nKeyWidth = r.nWidth;
        m_nKeyHeight = r.nHeight;
        break;
    case PS_FRAME_PACK:
    case PS_FRAME_CLASSIFIED_P:
        // Without the mark P pictures (kind 2) are frames like any other.
        m_nBWait = 0;
        if (r.nBFrames == 0) {
            m_nRunFrame = r.nFrameNumber;
            m_nRunPts = r.nPts;
            m_stRunDate = r.stDate;
        } else {
            // The B frames that follow are shown before this frame, so its values are not taken
            // yet; the last of them completes the count.
            m_nBWait = 1;
        }
        break;
    case PS_FRAME_PLAIN:
        // With nBFrames 2 the wait goes from 1 to 2 at the first plain frame and to 3 at the
        // second, which then adds 2 to the frame number and half the interval to the PTS.
        if (m_nBWait > 0 && ++m_nBWait == r.nBFrames + 1) {
            m_nRunFrame = r.nFrameNumber + r.nBFrames;
            m_nRunPts = r.nPts + r.nInterval / 2;
            m_stRunDate = r.stDate;
            m_nBWait = 0;
        }
        break;
    case PS_FRAME_AUDIO: {
        uint32_t codec = PsAudioCodecOfStreamType(r.nAudioType);
        if (codec)
            PutLE16(m_byHeader + 12, codec);
        // A maker's stream without an audio descriptor keeps the header's values.
        if (r.nCompanyMark == 0 || r.nAudioDesc) {
            m_byHeader[14] = (uint8_t)(r.nChannelsMinus1 + 1);
            PutLE32(m_byHeader + 16, r.nSampleRate);
            PutLE32(m_byHeader + 20, r.nBitRate);
        }
        break;
    }
    default: m_nBWait = 0; break;
    }
}

// Delivers one frame per call. m_pResult points into m_stCur or m_stSaved, so its contents hold
// until the next call.
CMPEG2PSSource::Event CMPEG2PSSource::NextResult(bool stoppable)
{
    for (;;) {
        Ending e;
        if (m_nPending) {
            // The frame after a held one, already parsed.
            m_nPending = 0;
            // m_stCur passes through Bookkeeping a second time here, but its PTS already is the
            // reference, so the date moves by 0.
            e = END_TAKEN;
        } else {
            e = ParseFrame(stoppable);
        }
        if (e == END_STOPPED)
            return EV_STOPPED;
        bool finishSaved = e == END_BEFORE;
        if (e == END_FILE) {
            if (m_nHeld) {
                m_nHeld = 0;
                m_pResult = &m_stSaved;
                m_nResultStart = m_nHeldStart;
                UpdateRunning(m_stSaved);
                return EV_RESULT;
            }
            // In a marked stream an unfinished last frame is dropped. In an unmarked one no later
            // packet can end the last frame, so it is finished here, and its payload length of 0
            // makes the next call return EV_END.
            if (m_stCur.nCompanyMark == 1 || !m_stSaved.nPayloadLength)
                return EV_END;
            finishSaved = true;
        } else {
            Bookkeeping(m_stCur);
        }
        if (finishSaved) {
            PS_FRAME_STATE& r = m_stSaved;
            if (r.nStreamId == 0xC0) {
                // Unmarked audio takes its values from the media header, so UpdateRunning writes
                // the same ones back; a channel count of 0 turns into 1.
                r.nChannelsMinus1 = m_byHeader[14] ? m_byHeader[14] - 1u : 0u;
                r.nSampleRate = ReadLE32(m_byHeader + 16);
                r.nBitRate = ReadLE32(m_byHeader + 20);
            } else if (r.nStreamId == 0xE0) {
                Classify(r);
            }
            // m_stSaved is overwritten from m_stCur at the next packet, so the stream values have
            // to be carried over to m_stCur to last.
            PsCopyStreamValues(&m_stCur, r);
            m_pResult = &r;
            m_nResultStart = m_nSavedStart;
            UpdateRunning(r);
            // Without this the unread packet would meet a non-empty saved frame again, and
            // ParseFrame could return END_BEFORE without moving on.
            r.nPayloadLength = 0;
            return EV_RESULT;
        }
        uint64_t start = m_nFrameStart;
        if (m_nHeld) {
            m_nHeld = 0;
            // A different type or PTS means the held frame is complete: it goes out now, and the
            // frame just parsed waits in m_stCur for the next call. If both match, the pieces join
            // under the first one's start.
            if (m_stCur.nFrameType != m_stSaved.nFrameType || m_stCur.nPts != m_stSaved.nPts) {
                m_nPending = 1;
                m_pResult = &m_stSaved;
                m_nResultStart = m_nHeldStart;
                UpdateRunning(m_stSaved);
                return EV_RESULT;
            }
            start = m_nHeldStart;
        }
        uint32_t t = m_stCur.nFrameType;
        if ((t == PS_FRAME_PLAIN || t == PS_FRAME_PACK || t == PS_FRAME_KEY) && m_stCur.nVideoType == 27) {
            // H.264 pieces of one picture come as frames of one type and PTS.
            m_stSaved = m_stCur;
            m_nHeld = 1;
            m_nHeldStart = start;
            continue;
        }
        m_pResult = &m_stCur;
        m_nResultStart = start;
        UpdateRunning(m_stCur);
        return EV_RESULT;
    }
}

uint32_t CMPEG2PSSource::ScanHead()
{
    m_stCur = m_stSaved = m_stKey = PS_FRAME_STATE{};
    m_nMapSeen = m_nSizeKnown = m_nPictures = m_nBWait = m_nDateRefPts = 0;
    ResetParsing(0);
    for (;;) {
        if (NextResult(false) != EV_RESULT)
            return DEMUX_ERR_NONE;
        const PS_FRAME_STATE& r = *m_pResult;
        if (r.nFrameType == PS_FRAME_AUDIO)
            m_nAudioSeen = 1;
        // A key frame found before any map is passed over; the search goes on until both have been
        // seen.
        if (r.nFrameType == PS_FRAME_KEY && m_nMapSeen) {
            m_nFirstFrame = m_nRunFrame;
            m_nFirstTime = m_nRunPts / 45;
            m_stStartDate = m_stRunDate;
            m_nFirstKeyOffset = m_nResultStart;
            return DEMUX_OK;
        }
    }
}

void CMPEG2PSSource::ScanTail()
{
    // The tail never starts before the first key frame, and the last values begin as the first
    // ones, so a file with nothing further ends where it starts.
    uint64_t start = TailScanStart();
    if (start < m_nFirstKeyOffset)
        start = m_nFirstKeyOffset;
    ResetParsing(start);
    m_nLastFrame = m_nFirstFrame;
    m_nLastTime = m_nFirstTime;
    m_stEndDate = m_stStartDate;
    while (NextResult(false) == EV_RESULT) {
        const PS_FRAME_STATE& r = *m_pResult;
        if (IsPicture(r.nFrameType)) {
            m_nLastFrame = m_nRunFrame;
            m_stEndDate = m_stRunDate;
            // Pictures after a key frame may be shown before it: the file
            // ends with the latest one shown.
            uint32_t t = m_nRunPts / 45;
            // A key frame sets the time even if that lowers it: after a key at 8000 ms, pictures
            // at 7920 and 8040 make the end 8040.
            if (r.nFrameType == PS_FRAME_KEY || t > m_nLastTime)
                m_nLastTime = t;
        } else if (r.nFrameType == PS_FRAME_AUDIO) {
            m_nAudioSeen = 1;
        }
    }
}

uint32_t CMPEG2PSSource::BuildStreamInfo(STREAM_INFO* out)
{
    if (!out)
        return DEMUX_ERR_PARAM;
    m_nAudioSeen = 0;
    if (ScanHead() != DEMUX_OK || m_nFirstKeyOffset > 0xFFFFFFFFull)
        return DEMUX_ERR_NONE;
    // Taken before the tail scan, whose key frames overwrite the size members.
    uint32_t width = m_nKeyWidth, height = m_nKeyHeight;
    ScanTail();
    m_nMark = m_stCur.nCompanyMark;
    FillCommonInfo(width, height, m_nAudioSeen);
    STREAM_VIDEO_INFO& v = *m_pInfo->pVideo[0];
    // Unmarked streams carry no frame numbers, so the range stays unknown until the index has
    // counted the pictures.
    v.nFirstFrameLow = m_nMark ? m_nFirstFrame : 0xFFFFFFFF;
    v.nLastFrameLow = m_nMark ? m_nLastFrame : 0xFFFFFFFF;
    v.nStartTimeLow = m_nFirstTime;
    v.nEndTimeLow = m_nLastTime;
    *v.pStartAbsTime = ToSystemTime(m_stStartDate);
    *v.pEndAbsTime = ToSystemTime(m_stEndDate);
    *out = *m_pInfo;
    return DEMUX_OK;
}

void CMPEG2PSSource::AddKey(uint64_t offset, uint32_t size)
{
    const PS_FRAME_STATE& k = m_stKey;
    // Marked numbers become relative to the first frame: with 1200 first, a key frame numbered
    // 1250 is entered as 50. Counted numbers go in unchanged.
    uint32_t frame = k.nCompanyMark == 1 ? k.nFrameNumber - m_nFirstFrame : k.nFrameNumber;
    AddNode(offset, size, frame, k.nPts / 45 - m_nFirstTime, ToSystemTime(k.stDate));

}

// Enters each key frame once the next result shows where it ends: a key at 10,000 followed by a
// result at 42,000 gets a size of 32,000. A stop request returns without FinishIndex.
void CMPEG2PSSource::IndexThread()
{
    m_stCur = m_stSaved = m_stKey = PS_FRAME_STATE{};
    m_nSizeKnown = m_nPictures = m_nBWait = 0;
    m_nKeyPending = 0;
    m_nCurFrame = m_nCurTime = 0;
    ResetParsing(m_nFirstKeyOffset);
    for (;;) {
        m_nPrevFrame = m_nCurFrame;
        m_nPrevTime = m_nCurTime;
        Event e = NextResult(true);
        if (e == EV_STOPPED)
            return;
        if (e == EV_END)
            break;
        const PS_FRAME_STATE& r = *m_pResult;
        if (IsPicture(r.nFrameType)) {
            m_nCurFrame = r.nFrameNumber;
            m_nCurTime = r.nPts / 45 - m_nFirstTime;
        }
        // Results that are not pictures leave both numbers equal, so this fires just when picture
        // numbers run backwards. m_nKeyOffset is still that of the key frame before this result.
        if (m_nPrevFrame > m_nCurFrame) {
            m_nIndexPos = m_nKeyOffset;
            m_nIndexRevised = 1;
            SendIndexText(INDEX_TEXT_REVISE);
        }
        if (m_nKeyPending) {
            AddKey(m_nKeyOffset, (uint32_t)(m_nResultStart - m_nKeyOffset));
            m_nKeyPending = 0;
        }
        if (r.nFrameType == PS_FRAME_KEY) {
            m_stKey = r;
            m_nKeyOffset = m_nResultStart;
            m_nKeyPending = 1;
        }
    }
    if (m_nKeyPending)
        AddKey(m_nKeyOffset, (uint32_t)(ReadOffset() - m_nKeyOffset));
    // Stored before FinishIndex because GetFrameRange reads it as soon as it sees the index done.
    m_nIndexFrames = m_nPictures;
    FinishIndex();
}

uint32_t CMPEG2PSSource::GetFrameRange(uint32_t* firstLow, uint32_t* firstHigh, uint32_t* lastLow, uint32_t* lastHigh)
{
    if (!firstLow || !firstHigh || !lastLow || !lastHigh)
        return DEMUX_ERR_PARAM;
    *firstHigh = *lastHigh = 0;
    // Marked streams answer from the scans at once; others give 1 to the picture count when the
    // index is done, and 0xFFFFFFFF until then.
    if (m_nMark) {
        *firstLow = m_nFirstFrame;
        *lastLow = m_nLastFrame;
    } else if (m_nIndexDone.load(std::memory_order_acquire)) {
        *firstLow = 1;
        *lastLow = m_nIndexFrames.load();
    } else {
        *firstLow = *lastLow = 0xFFFFFFFF;
    }
    return DEMUX_OK;
}
