// Seeking with a frame-accurate search, single-frame steps and backward play.
#include <cstring>
#include <memory>
#include <vector>

#include "decoder/IDecoder.h"
#include "graph/Decoder.h"
#include "graph/ErrorCodes.h"
#include "graph/Renderer.h"
#include "graph/Source.h"
#include "graph/Splitter.h"
#include "os/AutoLock.h"
#include "player/BackStepCache.h"
#include "player/Player.h"
#include "source/FileSource.h"
#include "splitter/ByteOrder.h"
#include "source/ISource.h"
#include "splitter/FrameRecords.h"
#include "splitter/ISplitter.h"

namespace {
bool IsPrivatePara(const void* para)
{
    int32_t kind;
    std::memcpy(&kind, para, sizeof(kind));
    return (kind >= 2 && kind <= 5) || kind == 7 || kind == 8;
}

// The display answers 1 when it switched: only an error code is a failure.
bool Failed(uint32_t r) { return (r & 0x80000000u) != 0; }

uint32_t FloatBits(float f)
{
    uint32_t v;
    std::memcpy(&v, &f, sizeof(v));
    return v;
}
} // namespace

bool CPlayer::IsFileWithIndex() const { return m_nIsFile && m_pSource && m_pSource->HasIndex(); }

uint32_t CPlayer::TotalFrames() const
{
    STREAM_INFO info{};
    if (!m_pSource || m_pSource->GetStreamInfo(&info) != QD_OK || !info.pVideo[0])
        return 1;
    const STREAM_VIDEO_INFO* v = info.pVideo[0];
    uint64_t first = ((uint64_t)v->nFirstFrameHigh << 32) | v->nFirstFrameLow;
    uint64_t last = ((uint64_t)v->nLastFrameHigh << 32) | v->nLastFrameLow;
    uint64_t n = last >= first ? last - first + 1 : 1;
    return n > 0xFFFFFFFFu ? 0xFFFFFFFFu : (uint32_t)n;
}

uint32_t CPlayer::TotalTime() const
{
    STREAM_INFO info{};
    if (!m_pSource || m_pSource->GetStreamInfo(&info) != QD_OK || !info.pVideo[0])
        return 1;
    uint64_t t = VideoTimeSpan(*info.pVideo[0]);
    if (t == 0)
        t = 1;
    return t > 0xFFFFFFFFu ? 0xFFFFFFFFu : (uint32_t)t;
}

void CPlayer::ClearSearch()
{
    {
        std::lock_guard<std::mutex> lock(m_mxCurFrame);
        std::memset(&m_stCurFrame, 0, sizeof(m_stCurFrame));
    }
    m_nSearchConsumed = 0;
}

void CPlayer::PrimeGraph()
{
    // Bounds a file whose beginning holds no video the chain can take.
    const int kMaxRounds = 1000;
    CAutoLock lock(&m_csGraph);
    for (int i = 0; i < kMaxRounds; ++i) {
        if (m_pSplitter->GetSplitterObject(0) && m_pDecoder->GetAdapter(0))
            return;
        uint32_t r = m_pSource->ReadData(0);
        if (r == QD_OK)
            r = m_pSplitter->ProcessStream();
        if (r != QD_OK && r != QD_ERR_NEED_DATA)
            return;
    }
}

uint32_t CPlayer::SeekSource(uint32_t kind, uint32_t value)
{
    // Decoding stops before the source moves, so that the decode thread
    // reads nothing between the move and the reset.
    m_nDecodeEnabled = 0;
    m_nRenderEnabled = 0;
    // Intervals being decoded for back steps near the place left end.
    ++m_nSeekEpoch;
    // The splitter and the decoder are made by the first bytes through the
    // chain. Before the decode thread handed any on (a seek right after play
    // and pause), the file's beginning goes through first, as in play from
    // the start: the splitter reads the media header and takes its frame
    // numbers and clock from the first key group, not from the seek point.
    // The reset below drops what this decoded.
    PrimeGraph();
    uint32_t r;
    {
        CAutoLock lock(&m_csGraph);
        r = m_pSource->SetPosition(kind, value);
    }
    if (r != QD_OK) {
        m_nDecodeEnabled = 1;
        int32_t s = m_nState;
        if (s == STATE_PLAYING || s == STATE_BACKWARD)
            m_nRenderEnabled = 1;
        return r;
    }
    ClearSearch();
    m_nSeekTarget = value;
    ResetGraph();
    PositionForFrame(kind, value);
    return QD_OK;
}

