// Fuzz target: the PS/TS splitter with its watermark and key handling; a
// transport stream when the input starts with a sync byte, else a program
// stream. Fed as a source feeds it, then frame by frame.
#include <cstddef>
#include <cstdint>

#include "FuzzInput.h"
#include "SplitterRig.h"
#include "splitter/Mpeg2Splitter.h"

namespace {
void NoCallback() {}
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    if (size == 0)
        return 0;
    uint32_t format = data[0] == 0x47 ? 3 : 2;
    uint32_t seed = fuzzin::Hash(data, size);
    {
        CSplitter module{nullptr, 0};
        gs::CFrameCollector sink;
        module.SetNextModule(&sink);
        CMPEG2Splitter sp(&module, 0, format, 0);
        if (seed & 0x200) {
            static const uint8_t key[16] = {1};
            sp.SetDecryptKey(1, 128, key);
        }
        sp.RegisterWatermarkCB(&NoCallback, nullptr);
        fuzzin::FeedSplitter(sp, data, size, seed);
    }
    {
        CMPEG2Splitter sp(nullptr, 0, format, 0);
        fuzzin::SplitFrames(sp, data, size);
    }
    return 0;
}
