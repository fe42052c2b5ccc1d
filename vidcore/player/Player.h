// The object behind one engine handle: the chain of four modules (source,
// splitter, decoder, renderer), the play state machine, one decode thread per
// stream and the render clock (a render thread or a periodic timer).
#pragma once
#include <atomic>
#include <cstdint>
#include <functional>
#include <memory>
#include <condition_variable>
#include <mutex>
#include <vector>

#include "graph/GraphTypes.h"
#include "QdRecords.h"
#include "os/OsLock.h"
#include "os/OsThread.h"
#include "os/OsTimer.h"
#include "player/BackStepDecoders.h"
#include "player/PlayerClock.h"
#include "render/picture/MotionFlow.h"
#include "splitter/FrameRecords.h"
#include "source/StreamInfo.h"
#include "source/StreamProbeInfo.h"

class CSource;
class CSplitter;
class CDecoder;
class CRenderer;
class CPlayerTestAccess;
class CMotionFlowTestAccess;
class CDataNodeList;
class CBackStepCache;

// The stream-type probe of buffered bytes: 0 when recognised.
typedef uint32_t (*STREAM_PROBE_FN)(const uint8_t* data, uint32_t length, STREAM_PROBE_INFO* info);

class CPlayer : public IModuleOwner {
public:
    enum : uint8_t { LIVE_MARK = 0xAA };
    enum : int32_t {
        STATE_OPENED = 0,
        STATE_CLOSED = 1,
        STATE_PLAYING = 2,
        STATE_PAUSED = 3,
        STATE_STOPPED = 4,
        STATE_STEP_FORWARD = 5,
        STATE_STEP_BACKWARD = 6,
        STATE_BACKWARD = 7,
    };
    enum : int32_t { OPEN_FILE = -1, OPEN_REALTIME = 0, OPEN_FILE_LIKE = 1 };
    enum : uint32_t { MAX_STREAMS = 8, PRE_BUFFER_SIZE = 0x100000 };
    // Splitter queue marks between which reading pauses and resumes.
    enum : int32_t { QUEUE_HIGH_MARK = 23, QUEUE_LOW_MARK = 19 };
    // Render clock.
    enum : int32_t {
        SYNC_WINDOW_MS = 14,
        FRAME_GAP_LIMIT_MS = 17000,
        RESYNC_LATENCY_MS = 50,
        MAX_EXTRA_DELAY_MS = 2000,
        // A round with rendering off (paused, or a seek or step under way)
        // only looks for changes to redraw.
        IDLE_ROUND_MS = 20,
    };

    CPlayer(OS_CRITICAL_SECTION* handleLock, int32_t value);
    ~CPlayer() override;
    CPlayer(const CPlayer&) = delete;
    CPlayer& operator=(const CPlayer&) = delete;

    // IModuleOwner.
    void* GetEngineHandle() override { return this; }
    uint32_t SetFrameInterval(uint32_t interval, uint32_t index) override;
    OS_CRITICAL_SECTION* GetGraphLock() override { return &m_csGraph; }

    bool IsLive() const { return m_byLiveMark == LIVE_MARK; }
    OS_CRITICAL_SECTION* GetHandleLock() const { return m_pHandleLock; }
    int32_t GetValue() const { return m_nValue; }
    int32_t GetState() const { return m_nState.load(); }
    // Uses this clock from now on (tests); the default is the process clock.
    void SetClock(IPlayerClock* clock) { m_pClock = clock; }
    // Null puts the engine's own probe back.
    static void SetStreamProbe(STREAM_PROBE_FN probe);
    // Players alive in the process.
    static int LiveCount();

    // Chain.
    uint32_t BuildModuleChain();
    void FreeModules();
    CSource* GetSource() const { return m_pSource; }
    CSplitter* GetSplitter() const { return m_pSplitter; }
    CDecoder* GetDecoder() const { return m_pDecoder; }
    CRenderer* GetRenderer() const { return m_pRenderer; }

