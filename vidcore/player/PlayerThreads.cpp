// The player's workers: decode threads that move data through the chain, and
// the render clock (render thread or periodic timer) that presents it.
#include <chrono>
#include <new>
#include <vector>

#include "graph/Decoder.h"
#include "graph/ErrorCodes.h"
#include "graph/Renderer.h"
#include "graph/Source.h"
#include "graph/Splitter.h"
#include "os/AutoLock.h"
#include "player/EngineHelpers.h"
#include "player/Player.h"

namespace {
bool IsEndOfData(uint32_t status) { return status == QD_ERR_FILE_END || status == QD_ERR_STREAM_END; }
bool IsQueueFull(uint32_t status)
{
    return status == QD_ERR_VIDEO_FULL || status == QD_ERR_AUDIO_FULL || status == QD_ERR_PRIVATE_FULL;
}

// Signed distance a - b of two wrapping millisecond stamps.
int32_t StampDiff(uint32_t a, uint32_t b) { return (int32_t)(a - b); }
} // namespace

// The player whose decode or render thread is the current thread.
thread_local const CPlayer* t_pDecodeOf = nullptr;
// Set at the top of each thread loop, so a stop called from a callback can tell that it runs on a
// thread it would otherwise wait for.
thread_local const CPlayer* t_pRenderOf = nullptr;

bool CPlayer::OnOwnWorker() const { return t_pDecodeOf == this || t_pRenderOf == this; }

// Parks the handle of a thread that cannot wait for itself, until JoinStale runs on some other
// thread. The callers hold m_mxThreads.
void CPlayer::KeepStale(OS_THREAD thread)
{
    for (OS_THREAD& t : m_hStaleThreads) {
        if (!t) {
            t = thread;
            return;
        }
    }
    OS_CloseThreadHandle(thread); // cannot happen: one slot per thread
}

namespace {
// Called with m_mxThreads released: a worker being waited for may need that lock to finish, for
// example when its play end callback stops the player.
void JoinAll(std::vector<OS_THREAD>& threads)
{
    for (OS_THREAD t : threads) {
        OS_WaitThread(t);
        OS_CloseThreadHandle(t);
    }
    threads.clear();
}
} // namespace

void CPlayer::JoinStale()
{
    // A worker may not wait here, as one of the parked handles can be its own. The handles stay
    // parked for a later call from outside.
    if (OnOwnWorker())
        return;
    std::vector<OS_THREAD> join;
    {
        // The handles are moved out under the lock and cleared, so two callers cannot wait for and
        // close the same one.
        std::lock_guard<std::mutex> lock(m_mxThreads);
        for (OS_THREAD& t : m_hStaleThreads) {
            if (t)
                join.push_back(t);
            t = nullptr;
        }
    }
    JoinAll(join);
}

// ---- Decode threads ----

uint32_t CPlayer::StartDecodeThreads()
{
    JoinStale();
    uint32_t result = QD_OK;
    // Set before any thread exists, so that the new threads do not begin with idle rounds.
    m_nDecodeEnabled = 1;
    std::lock_guard<std::mutex> lock(m_mxThreads);
    for (uint32_t i = 0; i < m_nStreamCount && i < MAX_STREAMS; ++i) {
        // A stream whose thread is already held keeps it, which makes a repeated start harmless. A
        // failed creation is reported at the end, but the other streams still get their threads.
        if (m_hDecodeThreads[i])
            continue;
        m_hDecodeThreads[i] = OS_CreateThread(nullptr, &CPlayer::DecodeThreadProc, this);
        if (!m_hDecodeThreads[i])
            result = QD_ERR_NO_MEMORY;
    }
    return result;
}

void CPlayer::StopDecodeThreads()
{
    // A loop that took the earlier number ends after its current round, even if decoding is
    // started again before it notices.
    ++m_nDecodeGeneration;
    bool own = t_pDecodeOf == this;
    std::vector<OS_THREAD> join;
    {
        std::lock_guard<std::mutex> lock(m_mxThreads);
        for (OS_THREAD& t : m_hDecodeThreads) {
            if (!t)
                continue;
            // On a decode thread none of the handles is waited for, its own or its siblings'; all
            // are parked instead.
            if (own)
                KeepStale(t);
            else
                join.push_back(t);
            t = nullptr;
        }
    }
    JoinAll(join);
    JoinStale();
}

uint32_t CPlayer::DecodeThreadProc(void* arg) { return static_cast<CPlayer*>(arg)->DecodeThreadLoop(); }

uint32_t CPlayer::DecodeThreadLoop()
{
    t_pDecodeOf = this;
    uint32_t generation = m_nDecodeGeneration;
    // Belongs to this thread alone and lives across rounds, because ApplyQueueRule leaves it
    // unchanged between the two marks.
    int readFlag = 1;
    while (generation == m_nDecodeGeneration && DecodeRound(&readFlag)) {
    }
    return m_nState == STATE_STOPPED ? QD_OK : QD_ERR_NO_OBJECT;
}

