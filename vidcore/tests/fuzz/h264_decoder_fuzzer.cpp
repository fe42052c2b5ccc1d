// Fuzz target: the H.264 decoder through its C interface. One CIF instance,
// made once, serves every input, as the engine keeps one per stream (made
// again in its block when the decoder asks for it); each input is a run of
// access units (16-bit length before each) decoded in turn, into a picture of
// exactly the engine's size. The sequence header reader sees each unit too.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <vector>

#include "FuzzInput.h"
#include "h264/H264Dec.h"

namespace {
constexpr int kWidth = 352, kHeight = 288;

struct Instance {
    void* block = nullptr;
    uint8_t* planes = nullptr;
    H264DEC_HANDLE handle = nullptr;
    size_t luma = size_t(kWidth) * kHeight;

    Instance()
    {
        int32_t refs = 16;
        H264DEC_PARAM p{};
        p.width = kWidth;
        p.height = kHeight;
        p.refCount = &refs;
        if (H264DEC_GetMemSize(&p) != H264DEC_OK)
            return;
        block = std::malloc(p.memorySize);
        p.memory = block;
        if (H264DEC_Create(&p, &handle) != H264DEC_OK)
            handle = nullptr;
        planes = static_cast<uint8_t*>(std::aligned_alloc(64, (luma * 3 / 2 + 64 + 63) & ~size_t(63)));
    }
};
} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    static Instance dec;
    if (!dec.handle)
        return 0;
    for (const fuzzin::Unit& u : fuzzin::LengthPrefixedUnits(data, size)) {
        std::vector<uint8_t> au(u.data, u.data + u.size);
        au.reserve(1);
        std::vector<uint8_t> seq(au);
        seq.reserve(1);
        H264DEC_SEQ_DETAIL detail{};
        H264DEC_SEQ_INFO info{0, 0, &detail};
        H264DEC_ParseSequenceHeader(seq.data(), uint32_t(seq.size()), &info);
        H264DEC_FRAME_INFO fi{};
        H264DEC_IO io{};
        io.y = dec.planes;
        io.cr = dec.planes + dec.luma;
        io.cb = dec.planes + dec.luma + ((dec.luma / 4 + 15) & ~size_t(15));
        io.input = au.data();
        io.inputLength = uint32_t(au.size());
        io.frameInfo = &fi;
        uint32_t r = H264DEC_Decode(dec.handle, &io);
        if (r == H264DEC_ERR_RESTART) {
            // What the engine does: a new instance in the same block.
            int32_t refs = 16;
            H264DEC_PARAM p{};
            p.width = kWidth;
            p.height = kHeight;
            p.refCount = &refs;
            H264DEC_GetMemSize(&p);
            p.memory = dec.block;
            if (H264DEC_Create(&p, &dec.handle) != H264DEC_OK)
                dec.handle = nullptr;
            if (!dec.handle)
                break;
        }
        uint8_t* user = nullptr;
        H264DEC_GetUserData(dec.handle, &user);
    }
    return 0;
}
