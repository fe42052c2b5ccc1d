// Ordered block pool: runs of consecutive units of one size, taken from blocks
// chained in address order, with idle blocks given back by ReleaseMemory.
#pragma once

#include <cstddef>
#include <cstdint>

#include "xrt/XrtBase.h"

class BoostMemPool {
public:
    BoostMemPool(uint32_t unitSize, uint32_t growth);
    ~BoostMemPool();

    void* OrderedMalloc(uint32_t units);
    void OrderedFree(void* p, uint32_t units);
    // Frees every block whose units are all free; true when one was freed.
    bool ReleaseMemory();
    // Frees every block, in use or not (at unload).
    void PurgeMemory();

    uint32_t BlockCount();
    uint32_t UnitSize() const { return m_nUnitSize; }
    uint32_t NextGrowth();

private:
    BoostMemPool(const BoostMemPool&) = delete;
    BoostMemPool& operator=(const BoostMemPool&) = delete;

    // Kept after a block's units: the next block in address order.
    struct Trailer {
        uint8_t* next;
        size_t nextSize;
    };

    Trailer* TrailerOf(uint8_t* block, size_t size) { return reinterpret_cast<Trailer*>(block + size); }
    static uint8_t*& NextFree(uint8_t* unit) { return *reinterpret_cast<uint8_t**>(unit); }
    void InsertFree(uint8_t* first, uint32_t units);

    uint8_t* m_pFree;      // free units, ascending addresses
    XRT_MUTEX_T m_lock;
    uint8_t* m_pBlock;     // block at the lowest address
    size_t m_nBlockSize;   // its size in bytes, trailer not counted
    uint32_t m_nUnitSize;
    uint32_t m_nNextGrowth;
    uint32_t m_nStartGrowth;
    uint32_t m_nBlocks;
};

// The process-wide ordered pool for big stream packets (2 MB units).
BoostMemPool& GetBoostMemPool();
