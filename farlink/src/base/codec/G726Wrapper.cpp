// G.726 instances live in one aligned heap block. The allocation's own
// address sits in the pointer-sized word just before the aligned address, so
// a release given the aligned address frees the allocation.
#include <cstdlib>
#include <cstring>

#include "base/codec/CodecWrapper.h"
#include "base/globalcontrol/LastError.h"

namespace {

const intptr_t kNone = -1;

void* AllocAligned(uint32_t size, uint32_t align) {
    // The alignment is raised to at least a pointer's, and one that is not a power of two is
    // refused, because the rounding mask below works only for powers of two.
    if (align < alignof(void*)) align = alignof(void*);
    if (align & (align - 1)) return nullptr;
    const size_t total = size_t(size) + align + sizeof(void*);
    uint8_t* raw = static_cast<uint8_t*>(std::calloc(1, total));
    if (!raw) return nullptr;
    // Leaves room for the stored address, then rounds up. With 8-byte pointers, align 16 and raw
    // at 0x1010, the sum is 0x1027, masked to 0x1020, and the word at 0x1018 holds raw.
    uintptr_t aligned = (reinterpret_cast<uintptr_t>(raw) + sizeof(void*) + align - 1) & ~uintptr_t(align - 1);
    void* rawPtr = raw;
    std::memcpy(reinterpret_cast<void*>(aligned - sizeof(void*)), &rawPtr, sizeof rawPtr);
    return reinterpret_cast<void*>(aligned);
}

void FreeAligned(intptr_t block) {
    if (block == 0 || block == kNone) return;
    void* raw;
    // Works only for addresses from AllocAligned, since it reads the word stored in front of the
    // block.
    std::memcpy(&raw, reinterpret_cast<void*>(uintptr_t(block) - sizeof(void*)), sizeof raw);
    std::free(raw);
}

// Asks the engine for size and alignment, allocates the block and lets make build the codec in it.
// The block is returned to the caller, who owns it; the codec handle goes out separately through
// make. If make fails, the block is freed here.
template <typename MakeFn>
intptr_t Create(uint32_t (*sizeQuery)(const void*, G726_MEMTAB*), const void* param, MakeFn make) {
    G726_MEMTAB tab{};
    void* block = nullptr;
    if (sizeQuery(param, &tab) == G726_OK && tab.nSize > 0) block = AllocAligned(tab.nSize, tab.nAlign);
    if (!block) {
        SetLastErrorNumber(FLK_ERR_ALLOC_RESOURCE);
        return kNone;
    }
    tab.pMem = block;
    if (make(&tab) != G726_OK) {
        FreeAligned(reinterpret_cast<intptr_t>(block));
        SetLastErrorNumber(FLK_ERR_ALLOC_RESOURCE);
        return kNone;
    }
    return reinterpret_cast<intptr_t>(block);
}

bool BadHandle(const void* handle) { return !handle || reinterpret_cast<intptr_t>(handle) == kNone; }

}  // namespace

intptr_t CodecInitG726Encoder(void** handle) {
    // At 16000 bit/s a frame of 320 samples in 80 bytes takes 2 bits a sample.
    static const G726_ENC_PARAM param{8000, 1, 16000};
    return Create(G726_GetEncMemSize, &param,
                  [&](G726_MEMTAB* tab) { return G726_EncCreate(&param, tab, handle); });
}

intptr_t CodecInitG726Decoder(void** handle) {
    static const int32_t bitRate = 16000;
    // The lambda captures handle by reference, which holds because Create calls it before
    // returning.
    return Create(G726_GetDecMemSize, &bitRate,
                  [&](G726_MEMTAB* tab) { return G726_DecCreate(&bitRate, tab, handle); });
}

void CodecReleaseG726Encoder(intptr_t block) { FreeAligned(block); }
void CodecReleaseG726Decoder(intptr_t block) { FreeAligned(block); }

int32_t CodecEncodeG726Frame(void* handle, G726_ENC_PROC* frame) {
    if (BadHandle(handle) || !frame || !frame->pInput || !frame->pOutput) {
        SetLastErrorNumber(FLK_ERR_PARAMETER);
        return 0;
    }
    return G726_Encode(handle, frame) == G726_OK ? 1 : 0;
}

int32_t CodecDecodeG726Frame(void* handle, G726_DEC_PROC* frame) {
    if (BadHandle(handle) || !frame || !frame->pInput || !frame->pOutput) {
        SetLastErrorNumber(FLK_ERR_PARAMETER);
        return 0;
    }
    return G726_Decode(handle, frame) == G726_OK ? 1 : 0;
}
