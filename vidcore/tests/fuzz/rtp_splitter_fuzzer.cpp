// Fuzz target: the RTP splitter over an RTP recording (length-prefixed
// records, the first normally the media header), fed as a source feeds it,
// then record by record.
#include <cstddef>
#include <cstdint>

#include "FuzzInput.h"
#include "SplitterRig.h"
#include "splitter/RtpSplitter.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    uint32_t seed = fuzzin::Hash(data, size);
    {
        CSplitter module{nullptr, 0};
        gs::CFrameCollector sink;
        module.SetNextModule(&sink);
        CRTPSplitter sp{&module, 0, 0};
        if (seed & 0x200) {
            static const uint8_t key[16] = {3, 1};
            sp.SetDecryptKey(1, 128, key);
        }
        fuzzin::FeedSplitter(sp, data, size, seed);
    }
    {
        CRTPSplitter sp{nullptr, 0, 0};
        fuzzin::SplitFrames(sp, data, size);
    }
    return 0;
}