bool CPlayer::NumberFromKeyFrame(uint32_t kind, uint32_t value, uint32_t* key)
{
    // A splitter that counts the frames of a stream numbering none goes on
    // from the key frame the source now stands at.
    if (kind != 1 && kind != 2)
        return false;
    QD_FRAME_POS pos{};
    STREAM_INFO info{};
    if (m_pSource->GetKeyFramePos(kind, value, &pos, 0) != QD_OK || m_pSource->GetStreamInfo(&info) != QD_OK ||
        !info.pVideo[0])
        return false;
    // The index counts from its first frame number; the splitter from 0.
    const uint32_t first = info.pVideo[0]->nFirstFrameLow;
    if (first == 0xFFFFFFFFu || (uint32_t)pos.nFrameNum < first)
        return false;
    if (key)
        *key = (uint32_t)pos.nFrameNum - first;
    return m_pSplitter->SetNextFrameNumber((uint32_t)pos.nFrameNum - first) == QD_OK;
}

uint32_t CPlayer::PositionForFrame(uint32_t kind, uint32_t value, bool* numbered)
{
    uint32_t key = 0;
    const bool counts = NumberFromKeyFrame(kind, value, &key);
    if (numbered)
        *numbered = counts;
    if (!counts) {
        if (kind == 2)
            KeyFrameOf(value, &key);
        return key;
    }
    if (kind != 2)
        return key;
    // Such a stream's index numbers its key frames in decoding order, and
    // in an open group the pictures just before a key frame are coded after
    // it from the group before: a frame close behind a key frame is sought
    // from the key frame before.
    const uint32_t earlier = value > LEADING_PICTURES ? value - LEADING_PICTURES : 0;
    QD_FRAME_POS at{}, before{};
    if (m_pSource->GetKeyFramePos(2, value, &at, 0) != QD_OK ||
        m_pSource->GetKeyFramePos(2, earlier, &before, 0) != QD_OK || before.nFilePos == at.nFilePos)
        return key;
    uint32_t r;
    {
        CAutoLock lock(&m_csGraph);
        r = m_pSource->SetPosition(2, earlier);
        m_pSource->SetReversePosition(2, value, 0);
    }
    if (r == QD_OK)
        NumberFromKeyFrame(2, earlier, &key);
    return key;
}