void CPlayer::ApplyQueueRule(int* readFlag)
{
    int32_t filled = 0;
    m_pSplitter->GetDataNodeCount(&filled, nullptr);
    // Two marks instead of one keep reading from switching on and off at every frame: it stops
    // above the high mark and resumes only below the low one.
    if (filled > QUEUE_HIGH_MARK)
        *readFlag = 0;
    else if (filled < QUEUE_LOW_MARK)
        *readFlag = 1;
}

// One step of the decode loop. The status left by the round before decides whether this one reads
// new data, retries what a full queue refused or drains the end. Returning false ends the thread;
// idle and waiting rounds return true.
bool CPlayer::DecodeRound(int* readFlag)
{
    if (!m_pSource || !m_pSplitter || !m_pDecoder || !m_pRenderer)
        return false;
    int32_t s = m_nState;
    if (s == STATE_PAUSED) {
        // Nothing moves while paused; the round only notices the resume.
        Sleep(IDLE_ROUND_MS);
        return true;
    }
    // A thread left running by a stop from its own callback ends once the
    // player is closed as well.
    if (s == STATE_STOPPED || s == STATE_CLOSED)
        return false;
    if (s == STATE_STEP_BACKWARD && m_nPrevState != STATE_BACKWARD) {
        // Idle between back steps: the pictures of the interval before
        // are decoded ahead of need.
        if (PrefetchRound())
            return true;
        // Until the next step asks for the interval before (or a while).
        {
            std::unique_lock<std::mutex> lock(m_mxPrefetch);
            m_cvPrefetch.wait_for(lock, std::chrono::milliseconds(IDLE_ROUND_MS), [this] { return m_bPrefetchPending; });
        }
        // Forgets a full queue or end of data from before the step, so that decoding begins with a
        // plain read when it resumes.
        m_nDecodeStatus = QD_OK;
        return true;
    }
    if (!m_nDecodeEnabled) {
        Sleep(1);
        return true;
    }

    bool stream = !m_nIsFile;
    uint32_t status = m_nDecodeStatus;
    if (IsEndOfData(status)) {
        // Play end was already reported, so the status is cleared and the next round reads again.
        // If it meets the end once more, CheckPlayEnd finds the flag still set and stays quiet; if
        // data has come, the flag is cleared and a later end is reported anew.
        if (m_nPlayEndReported) {
            m_nDecodeStatus = QD_OK;
            Sleep(10);
            return true;
        }
        if (m_nState != STATE_STOPPED) {
            Sleep(1);
            // The renderers drain their queues round by round. A stream shown
            // in reverse has its last group still collected in reverse order.
            status = m_pRenderer->Flush(IsReversing() || ShowsReversed() ? 0 : 1);
        }
    } else if (status == QD_ERR_VIDEO_FULL) {
        Sleep(10);
        if (m_nState != STATE_STOPPED) {
            // Under the graph lock: a seek resets the decoder's held pictures.
            CAutoLock lock(&m_csGraph);
            if (!m_nDecodeEnabled)
                return true;
            // The refused video is tried again before anything new is decoded. If the queue is
            // still full, the same status comes back and the next round repeats this.
            status = m_pDecoder->Resume(0);
            // A stream goes on being read and split while the pictures wait, so its input is taken
            // up to the high mark of the splitter's queue.
            if (stream) {
                if (*readFlag) {
                    m_pSource->ReadData(0);
                    m_pSplitter->Split();
                }
                ApplyQueueRule(readFlag);
            }
        }
    } else if (status == QD_ERR_AUDIO_FULL) {
        // Waiting for room in the sound queue makes sense only when sound plays at normal speed
        // going forward. Otherwise the refusal is dropped, so that it cannot hold up the pictures.
        if (m_nSpeedCode == 1 && m_nState == STATE_PLAYING) {
            Sleep(10);
            CAutoLock lock(&m_csGraph);
            if (!m_nDecodeEnabled)
                return true;
            if (m_nState != STATE_STOPPED)
                status = m_pDecoder->Resume(1);
        } else {
            status = QD_OK;
        }
    } else if (status == QD_ERR_PRIVATE_FULL) {
        // The private-data renderer takes its frames on its own.
    } else if (m_nState != STATE_STOPPED) {
        // Source, splitter and decoder are moved together under one lock, so that a seek cannot
        // come between reading data and handing it on.
        CAutoLock lock(&m_csGraph);
        // A seek or step may have turned decoding off since the check above.
        if (!m_nDecodeEnabled)
            return true;
        if (IsReversing()) {
            uint32_t key = 0, flushed = QD_OK;
            if (m_pSource->BeginBackwardSegment(&key, 0) == QD_OK)
                flushed = NumberBackwardSegment(key);
            // If closing the open frame found a full queue, that status is kept and nothing is
            // read this round; the next round first makes room for it.
            status = IsQueueFull(flushed) ? flushed : m_pSource->ReadDataBackward(0);
        } else if (*readFlag)
            status = m_pSource->ReadData(0);
        else if (stream)
            // Nothing read: the last frame's refusal (sound no decoder takes,
            // a bad frame) is behind us, and the queued frames must go on, or
            // the queue never drains below the mark that restarts reading.
            status = QD_OK;
        if (stream) {
            // A decoding error does not stop a stream: splitting and output go on with the next
            // frame.
            if (status == QD_OK || status == QD_ERR_DECODE) {
                if (*readFlag)
                    m_pSplitter->Split();
                ApplyQueueRule(readFlag);
                status = m_pSplitter->OutputFrame();
            } else if (IsEndOfData(status)) {
                // The stream has ended: what the splitter still queues is
                // handed on before play end can be reported.
                int32_t filled = 0;
                m_pSplitter->GetDataNodeCount(&filled, nullptr);
                if (filled > 0) {
                    // The result of this output replaces the end status, so the rounds go on until
                    // the splitter has nothing complete left. Only then does the end reach the
                    // flush below.
                    uint32_t r = m_pSplitter->OutputFrame();
                    if (r != QD_ERR_NEED_DATA)
                        status = r;
                }
            }
        } else if (status == QD_OK) {
            status = m_pSplitter->ProcessStream();
        }
        // The order matters: the splitter's last frame must enter the decoder before the decoder
        // gives up its held pictures. A full queue in either step replaces the end status, so the
        // rest is resumed first and play end waits.
        if (IsEndOfData(status)) {
            uint32_t r = m_pSplitter->FlushFrame();
            if (IsQueueFull(r))
                status = r;
            // Pictures held back for the display order end the video.
            else if (m_pDecoder->Drain(0) == QD_ERR_VIDEO_FULL)
                status = QD_ERR_VIDEO_FULL;
        }
    }
    // Read by the render side too: SyncAudio and AudioCatchUp hand over more sound when they see
    // that decoding is held up by a full sound queue.
    m_nDecodeStatus = status;
    if (status == QD_ERR_NEED_DATA)
        Sleep(1);
    CheckPlayEnd(status);
    return true;
}

