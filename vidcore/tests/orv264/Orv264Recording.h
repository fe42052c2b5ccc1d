// Test helper: converted ORV264 frames as a recording of the maker's format
// (media header with video codec 1). Each frame is one video group; its
// pictures with their own 20-byte headers are the group's blocks, so the
// group type (0x1001, 0x1003 + B count) matches the block types 0x1003 (I),
// 0x1004 (P) and 0x1005 (B).
#pragma once
#include <string>
#include <vector>

#include "Orv264Converter.h"
#include "RecordingFiles.h"

struct Orv264RecordingGroup {
    uint32_t frameNum;    // the stream's own number of the group's first picture
    uint32_t firstShown;  // display index of that picture
    uint32_t pictures;
};

inline gs::Bytes Orv264RecordingBytes(const std::vector<Orv264TestFrame>& frames, int width, int height,
                                      uint32_t startFrame, std::vector<Orv264RecordingGroup>* groups = nullptr,
                                      const gs::DateTime& start = gs::DateTime())
{
    gs::Recording rec(gs::MakeZqwbHeader(1, 1));
    const uint32_t periodMs = 40;
    uint32_t lastAnchor = 0;
    for (size_t i = 0; i < frames.size(); ++i) {
        const Orv264TestFrame& f = frames[i];
        const uint32_t bs = uint32_t(f.sliceTypes.size()) - 1;
        const uint32_t anchor = i == 0 ? 0 : lastAnchor + bs + 1;
        lastAnchor = anchor;
        const uint32_t first = anchor - bs;  // the B pictures show before their anchor
        gs::Group g;
        g.frameNum = startFrame + first;
        const uint32_t ms = first * periodMs;
        uint32_t sub = 0;
        gs::MsToClock(64 * 1000, ms, &g.clock, &sub);
        const gs::DateTime at = gs::AddMs(start, ms);
        g.timeWord = uint16_t(0x8000 | (at.ms << 5) | sub);
        g.msWord = uint16_t(at.ms);
        g.absTime = gs::PackAbsTime(at);
        g.sizeCode = uint32_t(width) | uint32_t(height) << 16;
        g.groupType = f.frameType;
        g.announcedBlocks = int(f.sliceTypes.size());
        // The pictures carry their own block headers: written as they are.
        gs::Bytes bytes = gs::WriteGroup(g);
        bytes.insert(bytes.end(), f.data.begin(), f.data.end());
        rec.AddBytes(bytes);
        if (groups)
            groups->push_back({g.frameNum, first, uint32_t(f.sliceTypes.size())});
    }
    return rec.bytes();
}
