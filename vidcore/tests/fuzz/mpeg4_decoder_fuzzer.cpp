// Fuzz target: the MPEG-4 Part 2 decoder through its C interface; one CIF
// instance serves every input, as the engine keeps one per stream. Each input
// is a run of frames (16-bit length before each) decoded in turn; the VOL and
// VOP-type readers see each frame too.
#include <cstddef>
#include <cstdint>
#include <vector>

#include "DecoderPicture.h"
#include "FuzzInput.h"
#include "codecs/mpeg4/Mpeg4Dec.h"

namespace {
constexpr int kWidth = 352, kHeight = 288;

struct Instance {
    std::vector<uint8_t> work;
    void* handle = nullptr;
    fuzzin::Picture pic[3] = {{kWidth, kHeight}, {kWidth, kHeight}, {kWidth, kHeight}};
    Instance()
    {
        MPEG4DEC_PARAM p{};
        p.width = kWidth;
        p.height = kHeight;
        if (MPEG4DEC_GetMemSize(&p) != 1 || p.workSize <= 0)
            return;
        work.resize(size_t(p.workSize));
        p.workMemory = work.data();
        if (MPEG4DEC_Create(&p, &handle) != 1)
            handle = nullptr;
        else
            MPEG4DEC_EnableUserData(handle, 1);
    }
};
} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    static Instance dec;
    if (!dec.handle)
        return 0;
    for (const fuzzin::Unit& u : fuzzin::LengthPrefixedUnits(data, size)) {
        std::vector<uint8_t> in(u.data, u.data + u.size);
        in.reserve(1);
        int32_t interlaced = 0;
        MPEG4DEC_VOL_INFO vol{0, 0, &interlaced};
        MPEG4DEC_ParseVOL(in.data(), int32_t(in.size()), &vol);
        int32_t type = 0;
        MPEG4DEC_GetVopType(in.data(), int32_t(in.size()), &type);
        MPEG4DEC_FRAME f{};
        for (int k = 0; k < 3; ++k) {
            f.planes[k * 3] = dec.pic[k].Y();
            f.planes[k * 3 + 1] = dec.pic[k].Cb();
            f.planes[k * 3 + 2] = dec.pic[k].Cr();
        }
        f.input = in.data();
        f.inputLen = int32_t(in.size());
        MPEG4DEC_Decode(dec.handle, &f);
        uint8_t* user = nullptr;
        MPEG4DEC_GetUserData(dec.handle, &user);
    }
    return 0;
}
