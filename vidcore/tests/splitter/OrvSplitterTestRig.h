// A maker's-stream splitter inside a splitter module, with a collector
// behind it, fed synthetic groups.
#pragma once
#include <cstring>

#include "FrameCollector.h"
#include "GroupStreamWriter.h"
#include "graph/ErrorCodes.h"
#include "graph/Splitter.h"
#include "splitter/OrvSplitter.h"

struct SplitRig {
    CSplitter module{nullptr, 0};
    gs::CFrameCollector sink;
    COrvSplitter sp{&module, 0, 0};
    gs::Bytes pending;

    SplitRig() { module.SetNextModule(&sink); }

    // Feeds bytes as a source would (unused bytes are offered again) and
    // sends each group straight on; returns the last InputData result
    // other than "need data".
    uint32_t Feed(const gs::Bytes& b, bool queued = false)
    {
        pending.insert(pending.end(), b.begin(), b.end());
        uint32_t last = QD_OK;
        for (int guard = 0; guard < 100000 && !pending.empty(); ++guard) {
            uint32_t left = 0;
            uint32_t r = sp.InputData(pending.data(), (uint32_t)pending.size(), &left);
            pending.erase(pending.begin(), pending.end() - left);
            if (r == QD_ERR_NEED_DATA)
                break;
            last = r;
            if (queued) {
                sp.Split();
                while (sp.OutputFrame() != QD_ERR_NEED_DATA) {
                }
            } else {
                sp.ProcessStream();
            }
        }
        return last;
    }
};

inline gs::Group VideoGroup(uint32_t type, uint32_t frameNum, uint32_t clock, std::vector<uint16_t> blockTypes,
                            uint32_t rate = 25)
{
    gs::Group g;
    g.groupType = type;
    g.frameNum = frameNum;
    g.clock = clock;
    g.frameRate = rate;
    g.sizeCode = 352 | (288u << 16);
    uint8_t n = 0;
    for (uint16_t t : blockTypes) {
        gs::Bytes d = {0, 0, 0, 1, 0x41, n++, 7, 7};
        g.blocks.push_back({t, 0, d});
    }
    return g;
}
