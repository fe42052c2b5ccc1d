/*
 * Keeps a count of bytes against a limit and makes caches drop pictures when room is short.
 * TryTake refuses to pass the limit, Take does not. MakeRoom reserves nothing: its caller takes
 * the bytes afterwards and may find them gone to another thread. The count is atomic; the mutex
 * guards only the list of caches.
 */
#include "player/BackStepPool.h"

#include <algorithm>

#include "player/BackStepCache.h"
#include "player/BackStepMemory.h"

namespace {
CBackStepPool* g_pProcessPool = nullptr;
}

CBackStepPool& CBackStepPool::Process()
{
    // Not a static object: players, and the decoders' threads, may outlive
    // the static objects at exit.
    static CBackStepPool* pool = g_pProcessPool = new CBackStepPool(PROCESS_LIMIT);
    return *pool;
}

bool CBackStepPool::EndProcess()
{
    CBackStepPool* pool = g_pProcessPool;
    if (!pool)
        return true;
    {
        std::lock_guard<std::mutex> lock(pool->m_mx);
        if (!pool->m_caches.empty())
            return false;
    }
    g_pProcessPool = nullptr;
    delete pool;
    return true;
}

bool CBackStepPool::TryTake(uint64_t bytes)
{
    uint64_t used = m_nUsed.load();
    do {
        if (used + bytes > m_nLimit.load())
            return false;
    } while (!m_nUsed.compare_exchange_weak(used, used + bytes));
    uint64_t peak = m_nPeak.load();
    while (used + bytes > peak && !m_nPeak.compare_exchange_weak(peak, used + bytes)) {
    }
    return true;
}

void CBackStepPool::Take(uint64_t bytes)
{
    const uint64_t now = m_nUsed.fetch_add(bytes) + bytes;
    uint64_t peak = m_nPeak.load();
    while (now > peak && !m_nPeak.compare_exchange_weak(peak, now)) {
    }
}

// Takes no lock, because Trim calls it while MakeRoom holds the mutex.
void CBackStepPool::Give(uint64_t bytes)
{
    m_nUsed.fetch_sub(bytes);
}

bool CBackStepPool::MakeRoom(uint64_t bytes, const CBackStepCache* self, bool urgent)
{
    // Held to the end, so a cache cannot finish unregistering while it is being asked to drop
    // pictures.
    std::lock_guard<std::mutex> lock(m_mx);
    const uint64_t limit = m_nLimit.load();
    auto fits = [&] { return m_nUsed.load() + bytes <= limit; };
    auto over = [&]() -> uint64_t {
        // With a limit of 100, 95 used and 10 wanted, 5 must go.
        const uint64_t want = m_nUsed.load() + bytes;
        return want > limit ? want - limit : 0;
    };
    if (fits())
        return true;
    // Spare pages first: they hold no picture.
    if (this == &Process())
        CBackStepMemory::Trim(over());
    if (fits())
        return true;
    // Activity is read once for each cache, so the sort works on fixed values; the lowest goes
    // first.
    std::vector<std::pair<uint64_t, CBackStepCache*>> order;
    order.reserve(m_caches.size());
    for (CBackStepCache* c : m_caches)
        order.emplace_back(c->Activity(), c);
    std::sort(order.begin(), order.end());
    for (auto& o : order) {
        o.second->DropPassed(over());
        if (fits())
            return true;
    }
    if (!urgent)
        return false;
    // Only urgent callers cost other caches pictures this way; a null self spares none.
    for (auto& o : order) {
        if (o.second == self)
            continue;
        o.second->DropLast(over());
        if (fits())
            return true;
    }
    return fits();
}

void CBackStepPool::Register(CBackStepCache* cache)
{
    std::lock_guard<std::mutex> lock(m_mx);
    m_caches.push_back(cache);
}

void CBackStepPool::Unregister(CBackStepCache* cache)
{
    std::lock_guard<std::mutex> lock(m_mx);
    m_caches.erase(std::remove(m_caches.begin(), m_caches.end(), cache), m_caches.end());
}
