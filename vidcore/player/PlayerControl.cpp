// The play state machine: play, pause, resume, stop, speed, sound and the
// queries of the current frame and display options.
#include <cstring>

#include "graph/ErrorCodes.h"
#include "os/AutoLock.h"
#include "graph/Renderer.h"
#include "graph/Source.h"
#include "graph/Splitter.h"
#include "player/Player.h"

namespace {
bool IsIdleState(int32_t s)
{
    return s == CPlayer::STATE_OPENED || s == CPlayer::STATE_CLOSED || s == CPlayer::STATE_STOPPED;
}
} // namespace

uint32_t CPlayer::Control(uint32_t code)
{
    switch (code) {
    case 0: return Play();
    case 1: return Pause();
    case 2: return Stop();
    case 5: return Resume();
    default: return QD_ERR_NOT_SUPPORTED;
    }
}

bool CPlayer::IsReversing() const
{
    return m_nIsFile && ShowsReversed();
}

bool CPlayer::ShowsReversed() const
{
    int32_t s = m_nState;
    return s == STATE_BACKWARD || (m_nPrevState == STATE_BACKWARD && s != STATE_PLAYING);
}


uint32_t CPlayer::Play()
{
    if (!m_nIsFile && !m_nHeaderKnown)
        return QD_OK;
    MarkSyncReset();
    int32_t s = m_nState;
    switch (s) {
    case STATE_CLOSED:
        if (m_nStreamCount == 0)
            return QD_ERR_NO_OBJECT;
        // fall through
    case STATE_OPENED:
    case STATE_STOPPED: {
        if (m_nDisplayMode == 0 && !m_nIsFile && m_nOpenMode == OPEN_FILE_LIKE)
            WatchFrameInterval(m_nStreamCount);
        m_nState = STATE_PLAYING;
        uint32_t r = StartRenderTimer();
        if (r == QD_OK) {
            SetPlaySpeed(1);
            m_nRenderEnabled = 1;
            r = StartDecodeThreads();
        }
        if (r != QD_OK) {
            m_nState = s;
            return r;
        }
        return QD_OK;
    }
    case STATE_PLAYING:
        SetPlaySpeed(1);
        m_nDecodeEnabled = 1;
        return QD_OK;
    case STATE_PAUSED: {
        if (m_nPrevState == STATE_BACKWARD)
            return ReverseToForward();
        uint32_t r = Resume();
        m_nState = STATE_PLAYING;
        SetPlaySpeed(1);
        return r;
    }
    case STATE_BACKWARD:
        return ReverseToForward();
    case STATE_STEP_FORWARD:
    case STATE_STEP_BACKWARD:
        if (m_nPrevState == STATE_BACKWARD)
            return ReverseToForward();
        SetPlaySpeed(1);
        if (SoundOn() && m_pRenderer)
            m_pRenderer->PauseSound(0);
        m_nRenderEnabled = 1;
        m_nState = STATE_PLAYING;
        m_nDecodeEnabled = 1;
        return QD_OK;
    default:
        return QD_ERR_STATE;
    }
}

uint32_t CPlayer::Pause()
{
    int32_t s = m_nState;
    if (s != STATE_PLAYING && s != STATE_BACKWARD)
        return QD_ERR_STATE;
    MarkSyncReset();
    m_nPrevState = s;
    m_nRenderEnabled = 0;
    if (SoundOn() && m_pRenderer)
        m_pRenderer->PauseSound(1);
    m_nState = STATE_PAUSED;
    return QD_OK;
}

uint32_t CPlayer::Resume()
{
    if (m_nState != STATE_PAUSED)
        return QD_ERR_STATE;
    MarkSyncReset();
    m_nRenderEnabled = 1;
    int32_t prev = m_nPrevState;
    if (prev == STATE_PLAYING || prev == STATE_BACKWARD)
        m_nState = prev;
    if (m_nSpeedCode == 1 && SoundOn() && m_pRenderer)
        m_pRenderer->PauseSound(0);
    m_nResync = 1;
    return QD_OK;
}

