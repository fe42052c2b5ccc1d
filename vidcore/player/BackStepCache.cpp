#include "player/BackStepCache.h"

#include <sys/mman.h>

#include <cstring>

CBackStepCache::Bytes::~Bytes()
{
    if (m_pData)
        munmap(m_pData, m_nSize);
}

bool CBackStepCache::Bytes::Assign(const uint8_t* from, size_t length)
{
    if (length == 0)
        return true;
    void* p = mmap(nullptr, length, PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS, -1, 0);
    if (p == MAP_FAILED)
        return false;
    m_pData = static_cast<uint8_t*>(p);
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
        ++m_nVersion;
    }
    m_cv.notify_all();
}

bool CBackStepCache::MakeRoomLocked(uint64_t bytes, uint32_t frame, uint32_t fillEnd, bool wait)
{
    // A picture kept again replaces the one before.
    auto same = m_pictures.find(frame);
    if (same != m_pictures.end()) {
        m_nBytes -= same->second->Size();
        m_pictures.erase(same);
    }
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
        m_nBytes -= victim->second->Size();
        m_pictures.erase(victim);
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