    // Opening, input and closing.
    uint32_t OpenFile(const char* path);
    uint32_t OpenStream(QD_STREAM_DATA* header);
    // Opens a stream by its session description (kind 1, record type 1).
    uint32_t OpenStreamAdvanced(int32_t kind, VCX_SESSION_INFO* info);
    uint32_t InputData(QD_STREAM_DATA* data, uint32_t index);
    uint32_t Close();
    uint32_t ResetGraph();
    uint32_t GetMediaInfo(QD_MEDIA_INFO* info);
    uint32_t SetStreamMode(const QD_STREAM_PARA* para);
    uint32_t GetStreamMode(QD_STREAM_PARA* para);
    uint32_t SetBufferValue(uint32_t kind, uint32_t value, uint32_t index);
    uint32_t GetBufferValue(uint32_t kind, uint32_t* value, uint32_t index);
    uint32_t ResetBuffer(uint32_t kind, uint32_t index);
    uint32_t SetVideoWindow(HWND window, uint32_t region, uint32_t index);
    uint32_t SetPreRecordFlag(uint32_t enable);
    uint32_t RegisterPreRecordCB(QD_CALLBACK cb, void* user, uint32_t index);
    uint32_t SetDecodeType(uint32_t type, uint32_t pin);
    uint32_t RegisterDecodeCB(QD_DECODE_CB cb, void* user, uint32_t pin);
    uint32_t RegisterFileIndexCB(QD_FILE_INDEX_CB cb, void* user);

    // States and control.
    uint32_t Control(uint32_t code);
    uint32_t Play();
    uint32_t Pause();
    uint32_t Resume();
    uint32_t Stop();
    uint32_t SetPlaySpeed(int32_t code);
    int32_t GetPlaySpeed() const { return m_nSpeedCode.load(); }
    uint32_t SetSkipType(uint32_t kind, uint32_t value, int store);
    uint32_t GetPlayPosition(uint32_t kind, QD_POS_INFO* out);
    uint32_t GetCurrentFrameInfo(QD_FRAME_INFO* out, uint32_t index);
    uint32_t SetDisplayType(uint32_t flags);
    uint32_t GetDisplayType(uint32_t* out);
    // Synchronised playback groups; 0xFFFFFFFF leaves.
    uint32_t SetSyncGroup(uint32_t group);
    int32_t GetSyncGroup() const { return m_nSyncGroup; }
    int32_t GetSyncMember() const { return m_nSyncMember; }
    // The group member's render loop, round by round like the plain one.
    uint32_t BeginSyncLoop();
    void SyncRound();
    void EndSyncLoop();

    // Seeking, stepping and backward play.
    uint32_t SetPlayPosition(uint32_t kind, QD_POS_INFO value);
    uint32_t FrameForward();
    uint32_t FrameBackward();
    uint32_t BackPlay();

    // Decoding options changed: the pictures kept for back steps no longer
    // are what a decode gives.
    void ForgetKeptPictures();

    uint32_t GetVideoEffect(uint32_t kind, int32_t* value, uint32_t region, uint32_t index);
    uint32_t SetVideoEffect(uint32_t kind, int32_t value, uint32_t region, uint32_t index);

    // Clock and threads.
    uint32_t StartDecodeThreads();
    void StopDecodeThreads();
    uint32_t StartRenderTimer();
    void StopRenderClock();
    uint32_t SetDisplayMode(int32_t mode);
    uint32_t SetTimerType(int32_t type);
    int32_t GetTimerType() const { return m_nTimerType; }
    uint32_t SetSpeedFactor(int32_t code);
    uint32_t SetTimerPeriod(uint32_t ms);
    uint32_t WatchFrameInterval(uint32_t streams);
    uint32_t RegisterPlayEndCB(QD_PLAY_END_CB cb, void* user);
    uint32_t RefreshPlay(uint32_t region);
    // The render clock's redraw while rendering is off: only when something
    // visible changed (a window exposed or resized, a region, colour or overlay
    // setting), once.
    uint32_t RedrawIfChanged();
    // The decode thread's numbering of a segment that backward play began (graph lock held).
    // The splitter's answer to the frame it still held (a full queue's code:
    // the decode loop waits before the segment is read).
    uint32_t NumberBackwardSegment(uint32_t key);
    void RequestResync() { m_nResync = 1; }

    // One round of the decode loop; false when the thread is to end.
    bool DecodeRound(int* readFlag);
    // The render thread's loop, split so that a test can run it round by
    // round: begin, rounds while RenderRunning(), end.
    uint32_t BeginRenderLoop();
    bool RenderRunning() const;
    void RenderRound();
    void EndRenderLoop();
    void OnRenderTimer();
    uint32_t MeasureInputTiming(uint32_t stampMs);