// Reports play end once the data has ended and the render queues are empty. Sound counts only
// while it is on, otherwise frames nobody plays would hold back the report.
void CPlayer::CheckPlayEnd(uint32_t status)
{
    bool end = false;
    if (IsEndOfData(status)) {
        uint32_t video = 0, audio = 0;
        m_pRenderer->GetBufferValue(3, &video, 0);
        if (SoundOn())
            m_pRenderer->GetBufferValue(5, &audio, 1);
        // The sound output is not emptied here: with its queue drained, what
        // it still holds is the tail of the sound, which must be heard.
        end = video == 0 && audio == 0;
    }
    // Any round that is not at the end arms the report again, for example after a seek back from
    // the end.
    if (!end) {
        m_nPlayEndReported = 0;
        return;
    }
    // The exchange lets a single decode thread through when several reach the end together, so the
    // callback runs once per end.
    if (m_nPlayEndReported.exchange(1))
        return;
    QD_PLAY_END_CB cb;
    void* user;
    {
        // Callback and user pointer are copied as a pair, and the call is made with the lock
        // released, so the callback may itself register another one.
        std::lock_guard<std::mutex> lock(m_mxPlayEnd);
        cb = m_pfnPlayEnd;
        user = m_pPlayEndUser;
    }
    if (cb)
        cb(this, user, 0);
}

uint32_t CPlayer::RegisterPlayEndCB(QD_PLAY_END_CB cb, void* user)
{
    std::lock_guard<std::mutex> lock(m_mxPlayEnd);
    m_pfnPlayEnd = cb;
    m_pPlayEndUser = user;
    return QD_OK;
}

// ---- Render clock ----

uint32_t CPlayer::StartRenderTimer()
{
    // Starts whichever clock the display mode asks for: a periodic timer for mode 0, otherwise a
    // render thread that paces itself. Calling it with a clock already running keeps that clock.
    if (m_nTimerType != 1 && m_nTimerType != 2)
        return QD_ERR_NOT_SUPPORTED;
    m_nTimerKind = m_nTimerType == 1 ? 0 : 1;
    m_nRenderStop = 0;
    if (m_nDisplayMode == 0) {
        // A realtime stream polls at a fixed 20 ms, whatever its frame rate; the others use the
        // period last set through SetTimerPeriod.
        uint32_t period = (!m_nIsFile && m_nOpenMode == OPEN_REALTIME) ? 20 : m_nTimerPeriod.load();
        if (m_pRenderTimer)
            return SetFrameInterval(period, 0);
        m_pRenderTimer = OS_CreateTimer(m_nTimerKind, period, &CPlayer::RenderTimerProc, this);
        if (!m_pRenderTimer)
            return QD_ERR_NO_MEMORY;
        m_nFrameInterval = period;
        return QD_OK;
    }
    JoinStale();
    std::lock_guard<std::mutex> lock(m_mxThreads);
    if (!m_hRenderThread) {
        m_hRenderThread = OS_CreateThread(nullptr, &CPlayer::RenderThreadProc, this);
        if (!m_hRenderThread)
            return QD_ERR_NO_MEMORY;
    }
    return QD_OK;
}

