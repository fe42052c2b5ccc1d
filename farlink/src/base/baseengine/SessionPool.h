// Allocation operators that bind a session class to its module's block pool.
// The pool is made by the session unit's static initialiser and freed at
// unload; a size other than the pool's block size goes to the heap (CMemPool).
#pragma once

#include <cstddef>
#include <cstdlib>
#include <new>

#include "base/mempool/MemPool.h"

template <class Impl>
class CPooledSession {
public:
    // noexcept: a null result makes the new-expression yield null instead of throwing.
    static void* operator new(size_t size) noexcept
    {
        CMemPool* pool = s_pool;
        return pool != nullptr ? pool->Alloc(static_cast<uint32_t>(size)) : std::malloc(size);
    }
    static void operator delete(void* p, size_t size) noexcept
    {
        if (p == nullptr) {
            return;
        }
        CMemPool* pool = s_pool;
        if (pool != nullptr) {
            pool->Free(p, static_cast<uint32_t>(size));
        } else {
            std::free(p);
        }
    }

    static int CreatePool(uint32_t blocksPerChunk, uint32_t maxBlocks)
    {
        if (s_pool == nullptr) {
            s_pool = new (std::nothrow) CMemPool(sizeof(Impl), blocksPerChunk, maxBlocks);
        }
        return s_pool != nullptr ? 0 : -1;
    }
    static void DestroyPool()
    {
        delete s_pool;
        s_pool = nullptr;
    }
    static CMemPool* Pool() { return s_pool; }

private:
    static inline CMemPool* s_pool = nullptr;
};
