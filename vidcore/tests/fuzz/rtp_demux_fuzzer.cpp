// Fuzz target: RTP payload reassembly (RTPDMX_) over length-prefixed records,
// with the video payload form picked by the first byte and the sound as PCMU,
// MPEG audio or AAC; once with the unit callback, once a record per call.
#include <cstddef>
#include <cstdint>
#include <vector>

#include "splitter/RtpDemux.h"

namespace {
void OnUnit(const RTPDMX_UNIT* u, void*)
{
    if (u->nLength) {
        volatile uint8_t last = u->pData[u->nLength - 1];
        (void)last;
    }
}

void Run(const uint8_t* data, size_t size, uint32_t videoName, uint32_t audioName, bool callback)
{
    RTPDMX_PARAM p{};
    p.stStreams[0] = {videoName, 96, 90000};
    p.stStreams[1] = {audioName, audioName == RTP_NAME_PCMU ? 0u : 97u, 8000};
    p.nStreamCount = 2;
    p.pfnUnit = callback ? &OnUnit : nullptr;
    if (RTPDMX_GetMemSize(&p) != 0)
        return;
    std::vector<uint8_t> mem(p.nWorkMemSize);
    p.pWorkMem = mem.data();
    RTPDMX_CONTEXT* ctx = nullptr;
    if (RTPDMX_Create(&p, &ctx) != 0)
        return;
    std::vector<uint8_t> in(data, data + size);
    size_t off = 0;
    for (int guard = 0; guard < 100000 && off < in.size(); ++guard) {
        uint32_t name = 0, ts = 0;
        RTPDMX_PeekPacket(ctx, in.data() + off, uint32_t(in.size() - off), &name, &ts);
        RTPDMX_CURSOR c{in.data() + off, uint32_t(in.size() - off), 0, nullptr};
        RTPDMX_InputData(&c, ctx);
        if (c.pUnit)
            OnUnit(c.pUnit, nullptr);
        if (c.nLeft > c.nCount)
            __builtin_trap();
        size_t used = c.nCount - c.nLeft;
        if (used == 0)
            break;
        off += used;
    }
}
} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    if (size < 1)
        return 0;
    static const uint32_t video[] = {RTP_NAME_H264, RTP_NAME_JPEG, RTP_NAME_MP4V};
    static const uint32_t audio[] = {RTP_NAME_PCMU, RTP_NAME_MPA, RTP_NAME_AAC};
    uint32_t v = video[data[0] % 3], a = audio[(data[0] / 3) % 3];
    Run(data + 1, size - 1, v, a, true);
    Run(data + 1, size - 1, v, a, false);
    return 0;
}