void CPlayer::StopRenderClock()
{
    // Counterpart of StartRenderTimer for both kinds of clock. When it returns to a caller outside
    // the workers, the render thread has ended; on the render thread itself, that thread ends
    // after its current round.
    m_nRenderStop = 1;
    if (m_pRenderTimer) {
        OS_DestroyTimer(m_pRenderTimer);
        m_pRenderTimer = nullptr;
    }
    // Needed besides the stop flag: a thread that stopped itself is not waited for, and a new
    // start clears the flag while the old loop may still be running. The changed number ends it
    // all the same.
    ++m_nRenderGeneration;
    std::vector<OS_THREAD> join;
    {
        std::lock_guard<std::mutex> lock(m_mxThreads);
        if (m_hRenderThread) {
            if (t_pRenderOf == this)
                KeepStale(m_hRenderThread);
            else
                join.push_back(m_hRenderThread);
            m_hRenderThread = nullptr;
        }
    }
    JoinAll(join);
    JoinStale();
}

void CPlayer::RenderTimerProc(void* arg) { static_cast<CPlayer*>(arg)->OnRenderTimer(); }

// With the timer there is no comparison of time stamps: each tick shows one picture if one is
// queued, so the timer period alone sets the speed.
void CPlayer::OnRenderTimer()
{
    if (!m_pRenderer)
        return;
    if (m_nRenderEnabled) {
        if (m_pRenderer->HasFrame() == 1)
            m_pRenderer->RenderData(0, 0);
    } else {
        RedrawIfChanged();
    }
}

uint32_t CPlayer::SetDisplayMode(int32_t mode)
{
    int32_t s = m_nState;
    // The mode decides which kind of clock StartRenderTimer creates, so it may change only while
    // playback is not under way.
    if (s != STATE_OPENED && s != STATE_CLOSED && s != STATE_STOPPED)
        return QD_ERR_STATE;
    if (mode != 0 && mode != 1)
        return QD_ERR_NO_OBJECT;
    // Kept even when there is no renderer to pass it to. The renderer takes the opposite value:
    // mode 0 is handed on as 1.
    m_nDisplayMode = mode;
    return m_pRenderer ? m_pRenderer->SetDisplayMode(mode == 0 ? 1 : 0, 1) : QD_ERR_NO_OBJECT;
}

uint32_t CPlayer::SetTimerType(int32_t type)
{
    if (m_nState != STATE_CLOSED)
        return QD_ERR_STATE;
    m_nTimerType = type;
    return QD_OK;
}

uint32_t CPlayer::SetSpeedFactor(int32_t code)
{
    int32_t mag = code < 0 ? -code : code;
    // Codes are powers of two up to 16, negative for slow motion. Code 4 gives the factor 4.0 and
    // code -4 gives 0.25; -1 is refused because it would only repeat normal speed.
    if (code == 0 || code == -1 || (mag != 1 && mag != 2 && mag != 4 && mag != 8 && mag != 16))
        return QD_ERR_PARAM;
    if (code == m_nSpeedCode)
        return QD_OK;
    m_nSpeedCode = code;
    m_fSpeedFactor = code > 0 ? (float)code : 1.0f / (float)mag;
    // The base time and elapsed time were gathered at the old speed; without a new base the
    // pictures would suddenly be far too early or too late.
    m_nResync = 1;
    if (m_nDisplayMode == 0) {
        uint32_t interval = m_nFrameInterval;
        // Fast play shortens the period and slow play lengthens it: with an interval of 40 ms,
        // code 2 gives 20 ms and code -2 gives 80 ms.
        SetTimerPeriod(code > 0 ? interval / (uint32_t)code : interval * (uint32_t)mag);
    }
    return QD_OK;
}

uint32_t CPlayer::SetFrameInterval(uint32_t interval, uint32_t)
{
    if (interval == m_nFrameInterval)
        return QD_OK;
    int32_t code = m_nSpeedCode;
    int32_t mag = code < 0 ? -code : code;
    if (mag != 1 && mag != 2 && mag != 4 && mag != 8 && mag != 16)
        return QD_ERR_NOT_SUPPORTED;
    // The interval is stored without the speed applied; only the timer period carries it, so a
    // later speed change does not multiply onto an earlier one.
    m_nFrameInterval = interval;
    return SetTimerPeriod(code > 0 ? interval / (uint32_t)code : interval * (uint32_t)mag);
}

uint32_t CPlayer::SetTimerPeriod(uint32_t ms)
{
    m_nTimerPeriod = ms;
    // The period is remembered in any case for the next StartRenderTimer, but a running timer is
    // changed only for a stream opened in file-like mode.
    if (m_pRenderTimer && !m_nIsFile && m_nOpenMode == OPEN_FILE_LIKE)
        OS_SetTimerPeriod(m_pRenderTimer, ms);
    return QD_OK;
}

uint32_t CPlayer::WatchFrameInterval(uint32_t streams)
{
    return m_pRenderer ? m_pRenderer->InstallFrameIntervalCB(streams) : QD_ERR_NO_OBJECT;
}

