// Decoded pictures kept for single-frame steps backward: the key-frame
// interval being stepped through and, filled ahead of need by the decode
// thread, the interval before it. Bounded per player; beyond the bound the
// pictures farthest behind the step are dropped first and a step that finds
// none falls back to decoding.
#pragma once
#include <chrono>
#include <condition_variable>
#include <cstdint>
#include <map>
#include <memory>
#include <mutex>
#include <vector>

#include "splitter/FrameRecords.h"

class CBackStepCache {
public:
    // Sized for sixteen players in one process: 8 GB of pictures at most,
    // about 164 pictures of 1920 x 1080 or 840 of 704 x 576 for each: the
    // interval stepped through and the ones being decoded before it.
    enum : uint64_t { DEFAULT_BUDGET = 512ull << 20 };

    // A picture's bytes in pages of their own: dropped pictures go back to
    // the system at once, not into the heap of whichever thread freed them.
    class Bytes {
    public:
        Bytes() = default;
        ~Bytes();
        Bytes(const Bytes&) = delete;
        Bytes& operator=(const Bytes&) = delete;
        bool Assign(const uint8_t* from, size_t length);
        const uint8_t* data() const { return m_pData; }
        size_t size() const { return m_nSize; }

    private:
        uint8_t* m_pData = nullptr;
        size_t m_nSize = 0;
    };

    struct Picture {
        Bytes data;
        std::vector<uint8_t> priv;
        bool hasPriv = false;
        std::vector<uint8_t> watermark;
        VIDEO_PARA para{};  // its watermark pointer is set by Para()
        VIDEO_PARA Para() const;
        uint64_t Size() const { return data.size() + priv.size() + watermark.size(); }
    };

    explicit CBackStepCache(uint64_t budget = DEFAULT_BUDGET) : m_nBudget(budget) {}
    CBackStepCache(const CBackStepCache&) = delete;
    CBackStepCache& operator=(const CBackStepCache&) = delete;

    // Forgets every picture; pictures decoded before it are not kept after.
    void Clear();
    uint64_t Generation() const;
    // The frame the display shows: pictures after it are the first to go.
    void SetCurrent(uint32_t frame);
    // A copy of one decoded picture as the display would take it; null
    // without memory for it.
    static std::shared_ptr<Picture> Copy(const uint8_t* data, uint32_t length, const uint8_t* priv, int32_t privLength,
                                         const VIDEO_PARA& para);
    // Keeps a picture. A filler that may wait (the decode thread filling the
    // interval before) waits for room while pictures between its own and the
    // current frame are still to be stepped through, and gives up when stop()
    // turns true; otherwise pictures after the current frame go first, then
    // the lowest. A picture decoded before a Clear (generation) is refused.
    // False when it was not kept.
    template <typename Stop>
    bool Insert(std::shared_ptr<Picture> pic, uint32_t fillEnd, bool wait, Stop stop, uint64_t generation);
    std::shared_ptr<const Picture> Find(uint32_t frame) const;
    uint64_t KeptBytes() const;
    uint64_t Budget() const { return m_nBudget; }
    size_t Count() const;
    // A count that moves with every change (a picture kept, a fill ended);
    // WaitChange waits at most ms for it to move on from seen.
    uint64_t Version() const;
    void WaitChange(uint64_t seen, uint32_t ms);
    void Notify();

private:
    // Frees room for bytes of frame; false when the filler must wait or the
    // picture is not to be kept.
    bool MakeRoomLocked(uint64_t bytes, uint32_t frame, uint32_t fillEnd, bool wait);
    void InsertLocked(std::shared_ptr<Picture> pic, uint32_t frame, uint64_t bytes);

    uint64_t m_nBudget;
    mutable std::mutex m_mx;
    std::condition_variable m_cv;
    std::map<uint32_t, std::shared_ptr<Picture>> m_pictures;
    uint64_t m_nBytes = 0;
    uint32_t m_nCurrent = 0;
    uint64_t m_nVersion = 0;
    uint64_t m_nGeneration = 0;
};

template <typename Stop>
bool CBackStepCache::Insert(std::shared_ptr<Picture> pic, uint32_t fillEnd, bool wait, Stop stop, uint64_t generation)
{
    const uint64_t bytes = pic->Size();
    const uint32_t frame = pic->para.nFrameNum;
    std::unique_lock<std::mutex> lock(m_mx);
    if (bytes > m_nBudget)
        return false;
    for (;;) {
        if (generation != m_nGeneration)
            return false;
        if (MakeRoomLocked(bytes, frame, fillEnd, wait))
            break;
        if (!wait)
            return false;
        lock.unlock();
        bool stopped = stop();
        lock.lock();
        if (stopped)
            return false;
        m_cv.wait_for(lock, std::chrono::milliseconds(5));
    }
    InsertLocked(std::move(pic), frame, bytes);
    return true;
}
