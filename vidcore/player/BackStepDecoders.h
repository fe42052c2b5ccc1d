// Decoders of a player's own that decode key-frame intervals for back steps
// beside its chain, each on a thread of its own: the decode thread only
// reads and splits an interval's frames (quick) and hands them over, so
// that several intervals before the one stepped through are decoded at once.
#pragma once
#include <condition_variable>
#include <cstdint>
#include <deque>
#include <functional>
#include <memory>
#include <mutex>
#include <thread>
#include <vector>

#include "splitter/FrameRecords.h"

class CBackStepCache;
class CDecoder;
struct DECODE_OUTPUT;

class CBackStepDecoders {
public:
    // One split frame, copied out of the splitter.
    struct Frame {
        std::vector<uint8_t> data;
        bool isPrivate = false;
        VIDEO_FRAME_INFO video{};
        PRIVATE_PARA priv{};
    };
    struct Job {
        uint32_t target = 0;       // the last picture kept
        uint32_t from = 0;         // the first
        uint64_t generation = 0;   // of the kept pictures when the frames were read
        std::vector<Frame> frames; // from the key frame on
        size_t bytes = 0;
        bool ended = false;        // the file ends behind the frames
        // Turns true when the pictures are no longer wanted.
        std::function<bool()> stop;
        // Told once the job is over; finished when it was not cut short.
        std::function<void(const Job&, bool finished)> done;
    };
    // A decoder set up as the player's own; null when none can be had.
    using MakeDecoder = std::function<CDecoder*()>;

    CBackStepDecoders(CBackStepCache* cache, size_t threads, MakeDecoder make);
    ~CBackStepDecoders();
    CBackStepDecoders(const CBackStepDecoders&) = delete;
    CBackStepDecoders& operator=(const CBackStepDecoders&) = delete;

    void Submit(std::unique_ptr<Job> job);
    // Drops the jobs not begun and waits for the running ones, which see
    // their stop turn true or the cancel, to end.
    void Cancel();

    // The maker's group sent block by block: its P picture comes before the
    // B pictures shown before it.
    static bool IsGroupAnchorBlock(const uint8_t* frame, uint32_t length, int32_t type);
    // An H.264 frame (block header first) whose first slice is an IDR
    // picture's: no picture decoded from it on refers to one before it.
    static bool IsIdrFrame(const uint8_t* frame, uint32_t length);

private:
    enum class Step { More, Reached, Stopped };
    void Loop();
    bool Run(CDecoder* decoder, Job& job);
    Step Keep(const DECODE_OUTPUT& out, const VIDEO_PARA& vp, int32_t codedType, const Frame* frame,
              const uint8_t* priv, int32_t privLength, Job& job);

    CBackStepCache* m_pCache;
    MakeDecoder m_fnMake;
    std::mutex m_mx;
    std::condition_variable m_cv;
    std::deque<std::unique_ptr<Job>> m_jobs;
    size_t m_nRunning = 0;
    uint64_t m_nCancel = 0;  // moves on with each Cancel
    bool m_bQuit = false;
    std::vector<std::thread> m_threads;
};