    // Motion flow: an interpolated picture between every two consecutive
    // pictures, moved by a thread of its own from the display's motion-flow
    // queue to its display queue. Mode 0 off, 1 or 2 on.
    uint32_t SetMotionFlow(int32_t mode);
    uint32_t StopMotionFlow();
    int32_t GetMotionFlowMode() const { return m_nMotionFlowMode.load(); }

private:
    // The state a successful stream open leaves: stream count, open mode,
    // header known, decoder waiting for a key frame.
    void StreamOpened(uint32_t sourceCount);
    friend class CPlayerTestAccess;
    friend class CMotionFlowTestAccess;

    static uint32_t DecodeThreadProc(void* arg);
    static uint32_t RenderThreadProc(void* arg);
    static void RenderTimerProc(void* arg);
    uint32_t DecodeThreadLoop();
    uint32_t RenderThreadLoop();

    void ResetState();
    bool OnOwnWorker() const;
    void KeepStale(OS_THREAD thread);
    void JoinStale();
    void CloseStreams();
    void ReleaseStreams();
    uint32_t ProbeHeader(QD_STREAM_DATA* data);
    uint32_t InputStamp(const QD_STREAM_DATA* data);
    void ApplyQueueRule(int* readFlag);
    void CheckPlayEnd(uint32_t status);
    bool IsReversing() const;
    // The display takes its pictures in reverse order (file or stream).
    bool ShowsReversed() const;
    bool SoundOn() const { return m_nSkipType == 2 && m_nSkipValue == 0; }
    void Sleep(uint32_t ms) { m_pClock->SleepMs(ms); }
    uint32_t RenderFrame(uint32_t pin);
    void AdaptLatency();
    void SyncVideo(int32_t baseDelta, uint32_t stamp, uint32_t elapsed);
    void SyncAudio(uint32_t audioStamp, uint32_t elapsed);
    void AudioCatchUp(uint32_t videoStamp);
    void SplitterOutputOne();
    bool RenderStopped() const { return m_nState == STATE_STOPPED || m_nRenderStop == 1; }
    uint32_t ReverseToForward();
    uint32_t LeaveSyncGroup();
    void MarkSyncReset();
    void FreeSyncSlot();
    bool InSyncGroup() const;
    uint32_t StartReverse(int start);
    void PrimeGraph();
    uint32_t SeekSource(uint32_t kind, uint32_t value);
    bool NumberFromKeyFrame(uint32_t kind, uint32_t value, uint32_t* key = nullptr);
    // Gives the frame number of the key frame decoding starts from, and
    // whether the splitter counts the frames from it.
    uint32_t PositionForFrame(uint32_t kind, uint32_t value, bool* numbered = nullptr);
    // A search that also keeps the pictures it decodes for back steps.
    struct BackStepFill {
        uint32_t target;            // the last picture
        uint32_t from;              // the first picture kept
        bool quiet;                 // the display gets nothing
        // Set for the decode thread's fill, which ends when it turns true.
        std::function<bool()> stop;
    };
    uint32_t SeekSearch(uint32_t kind, const BackStepFill* fill = nullptr);
    uint32_t ResumeAfterSeek();
    uint32_t PrepareBackStep();
    uint32_t SearchAndShow();
    uint32_t FinishBackStep();
    // Back steps from kept pictures (PlayerBackStep.cpp).
    bool KeepsBackSteps() const;
    bool KeyFrameOf(uint32_t frame, uint32_t* key) const;
    uint32_t KeptBackStep();
    void RequestPrefetch(uint32_t shown);
    bool PrefetchRound();
    bool PrefetchCovers(uint32_t frame);
    // Reads and splits the frames of the interval ending at job.target
    // with the player's chain; false when stopped or nothing could be read.
    bool CollectInterval(CBackStepDecoders::Job& job, const std::function<bool()>& stop);
    // Hands the intervals before the one stepped to to the back-step
    // decoders, reading them with the chain until stop turns true.
    void StartFills(uint32_t target, uint32_t shown, const std::function<bool()>& stop);
    // Before a back step decodes: the intervals before its own are read
    // first; true when the chain must be positioned for the step again.
    bool StartFillsBeforeStep();
    CBackStepDecoders* BackStepDecoders();
    void CancelBackStepDecoders();
    // Intervals decoded ahead of the one stepped through, and the threads
    // (each with a decoder) decoding them.
    enum : uint32_t { FILL_AHEAD = 4, FILL_THREADS = 4 };
    uint32_t RestoreChainPosition();
    void DropKeptPictures();
    void ResetChain();
    void ResetDisplayQueues();
    // The first picture a search from a key frame can keep: in a stream
    // whose splitter counts the frames, pictures just after the key frame
    // may be coded from the group before it.
    static uint32_t FirstKept(uint32_t start, bool numbered)
    {
        return start == 0 || !numbered ? start : start + LEADING_PICTURES;
    }
    enum : uint32_t { LEADING_PICTURES = 16 };
    void ClearSearch();
    bool IsFileWithIndex() const;
    uint32_t TotalFrames() const;
    uint32_t TotalTime() const;
    // Motion flow (PlayerMotionFlow.cpp).
    uint32_t StartMotionFlowThread();
    static uint32_t MotionFlowThreadProc(void* arg);
    uint32_t MotionFlowLoop();
    bool MotionFlowRound(bool* failed);
    bool WantsInterpolation(const VIDEO_PARA& para) const;
    uint32_t FeedMotionFlow(const DATA_NODE& frame, CDataNodeList* output, bool interpolate);
    uint32_t StoreFlowFrame(const DATA_NODE& frame, CDataNodeList* output);
    uint32_t InterpolateFlowFrame(const DATA_NODE& frame, CDataNodeList* output);
    uint32_t CommitHeldFlowFrame(CDataNodeList* output);
    bool KeepFlowPrevious(const DATA_NODE& frame);
    void FreeMotionFlowEngine();

