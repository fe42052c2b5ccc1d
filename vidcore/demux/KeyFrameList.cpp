#include "demux/KeyFrameList.h"

#include <new>

CKeyFrameList::~CKeyFrameList() { Clear(); }

KEY_FRAME_NODE* CKeyFrameList::NewNode()
{
    KEY_FRAME_NODE* n = new (std::nothrow) KEY_FRAME_NODE{};
    if (!n)
        return nullptr;
    n->pAbsTime = new (std::nothrow) QD_SYSTEM_TIME{};
    if (!n->pAbsTime) {
        delete n;
        return nullptr;
    }
    return n;
}

void CKeyFrameList::FreeNode(KEY_FRAME_NODE* n)
{
    if (!n)
        return;
    delete n->pAbsTime;
    delete n;
}

void CKeyFrameList::Append(KEY_FRAME_NODE* node)
{
    if (!node)
        return;
    node->pNext = nullptr;
    node->pPrev = m_pLast;
    if (m_pLast)
        m_pLast->pNext = node;
    else
        m_pFirst = node;
    m_pLast = node;
    ++m_nCount;
}

void CKeyFrameList::Clear()
{
    while (m_pFirst) {
        KEY_FRAME_NODE* next = m_pFirst->pNext;
        FreeNode(m_pFirst);
        m_pFirst = next;
    }
    m_pLast = nullptr;
    m_nCount = 0;
}

KEY_FRAME_NODE* CKeyFrameList::FindByFrameNum(uint32_t, uint32_t frame) const
{
    for (KEY_FRAME_NODE* n = m_pFirst; n; n = n->pNext) {
        if (n->nFrameLow == frame)
            return n;
        if (n->nFrameLow > frame)
            return n->pPrev;
    }
    return nullptr;
}

KEY_FRAME_NODE* CKeyFrameList::FindByTime(uint32_t, uint32_t time) const
{
    for (KEY_FRAME_NODE* n = m_pFirst; n; n = n->pNext) {
        if (n->nTimeLow == time)
            return n;
        if (n->nTimeLow > time)
            return n->pPrev ? n->pPrev : n;
    }
    return m_pLast;
}

KEY_FRAME_NODE* CKeyFrameList::FindByAbsTime(const QD_SYSTEM_TIME* d) const
{
    if (!d)
        return nullptr;
    for (KEY_FRAME_NODE* n = m_pFirst; n; n = n->pNext) {
        const QD_SYSTEM_TIME* t = n->pAbsTime;
        if (t && t->wYear == d->wYear && t->wMonth == d->wMonth && t->wDay == d->wDay && t->wHour == d->wHour &&
            t->wMinute == d->wMinute && t->wSecond == d->wSecond)
            return n;
    }
    return nullptr;
}
