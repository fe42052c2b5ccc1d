// Fuzz target: the maker's group-stream splitter, over a stream with its media
// header, fed as a source feeds it; then the same bytes frame by frame, and
// the stream source's completeness check.
#include <cstddef>
#include <cstdint>

#include "FuzzInput.h"
#include "SplitterRig.h"
#include "source/StreamSource.h"
#include "splitter/OrvSplitter.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    uint32_t seed = fuzzin::Hash(data, size);
    {
        CSplitter module{nullptr, 0};
        gs::CFrameCollector sink;
        module.SetNextModule(&sink);
        COrvSplitter sp{&module, 0, 0};
        if (seed & 0x200) {
            static const uint8_t key[16] = {7, 1, 2, 3};
            sp.SetDecryptKey(1, 128, key);
        }
        fuzzin::FeedSplitter(sp, data, size, seed);
    }
    {
        COrvSplitter sp{nullptr, 0, 0};
        if (size >= 40) {
            std::vector<uint8_t> head(data, data + 40);
            uint32_t left = 0;
            sp.InputData(head.data(), 40, &left);
            fuzzin::SplitFrames(sp, data + 40, size - 40);
        }
    }
    std::vector<uint8_t> in(data, data + size);
    CStreamSource::IsDataComplete(1, in.data(), uint32_t(in.size()));
    return 0;
}
