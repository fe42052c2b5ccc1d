// A splitter inside a splitter module with a collector behind it, fed as the
// stream source feeds it: in pieces, unused bytes offered again, each frame
// sent on directly or through the frame queue.
#pragma once
#include <cstdint>
#include <vector>

#include "FrameCollector.h"
#include "graph/ErrorCodes.h"
#include "graph/Splitter.h"
#include "splitter/ISplitter.h"

namespace fuzzin {

inline void FeedSplitter(ISplitter& sp, const uint8_t* data, size_t size, uint32_t seed)
{
    std::vector<uint8_t> pending;
    size_t off = 0;
    uint32_t s = seed | 1;
    bool queued = (seed & 0x100) != 0;
    for (int guard = 0; guard < 200000 && (off < size || !pending.empty()); ++guard) {
        s = s * 1103515245u + 12345u;
        size_t piece = 1 + (s >> 8) % 4096;
        if (off < size) {
            size_t n = piece < size - off ? piece : size - off;
            pending.insert(pending.end(), data + off, data + off + n);
            off += n;
        }
        for (int inner = 0; inner < 100000 && !pending.empty(); ++inner) {
            uint32_t left = 0;
            // An exact-size copy, so a read beyond what is offered is seen.
            std::vector<uint8_t> offer(pending);
            uint32_t r = sp.InputData(offer.data(), uint32_t(offer.size()), &left);
            if (left > pending.size())
                __builtin_trap();  // more left than was offered
            pending.erase(pending.begin(), pending.end() - long(left));
            if (queued) {
                sp.Split();
                for (int k = 0; k < 1000 && sp.OutputFrame() != QD_ERR_NEED_DATA; ++k) {
                }
            } else {
                sp.ProcessStream();
            }
            // Nothing taken: the source waits for more bytes, as the stream source does.
            if (r == QD_ERR_NEED_DATA || left == offer.size())
                break;
        }
        if (off >= size)
            break;
    }
    sp.FlushFrame();
}

// One frame at a time through SplitFrame.
inline void SplitFrames(ISplitter& sp, const uint8_t* data, size_t size)
{
    size_t off = 0;
    for (int guard = 0; guard < 100000 && off < size; ++guard) {
        std::vector<uint8_t> rest(data + off, data + size);
        uint32_t used = 0;
        SPLIT_INPUT in{rest.data(), uint32_t(rest.size()), &used};
        SPLIT_OUTPUT out{};
        uint32_t r = sp.SplitFrame(&in, &out);
        if (out.pData && out.nLength) {
            volatile uint8_t last = out.pData[out.nLength - 1];
            (void)last;
        }
        if (used > rest.size())
            __builtin_trap();
        if (used == 0 && r == QD_ERR_NEED_DATA)
            break;
        off += used;
        if (used == 0)
            break;
    }
}

} // namespace fuzzin