    // Fields in the order the object declares them.
    uint8_t m_byLiveMark;
    OS_CRITICAL_SECTION* m_pHandleLock;
    int32_t m_nValue;
    CSource* m_pSource = nullptr;
    CSplitter* m_pSplitter = nullptr;
    CDecoder* m_pDecoder = nullptr;
    CRenderer* m_pRenderer = nullptr;
    std::atomic<int32_t> m_nState{STATE_CLOSED};
    OS_THREAD m_hDecodeThreads[MAX_STREAMS] = {};
    QD_STREAM_PARA m_stStreamPara{};
    uint32_t m_nStreamCount = 0;
    std::atomic<int32_t> m_nDecodeEnabled{0};
    QD_MEDIA_INFO m_stMediaInfo{};
    void* m_pPlayEndUser = nullptr;
    std::atomic<int32_t> m_nPlayEndReported{0};
    QD_FRAME_INFO m_stCurFrame{};
    uint8_t* m_pPreBuffer = nullptr;
    uint32_t m_nPreBufferFill = 0;
    uint32_t m_nHeaderKnown = 0;
    OS_TIMER m_pRenderTimer = nullptr;
    int32_t m_nTimerKind = 0;
    int32_t m_nDisplayMode = 1;
    int32_t m_nTimerType = 1;
    std::atomic<int32_t> m_nSpeedCode{1};
    std::atomic<uint32_t> m_nTimerPeriod{40};
    std::atomic<uint32_t> m_nFrameInterval{40};
    int32_t m_nOpenMode = OPEN_FILE;
    std::atomic<int32_t> m_nPrevState{STATE_CLOSED};
    std::atomic<int32_t> m_nRenderEnabled{1};
    int32_t m_nIsFile = 1;
    std::atomic<uint32_t> m_nLastDecodeType{0};
    std::atomic<uint32_t> m_nDecodeStatus{0};
    std::atomic<uint32_t> m_nSkipType{2};
    std::atomic<uint32_t> m_nSkipValue{1};
    OS_CRITICAL_SECTION m_csGraph;
    QD_PLAY_END_CB m_pfnPlayEnd = nullptr;
    OS_THREAD m_hRenderThread = nullptr;
    std::atomic<int32_t> m_nResync{1};
    uint32_t m_nBaseTime = 0;
    uint32_t m_nLastTime = 0;
    std::atomic<int32_t> m_nLatency{50};
    std::atomic<float> m_fSpeedFactor{1.0f};
    OS_CRITICAL_SECTION m_csMotionFlow;
    OS_CRITICAL_SECTION m_csHeldFrame;
    std::atomic<int32_t> m_nRenderStop{0};
    int32_t m_nSyncMember = -1;
    int32_t m_nSyncGroup = -1;
    int32_t m_nShowFirstFrame = 1;
    uint32_t m_nDisplayFlags = 1;
    CPlayerStopwatch* m_pInputWatch = nullptr;
    int64_t m_nFirstInputStamp = -1;
    int64_t m_nLastInputStamp = -1;
    int64_t m_nLastInputClock = -1;
    std::atomic<int32_t> m_nExtraDelay{0};
    std::atomic<int32_t> m_nInputSpan{0};
    int32_t m_nInputInterval = 40;
    std::atomic<int32_t> m_nQueueThreshold{2};
    std::atomic<int32_t> m_nInputTimingValid{0};
    OS_CRITICAL_SECTION m_csMotionFlowQueue;

