// Decoded pictures kept for single-frame steps backward: the key-frame
// interval being stepped through and, filled ahead of need by the decoders
// beside the chain, the intervals before it. Bounded per player and, with
// the other players', in the process (CBackStepPool); beyond the bounds the
// pictures already stepped past are dropped first, then the oldest, and a
// step that finds none falls back to decoding.
#pragma once
#include <chrono>
#include <condition_variable>
#include <cstdint>
#include <map>
#include <memory>
#include <mutex>
#include <vector>

#include "player/BackStepPool.h"
#include "splitter/FrameRecords.h"

class CBackStepCache {
public:
    // One player stepping alone: about 330 pictures of 1920 x 1080, the
    // interval stepped through and four of two seconds before it. Many at
    // once share the process's pool.
    enum : uint64_t { DEFAULT_BUDGET = 1024ull << 20 };

    // A picture's bytes in a slot of CBackStepMemory: dropped pictures leave
    // their pages to the next ones, or to the system, not to the heap of
    // whichever thread freed them.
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

    explicit CBackStepCache(uint64_t budget = DEFAULT_BUDGET, CBackStepPool* pool = &CBackStepPool::Process());
    ~CBackStepCache();
    CBackStepCache(const CBackStepCache&) = delete;
    CBackStepCache& operator=(const CBackStepCache&) = delete;

    // Forgets every picture; pictures decoded before it are not kept after.
    void Clear();
    uint64_t Generation() const;
    // The frame the display shows: pictures after it are the first to go.
    void SetCurrent(uint32_t frame);
    uint32_t Current() const;
    // A copy of one decoded picture as the display would take it; null
    // without memory for it.
    static std::shared_ptr<Picture> Copy(const uint8_t* data, uint32_t length, const uint8_t* priv, int32_t privLength,
                                         const VIDEO_PARA& para);
    // Keeps a picture. A filler that may wait (a decoder filling an interval
    // before) waits for room while pictures between its own and the current
    // frame are still to be stepped through, and gives up when stop() turns
    // true; otherwise pictures after the current frame go first, then the
    // lowest. In the process's pool a filler the steps have reached, or one
    // that does not wait (the step's own search), may push out the oldest
    // of other players; the others wait for room there as well. A picture
    // decoded before a Clear (generation) is refused. False when it was not
    // kept.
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

    // For the pool, which holds its own lock around them: the order of the
    // last step, and pictures dropped for at least want bytes, those
    // stepped past (the farthest first) or those still to come (the ones
    // shown last first). Each answers the bytes dropped.
    uint64_t Activity() const;
    uint64_t DropPassed(uint64_t want);
    uint64_t DropLast(uint64_t want);
    // Moves on whenever DropLast dropped pictures still to come.
    uint64_t LostCount() const;
    CBackStepPool* Pool() const { return m_pPool; }

private:
    // Frees room for bytes of frame; false when the filler must wait or the
    // picture is not to be kept.
    bool MakeRoomLocked(uint64_t bytes, uint32_t frame, uint32_t fillEnd, bool wait);
    void InsertLocked(std::shared_ptr<Picture> pic, uint32_t frame, uint64_t bytes);
    void EraseLocked(std::map<uint32_t, std::shared_ptr<Picture>>::iterator it);

    uint64_t m_nBudget;
    CBackStepPool* m_pPool;
    uint64_t m_nActivity = 0;
    uint64_t m_nLost = 0;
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
    if (bytes > m_nBudget || bytes > m_pPool->Limit())
        return false;
    for (;;) {
        bool urgent;
        {
            std::unique_lock<std::mutex> lock(m_mx);
            if (generation != m_nGeneration)
                return false;
            if (MakeRoomLocked(bytes, frame, fillEnd, wait)) {
                if (m_pPool->TryTake(bytes)) {
                    InsertLocked(std::move(pic), frame, bytes);
                    return true;
                }
            } else if (!wait) {
                return false;
            } else {
                lock.unlock();
                bool stopped = stop();
                lock.lock();
                if (stopped)
                    return false;
                m_cv.wait_for(lock, std::chrono::milliseconds(5));
                continue;
            }
            urgent = !wait || m_nCurrent <= fillEnd;
        }
        // Not under the cache's own lock: the pool takes the others'.
        if (m_pPool->MakeRoom(bytes, this, urgent))
            continue;
        if (!wait || stop())
            return false;
        std::unique_lock<std::mutex> lock(m_mx);
        m_cv.wait_for(lock, std::chrono::milliseconds(5));
    }
}
