#include "demux/OrvSample.h"

#include <new>


namespace {
// The merge list's own failures.
enum : uint32_t { SAMPLE_ERR_NO_LIST = 0x80000001, SAMPLE_ERR_PARAM = 0x80000002, SAMPLE_ERR_NO_MEMORY = 0x80000004 };
} // namespace

SAMPLE_ITEM* COrvSample::List::PopFront()
{
    SAMPLE_ITEM* it = pFirst;
    if (!it)
        return nullptr;
    pFirst = it->pNext;
    if (pFirst)
        pFirst->pPrev = nullptr;
    else
        pLast = nullptr;
    --nCount;
    it->pNext = it->pPrev = nullptr;
    return it;
}

void COrvSample::List::PushBack(SAMPLE_ITEM* it)
{
    it->pNext = nullptr;
    it->pPrev = pLast;
    if (pLast)
        pLast->pNext = it;
    else
        pFirst = it;
    pLast = it;
    ++nCount;
}

void COrvSample::List::FreeAll()
{
    while (SAMPLE_ITEM* it = PopFront())
        delete it;
}

COrvSample::~COrvSample() { Destroy(); }

void COrvSample::Destroy()
{
    if (m_pQueue)
        m_pQueue->FreeAll();
    if (m_pFree)
        m_pFree->FreeAll();
    delete m_pQueue;
    delete m_pFree;
    m_pQueue = m_pFree = nullptr;
}

uint32_t COrvSample::Create(int32_t count)
{
    Destroy();
    m_pQueue = new (std::nothrow) List;
    m_pFree = new (std::nothrow) List;
    if (!m_pQueue || !m_pFree) {
        Destroy();
        return SAMPLE_ERR_NO_MEMORY;
    }
    for (int32_t i = 0; i < count; ++i) {
        SAMPLE_ITEM* it = new (std::nothrow) SAMPLE_ITEM{};
        if (!it) {
            Destroy();
            return SAMPLE_ERR_NO_MEMORY;
        }
        m_pFree->PushBack(it);
    }
    return 0;
}

SAMPLE_ITEM* COrvSample::GetFreeItem() { return m_pFree ? m_pFree->PopFront() : nullptr; }
SAMPLE_ITEM* COrvSample::GetNextItem() { return m_pQueue ? m_pQueue->PopFront() : nullptr; }

uint32_t COrvSample::AddItem(SAMPLE_ITEM* item)
{
    if (!item)
        return SAMPLE_ERR_PARAM;
    if (!m_pQueue)
        return SAMPLE_ERR_NO_LIST;
    m_pQueue->PushBack(item);
    return 0;
}

uint32_t COrvSample::FreeItem(SAMPLE_ITEM* item)
{
    if (!item)
        return SAMPLE_ERR_PARAM;
    if (!m_pFree)
        return SAMPLE_ERR_NO_LIST;
    m_pFree->PushBack(item);
    return 0;
}

uint32_t COrvSample::ResetItems()
{
    if (!m_pQueue || !m_pFree)
        return SAMPLE_ERR_NO_LIST;
    while (SAMPLE_ITEM* it = m_pQueue->PopFront())
        m_pFree->PushBack(it);
    return 0;
}

uint32_t COrvSample::GetItemCount(int32_t* count)
{
    if (!count)
        return SAMPLE_ERR_PARAM;
    if (!m_pQueue)
        return SAMPLE_ERR_NO_LIST;
    *count = m_pQueue->nCount;
    return 0;
}

uint32_t COrvSample::GetFreeCount(int32_t* count)
{
    if (!count)
        return SAMPLE_ERR_PARAM;
    if (!m_pFree)
        return SAMPLE_ERR_NO_LIST;
    *count = m_pFree->nCount;
    return 0;
}