uint32_t CPlayer::SeekSearch(uint32_t kind, const BackStepFill* fill)
{
    const uint32_t target = fill ? fill->target : m_nSeekTarget;
    const bool quiet = fill && fill->quiet;
    // The decode thread's fill runs beside the caller's operations.
    const bool beside = fill && fill->stop;
    // Pictures decoded while the graph lock is held, kept once it is not:
    // the decode thread's fill may wait there for room.
    std::vector<std::shared_ptr<CBackStepCache::Picture>> keep;
    const uint64_t generation = fill ? m_pBackStep->Generation() : 0;
    uint32_t besideConsumed = 0;
    uint32_t& searchConsumed = beside ? besideConsumed : m_nSearchConsumed;
    const uint32_t decodeType = m_nLastDecodeType;
    uint32_t offset = 0;
    const uint8_t* priv = nullptr;
    int32_t privLength = 0;
    bool havePrivate = false;
    // Decoded from an IDR picture on, every picture is its own interval's,
    // those just after the key frame too.
    uint32_t keepFrom = fill ? fill->from : 0;
    bool firstVideo = true;
    // One decoded batch: true when it showed the picture sought.
    auto consider = [&](const DECODE_OUTPUT& dout, const VIDEO_PARA& vp, int32_t codedType, const uint8_t* frame,
                        uint32_t frameLength) {
        float rate = vp.fFrameRate > 0.0f ? vp.fFrameRate : 25.0f;
        uint32_t pictureSize = (uint32_t)vp.nWidth * (uint32_t)vp.nHeight * 3 / 2;
        if (pictureSize == 0)
            return false;
        uint32_t pictures = dout.nLength / pictureSize;
        uint32_t period = (uint32_t)(1000.0f / rate);
        if (pictures == 0)
            return false;
        auto para = [&](uint32_t i) {
            VIDEO_PARA p = vp;
            p.nFrameNum = vp.nFrameNum + i;
            p.nTimeStamp = vp.nTimeStamp + i * period;
            return p;
        };
        if (fill && kind == 2 && decodeType == 0) {
            for (uint32_t i = 0; i < pictures; ++i) {
                VIDEO_PARA p = para(i);
                if (p.nFrameNum < keepFrom || p.nFrameNum > target)
                    continue;
                auto pic = CBackStepCache::Copy(dout.pData + (size_t)i * pictureSize, pictureSize, priv, privLength, p);
                if (pic)
                    keep.push_back(std::move(pic));
            }
        }
        auto output = [&](uint32_t i, bool now) {
            if (quiet)
                return;
            VIDEO_PARA p = para(i);
            const uint8_t* pic = dout.pData + (size_t)i * pictureSize;
            if (now)
                m_pRenderer->InputDataEx(pic, pictureSize, priv, privLength, &p, 0);
            else
                m_pRenderer->InputDataWithPrivate(pic, pictureSize, priv, privLength, &p, 0);
        };
        if (kind == 0) {
            for (uint32_t i = 0; i < pictures; ++i)
                output(i, i == 0);
            return true;
        }
        if (decodeType == 6) {
            for (uint32_t i = 0; i < pictures; ++i)
                output(i, true);
            return true;
        }
        if (decodeType == 8 && codedType == FRAME_TYPE_P_B2) {
            uint32_t at = kind == 2 ? vp.nFrameNum : vp.nTimeStamp;
            uint32_t span = kind == 2 ? 2 : 2 * period;
            if (at <= target && target - at <= span) {
                output(0, true);
                return true;
            }
        }
        if (decodeType == 7 && codedType == FRAME_TYPE_P_B2 && pictures >= 2) {
            uint32_t at = kind == 2 ? vp.nFrameNum : vp.nTimeStamp;
            uint32_t span = kind == 2 ? 2 : 2 * period;
            if (target - at == span) {
                output(1, true);
                return true;
            }
        }
        uint64_t first = kind == 2 ? vp.nFrameNum : vp.nTimeStamp;
        uint64_t step = kind == 2 ? 1 : period;
        uint64_t end = first + step * pictures; // one past the batch
        if (end <= target)
            return false;
        // The P picture of the maker's group sent block by block comes
        // before the B pictures it is shown after: a target among them
        // is one of the blocks still to come.
        if (frame && first > target && pictures == 1 && CBackStepDecoders::IsGroupAnchorBlock(frame, frameLength, codedType))
            return false;
        // The target picture (or the first, when the target lies before
        // the batch) is shown at once; later ones queue as usual.
        bool shown = false;
        for (uint32_t i = 0; i < pictures; ++i) {
            uint64_t at = first + step * i;
            if (!shown && (at + step > target || first > target)) {
                output(i, true);
                shown = true;
            } else if (shown) {
                output(i, false);
            }
        }
        return true;
    };
    // One frame from the splitter: true when it showed the picture sought.
    auto take = [&](const SPLIT_OUTPUT& out) {
        if (!out.pData || !out.pPara)
            return false;
        if (IsPrivatePara(out.pPara)) {
            DECODE_INPUT pin{out.pData, out.nLength, out.pPara};
            if (m_pDecoder->ParsePrivateData(&pin, 2) == QD_OK)
                havePrivate = true;
            return false;
        }
        const VIDEO_FRAME_INFO* frame = static_cast<const VIDEO_FRAME_INFO*>(out.pPara);
        const int32_t codedType = frame->stVideoPara.nFrameType;
        if (fill && firstVideo && codedType == FRAME_TYPE_KEY && m_pDecoder->GetCodec(0) == CODEC_H264 &&
            CBackStepDecoders::IsIdrFrame(out.pData, out.nLength))
            keepFrom = 0;
        firstVideo = false;
        if (havePrivate) {
            PRIVATE_OUTPUT po{nullptr, 0};
            if (m_pDecoder->GetPrivateData(&po, 2) == QD_OK && po.pBlock) {
                priv = po.pBlock;
                privLength = (int32_t)po.nSize;
            }
            havePrivate = false;
        }
        VIDEO_PARA vp{};
        DECODE_INPUT din{out.pData, out.nLength, out.pPara};
        DECODE_OUTPUT dout{nullptr, 0, &vp};
        if (m_pDecoder->DecodeFrame(&din, &dout, 0) != QD_OK || !dout.pData)
            return false;
        return consider(dout, vp, codedType, out.pData, out.nLength);
    };
    // Each step of the decode thread's fill holds the graph lock and first
    // looks whether the fill is still wanted.
    struct Unit {
        OS_CRITICAL_SECTION* cs;
        explicit Unit(OS_CRITICAL_SECTION* c) : cs(c) { if (cs) OS_Lock(cs); }
        ~Unit() { if (cs) OS_Unlock(cs); }
    };
    OS_CRITICAL_SECTION* unitLock = beside ? &m_csGraph : nullptr;
    auto stopped = [&] { return beside && fill->stop(); };
    // False when the fill is to end.
    auto keepAll = [&] {
        for (auto& pic : keep)
            if (!m_pBackStep->Insert(std::move(pic), target, beside, [&] { return stopped(); }, generation) &&
                stopped())
                return false;
        keep.clear();
        return true;
    };
    const uint32_t kStopped = QD_ERR_STATE;
    for (;;) {
        SOURCE_ACCESS_CMD cmd{0, offset};
        SOURCE_ACCESS acc{nullptr, 0, &cmd};
        uint32_t r;
        {
            Unit unit(unitLock);
            if (stopped())
                return kStopped;
            r = m_pSource->AccessBuffer(&acc, 0);
        }
        if (r != QD_OK) {
            // The end of the file: the splitter's last frame is complete, and
            // the pictures held back for the display order are final.
            // (A group's later blocks come one a call, with no more input.)
            static const uint8_t kNone = 0;
            for (int i = 0; i < 256; ++i) {
                uint32_t used = 0;
                SPLIT_INPUT in{&kNone, 0, &used};
                SPLIT_OUTPUT out{nullptr, 0, nullptr};
                uint32_t split;
                bool found;
                {
                    Unit unit(unitLock);
                    if (stopped())
                        return kStopped;
                    {
                        CAutoLock lock(&m_csGraph);
                        split = m_pSplitter->SplitFrame(&in, &out, 0);
                    }
                    if (split != QD_OK || !out.pData)
                        break;
                    found = take(out);
                }
                if (!keepAll())
                    return kStopped;
                if (found)
                    return QD_OK;
            }
            bool found;
            {
                Unit unit(unitLock);
                if (stopped())
                    return kStopped;
                VIDEO_PARA vp{};
                DECODE_OUTPUT dout{nullptr, 0, &vp};
                found = m_pDecoder->DrainFrame(&dout, 0) == QD_OK && dout.pData &&
                        consider(dout, vp, FRAME_TYPE_B, nullptr, 0);
            }
            if (!keepAll())
                return kStopped;
            return found ? QD_OK : r;
        }
        uint32_t consumed = 0;
        searchConsumed = 0;
        for (;;) {
            if (consumed >= acc.nLength)
                break;
            uint32_t used = 0;
            SPLIT_INPUT in{acc.pData + consumed, acc.nLength - consumed, &used};
            SPLIT_OUTPUT out{nullptr, 0, nullptr};
            bool found;
            {
                Unit unit(unitLock);
                if (stopped())
                    return kStopped;
                {
                    CAutoLock lock(&m_csGraph);
                    r = m_pSplitter->SplitFrame(&in, &out, 0);
                }
                consumed += used;
                searchConsumed = consumed;
                if (r != QD_OK || (used == 0 && !out.pData))
                    break;
                found = take(out);
            }
            if (!keepAll())
                return kStopped;
            if (found)
                return QD_OK;
        }
        offset = consumed;
    }
}