uint32_t CPlayer::Stop()
{
    int32_t s = m_nState;
    if (s != STATE_PLAYING && s != STATE_PAUSED && s != STATE_STEP_FORWARD && s != STATE_STEP_BACKWARD &&
        s != STATE_BACKWARD)
        return QD_ERR_STATE;
    m_nState = STATE_STOPPED;
    m_nRenderEnabled = 0;
    StopRenderClock();
    m_nShowFirstFrame = 1;
    m_nFrameInterval = 40;
    m_nTimerPeriod = 40;
    if (SoundOn() && m_pRenderer)
        m_pRenderer->PauseSound(1);
    StopDecodeThreads();
    DropKeptPictures();
    ResetGraph();
    for (uint32_t i = 0; i < MAX_STREAMS; ++i)
        if (m_pRenderer)
            m_pRenderer->ResetHoldFrame(i);
    if (!m_pSource) {
        StopMotionFlow();
        return QD_ERR_NO_OBJECT;
    }
    m_pSource->SetPosition(2, 0);
    if (m_pRenderer)
        m_pRenderer->SetReversePlay(0);
    m_nPrevState = STATE_CLOSED;
    {
        CAutoLock lock(&m_csMotionFlow);
        StopMotionFlow();
    }
    return QD_OK;
}

uint32_t CPlayer::SetPlaySpeed(int32_t code)
{
    if (IsIdleState(m_nState))
        return QD_ERR_STATE;
    if (!m_pRenderer)
        return QD_ERR_NO_OBJECT;
    uint32_t r = SetSpeedFactor(code);
    if (r == QD_ERR_PARAM)
        return r;
    // Play goes on from after the picture shown, also after steps back
    // from kept pictures.
    if (m_nChainStale && m_nState == STATE_STEP_BACKWARD && m_nPrevState != STATE_BACKWARD)
        RestoreChainPosition();
    if (code == 1) {
        if (m_nState == STATE_BACKWARD)
            return QD_OK;
        if (m_nState != STATE_PLAYING && m_nPrevState == STATE_BACKWARD) {
            m_nState = STATE_BACKWARD;
            m_nRenderEnabled = 1;
            return QD_OK;
        }
        m_nState = STATE_PLAYING;
        m_nRenderEnabled = 1;
        SetSkipType(m_nSkipType, m_nSkipValue, 1);
        if (SoundOn())
            m_pRenderer->PauseSound(0);
    } else {
        // No sound away from normal speed.
        SetSkipType(2, 1, 0);
        if (SoundOn()) {
            m_pRenderer->PauseSound(1);
            m_pRenderer->ResetBuffer(4, 1);
        }
        int32_t s = m_nState;
        if (s != STATE_PLAYING && s != STATE_BACKWARD)
            m_nState = m_nPrevState == STATE_BACKWARD ? STATE_BACKWARD : STATE_PLAYING;
        m_nRenderEnabled = 1;
    }
    if (m_nDisplayMode == 1)
        m_pRenderer->SetResync(1);
    MarkSyncReset();
    return r;
}

uint32_t CPlayer::SetSkipType(uint32_t kind, uint32_t value, int store)
{
    if (store) {
        m_nSkipType = kind;
        m_nSkipValue = value;
    }
    if (kind == 2 && value == 0) {
        STREAM_INFO info{};
        if (!m_pSource || m_pSource->GetStreamInfo(&info) != QD_OK || info.nAudioCount == 0)
            return QD_ERR_NO_OBJECT;
        if (m_nSpeedCode != 1)
            return QD_OK;
        if (m_pRenderer)
            m_pRenderer->RestartSound(1);
    } else if (kind == 2 && value == 1) {
        if (m_pRenderer)
            m_pRenderer->ResetBuffer(4, 1);
    }
    return m_pSplitter ? m_pSplitter->SetFlag(kind, value) : QD_ERR_NO_OBJECT;
}

