// Fuzz target: the motion-JPEG decoder through its C interface. The engine
// makes its instance from the first picture's header; here one instance per
// sampling layout is made at CIF size on first sight and kept for every later
// input. Each input is a run of pictures (16-bit length before each).
#include <cstddef>
#include <cstdint>
#include <map>
#include <vector>

#include "DecoderPicture.h"
#include "FuzzInput.h"
#include "codecs/mjpeg/MjpegDec.h"

namespace {
constexpr int kWidth = 352, kHeight = 288;

struct Instance {
    std::vector<uint8_t> work;
    void* handle = nullptr;
};
} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    static std::map<uint64_t, Instance> instances;
    static fuzzin::Picture pic(kWidth, kHeight);
    for (const fuzzin::Unit& u : fuzzin::LengthPrefixedUnits(data, size)) {
        std::vector<uint8_t> in(u.data, u.data + u.size);
        in.reserve(1);
        MJPGDEC_IMAGE_INFO image{};
        MJPGDEC_HEADER_PARAM header{};
        header.imageInfo = &image;
        if (MJPGDEC_ParseHeader(in.data(), int32_t(in.size()), &header) != MJPGDEC_OK)
            continue;
        uint64_t key = uint64_t(image.samplingCode) << 8 | uint64_t(image.componentCount & 15) << 1 |
                       uint64_t(image.progressive & 1);
        Instance& inst = instances[key];
        if (!inst.handle && inst.work.empty()) {
            MJPGDEC_PARAM p{};
            p.width = kWidth;
            p.height = kHeight;
            p.imageInfo = &image;
            if (MJPGDEC_GetMemSize(&p) != MJPGDEC_OK || p.memSize == 0) {
                inst.work.resize(1);
                continue;
            }
            inst.work.resize(p.memSize);
            p.workMemory = inst.work.data();
            if (MJPGDEC_Create(&p, &inst.handle) != MJPGDEC_OK)
                inst.handle = nullptr;
            else
                MJPGDEC_EnableUserData(inst.handle, 1);
        }
        if (!inst.handle)
            continue;
        MJPGDEC_FRAME f{};
        f.planeY = pic.Y();
        f.planeCb = pic.Cb();
        f.planeCr = pic.Cr();
        f.bitstream = in.data();
        f.bitstreamLen = int32_t(in.size());
        MJPGDEC_Decode(inst.handle, &f);
        const uint8_t* user = nullptr;
        MJPGDEC_GetUserData(inst.handle, &user);
    }
    return 0;
}