uint32_t CPlayer::ResumeAfterSeek()
{
    SOURCE_ACCESS_CMD cmd{1, m_nSearchConsumed};
    SOURCE_ACCESS acc{nullptr, 0, &cmd};
    uint32_t r = m_pSource->AccessBuffer(&acc, 0);
    if (r != QD_OK) {
        m_nDecodeEnabled = 1;
        return r;
    }
    int32_t s = m_nState;
    if (s == STATE_PAUSED || s == STATE_STEP_FORWARD || s == STATE_STEP_BACKWARD) {
        if (m_nPrevState == STATE_BACKWARD)
            StartReverse(0);
    } else if (s == STATE_BACKWARD) {
        StartReverse(1);
    } else {
        r = StartRenderTimer();
        if (r != QD_OK) {
            m_nDecodeEnabled = 1;
            return r;
        }
        m_nRenderEnabled = 1;
    }
    m_nDecodeEnabled = 1;
    return QD_OK;
}

uint32_t CPlayer::SetPlayPosition(uint32_t kind, QD_POS_INFO value)
{
    int32_t s = m_nState;
    if (s == STATE_OPENED || s == STATE_CLOSED || s == STATE_STOPPED)
        return QD_ERR_STATE;
    if (!m_pRenderer || !m_pSource || !m_pSplitter || !m_pDecoder)
        return QD_ERR_NO_OBJECT;
    if (!m_nIsFile)
        return QD_ERR_NOT_SUPPORTED;
    uint32_t r;
    if (m_pSource->HasIndex()) {
        uint32_t target = value.nValue;
        if (kind == 1) {
            if (target > TotalTime())
                return QD_ERR_PARAM;
        } else if (kind == 2) {
            if (target >= TotalFrames())
                return QD_ERR_PARAM;
        } else if (kind == 0) {
            float f = value.fPos;
            if (!(f >= 0.0f && f <= 1.0f))
                return QD_ERR_PARAM;
            kind = 2;
            target = (uint32_t)((double)(TotalFrames() - 1) * (double)f);
        } else {
            return QD_ERR_PARAM;
        }
        r = SeekSource(kind, target);
        if (r != QD_OK)
            return r;
        if (SeekSearch(kind) == QD_OK)
            m_pRenderer->RenderData(0, 0);
        r = ResumeAfterSeek();
    } else if (s == STATE_BACKWARD || m_nPrevState == STATE_BACKWARD) {
        if (kind != 1)
            return QD_ERR_NOT_SUPPORTED;
        m_pSplitter->RestartTimeBase();
        m_nRenderEnabled = 0;
        m_nDecodeEnabled = 0;
        if (m_pDecoder->SetOutputLimit(4, 0, value.nValue, 0) != QD_OK) {
            m_nDecodeEnabled = 1;
            return QD_ERR_NO_OBJECT;
        }
        ResetGraph();
        m_nDecodeEnabled = 1;
        m_nRenderEnabled = 1;
        r = QD_OK;
    } else {
        if (m_nOpenMode == OPEN_FILE_LIKE)
            m_pSplitter->RestartTimeBase();
        float f;
        if (kind == 2) {
            uint32_t total = TotalFrames();
            if (value.nValue >= total)
                return QD_ERR_PARAM;
            f = total > 1 ? (float)value.nValue / (float)(total - 1) : (float)value.nValue / (float)total;
        } else if (kind == 1) {
            f = (float)value.nValue / (float)TotalTime();
        } else if (kind == 0) {
            f = value.fPos;
        } else {
            return QD_ERR_PARAM;
        }
        if (!(f >= 0.0f && f <= 1.0f))
            return QD_ERR_PARAM;
        r = SeekSource(0, FloatBits(f));
        if (r != QD_OK)
            return r;
        if (SeekSearch(0) == QD_OK)
            m_pRenderer->RenderData(0, 0);
        r = ResumeAfterSeek();
    }
    if (r == QD_OK) {
        m_nPlayEndReported = 0;
        m_nResync = 1;
    }
    return r;
}

