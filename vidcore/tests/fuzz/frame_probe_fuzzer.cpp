// Fuzz target: the frame probe. The first byte picks the codec (the maker's
// H.264 variant, MPEG-2, MPEG-4, MJPEG, H.264), the rest is one frame; the
// H.264 sequence and MPEG-4 VOL readers run over the same bytes.
#include <cstddef>
#include <cstdint>
#include <vector>

#include "source/FrameProbe.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    if (size < 1)
        return 0;
    static const uint32_t codecs[] = {1, 2, 3, 4, 0x100};
    uint32_t codec = codecs[data[0] % 5];
    std::vector<uint8_t> frame(data + 1, data + size);
    FRAME_PROBE_INFO info{};
    ProbeFrameInfo(codec, frame.data(), uint32_t(frame.size()), &info);
    ProbeH264NalClass(frame.data(), uint32_t(frame.size()));
    ProbeMpeg4StartCodeClass(frame.data(), uint32_t(frame.size()));
    MPEG4_VOL_BASICS vol{};
    ParseMpeg4VolBasics(frame.data(), uint32_t(frame.size()), &vol);
    uint32_t w = 0, h = 0, il = 0;
    ProbeH264SequenceSize(frame.data(), uint32_t(frame.size()), &w, &h, &il);
    std::vector<uint8_t> copy(frame);
    uint32_t n = RemoveEmulationBytes(copy.data(), uint32_t(copy.size()));
    if (n > copy.size())
        __builtin_trap();
    return 0;
}
