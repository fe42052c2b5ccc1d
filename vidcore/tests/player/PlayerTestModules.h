// Test modules behind a real player: a video display and a sound output that
// queue what they get and note when each frame is presented, a decoder whose
// "pictures" are the coded frames, scripted source and splitter objects, and
// clocks the tests drive.
#pragma once
#include <atomic>
#include <cstdint>
#include <cstring>
#include <ctime>
#include <deque>
#include <mutex>
#include <string>
#include <vector>

#include "decoder/IDecoder.h"
#include "graph/Decoder.h"
#include "graph/ErrorCodes.h"
#include "graph/Renderer.h"
#include "graph/Source.h"
#include "graph/Splitter.h"
#include "player/ModuleFactory.h"
#include "player/Player.h"
#include "player/PlayerClock.h"
#include "render/IRenderer.h"
#include "source/ISource.h"
#include "splitter/FrameRecords.h"
#include "splitter/ISplitter.h"

// Time moves only when the test (or, if asked, a sleep) moves it.
class ManualClock : public IPlayerClock {
public:
    uint32_t NowMs() override { return now.load(); }
    void SleepMs(uint32_t ms) override
    {
        if (advanceOnSleep)
            now += ms;
        slept += ms;
    }
    std::atomic<uint32_t> now{1000};
    std::atomic<uint64_t> slept{0};
    bool advanceOnSleep = true;
};

// The system clock running `factor` times faster, for threaded runs.
class FastClock : public IPlayerClock {
public:
    explicit FastClock(uint32_t factor) : m_nFactor(factor) {}
    uint32_t NowMs() override
    {
        timespec ts;
        clock_gettime(CLOCK_MONOTONIC, &ts);
        uint64_t us = (uint64_t)ts.tv_sec * 1000000u + (uint64_t)ts.tv_nsec / 1000u;
        return (uint32_t)(us * m_nFactor / 1000u);
    }
    void SleepMs(uint32_t ms) override
    {
        uint64_t ns = (uint64_t)ms * 1000000u / m_nFactor;
        timespec ts{(time_t)(ns / 1000000000u), (long)(ns % 1000000000u)};
        nanosleep(&ts, nullptr);
    }

private:
    uint32_t m_nFactor;
};

struct QueuedFrame {
    uint32_t stamp;
    uint32_t frameNum;
    std::string data;
};

struct PresentedFrame {
    uint32_t stamp;
    uint32_t frameNum;
    uint32_t at; // clock when presented
    std::string data;
};

// A renderer queue of either kind. Input beyond the capacity is refused with
// 0x80000007 (not taken); the frame that fills it answers the kind's "now
// full" code.
class QueueRenderer : public IRenderer {
public:
    QueueRenderer(bool video, IPlayerClock* clock, std::atomic<int>* deleted)
        : m_bVideo(video), m_pClock(clock), m_pDeleted(deleted)
    {
    }
    ~QueueRenderer() override
    {
        if (m_pDeleted)
            ++*m_pDeleted;
    }

    void Push(uint32_t stamp, uint32_t frameNum = 0, const std::string& data = std::string())
    {
        std::lock_guard<std::mutex> lock(m_mx);
        queue.push_back({stamp, frameNum, data});
    }
    size_t Queued()
    {
        std::lock_guard<std::mutex> lock(m_mx);
        return queue.size();
    }
    std::vector<PresentedFrame> Presented()
    {
        std::lock_guard<std::mutex> lock(m_mx);
        return presented;
    }
    std::vector<uint32_t> Dropped()
    {
        std::lock_guard<std::mutex> lock(m_mx);
        return dropped;
    }