uint32_t CPlayer::FrameForward()
{
    int32_t s = m_nState;
    if (s == STATE_PLAYING || s == STATE_BACKWARD) {
        m_nRenderEnabled = 0;
        m_nPrevState = s;
    } else if (s != STATE_PAUSED && s != STATE_STEP_FORWARD && s != STATE_STEP_BACKWARD) {
        return QD_ERR_STATE;
    }
    if (!m_pRenderer || !m_pSource)
        return QD_ERR_NO_OBJECT;
    if (SoundOn())
        SetSkipType(2, 1, 0);
    if (m_nIsFile) {
        QD_FRAME_INFO fi{};
        uint32_t r = m_pRenderer->GetCurrentFrameInfo(&fi, 0);
        if (r != QD_OK)
            return r;
        if (m_nPrevState == STATE_BACKWARD && fi.nFrameNum == 0)
            return QD_ERR_NO_OBJECT;
        if (m_nPrevState != STATE_BACKWARD && (uint32_t)fi.nFrameNum + 1 == TotalFrames())
            return QD_ERR_NO_OBJECT;
    }
    // After steps from kept pictures the chain is put back after the picture
    // shown.
    if (m_nChainStale) {
        uint32_t r = RestoreChainPosition();
        if (r != QD_OK)
            return r;
    }
    int32_t decodeWas = m_nDecodeEnabled;
    m_nState = STATE_STEP_FORWARD;
    m_nDecodeEnabled = 1;
    uint32_t result = QD_ERR_STATE;
    while (!m_nPlayEndReported && m_nState == STATE_STEP_FORWARD) {
        int32_t queued = 0, free = 0;
        m_pRenderer->GetQueueCounts(&queued, &free, 0);
        if (queued > 0) {
            m_pRenderer->RenderData(0, 0);
            result = QD_OK;
            break;
        }
        if (!m_nIsFile) {
            result = QD_ERR_NEED_DATA;
            break;
        }
        Sleep(10);
    }
    m_nDecodeEnabled = decodeWas;
    m_nResync = 1;
    return result;
}