    // Motion flow. The previous frame of a run is kept in a copy of the
    // player's own: once committed, its display node belongs to the render
    // step, which takes its buffer away when it shows it.
    std::atomic<int32_t> m_nMotionFlowMode{0};
    OS_THREAD m_hMotionFlowThread = nullptr;
    void* m_pFlowMemory = nullptr;
    uint32_t m_nFlowMemorySize = 0;
    MFLOW_PARAM m_stFlowParam{};
    void* m_pFlowEngine = nullptr;
    DATA_NODE m_stFlowPrev{};  // owns its buffers
    int32_t m_nFlowRun = 0;   // a run exists
    int32_t m_nFlowHeld = 0;  // its first frame is held back in the write node

    // The render loop's own state between rounds.
    IPlayerClock* m_pClock;
    CPlayerStopwatch* m_pRenderWatch = nullptr;
    uint32_t m_nHighestElapsed = 0;
    int32_t m_nFirstBackward = 1;
    // Threads told to end from their own thread (a stop from a callback):
    // joined by the next stop, start or close made on another thread.
    OS_THREAD m_hStaleThreads[MAX_STREAMS + 1] = {};
    std::atomic<uint32_t> m_nDecodeGeneration{0};
    std::atomic<uint32_t> m_nRenderGeneration{0};
    // Guards the thread handles, which a stop from a callback reads on the
    // thread that was just started; never held while joining.
    std::mutex m_mxThreads;
    // Guards the current frame information, written by the render clock.
    std::mutex m_mxCurFrame;
    // Guards the play-end callback and its user value.
    std::mutex m_mxPlayEnd;

    // The frame-accurate search: its target and the bytes it consumed in
    // its last block, which the source skips afterwards.
    uint32_t m_nSeekTarget = 0;
    uint32_t m_nSearchConsumed = 0;

    // Pictures kept for back steps. The chain is stale once a step shows a
    // kept picture or the decode thread fills the kept pictures: it then
    // stands elsewhere than after the picture shown, and is put back there
    // before anything reads on. Every reset of the chain from the caller's
    // side moves the epoch on, which ends a fill begun before it.
    std::unique_ptr<CBackStepCache> m_pBackStep;
    std::atomic<int32_t> m_nChainStale{0};
    std::atomic<uint32_t> m_nChainEpoch{0};
    uint32_t m_nSearchFrom = 0;      // the first picture a search keeps
    std::atomic<bool> m_bSplitterNumbers{false};
    std::mutex m_mxPrefetch;         // guards the fill request below
    std::condition_variable m_cvPrefetch;  // a fill was asked for
    bool m_bPrefetchPending = false;
    bool m_bPrefetchRunning = false;
    uint32_t m_nPrefetchShown = 0;   // the picture stepped to
    uint32_t m_nPrefetchTarget = 0;  // the last picture of the interval before
    uint32_t m_nPrefetchLow = 0;     // the key frame it starts from
    uint32_t m_nPrefetchEpoch = 0;
    // Intervals handed to the back-step decoders, running or decoded.
    struct KeptFill {
        uint32_t from, target;
        bool running;
        uint64_t lost;  // the kept pictures' losses to others when it ended
    };
    std::vector<KeptFill> m_vFills;
    // Made for the first fill; the decode thread hands it work.
    std::unique_ptr<CBackStepDecoders> m_pBackStepDecoders;
    // Moves on with every seek: fills for the place left end.
    std::atomic<uint32_t> m_nSeekEpoch{0};
    // A back step that decodes is on its way (its state is set at its end).
    std::atomic<bool> m_bStepping{false};
};
