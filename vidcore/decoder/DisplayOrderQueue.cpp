#include "decoder/DisplayOrderQueue.h"

#include <algorithm>
#include <cstring>
#include <utility>

CDisplayOrderQueue::~CDisplayOrderQueue()
{
    Clear();
    for (Picture* p : m_free)
        delete p;
}

void CDisplayOrderQueue::Arrive(bool isB, uint32_t timeStamp, int32_t announcedB)
{
    if (isB) {
        // A B picture of an announced group whose P went before a reset (a
        // seek landing inside the group) has nothing to wait for.
        if (!m_bHaveAnchor && announcedB >= 0)
            m_bGroupDone = true;
        ++m_nBSince;
        if (m_bHaveAnchor && m_nAnnounced > 0 && m_nBSince >= m_nAnnounced)
            m_bGroupDone = true;
        return;
    }
    if (m_bGroupDone || (m_bHaveAnchor && m_nAnnounced >= 0)) {
        // The group before is complete, or cut short by this anchor.
        Release(true, 0);
    } else if (m_bHaveAnchor) {
        // Anchors are shown in coding order; one shown earlier than the
        // last starts a new time line, which ends everything held.
        if ((int32_t)(timeStamp - m_nAnchorTime) < 0)
            Release(true, 0);
        else
            Release(false, m_nAnchorTime);
    }
    // An anchor announced without B pictures is final with its own picture.
    m_bGroupDone = announcedB == 0;
    m_bHaveAnchor = true;
    m_nAnchorTime = timeStamp;
    m_nAnnounced = announcedB;
    m_nBSince = 0;
}

void CDisplayOrderQueue::Add(const uint8_t* picture, uint32_t size, const VIDEO_PARA& para, int32_t period,
                             int32_t interlace)
{
    Picture* p = Take();
    p->placeholder = false;
    p->data.assign(picture, picture + size);
    p->size = size;
    p->para = para;
    p->period = period;
    p->interlace = interlace;
    p->order = m_nOrder++;
    m_held.push_back(p);
    if (m_bGroupDone) {
        // The last B picture of an announced group: the group is final.
        Release(true, 0);
        m_bGroupDone = false;
        m_bHaveAnchor = false;
    }
}

void CDisplayOrderQueue::AddPlaceholder(const VIDEO_PARA& para)
{
    Picture* p = Take();
    p->placeholder = true;
    p->data.clear();
    p->size = 0;
    p->para = para;
    p->period = 0;
    p->interlace = 0;
    p->order = m_nOrder++;
    m_held.push_back(p);
}

void CDisplayOrderQueue::ReleaseAll()
{
    Release(true, 0);
    m_bHaveAnchor = false;
    m_bGroupDone = false;
    m_nBSince = 0;
}

void CDisplayOrderQueue::Release(bool all, uint32_t upTo)
{
    if (m_held.empty())
        return;
    // Frame numbers were counted in decoding order: the pictures take them
    // over in display order.
    std::vector<std::pair<uint32_t, uint32_t>> numbers;
    numbers.reserve(m_held.size());
    for (const Picture* p : m_held)
        numbers.emplace_back(p->para.nFrameNum, p->para.nFrameCounter);
    std::sort(numbers.begin(), numbers.end());

    std::vector<Picture*> out, keep;
    for (Picture* p : m_held) {
        if (all || (int32_t)(p->para.nTimeStamp - upTo) <= 0)
            out.push_back(p);
        else
            keep.push_back(p);
    }
    auto byTime = [](const Picture* a, const Picture* b) {
        int32_t d = (int32_t)(a->para.nTimeStamp - b->para.nTimeStamp);
        return d != 0 ? d < 0 : a->order < b->order;
    };
    std::sort(out.begin(), out.end(), byTime);
    std::sort(keep.begin(), keep.end(), byTime);
    size_t n = 0;
    for (Picture* p : out) {
        p->para.nFrameNum = numbers[n].first;
        p->para.nFrameCounter = numbers[n].second;
        ++n;
        (p->placeholder ? m_free : m_ready).push_back(p);
    }
    for (Picture* p : keep) {
        p->para.nFrameNum = numbers[n].first;
        p->para.nFrameCounter = numbers[n].second;
        ++n;
    }
    m_held = std::move(keep);
}

void CDisplayOrderQueue::PopFront()
{
    if (m_ready.empty())
        return;
    m_free.push_back(m_ready.front());
    m_ready.erase(m_ready.begin());
}

void CDisplayOrderQueue::Clear()
{
    for (Picture* p : m_held)
        m_free.push_back(p);
    for (Picture* p : m_ready)
        m_free.push_back(p);
    m_held.clear();
    m_ready.clear();
    m_bHaveAnchor = false;
    m_bGroupDone = false;
    m_nAnnounced = -1;
    m_nBSince = 0;
}

CDisplayOrderQueue::Picture* CDisplayOrderQueue::Take()
{
    if (m_free.empty())
        return new Picture;
    Picture* p = m_free.back();
    m_free.pop_back();
    return p;
}