uint32_t CPlayer::RefreshPlay(uint32_t region)
{
    int32_t s = m_nState;
    if (s == STATE_OPENED || s == STATE_CLOSED || s == STATE_STOPPED)
        return QD_ERR_STATE;
    return m_pRenderer ? m_pRenderer->RefreshPlay(region, 0) : QD_ERR_NO_OBJECT;
}

uint32_t CPlayer::NumberBackwardSegment(uint32_t key)
{
    // A splitter that counts the frames of a stream numbering none would go
    // on counting up from segment to segment: each segment read backward
    // starts at its key frame's number, as a seek does. The frame still open
    // from the segment before leaves first, under its own number.
    const uint32_t r = m_pSplitter->FlushFrame();
    NumberFromKeyFrame(2, key, nullptr);
    return r;
}

uint32_t CPlayer::RedrawIfChanged()
{
    int32_t s = m_nState;
    if (s == STATE_OPENED || s == STATE_CLOSED || s == STATE_STOPPED)
        return QD_ERR_STATE;
    return m_pRenderer ? m_pRenderer->RefreshIfChanged(0, 0) : QD_ERR_NO_OBJECT;
}

uint32_t CPlayer::RenderThreadProc(void* arg) { return static_cast<CPlayer*>(arg)->RenderThreadLoop(); }

uint32_t CPlayer::RenderThreadLoop()
{
    t_pRenderOf = this;
    uint32_t generation = m_nRenderGeneration;
    // Group or plain loop is settled here for the life of the thread, so joining or leaving a
    // group takes effect only with a new thread.
    if (InSyncGroup()) {
        uint32_t r = BeginSyncLoop();
        if (r != QD_OK)
            return r;
        while (generation == m_nRenderGeneration && RenderRunning())
            SyncRound();
        EndSyncLoop();
        return QD_OK;
    }
    uint32_t r = BeginRenderLoop();
    if (r != QD_OK)
        return r;
    while (generation == m_nRenderGeneration && RenderRunning())
        RenderRound();
    EndRenderLoop();
    return QD_OK;
}

uint32_t CPlayer::BeginRenderLoop()
{
    if (!m_pRenderer)
        return QD_ERR_NO_OBJECT;
    // Each render thread starts with a fresh stopwatch; one left by an earlier loop is released
    // first.
    delete m_pRenderWatch;
    m_pRenderWatch = new (std::nothrow) CPlayerStopwatch(m_pClock);
    if (!m_pRenderWatch)
        return QD_ERR_NO_MEMORY;
    m_pRenderWatch->Start();
    m_nHighestElapsed = 0;
    // Makes the first backward round take a new base before it compares stamps, since the old base
    // belongs to forward play.
    m_nFirstBackward = 1;
    return QD_OK;
}

bool CPlayer::RenderRunning() const { return !RenderStopped(); }

void CPlayer::EndRenderLoop()
{
    delete m_pRenderWatch;
    m_pRenderWatch = nullptr;
}

// One step of the plain render loop. A picture is due when the stopwatch reaches its distance from
// the base time plus the latency, divided by the speed. Sound is measured against the same base,
// which keeps the two together.
void CPlayer::RenderRound()
{
    if (!m_nRenderEnabled) {
        RedrawIfChanged();
        Sleep(IDLE_ROUND_MS);
        return;
    }
    uint32_t vstamp = 0, astamp = 0;
    uint32_t vr = m_pRenderer->GetNextFrameTime(&vstamp, 0);
    bool sound = SoundOn();
    if (sound)
        m_pRenderer->GetNextFrameTime(&astamp, 1);
    // With no picture to show, sound must still go on, or its queue would fill and hold up
    // decoding.
    if (vr != QD_OK) {
        Sleep(5);
        AudioCatchUp(vstamp);
        return;
    }
    // This latency value turns pacing off: pictures are shown as soon as they are queued, and the
    // sound steps below are skipped.
    if (m_nLatency == -1) {
        RenderFrame(0);
        Sleep(1);
        return;
    }
    uint32_t elapsed = 0;
    if (m_nResync) {
        m_nResync = 0;
        // Without latency the picture that sets the base is due now, so it is shown here.
        // Otherwise it stays queued and comes due once the latency has passed on the restarted
        // watch.
        if (m_nLatency == 0)
            RenderFrame(0);
        m_nBaseTime = m_nLastTime = vstamp;
        AudioCatchUp(vstamp);
        m_pRenderWatch->Restart();
        m_nHighestElapsed = 0;
    } else {
        elapsed = m_pRenderWatch->ElapsedMs();
        // Elapsed time must not run backwards; if it does, the base is worthless and the next
        // round takes a new one.
        if (elapsed < m_nHighestElapsed) {
            m_nResync = 1;
            return;
        }
        m_nHighestElapsed = elapsed;
        int32_t frameDelta, baseDelta;
        if (m_nState == STATE_BACKWARD) {
            if (m_nFirstBackward) {
                m_nFirstBackward = 0;
                m_nResync = 1;
                return;
            }
            // Stamps fall in backward play, so the operands are swapped to keep the distances
            // positive: base 10000 and stamp 9960 give 40 ms.
            frameDelta = StampDiff(m_nLastTime, vstamp);
            baseDelta = StampDiff(m_nBaseTime, vstamp);
        } else {
            frameDelta = StampDiff(vstamp, m_nLastTime);
            baseDelta = StampDiff(vstamp, m_nBaseTime);
        }
        // A large gap or a stamp on the wrong side of the last one means a jump, such as after a
        // seek. Waiting out the difference would freeze the picture, so the next round starts from
        // a new base.
        if (frameDelta > FRAME_GAP_LIMIT_MS || frameDelta < 0 || baseDelta < 0) {
            DebugTrace("render: gap %d ms, resync\n", frameDelta);
            m_nLatency = RESYNC_LATENCY_MS;
            m_nResync = 1;
            Sleep(1);
            return;
        }
        SyncVideo(baseDelta, vstamp, elapsed);
    }
    if (!sound) {
        Sleep(1);
        return;
    }
    SyncAudio(astamp, elapsed);
}

