/*
 * Hands out runs of adjacent units cut from heap blocks, under one mutex. Two address-ordered
 * lists carry the state: the free units, linked through their own first bytes, and the blocks,
 * linked through a trailer behind each block's units. Allocation searches the free list and makes
 * a new block only when no run is long enough. Freeing puts units back in address order, which is
 * what lets later calls find runs and lets ReleaseMemory recognise an idle block in one pass.
 */
#include "base/mempool/BoostMemPool.h"

#include <cstdlib>

namespace {

const uint32_t kDefaultGrowth = 32;

}  // namespace

// With 8-byte pointers, a unit size of 5 is raised to 8 and one of 20 is rounded up to 24. A
// growth of 0 means 32 units per block.
BoostMemPool::BoostMemPool(uint32_t unitSize, uint32_t growth)
    : m_pFree(nullptr),
      m_pBlock(nullptr),
      m_nBlockSize(0),
      // A unit holds the free-list link while it is free.
      m_nUnitSize(unitSize < sizeof(void*) ? static_cast<uint32_t>(sizeof(void*)) : unitSize),
      m_nNextGrowth(growth == 0 ? kDefaultGrowth : growth),
      m_nStartGrowth(growth == 0 ? kDefaultGrowth : growth),
      m_nBlocks(0)
{
    // Trailers sit right after the units; keep them aligned.
    m_nUnitSize = (m_nUnitSize + alignof(Trailer) - 1) / alignof(Trailer) * alignof(Trailer);
    XRT_MutexCreate(&m_lock, -1);
}

BoostMemPool::~BoostMemPool()
{
    PurgeMemory();
    XRT_MutexDestroy(&m_lock);
}

// The caller holds m_lock and passes at least one unit; with none, prev could still be null at the
// last line. The walk stops at the first free unit above the run, so the list stays ascending, and
// the run's last unit is then linked to it.
void BoostMemPool::InsertFree(uint8_t* first, uint32_t units)
{
    // Find the free unit before the run, then link the run in.
    uint8_t* prev = nullptr;
    uint8_t* cur = m_pFree;
    while (cur != nullptr && cur < first) {
        prev = cur;
        cur = NextFree(cur);
    }
    for (uint32_t i = 0; i < units; ++i) {
        uint8_t* unit = first + static_cast<size_t>(i) * m_nUnitSize;
        if (prev == nullptr) {
            m_pFree = unit;
        } else {
            NextFree(prev) = unit;
        }
        prev = unit;
    }
    NextFree(prev) = cur;
}

// Takes the lowest run that is long enough. With 0x100-byte units free at 0x000, 0x200 and 0x300,
// a request for 2 skips 0x000, returns 0x200 and links 0x000 to whatever followed 0x300.
void* BoostMemPool::OrderedMalloc(uint32_t units)
{
    if (units == 0) {
        return nullptr;
    }
    XRT_MutexLock(&m_lock);
    // A run of consecutive free units.
    uint8_t* beforeRun = nullptr;  // free unit before the run's first, null at the head
    uint8_t* runStart = m_pFree;
    uint8_t* prev = nullptr;
    uint32_t runLen = 0;
    for (uint8_t* cur = m_pFree; cur != nullptr; cur = NextFree(cur)) {
        // A run cannot cross into another block, because the trailer lies between one block's last
        // unit and the next block's start.
        if (runLen > 0 && cur == prev + m_nUnitSize) {
            ++runLen;
        } else {
            beforeRun = prev;
            runStart = cur;
            runLen = 1;
        }
        if (runLen == units) {
            uint8_t* after = NextFree(cur);
            if (beforeRun == nullptr) {
                m_pFree = after;
            } else {
                NextFree(beforeRun) = after;
            }
            XRT_MutexUnlock(&m_lock);
            return runStart;
        }
        prev = cur;
    }

    // A request larger than the current growth raises it for later blocks too: with growth 32,
    // asking for 40 units makes a 40-unit block and leaves the growth at 40 until ReleaseMemory or
    // PurgeMemory resets it.
    if (m_nNextGrowth < units) {
        m_nNextGrowth = units;
    }
    size_t size = static_cast<size_t>(m_nNextGrowth) * m_nUnitSize;
    uint8_t* block = static_cast<uint8_t*>(std::malloc(size + sizeof(Trailer)));
    if (block == nullptr) {
        XRT_MutexUnlock(&m_lock);
        return nullptr;
    }
    // The caller gets the block's first units and the remainder becomes free.
    if (m_nNextGrowth > units) {
        InsertFree(block + static_cast<size_t>(units) * m_nUnitSize, m_nNextGrowth - units);
    }
    // Into the address-ordered chain.
    if (m_pBlock == nullptr || block < m_pBlock) {
        Trailer* t = TrailerOf(block, size);
        t->next = m_pBlock;
        t->nextSize = m_nBlockSize;
        m_pBlock = block;
        m_nBlockSize = size;
    } else {
        uint8_t* b = m_pBlock;
        size_t bSize = m_nBlockSize;
        for (;;) {
            Trailer* bt = TrailerOf(b, bSize);
            // The new block goes before the first block with a higher address, or at the end of
            // the chain.
            if (bt->next == nullptr || block < bt->next) {
                Trailer* t = TrailerOf(block, size);
                t->next = bt->next;
                t->nextSize = bt->nextSize;
                bt->next = block;
                bt->nextSize = size;
                break;
            }
            b = bt->next;
            bSize = bt->nextSize;
        }
    }
    ++m_nBlocks;
    XRT_MutexUnlock(&m_lock);
    return block;
}

