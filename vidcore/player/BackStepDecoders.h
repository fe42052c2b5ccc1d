// Decoders of a player's own that decode key-frame intervals for back steps
// beside its chain, on threads shared by the players of the process: the
// decode thread only reads and splits an interval's frames (quick) and
// hands them over, so that several intervals before the one stepped through
// are decoded at once.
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
class CBackStepPool;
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
        Job() = default;
        Job(const Job&) = delete;
        Job& operator=(const Job&) = delete;
        ~Job();                    // gives the pool back what it held
        uint32_t target = 0;       // the last picture kept
        uint32_t from = 0;         // the first
        uint64_t generation = 0;   // of the kept pictures when the frames were read
        std::vector<Frame> frames; // from the key frame on
        size_t bytes = 0;
        uint64_t pictureBytes = 0; // of one picture, as far as known
        // How far target may reach past the next key frame: an IDR picture
        // closer than that before target ends the interval.
        uint32_t leading = 0;
        bool ended = false;        // the file ends behind the frames
        // Turns true when the pictures are no longer wanted.
        std::function<bool()> stop;
        // Told once the job is over; finished when it was not cut short.
        std::function<void(const Job&, bool finished)> done;
        // Set when the job gave way to one the steps wait for.
        bool yielded = false;
        CBackStepPool* pool = nullptr;
        uint64_t held = 0;         // of the pool: the frames read
    };
    // What a decoder holds, in pictures: references, the pictures held for
    // the display order, the copies it hands out; counted in the pool for
    // each shared thread from its first job on.
    enum : uint32_t { DECODER_PICTURES = 40 };
    // A decoder set up as the player's own; null when none can be had.
    using MakeDecoder = std::function<CDecoder*()>;

    // At most `threads` of its jobs run at once.
    CBackStepDecoders(CBackStepCache* cache, size_t threads, MakeDecoder make);
    ~CBackStepDecoders();
    CBackStepDecoders(const CBackStepDecoders&) = delete;
    CBackStepDecoders& operator=(const CBackStepDecoders&) = delete;

    void Submit(std::unique_ptr<Job> job);
    // Drops the jobs not begun and waits for the running ones, which see
    // their stop turn true or the cancel, to end. Jobs handed over after it
    // run.
    void Cancel();

    // The maker's group sent block by block: its P picture comes before the
    // B pictures shown before it.
    static bool IsGroupAnchorBlock(const uint8_t* frame, uint32_t length, int32_t type);
    // An H.264 frame (block header first) whose first slice is an IDR
    // picture's: no picture decoded from it on refers to one before it.
    static bool IsIdrFrame(const uint8_t* frame, uint32_t length);

    // At the library's end, with no decoders left: stops and joins the
    // shared threads and frees their state; false (all left as it is) while
    // a job is queued.
    static bool EndSharedThreads();

private:
    enum class Step { More, Reached, Stopped };
    // A shared thread's loop.
    static void Work();
    // A job the steps wait for finds no thread free.
    static bool UrgentWaiting();
    size_t Running();
    // The decoder's room in the pool; false while there is none for a job
    // the steps do not wait for.
    bool Reserve(Job& job, bool urgent);
    void RunJob(std::unique_ptr<Job> job);
    // The steps have reached the job's pictures.
    bool Urgent(const Job& job) const;
    bool Run(CDecoder* decoder, Job& job);
    Step Keep(const DECODE_OUTPUT& out, const VIDEO_PARA& vp, int32_t codedType, const Frame* frame,
              const uint8_t* priv, int32_t privLength, Job& job);

    CBackStepCache* m_pCache;
    MakeDecoder m_fnMake;
    const size_t m_nMaxRunning;
    std::mutex m_mx;
    std::condition_variable m_cv;
    size_t m_nRunning = 0;
    uint64_t m_nCancel = 0;  // moves on with each Cancel
};