void CPlayer::SplitterOutputOne()
{
    // This runs on the render thread, while the decode threads use the same splitter under this
    // lock.
    CAutoLock lock(&m_csGraph);
    if (m_pSplitter)
        m_pSplitter->OutputFrame();
}

void CPlayer::SyncVideo(int32_t baseDelta, uint32_t stamp, uint32_t elapsed)
{
    float speed = m_fSpeedFactor;
    // Latency is scaled with the distance: 400 ms from the base plus 100 ms latency at double
    // speed is due at 250 ms. At 200 ms elapsed the picture is 50 ms early.
    int32_t target = (int32_t)((float)(baseDelta + m_nLatency) / speed);
    int32_t filled = 0, free = 0;
    m_pRenderer->GetQueueCounts(&filled, &free, 0);
    int32_t diff = target - (int32_t)elapsed;
    bool live = !m_nIsFile && m_nOpenMode == OPEN_REALTIME;
    bool timed = m_nInputTimingValid != 0;
    // Too early: the picture stays queued and is judged again next round. The sleeps are kept
    // short, 105 ms at most, so a stop or a change of speed is noticed soon.
    if (diff > SYNC_WINDOW_MS) {
        if (diff > 20)
            Sleep(5);
        if (diff > 1000)
            Sleep(100);
        return;
    }
    // On time. A live stream with two to four pictures queued also gets another frame pushed out
    // of the splitter, beside the decode thread's own output.
    if (diff >= -SYNC_WINDOW_MS) {
        if (live && timed && filled > 1 && filled < 5)
            SplitterOutputOne();
    } else if (live) {
        if (timed && filled >= 2 && filled <= 4)
            SplitterOutputOne();
        else if (!timed && filled > 1)
            m_pRenderer->DropFrame(0);
    } else if (speed >= 2.0f && filled > 1) {
        m_pRenderer->DropFrame(0);
    }
    uint32_t r = RenderFrame(0);
    // Taken only after RenderFrame has returned, because that method locks the same mutex, which
    // must not be locked twice by one thread.
    std::lock_guard<std::mutex> lock(m_mxCurFrame);
    // The stamp of the picture really shown is used, as a drop above may have removed the one that
    // was measured.
    m_nLastTime = r == QD_OK ? (uint32_t)m_stCurFrame.nTimeStamp : stamp;
}

void CPlayer::SyncAudio(uint32_t audioStamp, uint32_t elapsed)
{
    // Sound is not played backwards; one frame is discarded per round so that the queue does not
    // block decoding.
    if (m_nState == STATE_BACKWARD) {
        m_pRenderer->DropFrame(1);
        return;
    }
    int32_t filled = 0, free = 0;
    if (m_pRenderer->GetQueueCounts(&filled, &free, 1) != QD_OK || filled <= 0) {
        Sleep(1);
        return;
    }
    float speed = m_fSpeedFactor;
    // The same formula as in SyncVideo, against the same base, so picture and sound drift together
    // when the base or latency is adjusted.
    auto targetOf = [&](uint32_t a) {
        return (int32_t)((float)(StampDiff(a, m_nBaseTime) + m_nLatency) / speed);
    };
    int32_t target = targetOf(audioStamp);
    int32_t diff = target - (int32_t)elapsed;
    bool stream = !m_nIsFile;
    if (diff >= -SYNC_WINDOW_MS && diff <= SYNC_WINDOW_MS) {
        m_pRenderer->RenderData(0, 1);
    } else if (diff < -SYNC_WINDOW_MS) {
        // Late live sound is simply played on, one frame a round, with no dropping and no catch-up
        // loop.
        if (stream && m_nOpenMode == OPEN_REALTIME) {
            m_pRenderer->RenderData(0, 1);
        } else {
            if (speed >= 2.0f && filled > 1)
                m_pRenderer->DropFrame(1);
            // Hands over frame after frame, working out the target again from the next stamp,
            // until the sound is level with the elapsed time. The stop test keeps a long backlog
            // from delaying a stop.
            while (target < (int32_t)elapsed && !RenderStopped()) {
                if (m_pRenderer->RenderData(0, 1) != QD_OK) {
                    // The output refuses the frame while the decoder waits for room in the sound
                    // queue. Dropping one frame lets both move again.
                    if (stream && m_nDecodeStatus == QD_ERR_AUDIO_FULL) {
                        m_pRenderer->DropFrame(1);
                    } else {
                        Sleep(1);
                        break;
                    }
                }
                uint32_t next = 0;
                if (m_pRenderer->GetNextFrameTime(&next, 1) != QD_OK)
                    break;
                target = targetOf(next);
                Sleep(1);
            }
        }
    } else if (m_nDecodeStatus == QD_ERR_AUDIO_FULL) {
        if (m_pRenderer->RenderData(0, 1) == QD_OK)
            m_pRenderer->RenderData(0, 1);
    } else {
        int32_t total = filled + free;
        // Early sound normally waits. With five or more places it is handed over only while at
        // most a fifth are filled: 1 of 10 goes out, 3 of 10 wait. Smaller queues use a limit of
        // one frame.
        if (total >= 5) {
            if ((float)filled / (float)total <= 0.2f)
                m_pRenderer->RenderData(0, 1);
        } else if (filled <= 1) {
            m_pRenderer->RenderData(0, 1);
        }
    }
    Sleep(1);
}