    uint32_t InputData(const uint8_t* data, uint32_t length, void* para) override
    {
        std::lock_guard<std::mutex> lock(m_mx);
        if (queue.size() >= capacity)
            return QD_ERR_QUEUE_FULL;
        QueuedFrame f{0, 0, std::string(reinterpret_cast<const char*>(data), length)};
        if (m_bVideo) {
            const VIDEO_PARA* v = static_cast<const VIDEO_PARA*>(para);
            f.stamp = v->nTimeStamp;
            f.frameNum = v->nFrameNum;
        } else {
            f.stamp = static_cast<const AUDIO_PARA*>(para)->nTimeStamp;
        }
        queue.push_back(f);
        if (queue.size() >= capacity)
            return m_bVideo ? QD_ERR_VIDEO_FULL : QD_ERR_AUDIO_FULL;
        return QD_OK;
    }
    uint32_t GetNextFrameTime(uint32_t* time) override
    {
        std::lock_guard<std::mutex> lock(m_mx);
        if (queue.empty()) {
            *time = m_nLastStamp;
            return QD_ERR_QUEUE_FULL;
        }
        *time = queue.front().stamp;
        return QD_OK;
    }
    uint32_t GetQueueCounts(int32_t* filled, int32_t* free) override
    {
        std::lock_guard<std::mutex> lock(m_mx);
        *filled = (int32_t)queue.size();
        *free = (int32_t)(capacity > queue.size() ? capacity - queue.size() : 0);
        return QD_OK;
    }
    uint32_t RenderData(uint32_t) override
    {
        std::lock_guard<std::mutex> lock(m_mx);
        if (queue.empty())
            return QD_ERR_QUEUE_FULL;
        QueuedFrame f = queue.front();
        queue.pop_front();
        presented.push_back({f.stamp, f.frameNum, m_pClock ? m_pClock->NowMs() : 0, f.data});
        m_nLastStamp = f.stamp;
        m_bShown = true;
        m_stCurrent = f;
        return QD_OK;
    }
    uint32_t DropFrame() override
    {
        std::lock_guard<std::mutex> lock(m_mx);
        if (queue.empty())
            return QD_ERR_QUEUE_FULL;
        dropped.push_back(queue.front().stamp);
        queue.pop_front();
        return QD_OK;
    }
    uint32_t GetCurrentFrameInfo(QD_FRAME_INFO* info) override
    {
        std::lock_guard<std::mutex> lock(m_mx);
        if (!m_bShown)
            return QD_ERR_STATE;
        *info = QD_FRAME_INFO{};
        info->nType = m_bVideo ? 3 : 101;
        info->nTimeStamp = (int32_t)m_stCurrent.stamp;
        info->nFrameNum = (int32_t)m_stCurrent.frameNum;
        info->nFramePeriod = period;
        info->stAbsTime.wYear = 2026;
        return QD_OK;
    }
    uint32_t GetBufferValue(uint32_t kind, uint32_t* value) override
    {
        std::lock_guard<std::mutex> lock(m_mx);
        if (kind == 3 || kind == 5)
            *value = (uint32_t)queue.size();
        else
            *value = (uint32_t)capacity;
        return QD_OK;
    }
    uint32_t ResetBuffer(uint32_t) override
    {
        std::lock_guard<std::mutex> lock(m_mx);
        queue.clear();
        return QD_OK;
    }
    uint32_t Flush() override { return QD_ERR_STREAM_END; }
    int HasFrame() override
    {
        std::lock_guard<std::mutex> lock(m_mx);
        return queue.empty() ? 0 : 1;
    }
    uint32_t RefreshPlay(uint32_t) override
    {
        ++refreshes;
        return QD_OK;
    }
    uint32_t RefreshIfChanged(uint32_t region) override
    {
        return changed.exchange(false) ? RefreshPlay(region) : QD_OK;
    }
    uint32_t SetVideoWindow(HWND, uint32_t) override { return QD_OK; }
    uint32_t EnableRegion(uint32_t, int32_t) override { return QD_OK; }
    uint32_t SetResync(int32_t) override { return QD_OK; }
    uint32_t ResetHoldFrame() override { return 1; }
    uint32_t Reset() override { return QD_OK; }
    uint32_t PauseSound(int32_t flag) override
    {
        pauses.push_back(flag);
        return QD_OK;
    }
    uint32_t RestartSound() override { return QD_OK; }
    uint32_t SetVideoEffect(uint32_t kind, int32_t value, uint32_t) override
    {
        effects.push_back({kind, value});
        return QD_OK;
    }
    int NeedsRender() override { return 1; }