// No run length is stored, so the caller's count decides how many units go back.
void BoostMemPool::OrderedFree(void* p, uint32_t units)
{
    if (p == nullptr || units == 0) {
        return;
    }
    XRT_MutexLock(&m_lock);
    InsertFree(static_cast<uint8_t*>(p), units);
    XRT_MutexUnlock(&m_lock);
}

// Blocks and free units are both in ascending order, so the two lists are walked side by side,
// without restarting the free list for each block.
bool BoostMemPool::ReleaseMemory()
{
    bool freed = false;
    XRT_MutexLock(&m_lock);
    uint8_t* prevBlock = nullptr;
    size_t prevSize = 0;
    uint8_t* block = m_pBlock;
    size_t size = m_nBlockSize;
    uint8_t* freePrev = nullptr;  // last free unit below the current block
    uint8_t* freeCur = m_pFree;
    while (block != nullptr) {
        Trailer* t = TrailerOf(block, size);
        uint8_t* nextBlock = t->next;
        size_t nextSize = t->nextSize;
        while (freeCur != nullptr && freeCur < block) {
            freePrev = freeCur;
            freeCur = NextFree(freeCur);
        }
        // Are all the block's units next to each other in the free list?
        size_t units = size / m_nUnitSize;
        uint8_t* u = freeCur;
        size_t n = 0;
        // A block of 32 units is idle only if 32 free-list entries in turn match its unit
        // addresses. A gap, or the end of the list, stops the count early and the block is kept.
        while (n < units && u == block + n * m_nUnitSize) {
            u = NextFree(u);
            ++n;
        }
        // The units leave the free list before the block is freed, since the links are stored
        // inside it.
        if (n == units) {
            if (freePrev == nullptr) {
                m_pFree = u;
            } else {
                NextFree(freePrev) = u;
            }
            freeCur = u;
            if (prevBlock == nullptr) {
                m_pBlock = nextBlock;
                m_nBlockSize = nextSize;
            } else {
                Trailer* pt = TrailerOf(prevBlock, prevSize);
                pt->next = nextBlock;
                pt->nextSize = nextSize;
            }
            std::free(block);
            --m_nBlocks;
            freed = true;
        } else {
            prevBlock = block;
            prevSize = size;
        }
        block = nextBlock;
        size = nextSize;
    }
    m_nNextGrowth = m_nStartGrowth;
    XRT_MutexUnlock(&m_lock);
    return freed;
}

void BoostMemPool::PurgeMemory()
{
    XRT_MutexLock(&m_lock);
    uint8_t* block = m_pBlock;
    size_t size = m_nBlockSize;
    while (block != nullptr) {
        Trailer* t = TrailerOf(block, size);
        // The trailer is part of the block, so its contents are read before the free.
        uint8_t* next = t->next;
        size_t nextSize = t->nextSize;
        std::free(block);
        block = next;
        size = nextSize;
    }
    m_pBlock = nullptr;
    m_nBlockSize = 0;
    m_pFree = nullptr;
    m_nBlocks = 0;
    m_nNextGrowth = m_nStartGrowth;
    XRT_MutexUnlock(&m_lock);
}

uint32_t BoostMemPool::BlockCount()
{
    XRT_MutexLock(&m_lock);
    uint32_t n = m_nBlocks;
    XRT_MutexUnlock(&m_lock);
    return n;
}

uint32_t BoostMemPool::NextGrowth()
{
    XRT_MutexLock(&m_lock);
    uint32_t n = m_nNextGrowth;
    XRT_MutexUnlock(&m_lock);
    return n;
}