// Brings sound up to the picture's stamp when the base is new or no picture is ready, where the
// elapsed time gives SyncAudio nothing to measure by.
void CPlayer::AudioCatchUp(uint32_t videoStamp)
{
    if (!SoundOn())
        return;
    if (m_nState == STATE_BACKWARD) {
        m_pRenderer->DropFrame(1);
        return;
    }
    uint32_t decodeType = m_nLastDecodeType;
    // In these cases the picture's stamp is not used as a goal, so one frame is handed over and
    // the caller's next round goes on from there.
    if (m_pRenderer->NeedsRender(0) == 0 || decodeType == 1 || decodeType == 3 || videoStamp == 0) {
        m_pRenderer->RenderData(0, 1);
        return;
    }
    uint32_t a = 0;
    while (m_pRenderer->GetNextFrameTime(&a, 1) == QD_OK) {
        bool full = m_nDecodeStatus == QD_ERR_AUDIO_FULL;
        // Sound level with the picture ends the loop, unless decoding waits for room in the sound
        // queue; then frames go out even ahead of the picture.
        if (StampDiff(a, videoStamp) >= 0 && !full)
            break;
        if (m_pRenderer->RenderData(0, 1) != QD_OK) {
            Sleep(1);
            // A refused frame is tried again after a short sleep, so without this test a stop
            // could wait on an output that takes nothing.
            if (RenderStopped())
                break;
            continue;
        }
        if (RenderStopped() || m_pRenderer->GetNextFrameTime(&a, 1) != QD_OK)
            break;
        if (StampDiff(a, videoStamp) < 0) {
            Sleep(1);
            continue;
        }
        if (!full)
            break;
    }
}

// The one place where both render loops present a frame and record its details for other methods.
// The result is that of the rendering alone; failing to get the details does not change it.
uint32_t CPlayer::RenderFrame(uint32_t pin)
{
    if (m_nState == STATE_STOPPED)
        return QD_OK;
    if (!m_pRenderer)
        return QD_ERR_NO_OBJECT;
    uint32_t r = m_pRenderer->RenderData(0, pin);
    QD_FRAME_INFO fi{};
    bool have = m_pRenderer->GetCurrentFrameInfo(&fi, pin) == QD_OK;
    if (have) {
        std::lock_guard<std::mutex> lock(m_mxCurFrame);
        m_stCurFrame = fi;
    }
    // Only a live stream with usable input timing adapts its latency, and only after a picture,
    // not after sound.
    if (pin == 0 && have && !m_nIsFile && m_nOpenMode == OPEN_REALTIME && m_nLatency >= 0 &&
        m_nInputTimingValid && fi.nFramePeriod < 80)
        AdaptLatency();
    return r;
}