    size_t capacity = 32;
    int32_t period = 40;
    std::atomic<int> refreshes{0};
    std::atomic<bool> changed{false};  // something visible changed: a redraw is due
    std::vector<int32_t> pauses;
    std::vector<std::pair<uint32_t, int32_t>> effects;

private:
    bool m_bVideo;
    IPlayerClock* m_pClock;
    std::atomic<int>* m_pDeleted;
    std::mutex m_mx;
    std::deque<QueuedFrame> queue;
    std::vector<PresentedFrame> presented;
    std::vector<uint32_t> dropped;
    uint32_t m_nLastStamp = 0;
    bool m_bShown = false;
    QueuedFrame m_stCurrent{};
};

class TestRendererModule : public CRenderer {
public:
    TestRendererModule(IModuleOwner* owner, int32_t value, IPlayerClock* clock, std::atomic<int>* deleted)
        : CRenderer(owner, value), m_pClock(clock), m_pDeleted(deleted)
    {
    }
    QueueRenderer* Video() { return static_cast<QueueRenderer*>(GetRendererObject(0)); }
    QueueRenderer* Audio() { return static_cast<QueueRenderer*>(GetRendererObject(1)); }

protected:
    IRenderer* NewAudioPlay(uint32_t, HWND) override { return new QueueRenderer(false, m_pClock, m_pDeleted); }
    IRenderer* NewVideoDisplay(uint32_t, HWND) override { return new QueueRenderer(true, m_pClock, m_pDeleted); }

private:
    IPlayerClock* m_pClock;
    std::atomic<int>* m_pDeleted;
};

// "Decodes" a coded frame into a picture made of its bytes. Output that the
// renderer did not take is kept and sent again on a resume.
class PassAdapter : public IDecoder {
public:
    PassAdapter(CDecoder* module, bool video) : m_pModule(module), m_bVideo(video) {}
    uint32_t InputData(const uint8_t* data, uint32_t length, void* info) override
    {
        if (!data && !info) {
            if (!m_bPending)
                return QD_OK;
            return Send();
        }
        uint32_t out = m_bVideo ? 0 : 1;
        if (!m_bAnnounced) {
            uint16_t type = m_bVideo ? 3 : 1;
            m_pModule->CreateOutput(out, &type);
            m_bAnnounced = true;
        }
        m_Data.assign(data, data + length);
        if (m_bVideo) {
            m_stVideo = static_cast<VIDEO_FRAME_INFO*>(info)->stVideoPara;
            m_stVideo.nFrameType = FRAME_TYPE_YV12;
        } else {
            m_stAudio = *static_cast<AUDIO_PARA*>(info);
        }
        m_bPending = true;
        return Send();
    }
    uint32_t SetDecodeType(uint32_t) override { return QD_OK; }
    uint32_t ResetBuffer() override
    {
        m_bPending = false;
        return QD_OK;
    }
    uint32_t Close() override { return QD_OK; }

private:
    uint32_t Send()
    {
        uint32_t out = m_bVideo ? 0 : 1;
        void* para = m_bVideo ? (void*)&m_stVideo : (void*)&m_stAudio;
        uint32_t r = m_pModule->OutputData(out, m_Data.data(), (uint32_t)m_Data.size(), para);
        if (r == QD_ERR_QUEUE_FULL)
            return m_bVideo ? QD_ERR_VIDEO_FULL : QD_ERR_AUDIO_FULL;
        m_bPending = false;
        return r;
    }

