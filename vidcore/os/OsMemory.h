// Memory functions of the engine's operating-system layer.
#pragma once
#include <cstddef>

void* OS_MemSet(void* block, int value, size_t count);
void* OS_MemZero(void* block, size_t count);
void* OS_MemCopy(void* dst, const void* src, size_t count);
void* OS_MemMove(void* dst, const void* src, size_t count);

// Block aligned to `alignment` (a power of two; 0..4 mean 4), or null.
// The raw allocation's address sits in the pointer-sized word before the block.
void* OS_AlignedMalloc(size_t size, size_t alignment);
void OS_AlignedFree(void* block);