uint32_t CPlayer::GetPlayPosition(uint32_t kind, QD_POS_INFO* out)
{
    if (!m_pRenderer || !m_pSource)
        return QD_ERR_NO_OBJECT;
    QD_FRAME_INFO fi{};
    switch (kind) {
    case 1:
    case 2: {
        uint32_t r = m_pRenderer->GetCurrentFrameInfo(&fi, 0);
        if (r != QD_OK)
            return r;
        out->nValue = kind == 1 ? (uint32_t)fi.nTimeStamp : (uint32_t)fi.nFrameNum;
        return QD_OK;
    }
    case 0: {
        if (!m_nIsFile) {
            out->fPos = -1.0f;
            return QD_ERR_NOT_SUPPORTED;
        }
        STREAM_INFO info{};
        uint64_t total = 1;
        if (m_pSource->GetStreamInfo(&info) == QD_OK && info.pVideo[0]) {
            const STREAM_VIDEO_INFO* v = info.pVideo[0];
            uint64_t first = ((uint64_t)v->nFirstFrameHigh << 32) | v->nFirstFrameLow;
            uint64_t last = ((uint64_t)v->nLastFrameHigh << 32) | v->nLastFrameLow;
            if (last >= first)
                total = last - first + 1;
        }
        if (total <= 1) {
            float f = 0.0f;
            uint32_t r = m_pSource->GetPosition(0, &f);
            out->fPos = f;
            return r;
        }
        if (m_nPlayEndReported) {
            out->fPos = m_nState == STATE_BACKWARD ? 0.0f : 1.0f;
            return QD_OK;
        }
        uint32_t r = m_pRenderer->GetCurrentFrameInfo(&fi, 0);
        if (r != QD_OK)
            return r;
        uint64_t pct = ((uint64_t)(uint32_t)fi.nFrameNum * 100 + 100) / total;
        out->fPos = (float)pct / 100.0f;
        return QD_OK;
    }
    default:
        return QD_ERR_NOT_SUPPORTED;
    }
}

uint32_t CPlayer::GetCurrentFrameInfo(QD_FRAME_INFO* out, uint32_t index)
{
    if (IsIdleState(m_nState))
        return QD_ERR_STATE;
    if (!m_pRenderer || !m_pSource)
        return QD_ERR_NO_OBJECT;
    uint32_t r = m_pRenderer->GetCurrentFrameInfo(out, index);
    if (r == QD_OK || !m_nIsFile)
        return r;
    uint32_t w = 0, h = 0;
    r = m_pSource->GetPictureSize(&w, &h, 0);
    if (r != QD_OK || w == 0 || h == 0) {
        w = 352;
        h = 288;
    }
    if (w == 704 && (h == 240 || h == 288))
        h *= 2;
    out->nWidth = (int32_t)w;
    out->nHeight = (int32_t)h;
    return r;
}

uint32_t CPlayer::SetDisplayType(uint32_t flags)
{
    if (IsIdleState(m_nState))
        return QD_ERR_STATE;
    if (flags < 1 || flags > 15 || (flags & 3) == 3)
        return QD_ERR_PARAM;
    if (!m_pRenderer)
        return QD_ERR_NO_OBJECT;
    uint32_t all = QD_OK;
    if (flags & 3) {
        uint32_t bit = flags & 3;
        uint32_t r = m_pRenderer->SetVideoEffect(5, (int32_t)bit, 0, 0);
        if (r == QD_OK)
            m_nDisplayFlags = (m_nDisplayFlags & ~3u) | bit;
        all |= r;
    }
    static const struct {
        uint32_t flag, kind;
    } kOptions[] = {{4, 6}, {8, 7}};
    for (const auto& o : kOptions) {
        uint32_t on = (flags & o.flag) ? 1 : 0;
        uint32_t r = m_pRenderer->SetVideoEffect(o.kind, (int32_t)on, 0, 0);
        all |= r;
        if (on && all == QD_OK)
            m_nDisplayFlags |= o.flag;
        else if (!on && r == QD_OK)
            m_nDisplayFlags &= ~o.flag;
    }
    return all;
}

uint32_t CPlayer::GetDisplayType(uint32_t* out)
{
    if (IsIdleState(m_nState))
        return QD_ERR_STATE;
    if (!out)
        return QD_ERR_PARAM;
    *out = m_nDisplayFlags;
    return QD_OK;
}

uint32_t CPlayer::SetVideoEffect(uint32_t kind, int32_t value, uint32_t region, uint32_t index)
{
    if (IsIdleState(m_nState))
        return QD_ERR_STATE;
    return m_pRenderer ? m_pRenderer->SetVideoEffect(kind, value, region, index) : QD_ERR_NO_OBJECT;
}

uint32_t CPlayer::GetVideoEffect(uint32_t kind, int32_t* value, uint32_t region, uint32_t index)
{
    if (IsIdleState(m_nState))
        return QD_ERR_STATE;
    return m_pRenderer ? m_pRenderer->GetVideoEffect(kind, value, region, index) : QD_ERR_NO_OBJECT;
}