    CDecoder* m_pModule;
    bool m_bVideo;
    bool m_bAnnounced = false;
    bool m_bPending = false;
    std::vector<uint8_t> m_Data;
    VIDEO_PARA m_stVideo{};
    AUDIO_PARA m_stAudio{};
};

class PassDecoderModule : public CDecoder {
public:
    using CDecoder::CDecoder;

protected:
    IDecoder* NewVideoAdapter(uint32_t, uint32_t) override { return new PassAdapter(this, true); }
    IDecoder* NewAudioAdapter(uint32_t, uint32_t) override { return new PassAdapter(this, false); }
};

// A source whose reads answer from a script; counts its calls.
class ScriptSource : public ISource {
public:
    uint32_t OpenStream(QD_STREAM_DATA* h, uint32_t* count) override
    {
        if (requireTag && (h->nLength != 40 || std::memcmp(h->pData, "ZQWB", 4) != 0))
            return QD_ERR_PARAM;
        opened.assign(h->pData, h->pData + h->nLength);
        *count = 1;
        return QD_OK;
    }
    uint32_t InputData(QD_STREAM_DATA* d) override
    {
        inputs.emplace_back(d->pData, d->pData + d->nLength);
        return QD_OK;
    }
    uint32_t ReadData() override
    {
        ++reads;
        return readResult.load();
    }
    uint32_t GetStreamInfo(STREAM_INFO* info) override
    {
        *info = STREAM_INFO{};
        info->nSystemFormat = 1;
        info->nAudioCount = audioCount;
        return QD_OK;
    }
    uint32_t Release() override { return QD_OK; }
    uint32_t ResetBuffer(uint32_t) override { return QD_OK; }
    std::atomic<int> reads{0};
    std::atomic<uint32_t> readResult{QD_OK};
    uint32_t audioCount = 0;
    static inline bool requireTag = false;
    std::vector<uint8_t> opened;
    std::vector<std::vector<uint8_t>> inputs;
};

class ScriptSourceModule : public CSource {
public:
    using CSource::CSource;
    ScriptSource* object = nullptr;

protected:
    ISource* NewStreamSource(uint32_t) override { return object = new ScriptSource(); }
};

// A splitter whose queue count the test sets; counts its calls.
class ScriptSplitter : public ISplitter {
public:
    uint32_t SplitFrame(SPLIT_INPUT*, SPLIT_OUTPUT*) override { return QD_ERR_NOT_SUPPORTED; }
    uint32_t InputData(const uint8_t*, uint32_t, uint32_t* left) override
    {
        *left = 0;
        return QD_OK;
    }
    uint32_t SetFlag(uint32_t, uint32_t) override { return QD_OK; }
    uint32_t Reset() override { return QD_OK; }
    uint32_t SetDecryptKey(uint32_t, uint32_t, const uint8_t*) override { return QD_OK; }
    uint32_t Release() override { return QD_OK; }
    uint32_t RestartTimeBase() override { return QD_OK; }
    uint32_t ProcessStream() override
    {
        ++processed;
        return QD_OK;
    }
    uint32_t RegisterWatermarkCB(QD_CALLBACK, void*) override { return QD_OK; }
    uint32_t RegisterEncryptTypeCB(uint32_t, QD_ENCRYPT_TYPE_CB, void*) override { return QD_OK; }
    uint32_t FlushFrame() override { return QD_OK; }
    uint32_t Split() override
    {
        ++splits;
        return QD_OK;
    }
    uint32_t OutputFrame() override
    {
        ++outputs;
        if (count > 0)
            --count;
        return outputResult;
    }
    uint32_t GetDataNodeCount(int32_t* filled, int32_t* free) override
    {
        if (filled)
            *filled = count;
        if (free)
            *free = 35 - count;
        return QD_OK;
    }
    uint32_t SetPreRecord(uint32_t, const STREAM_INFO*) override { return QD_OK; }
    uint32_t RegisterPreRecordCB(QD_CALLBACK, void*, uint32_t) override { return QD_OK; }
    std::atomic<int32_t> count{0};
    int splits = 0, outputs = 0, processed = 0;
    uint32_t outputResult = QD_OK;
};

