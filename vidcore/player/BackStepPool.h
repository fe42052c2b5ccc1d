// What all players of a process keep for back steps, together: kept
// pictures, and the decoders' work beside the chains (the frames read for
// them and the decoders themselves). Over the bound the pictures already
// stepped past go first, then those of the player stepped least recently,
// the ones it would show last first; a player whose steps wait for a
// picture may push out others', one that only decodes ahead waits.
#pragma once
#include <atomic>
#include <cstdint>
#include <mutex>
#include <vector>

class CBackStepCache;

class CBackStepPool {
public:
    // Sized for sixteen players stepping at once: 256 MB each, some 80
    // pictures of 1920 x 1080 or 400 of 704 x 576.
    enum : uint64_t { PROCESS_LIMIT = 4096ull << 20 };

    explicit CBackStepPool(uint64_t limit) : m_nLimit(limit) {}
    CBackStepPool(const CBackStepPool&) = delete;
    CBackStepPool& operator=(const CBackStepPool&) = delete;
    // The one every player of the process shares.
    static CBackStepPool& Process();
    // At the library's end: frees the process's pool unless a cache still
    // uses it (then false).
    static bool EndProcess();

    uint64_t Limit() const { return m_nLimit.load(); }
    // A test's narrower bound; what is held beyond it goes as it is freed.
    void SetLimit(uint64_t limit) { m_nLimit = limit; }
    uint64_t Used() const { return m_nUsed.load(); }
    uint64_t Peak() const { return m_nPeak.load(); }
    // Takes bytes when they fit.
    bool TryTake(uint64_t bytes);
    // Takes bytes already in memory, over the bound or not.
    void Take(uint64_t bytes);
    void Give(uint64_t bytes);
    // Drops kept pictures until bytes fit: those stepped past in any cache
    // first, the cache stepped least recently first; then, when urgent,
    // those of the other caches, the one stepped least recently first, its
    // pictures to be shown last first. True when bytes fit now.
    bool MakeRoom(uint64_t bytes, const CBackStepCache* self, bool urgent);

    void Register(CBackStepCache* cache);
    void Unregister(CBackStepCache* cache);

private:
    std::atomic<uint64_t> m_nLimit;
    std::atomic<uint64_t> m_nUsed{0};
    std::atomic<uint64_t> m_nPeak{0};
    // Taken before any cache's own lock, never while one is held.
    std::mutex m_mx;
    std::vector<CBackStepCache*> m_caches;
};