// Works in two stages: the wanted delay reacts to the queues at every picture, while the real
// latency follows it slowly in small steps, so that playback does not visibly jump.
void CPlayer::AdaptLatency()
{
    int32_t filled = 0, free = 0, split = 0;
    m_pRenderer->GetQueueCounts(&filled, &free, 0);
    {
        CAutoLock lock(&m_csGraph);
        if (m_pSplitter)
            m_pSplitter->GetDataNodeCount(&split, nullptr);
    }
    bool normal = m_fSpeedFactor > 0.9999f && m_fSpeedFactor < 1.0001f;
    int32_t threshold = m_nQueueThreshold;
    int32_t extra = m_nExtraDelay;
    // A short splitter queue asks for more delay, a long one for less. With a threshold of 2, up
    // to 2 frames add 20 ms, 3 change nothing, and 4 or more take 10 ms off. More delay is asked
    // for only at normal speed.
    if (split <= threshold && normal)
        extra = extra + 20 > MAX_EXTRA_DELAY_MS ? MAX_EXTRA_DELAY_MS : extra + 20;
    else if (split >= threshold + 2 && extra >= 10)
        extra -= 10;
    // The renderer's picture queue is judged separately, so one call can add up to 40 ms or take
    // off up to 20.
    if (filled <= 1 && normal)
        extra = extra + 20 > MAX_EXTRA_DELAY_MS ? MAX_EXTRA_DELAY_MS : extra + 20;
    else if ((filled >= 3 || free <= 1) && extra >= 10)
        extra -= 10;
    m_nExtraDelay = extra;

    QD_FRAME_INFO fi;
    {
        std::lock_guard<std::mutex> lock(m_mxCurFrame);
        fi = m_stCurFrame;
    }
    int32_t latency = m_nLatency;
    // Every 50th frame number moves the latency one step. Latency 100 with a wanted delay of 70
    // goes to 95; latency 60 with 90 wanted goes to 70. Steps down end at 55.
    if (fi.nFrameNum % 50 == 0) {
        int32_t gap = latency - extra;
        if (gap >= 15 && latency >= 60)
            m_nLatency = latency - 5;
        else if (gap <= -15)
            m_nLatency = latency + 10;
    }
    if (fi.nFrameNum % 10 == 0) {
        int32_t span = m_nInputSpan;
        if (fi.nTimeStamp < span) {
            int32_t lag = span - fi.nTimeStamp;
            if (lag <= FRAME_GAP_LIMIT_MS) {
                int32_t d = lag - m_nLatency;
                // Raising the base shortens every later distance, so pictures come due 5 ms sooner
                // and playback closes up to the input; lowering it does the reverse. With latency
                // 200, a lag of 380 is 180 over and raises the base.
                if (d >= 150)
                    m_nBaseTime += 5;
                else if (d <= -150)
                    m_nBaseTime -= 5;
            }
        }
    }
}

// Compares how fast stamps advance with how fast the data arrives, and leaves the results for
// AdaptLatency and SyncVideo. With a latency under 50 nothing is measured.
uint32_t CPlayer::MeasureInputTiming(uint32_t stampMs)
{
    int32_t latency = m_nLatency;
    if (latency < 50)
        return QD_OK;
    if (!m_pInputWatch) {
        m_pInputWatch = new (std::nothrow) CPlayerStopwatch(m_pClock);
        if (!m_pInputWatch)
            return QD_ERR_NO_MEMORY;
        m_pInputWatch->Start();
    }
    int64_t stamp = stampMs;
    if (m_nFirstInputStamp < 0)
        m_nFirstInputStamp = m_nLastInputStamp = stamp;
    int64_t now = m_pInputWatch->ElapsedMs();
    // -1 means no reference yet: the first call only records the clock, and measuring begins with
    // the next.
    if (m_nLastInputClock < 0) {
        m_nLastInputClock = now;
        return QD_OK;
    }
    // The watch ran backwards, so both references are dropped and the following calls build new
    // ones.
    if (now < m_nLastInputClock) {
        m_pInputWatch->Restart();
        m_nFirstInputStamp = -1;
        m_nLastInputClock = -1;
        return QD_OK;
    }
    // Data repeating the last stamp says nothing about the pace and leaves the references alone.
    if (stamp != m_nLastInputStamp) {
        int64_t stampDiff = stamp - m_nLastInputStamp;
        m_nInputSpan = (int32_t)(stamp - m_nFirstInputStamp);
        // A negative difference also covers a stamp that wrapped: from 4294967290 to 10 is a large
        // step back in 64 bits.
        if (stampDiff >= 500 || stampDiff < 0) {
            // A jump: take a new reference, the timing is not to be trusted.
            m_nLastInputStamp = stamp;
            m_nLastInputClock = now;
            m_nInputTimingValid = 0;
            return QD_OK;
        }
        // Each new difference counts for half: an interval of 40 followed by a difference of 60
        // gives 50.
        m_nInputInterval = (int32_t)((m_nInputInterval + stampDiff) / 2);
        if (m_nInputInterval >= 1 && m_nInputInterval <= 59)
            m_nQueueThreshold = 2;
        else if (m_nInputInterval == 0 || (m_nInputInterval >= 60 && m_nInputInterval <= 499))
            m_nQueueThreshold = 0;
        int64_t clockDiff = now - m_nLastInputClock;
        // Data that came later than its stamps promise needs that much buffering: 90 ms on the
        // clock for 40 ms of stamps asks for at least 50 ms. The delay is only raised here;
        // AdaptLatency lowers it again.
        if (clockDiff > stampDiff && stampDiff > 0) {
            int32_t excess = (int32_t)(clockDiff - stampDiff);
            if (excess > m_nExtraDelay)
                m_nExtraDelay = excess;
        }
        m_nLastInputStamp = stamp;
        m_nLastInputClock = now;
    }
    m_nInputTimingValid = 1;
    return QD_OK;
}
