// Fuzz target: the MPEG-2 video decoder through its C interface; one CIF
// instance serves every input, as the engine keeps one per stream. Each input
// is a run of frames (16-bit length before each) decoded in turn; the header
// readers see each frame too.
#include <cstddef>
#include <cstdint>
#include <vector>

#include "DecoderPicture.h"
#include "FuzzInput.h"
#include "codecs/mpeg2/Mpeg2Dec.h"

namespace {
constexpr int kWidth = 352, kHeight = 288;

struct Instance {
    std::vector<uint8_t> work;
    MPEG2DEC_HANDLE handle = nullptr;
    fuzzin::Picture pic[3] = {{kWidth, kHeight}, {kWidth, kHeight}, {kWidth, kHeight}};
    Instance()
    {
        MPEG2DEC_PARAM p{};
        p.width = kWidth;
        p.height = kHeight;
        if (MPEG2DEC_GetMemSize(&p) != MPEG2DEC_OK || p.workSize <= 0)
            return;
        work.resize(size_t(p.workSize));
        p.workMemory = work.data();
        if (MPEG2DEC_Create(&p, &handle) != MPEG2DEC_OK)
            handle = nullptr;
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
        int32_t seqSize[2] = {0, 0}, type = 0;
        MPEG2DEC_GetSequenceSize(in.data(), int32_t(in.size()), seqSize);
        MPEG2DEC_ParseHeader(in.data(), int32_t(in.size()), &type);
        MPEG2DEC_FRAME f{};
        f.luma0 = dec.pic[0].Y();
        f.cb0 = dec.pic[0].Cb();
        f.cr0 = dec.pic[0].Cr();
        f.luma1 = dec.pic[1].Y();
        f.cb1 = dec.pic[1].Cb();
        f.cr1 = dec.pic[1].Cr();
        f.luma2 = dec.pic[2].Y();
        f.cb2 = dec.pic[2].Cb();
        f.cr2 = dec.pic[2].Cr();
        f.input = in.data();
        f.inputLength = int32_t(in.size());
        MPEG2DEC_Decode(dec.handle, &f);
    }
    return 0;
}
