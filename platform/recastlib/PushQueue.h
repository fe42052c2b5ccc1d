#pragma once
// The frames of a pushed live stream between the caller's thread and the
// conversion: the bytes handed in are cut into frames by the engine's
// demultiplexer for the header's system format and kept in a queue of bounded
// size. When a frame does not fit, it and everything up to the next key frame
// is dropped, so the caller's thread never waits on the conversion.
#include <condition_variable>
#include <cstdint>
#include <deque>
#include <memory>
#include <mutex>
#include <vector>

class IFileDemux;

namespace rcl {

struct MakerFrame {
    uint32_t kind = 0;
    uint32_t timeMs = 0;
    float frameRate = 0;
    uint16_t width = 0, height = 0;
    // The first frame after the stream began again (its header came once more).
    bool restart = false;
    std::vector<uint8_t> data;
};

class PushQueue {
public:
    enum : size_t { DEFAULT_LIMIT = 8u << 20 };

    explicit PushQueue(size_t limitBytes = DEFAULT_LIMIT);
    ~PushQueue();
    PushQueue(const PushQueue&) = delete;
    PushQueue& operator=(const PushQueue&) = delete;

    // 0, or an RCL_ERR_ result for a format without a demultiplexer here.
    int32_t SetHeader(const uint8_t* header, uint32_t systemFormat);
    uint32_t SystemFormat() const { return m_nSystemFormat; }
    // The stream's header handed in again (the device's stream began anew,
    // as after a reconnection) drops the frame cut by the break and marks the
    // next frame as a restart.
    int32_t Input(const uint8_t* data, uint32_t length);

    // The conversion's side: waits for a frame; once the input has been
    // ended, gives what was queued at that moment and then false (what
    // comes in after it stays for the next start).
    bool Pop(MakerFrame* f);
    // A frame taken too early goes back to the front.
    void PushFront(MakerFrame&& f);
    // A copy of the first key frame, waiting for it; frames before it are
    // dropped. False once the input has been ended.
    bool PeekKey(MakerFrame* f);
    // Ends the input (a stop): the frame the demultiplexer still holds is
    // queued, and the current reader's wait ends once it has what was queued;
    // Reopen lets the next one read.
    void EndInput();
    void Reopen();

    size_t QueuedBytes() const;
    uint64_t DroppedFrames() const;

private:
    void QueueLocked(MakerFrame&& f);
    void TakeFrames(); // with m_mxInput held

    const size_t m_nLimit;
    uint32_t m_nSystemFormat = 0;
    std::mutex m_mxInput; // the demultiplexer, on the caller's thread
    std::unique_ptr<IFileDemux> m_pDemux;
    std::vector<uint8_t> m_header;
    bool m_bRestart = false;
    mutable std::mutex m_mx;
    std::condition_variable m_cv;
    std::deque<MakerFrame> m_frames;
    size_t m_nBytes = 0;
    bool m_bDropping = false;
    bool m_bRestartDropped = false;
    bool m_bEnded = false;
    size_t m_nDrain = 0; // frames still given after the end
    uint64_t m_nDropped = 0;
};

} // namespace rcl
