// Fuzz target: the PS/TS packet parser (PSDMX_); a transport stream when the
// input starts with a sync byte, else a program stream.
#include <cstddef>
#include <cstdint>
#include <vector>

#include "splitter/PsDemux.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    if (size == 0)
        return 0;
    uint32_t kind = data[0] == 0x47 ? PSDMX_KIND_TS : PSDMX_KIND_PS;
    PSDMX_PARAM p{kind, nullptr, nullptr, 10, 20, 0, nullptr};
    if (PSDMX_GetMemSize(&p) != 0)
        return 0;
    std::vector<uint8_t> mem(p.nMemSize);
    p.pMemory = mem.data();
    PSDMX_CONTEXT* ctx = nullptr;
    if (PSDMX_Create(&p, &ctx) != 0)
        return 0;
    std::vector<uint8_t> in(data, data + size);
    size_t off = 0;
    for (int guard = 0; guard < 200000 && off < in.size(); ++guard) {
        PSDMX_CURSOR c{in.data() + off, uint32_t(in.size() - off), 0, nullptr};
        PSDMX_InputData(&c, ctx);
        if (c.pUnit && c.pUnit->nLength) {
            volatile uint8_t last = c.pUnit->pData[c.pUnit->nLength - 1];
            (void)last;
        }
        if (c.nLeft > c.nBytes)
            __builtin_trap();
        size_t used = c.nBytes - c.nLeft;
        if (used == 0)
            break;
        off += used;
    }
    return 0;
}
