/*
 * Serves requests of exactly one size from a table of blocks and passes other sizes to the heap.
 * The table is allocated once at its full size and filled chunk by chunk as demand grows, each
 * chunk being one heap allocation cut into equal blocks. A mutex guards the table and its counts.
 */
#include "base/mempool/MemPool.h"

#include <cstdlib>
#include <new>

CMemPool::CMemPool(uint32_t blockSize, uint32_t blocksPerChunk, uint32_t maxBlocks)
    : m_pTable(nullptr),
      m_nMaxBlocks(maxBlocks),
      m_nBlocks(0),
      m_nInUse(0),
      m_nBlockSize(blockSize),
      m_nChunkBytes(static_cast<size_t>(blockSize) * blocksPerChunk),
      m_nBlocksPerChunk(blocksPerChunk)
{
    XRT_MutexCreate(&m_lock, -1);
    if (maxBlocks > 0) {
        m_pTable = new (std::nothrow) Entry[maxBlocks]();
        // Without a table the maximum becomes 0, so pool-size requests return null while other
        // sizes still reach the heap.
        if (m_pTable == nullptr) {
            m_nMaxBlocks = 0;
        }
    }
}

CMemPool::~CMemPool()
{
    if (m_pTable != nullptr) {
        // The first entry of each chunk holds the address that was allocated.
        for (uint32_t i = 0; i < m_nBlocks; i += m_nBlocksPerChunk) {
            std::free(m_pTable[i].addr);
        }
        delete[] m_pTable;
    }
    XRT_MutexDestroy(&m_lock);
}

// The caller holds m_lock. Only whole chunks are added: with a maximum of 10 and 4 blocks per
// chunk, the pool stops at 8.
bool CMemPool::AddChunk()
{
    // A chunk that would pass the table's end is not made.
    if (m_nBlocksPerChunk == 0 || m_nBlockSize == 0 ||
        m_nMaxBlocks - m_nBlocks < m_nBlocksPerChunk) {
        return false;
    }
    uint8_t* chunk = static_cast<uint8_t*>(std::malloc(m_nChunkBytes));
    if (chunk == nullptr) {
        return false;
    }
    for (uint32_t i = 0; i < m_nBlocksPerChunk; ++i) {
        m_pTable[m_nBlocks + i].addr = chunk + static_cast<size_t>(i) * m_nBlockSize;
        m_pTable[m_nBlocks + i].inUse = 0;
    }
    m_nBlocks += m_nBlocksPerChunk;
    return true;
}

void* CMemPool::Alloc(uint32_t size)
{
    if (size != m_nBlockSize) {
        return std::malloc(size);
    }
    XRT_MutexLock(&m_lock);
    uint32_t i = 0;
    // After a chunk is added, i already stands at its first block, so the next pass takes that
    // one.
    for (;;) {
        while (i < m_nBlocks && m_pTable[i].inUse) {
            ++i;
        }
        if (i < m_nBlocks) {
            break;
        }
        if (m_nBlocks >= m_nMaxBlocks || !AddChunk()) {
            XRT_MutexUnlock(&m_lock);
            return nullptr;
        }
    }
    m_pTable[i].inUse = 1;
    ++m_nInUse;
    void* p = m_pTable[i].addr;
    XRT_MutexUnlock(&m_lock);
    return p;
}

// The size must be the one given to Alloc, because it alone decides between the heap and the pool.
void CMemPool::Free(void* p, uint32_t size)
{
    if (p == nullptr) {
        return;
    }
    if (size != m_nBlockSize) {
        std::free(p);
        return;
    }
    uint8_t* q = static_cast<uint8_t*>(p);
    XRT_MutexLock(&m_lock);
    for (uint32_t c = 0; c < m_nBlocks; c += m_nBlocksPerChunk) {
        uint8_t* start = m_pTable[c].addr;
        if (q < start || q >= start + m_nChunkBytes) {
            continue;
        }
        uint32_t lo = c;
        uint32_t hi = c + m_nBlocksPerChunk;
        // Addresses ascend within a chunk, so a binary search finds the entry. A pointer into the
        // middle of a block matches no entry and changes nothing.
        while (lo < hi) {
            uint32_t mid = lo + (hi - lo) / 2;
            if (m_pTable[mid].addr == q) {
                // The count drops only for a block marked in use.
                if (m_pTable[mid].inUse) {
                    m_pTable[mid].inUse = 0;
                    --m_nInUse;
                }
                break;
            }
            if (m_pTable[mid].addr < q) {
                lo = mid + 1;
            } else {
                hi = mid;
            }
        }
        break;
    }
    XRT_MutexUnlock(&m_lock);
}

uint32_t CMemPool::BlocksInUse()
{
    XRT_MutexLock(&m_lock);
    uint32_t n = m_nInUse;
    XRT_MutexUnlock(&m_lock);
    return n;
}

uint32_t CMemPool::BlocksMade()
{
    XRT_MutexLock(&m_lock);
    uint32_t n = m_nBlocks;
    XRT_MutexUnlock(&m_lock);
    return n;
}