uint32_t CPlayer::PrepareBackStep()
{
    int32_t s = m_nState;
    if (s == STATE_PLAYING && SoundOn())
        m_pRenderer->PauseSound(1);
    ClearSearch();
    m_nRenderEnabled = 0;
    m_nDecodeEnabled = 0;
    QD_FRAME_INFO fi{};
    uint32_t r = m_pRenderer->GetCurrentFrameInfo(&fi, 0);
    if (r == QD_OK) {
        std::lock_guard<std::mutex> lock(m_mxCurFrame);
        m_stCurFrame = fi;
    }
    uint32_t target = 0;
    if (r == QD_OK) {
        if (m_nPrevState == STATE_BACKWARD) {
            uint32_t step = 1;
            if (m_nLastDecodeType == 8 && fi.nKeyFlag != 1)
                step = 3;
            else if (m_nLastDecodeType == 7 && fi.nKeyFlag != 1)
                step = 2;
            if ((uint32_t)fi.nFrameNum + 1 >= TotalFrames())
                r = QD_ERR_NO_OBJECT;
            target = (uint32_t)fi.nFrameNum + step;
            if (target >= TotalFrames())
                target = TotalFrames() - 1;
        } else if (fi.nFrameNum <= 0) {
            r = QD_ERR_NO_OBJECT;
        } else {
            target = (uint32_t)fi.nFrameNum - 1;
        }
    }
    if (r == QD_OK) {
        CAutoLock lock(&m_csGraph);
        r = m_pSource->SetPosition(2, target);
    }
    if (r != QD_OK) {
        m_nDecodeEnabled = 1;
        if (s == STATE_PLAYING || s == STATE_BACKWARD)
            m_nRenderEnabled = 1;
        if (s == STATE_PLAYING && SoundOn())
            m_pRenderer->PauseSound(0);
        return r;
    }
    m_nSeekTarget = target;
    ResetGraph();
    bool numbered = false;
    const uint32_t start = PositionForFrame(2, target, &numbered);
    m_bSplitterNumbers = numbered;
    m_nSearchFrom = FirstKept(start, numbered);
    return QD_OK;
}

uint32_t CPlayer::SearchAndShow()
{
    // The pictures decoded on the way to the one sought serve the steps
    // after this one.
    BackStepFill fill{m_nSeekTarget, m_nSearchFrom, false, nullptr};
    const bool keep = KeepsBackSteps();
    if (keep)
        m_pBackStep->SetCurrent(m_nSeekTarget);
    uint32_t r = SeekSearch(2, keep ? &fill : nullptr);
    if (r != QD_OK) {
        m_nDecodeEnabled = 1;
        return r;
    }
    m_pRenderer->RenderData(0, 0);
    return QD_OK;
}

uint32_t CPlayer::FinishBackStep()
{
    SOURCE_ACCESS_CMD cmd{1, m_nSearchConsumed};
    SOURCE_ACCESS acc{nullptr, 0, &cmd};
    m_pSource->AccessBuffer(&acc, 0);
    if (m_nPrevState == STATE_BACKWARD) {
        QD_FRAME_INFO fi{};
        uint32_t r = m_pRenderer->GetCurrentFrameInfo(&fi, 0);
        if (r != QD_OK)
            return r;
        if (fi.nFrameNum == 0) {
            m_nState = STATE_STEP_BACKWARD;
            return QD_OK;
        }
        uint32_t before = (uint32_t)fi.nTimeStamp - 1;
        QD_FRAME_POS pos{};
        if (m_pSource->FindKeyFrame(1, before, &pos, 0) != 1)
            return QD_ERR_NO_OBJECT;
        FIND_KEY_FRAME_RESULT key{};
        std::memcpy(&key, &pos, sizeof(key));
        m_nRenderEnabled = 0;
        m_nDecodeEnabled = 0;
        ResetGraph();
        if (Failed(m_pRenderer->SetReversePlay(1)) || m_pDecoder->SetOutputLimit(4, key.nTime, key.nDistance, 0) != QD_OK)
            return QD_ERR_NO_OBJECT;
        m_pSource->SetReversePosition(1, before, 0);
    }
    m_nDecodeEnabled = 1;
    m_nState = STATE_STEP_BACKWARD;
    m_nResync = 1;
    m_nPlayEndReported = 0;
    return QD_OK;
}