class ScriptSplitterModule : public CSplitter {
public:
    using CSplitter::CSplitter;

protected:
    ISplitter* NewSplitter(uint32_t, uint32_t) override { return new ScriptSplitter(); }
};

// Modules for players made while it is installed: the engine's own source
// and splitter (or scripted ones), the pass-through decoder and the queue
// renderers.
class TestModuleFactory : public IModuleFactory {
public:
    explicit TestModuleFactory(IPlayerClock* clock, bool scripted = false) : m_pClock(clock), m_bScripted(scripted)
    {
        SetModuleFactory(this);
    }
    ~TestModuleFactory() override { SetModuleFactory(nullptr); }
    CSource* NewSource(IModuleOwner* o, int32_t v) override
    {
        if (m_bScripted)
            return new ScriptSourceModule(o, v);
        return new CSource(o, v);
    }
    CSplitter* NewSplitter(IModuleOwner* o, int32_t v) override
    {
        if (m_bScripted)
            return new ScriptSplitterModule(o, v);
        return new CSplitter(o, v);
    }
    CDecoder* NewDecoder(IModuleOwner* o, int32_t v) override { return new PassDecoderModule(o, v); }
    CRenderer* NewRenderer(IModuleOwner* o, int32_t v) override
    {
        return new TestRendererModule(o, v, m_pClock, &renderersDeleted);
    }
    std::atomic<int> renderersDeleted{0};

private:
    IPlayerClock* m_pClock;
    bool m_bScripted;
};

// Reaches into a player for what a test sets up or checks.
class CPlayerTestAccess {
public:
    static void SetState(CPlayer* p, int32_t s) { p->m_nState = s; }
    static void SetInput(CPlayer* p, int isFile, int32_t openMode)
    {
        p->m_nIsFile = isFile;
        p->m_nOpenMode = openMode;
        p->m_nHeaderKnown = 1;
    }
    static void SetSound(CPlayer* p, bool on)
    {
        p->m_nSkipType = 2;
        p->m_nSkipValue = on ? 0 : 1;
    }
    static void SetDecodeEnabled(CPlayer* p, int on) { p->m_nDecodeEnabled = on; }
    static void SetDecodeStatus(CPlayer* p, uint32_t s) { p->m_nDecodeStatus = s; }
    static void SetLatency(CPlayer* p, int32_t v) { p->m_nLatency = v; }
    static int32_t GetLatency(CPlayer* p) { return p->m_nLatency; }
    static void SetExtraDelay(CPlayer* p, int32_t v) { p->m_nExtraDelay = v; }
    static int32_t ExtraDelay(CPlayer* p) { return p->m_nExtraDelay; }
    static int32_t QueueThreshold(CPlayer* p) { return p->m_nQueueThreshold; }
    static void SetQueueThreshold(CPlayer* p, int32_t v) { p->m_nQueueThreshold = v; }
    static int32_t TimingValid(CPlayer* p) { return p->m_nInputTimingValid; }
    static void SetTimingValid(CPlayer* p, int32_t v) { p->m_nInputTimingValid = v; }
    static void SetInputSpan(CPlayer* p, int32_t v) { p->m_nInputSpan = v; }
    static uint32_t BaseTime(CPlayer* p) { return p->m_nBaseTime; }
    static void SetBaseTime(CPlayer* p, uint32_t v) { p->m_nBaseTime = v; }
    static int32_t Resync(CPlayer* p) { return p->m_nResync; }
    static uint32_t RenderFrame(CPlayer* p, uint32_t pin) { return p->RenderFrame(pin); }
    static uint32_t TimerPeriod(CPlayer* p) { return p->m_nTimerPeriod; }
    static OS_TIMER RenderTimer(CPlayer* p) { return p->m_pRenderTimer; }
};
