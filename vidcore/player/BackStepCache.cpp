#include "player/BackStepCache.h"

#include <atomic>
#include <cstring>

#include "player/BackStepMemory.h"

namespace {
// Orders the steps of all players.
std::atomic<uint64_t> g_nActivity{0};
}  // namespace

CBackStepCache::CBackStepCache(uint64_t budget, CBackStepPool* pool) : m_nBudget(budget), m_pPool(pool)
{
    m_pPool->Register(this);
}

CBackStepCache::~CBackStepCache()
{
    m_pPool->Unregister(this);
    Clear();
}

CBackStepCache::Bytes::~Bytes()
{
    if (m_pData)
        CBackStepMemory::Free(m_pData, m_nSize);
}

bool CBackStepCache::Bytes::Assign(const uint8_t* from, size_t length)
{
    if (length == 0)
        return true;
    m_pData = CBackStepMemory::Alloc(length);
    if (!m_pData)
        return false;
    m_nSize = length;
    std::memcpy(m_pData, from, length);
    return true;
}

VIDEO_PARA CBackStepCache::Picture::Para() const
{
    VIDEO_PARA p = para;
    p.pWatermark = watermark.empty() ? nullptr : const_cast<uint8_t*>(watermark.data());
    return p;
}

void CBackStepCache::Clear()
{
    std::map<uint32_t, std::shared_ptr<Picture>> gone;
    {
        std::lock_guard<std::mutex> lock(m_mx);
        gone.swap(m_pictures);
        m_pPool->Give(m_nBytes);
        m_nBytes = 0;
        ++m_nVersion;
        ++m_nGeneration;
    }
    m_cv.notify_all();
}

void CBackStepCache::SetCurrent(uint32_t frame)
{
    {
        std::lock_guard<std::mutex> lock(m_mx);
        m_nCurrent = frame;
        m_nActivity = ++g_nActivity;
        ++m_nVersion;
    }
    m_cv.notify_all();
}

uint32_t CBackStepCache::Current() const
{
    std::lock_guard<std::mutex> lock(m_mx);
    return m_nCurrent;
}

uint64_t CBackStepCache::LostCount() const
{
    std::lock_guard<std::mutex> lock(m_mx);
    return m_nLost;
}

uint64_t CBackStepCache::Activity() const
{
    std::lock_guard<std::mutex> lock(m_mx);
    return m_nActivity;
}

void CBackStepCache::EraseLocked(std::map<uint32_t, std::shared_ptr<Picture>>::iterator it)
{
    const uint64_t bytes = it->second->Size();
    m_nBytes -= bytes;
    m_pPool->Give(bytes);
    m_pictures.erase(it);
}

uint64_t CBackStepCache::DropPassed(uint64_t want)
{
    uint64_t dropped = 0;
    {
        std::lock_guard<std::mutex> lock(m_mx);
        while (dropped < want && !m_pictures.empty()) {
            auto victim = std::prev(m_pictures.end());
            if (victim->first <= m_nCurrent)
                break;
            dropped += victim->second->Size();
            EraseLocked(victim);
        }
        if (dropped)
            ++m_nVersion;
    }
    if (dropped)
        m_cv.notify_all();
    return dropped;
}

uint64_t CBackStepCache::DropLast(uint64_t want)
{
    uint64_t dropped = 0;
    {
        std::lock_guard<std::mutex> lock(m_mx);
        while (dropped < want && !m_pictures.empty()) {
            auto victim = m_pictures.begin();
            dropped += victim->second->Size();
            EraseLocked(victim);
        }
        if (dropped) {
            ++m_nVersion;
            ++m_nLost;
        }
    }
    if (dropped)
        m_cv.notify_all();
    return dropped;
}

bool CBackStepCache::MakeRoomLocked(uint64_t bytes, uint32_t frame, uint32_t fillEnd, bool wait)
{
    // A picture kept again replaces the one before.
    auto same = m_pictures.find(frame);
    if (same != m_pictures.end())
        EraseLocked(same);
    while (m_nBytes + bytes > m_nBudget && !m_pictures.empty()) {
        // Pictures after the one shown have been stepped past.
        auto victim = std::prev(m_pictures.end());
        if (victim->first <= m_nCurrent) {
            // So has this one: it does not push out one still to come.
            if (frame > m_nCurrent)
                return false;
            // Still to be stepped through before the filler's pictures are
            // needed: the filler waits for them to be passed.
            if (wait && victim->first > fillEnd && m_nCurrent > fillEnd)
                return false;
            // The oldest go first.
            victim = m_pictures.begin();
            if (victim->first > frame && !wait)
                return false;
        }
        EraseLocked(victim);
    }
    return m_nBytes + bytes <= m_nBudget;
}

void CBackStepCache::InsertLocked(std::shared_ptr<Picture> pic, uint32_t frame, uint64_t bytes)
{
    m_pictures[frame] = std::move(pic);
    m_nBytes += bytes;
    ++m_nVersion;
    m_cv.notify_all();
}

std::shared_ptr<CBackStepCache::Picture> CBackStepCache::Copy(const uint8_t* data, uint32_t length, const uint8_t* priv,
                                                              int32_t privLength, const VIDEO_PARA& para)
{
    auto pic = std::make_shared<Picture>();
    if (!pic->data.Assign(data, length))
        return nullptr;
    if (priv && privLength >= 0) {
        pic->priv.assign(priv, priv + privLength);
        pic->hasPriv = true;
    }
    pic->para = para;
    if (para.nWatermarkFlag == 1 && para.pWatermark && para.nWatermarkLen)
        pic->watermark.assign(para.pWatermark, para.pWatermark + para.nWatermarkLen);
    pic->para.pWatermark = nullptr;
    return pic;
}

std::shared_ptr<const CBackStepCache::Picture> CBackStepCache::Find(uint32_t frame) const
{
    std::lock_guard<std::mutex> lock(m_mx);
    auto it = m_pictures.find(frame);
    return it == m_pictures.end() ? nullptr : it->second;
}

uint64_t CBackStepCache::Generation() const
{
    std::lock_guard<std::mutex> lock(m_mx);
    return m_nGeneration;
}

uint64_t CBackStepCache::KeptBytes() const
{
    std::lock_guard<std::mutex> lock(m_mx);
    return m_nBytes;
}

size_t CBackStepCache::Count() const
{
    std::lock_guard<std::mutex> lock(m_mx);
    return m_pictures.size();
}

uint64_t CBackStepCache::Version() const
{
    std::lock_guard<std::mutex> lock(m_mx);
    return m_nVersion;
}

void CBackStepCache::WaitChange(uint64_t seen, uint32_t ms)
{
    std::unique_lock<std::mutex> lock(m_mx);
    m_cv.wait_for(lock, std::chrono::milliseconds(ms), [&] { return m_nVersion != seen; });
}

void CBackStepCache::Notify()
{
    {
        std::lock_guard<std::mutex> lock(m_mx);
        ++m_nVersion;
    }
    m_cv.notify_all();
}
