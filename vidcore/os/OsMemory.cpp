#include "os/OsMemory.h"

#include <cstdint>
#include <cstdlib>
#include <cstring>

void* OS_MemSet(void* block, int value, size_t count) { return std::memset(block, value, count); }

void* OS_MemZero(void* block, size_t count) { return std::memset(block, 0, count); }

void* OS_MemCopy(void* dst, const void* src, size_t count) { return std::memcpy(dst, src, count); }

void* OS_MemMove(void* dst, const void* src, size_t count) { return std::memmove(dst, src, count); }

namespace {
constexpr size_t kWord = sizeof(void*);
}

void* OS_AlignedMalloc(size_t size, size_t alignment)
{
    if (alignment & (alignment - 1))
        return nullptr;
    // The stored raw address is a pointer here, so the minimum alignment is a word.
    if (alignment < kWord)
        alignment = kWord;
    if (size > SIZE_MAX - alignment - kWord)
        return nullptr;
    void* raw = std::malloc(size + alignment + kWord);
    if (!raw)
        return nullptr;
    uintptr_t start = (reinterpret_cast<uintptr_t>(raw) + alignment + kWord) & ~(uintptr_t)(alignment - 1);
    void* block = reinterpret_cast<void*>(start);
    std::memcpy(static_cast<char*>(block) - kWord, &raw, kWord);
    return block;
}

void OS_AlignedFree(void* block)
{
    if (!block)
        return;
    uintptr_t p = reinterpret_cast<uintptr_t>(block) & ~(uintptr_t)(kWord - 1);
    void* raw;
    std::memcpy(&raw, reinterpret_cast<char*>(p) - kWord, kWord);
    std::free(raw);
}