uint32_t CPlayer::FrameBackward()
{
    if (!m_nIsFile)
        return QD_ERR_NOT_SUPPORTED;
    if (!m_pSource)
        return QD_ERR_NO_OBJECT;
    if (!m_pRenderer || !m_pDecoder || !m_pSplitter)
        return QD_ERR_NO_OBJECT;
    if (!m_pSource->HasIndex())
        return QD_ERR_STATE;
    int32_t s = m_nState;
    if (s == STATE_PLAYING || s == STATE_BACKWARD)
        m_nPrevState = s;
    else if (s != STATE_PAUSED && s != STATE_STEP_FORWARD && s != STATE_STEP_BACKWARD)
        return QD_ERR_STATE;
    if (KeepsBackSteps()) {
        uint32_t r = KeptBackStep();
        if (r != QD_ERR_NO_NEAR_FRAME)
            return r;
    }
    uint32_t r = PrepareBackStep();
    if (r != QD_OK)
        return r;
    m_bStepping = true;
    if (StartFillsBeforeStep()) {
        // The chain stands where the last interval read ended.
        CAutoLock lock(&m_csGraph);
        r = m_pSource->SetPosition(2, m_nSeekTarget);
        if (r == QD_OK) {
            ResetChain();
            bool numbered = false;
            const uint32_t start = PositionForFrame(2, m_nSeekTarget, &numbered);
            m_bSplitterNumbers = numbered;
            m_nSearchFrom = FirstKept(start, numbered);
        }
    }
    if (r == QD_OK)
        r = SearchAndShow();
    else
        m_nDecodeEnabled = 1;
    if (r == QD_OK)
        r = FinishBackStep();
    m_bStepping = false;
    if (r == QD_OK && KeepsBackSteps())
        RequestPrefetch(m_nSeekTarget);
    return r;
}

uint32_t CPlayer::BackPlay()
{
    switch (m_nState.load()) {
    case STATE_PAUSED:
        if (m_nPrevState == STATE_BACKWARD) {
            uint32_t r = Resume();
            SetPlaySpeed(1);
            return r;
        }
        return StartReverse(1);
    case STATE_PLAYING:
    case STATE_STEP_BACKWARD:
        return StartReverse(1);
    case STATE_STEP_FORWARD:
        if (m_nPrevState != STATE_BACKWARD)
            return StartReverse(1);
        SetPlaySpeed(1);
        m_nState = STATE_BACKWARD;
        m_nRenderEnabled = 1;
        return QD_OK;
    case STATE_BACKWARD:
        return SetPlaySpeed(1);
    default:
        return QD_ERR_STATE;
    }
}

