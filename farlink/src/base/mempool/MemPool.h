// Fixed-block pool: blocks of one size, made chunk by chunk up to a maximum and
// kept until the pool is destroyed. Other sizes are served by the heap.
#pragma once

#include <cstddef>
#include <cstdint>

#include "xrt/XrtBase.h"

class CMemPool {
public:
    CMemPool(uint32_t blockSize, uint32_t blocksPerChunk, uint32_t maxBlocks);
    ~CMemPool();

    void* Alloc(uint32_t size);
    void Free(void* p, uint32_t size);

    uint32_t BlocksInUse();
    uint32_t BlocksMade();

private:
    CMemPool(const CMemPool&) = delete;
    CMemPool& operator=(const CMemPool&) = delete;

    struct Entry {
        uint8_t* addr;
        uint8_t inUse;
    };

    bool AddChunk();

    XRT_MUTEX_T m_lock;
    Entry* m_pTable;
    uint32_t m_nMaxBlocks;
    uint32_t m_nBlocks;
    uint32_t m_nInUse;
    uint32_t m_nBlockSize;
    size_t m_nChunkBytes;
    uint32_t m_nBlocksPerChunk;
};
