// Fuzz target: the maker's H.264 variant (ORV264) through its C interface; one
// CIF instance serves every input, as the engine keeps one per stream. Each
// input is a run of frames: a byte picking the frame type (I, P, P+B, P+2B),
// then a 16-bit length and the frame, decoded into three pictures of exactly
// the engine's size.
#include <cstddef>
#include <cstdint>
#include <vector>

#include "DecoderPicture.h"
#include "orv264/Orv264Dec.h"

namespace {
constexpr int kWidth = 352, kHeight = 288;

struct Instance {
    std::vector<uint8_t> work;
    void* handle = nullptr;
    int32_t interlace = 0;
    fuzzin::Picture pic[3] = {{kWidth, kHeight}, {kWidth, kHeight}, {kWidth, kHeight}};
    Instance()
    {
        ORV264DEC_PARAM p{};
        p.width = kWidth;
        p.height = kHeight;
        p.interlace = &interlace;
        if (ORV264DEC_GetMemSize(&p) != ORV264DEC_OK || p.memSize == 0)
            return;
        work.resize(p.memSize);
        p.memory = work.data();
        if (ORV264DEC_Create(&p, &handle) != ORV264DEC_OK) {
            handle = nullptr;
            return;
        }
        ORV264DEC_EnableUserData(handle, 1);
        ORV264DEC_SetSkipLevel(handle, 2);
    }
};
} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    static Instance dec;
    if (!dec.handle)
        return 0;
    static const uint32_t types[] = {ORV264_FRAME_I, ORV264_FRAME_P, ORV264_FRAME_PB, ORV264_FRAME_PBB};
    size_t off = 0;
    for (int n = 0; n < 64 && off + 3 <= size; ++n) {
        uint32_t type = types[data[off] & 3];
        size_t len = size_t(data[off + 1]) << 8 | data[off + 2];
        off += 3;
        if (len > size - off)
            len = size - off;
        std::vector<uint8_t> frame(data + off, data + off + len);
        frame.reserve(1);
        off += len;
        ORV264DEC_FRAME_INFO fi{};
        fi.frameType = type;
        ORV264DEC_IO io{};
        for (int k = 0; k < 3; ++k) {
            io.planes[k][0] = dec.pic[k].Y();
            io.planes[k][1] = dec.pic[k].Cb();
            io.planes[k][2] = dec.pic[k].Cr();
        }
        io.data = frame.data();
        io.dataLength = int32_t(frame.size());
        io.frameInfo = &fi;
        ORV264DEC_Decode(dec.handle, &io);
        const uint8_t* user = nullptr;
        ORV264DEC_GetUserData(dec.handle, &user);
    }
    return 0;
}