uint32_t CPlayer::StartReverse(int start)
{
    if (!m_pRenderer || !m_pSource || !m_pDecoder || !m_pSplitter)
        return QD_ERR_NO_OBJECT;
    // Motion flow goes off; its thread ends by itself in backward play.
    m_pRenderer->SetMotionFlow(0);
    m_nMotionFlowMode = 0;
    QD_FRAME_INFO fi{};
    uint32_t r = m_pRenderer->GetCurrentFrameInfo(&fi, 0);
    // A stream that has shown nothing yet has no GOP begun to hold back: the
    // groups that arrive from now on are shown each from its last picture.
    const bool nothingShown = !m_nIsFile && r == QD_ERR_STATE;
    if (r != QD_OK && !nothingShown)
        return r;
    const uint32_t now = (uint32_t)fi.nTimeStamp;
    uint32_t keyValue = 0, distance = 0;
    {
        // The decode thread may be making the splitter for a stream's first bytes.
        CAutoLock graph(&m_csGraph);
        if (!m_nIsFile) {
            if (!nothingShown) {
                uint32_t key = 0;
                if (m_pRenderer->GetKeyFrameTime(&key, 0) != QD_OK)
                    return QD_ERR_NO_OBJECT;
                distance = key < now ? now - key : now - key - 1;
            }
            m_pSplitter->RestartTimeBase();
        } else {
            if (fi.nFrameNum == 0)
                return QD_ERR_NO_OBJECT;
            QD_FRAME_POS pos{};
            if (m_pSource->FindKeyFrame(1, now, &pos, 0) != 1)
                return QD_ERR_NO_OBJECT;
            FIND_KEY_FRAME_RESULT key{};
            std::memcpy(&key, &pos, sizeof(key));
            keyValue = key.nTime;
            distance = key.nDistance;
        }
        if (start) {
            m_nRenderEnabled = 0;
            m_nDecodeEnabled = 0;
        }
        ResetGraph();
        if (start && Failed(m_pRenderer->SetReversePlay(1)))
            return QD_ERR_NO_OBJECT;
        if (!nothingShown && m_pDecoder->SetOutputLimit(4, keyValue, distance, 0) != QD_OK)
            return QD_ERR_NO_OBJECT;
        // A pushed stream is read forward in either direction: the caller sends
        // it in reverse order, and it has no reading anchor to set.
        r = m_nIsFile ? m_pSource->SetReversePosition(1, now, 0) : QD_OK;
    }
    if (start) {
        if (m_nState != STATE_BACKWARD)
            SetPlaySpeed(1);
        // The state goes first: the decode thread picks its reading
        // direction from it.
        m_nState = STATE_BACKWARD;
        m_nDecodeEnabled = 1;
        m_nRenderEnabled = 1;
        if (SoundOn())
            m_pRenderer->PauseSound(1);
    }
    return r;
}

uint32_t CPlayer::ReverseToForward()
{
    if (!m_pRenderer || !m_pSource || !m_pSplitter || !m_pDecoder)
        return QD_ERR_NO_OBJECT;
    if (SoundOn())
        m_pRenderer->PauseSound(0);
    SetPlaySpeed(1);
    SetSkipType(m_nSkipType, m_nSkipValue, 1);
    m_nDecodeEnabled = 0;
    m_nRenderEnabled = 0;
    QD_FRAME_INFO fi{};
    uint32_t r = m_pRenderer->GetCurrentFrameInfo(&fi, 0);
    // As for the turn to reverse: a stream that has shown nothing has no
    // place to go on from, and simply takes what comes next in order.
    const bool nothingShown = !m_nIsFile && r == QD_ERR_STATE;
    if (r != QD_OK && !nothingShown) {
        m_nDecodeEnabled = 1;
        return r;
    }
    const uint32_t now = (uint32_t)fi.nTimeStamp;
    if (nothingShown) {
        CAutoLock graph(&m_csGraph);
        m_pSplitter->RestartTimeBase();
        ResetGraph();
    } else if (m_nIsFile) {
        QD_FRAME_POS pos{};
        if (m_pSource->FindKeyFrame(1, now, &pos, 0) != 1) {
            m_nDecodeEnabled = 1;
            return QD_ERR_NO_OBJECT;
        }
        // The display leaves reverse order before the search queues the
        // forward pictures.
        m_pRenderer->SetReversePlay(0);
        m_nState = STATE_PLAYING;
        m_nPrevState = STATE_PLAYING;
        QD_POS_INFO at;
        at.nValue = now;
        r = SetPlayPosition(1, at);
        if (r != QD_OK) {
            m_nDecodeEnabled = 1;
            m_nRenderEnabled = 1;
            return r;
        }
    } else {
        uint32_t key = 0;
        if (m_pRenderer->GetKeyFrameTime(&key, 0) != QD_OK)
            return QD_ERR_NO_OBJECT;
        CAutoLock graph(&m_csGraph);
        m_pSplitter->RestartTimeBase();
        if (m_pDecoder->SetOutputLimit(2, 0, now - key, 0) != QD_OK)
            return QD_ERR_NO_OBJECT;
        ResetGraph();
    }
    m_nState = STATE_PLAYING;
    m_pRenderer->SetReversePlay(0);
    m_nDecodeEnabled = 1;
    m_nRenderEnabled = 1;
    return QD_OK;
}
