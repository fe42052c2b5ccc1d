// Picture size from an H.264 sequence parameter set (ITU-T H.264 7.3.2.1.1), without cropping.
#include <vector>

#include "BitReader.h"
#include "MediaProbe.h"

using mediaprobe::BitReader;

namespace {

void SkipScalingList(BitReader& br, int size) {
    int64_t last = 8, next = 8;
    for (int j = 0; j < size; ++j) {
        // Once next is 0 the list carries no more deltas, and reading on would take bits of the
        // fields behind it.
        if (next != 0) {
            const int64_t delta = br.ReadSe();
            // The second modulo brings a negative sum back into 0 to 255: last 8 and delta -300
            // give -36, then 220.
            next = ((last + delta + 256) % 256 + 256) % 256;
        }
        last = next == 0 ? last : next;
        if (br.AtEnd()) return;
    }
}

}  // namespace

void Sdp_AnalyzeSps(const unsigned char* nal, int length, uint32_t* width, uint32_t* height) {
    if (!width || !height) return;
    *width = 0;
    *height = 0;
    if (!nal || length <= 0) return;
    std::vector<uint8_t> rbsp;
    rbsp.reserve(static_cast<size_t>(length));
    int zeros = 0;
    for (int i = 0; i < length; ++i) {
        // A 3 after two zeros was inserted by the encoder to avoid a false start code. It must go
        // before bits are read: 00 00 03 01 becomes 00 00 01.
        if (zeros >= 2 && nal[i] == 3) {
            zeros = 0;
            continue;
        }
        zeros = nal[i] == 0 ? zeros + 1 : 0;
        rbsp.push_back(nal[i]);
    }
    BitReader br;
    br.Init(rbsp.data(), 0, uint64_t(rbsp.size()) * 8);
    // Skips the NAL header byte; after the profile come 16 bits of constraint flags and level,
    // then the set's id.
    br.SkipBits(8);
    const uint32_t profile = br.ReadBits(8);
    br.SkipBits(16);
    br.ReadUe();
    // These profiles insert chroma, bit depth and scaling fields here. They are read only to keep
    // the later fields in step.
    if (profile == 100 || profile == 110 || profile == 122 || profile == 244 || profile == 44 || profile == 83 ||
        profile == 86 || profile == 118 || profile == 128) {
        const uint64_t chroma = br.ReadUe();
        if (chroma == 3) br.ReadBit();
        br.ReadUe();
        br.ReadUe();
        br.ReadBit();
        if (br.ReadBit()) {
            const int lists = chroma == 3 ? 12 : 8;
            for (int i = 0; i < lists; ++i)
                if (br.ReadBit()) SkipScalingList(br, i < 6 ? 16 : 64);
        }
    }
    br.ReadUe();
    const uint64_t pocType = br.ReadUe();
    if (pocType == 0) {
        br.ReadUe();
    } else if (pocType == 1) {
        br.ReadBit();
        br.ReadSe();
        br.ReadSe();
        const uint64_t cycle = br.ReadUe();
        // The count comes from the network: once the reader stands at the end every
        // further entry reads as zero, so the walk stops there.
        for (uint64_t i = 0; i < cycle && !br.AtEnd(); ++i) br.ReadSe();
    }
    br.ReadUe();
    br.ReadBit();
    const uint64_t widthMbs = br.ReadUe() + 1;
    const uint64_t heightUnits = br.ReadUe() + 1;
    const uint64_t frameMbsOnly = br.ReadBit();
    const uint64_t w = widthMbs * 16;
    // Without the frame-only flag the height counts field units, so it doubles: 68 units with the
    // flag and 34 without both give 1088 lines.
    const uint64_t h = (2 - frameMbsOnly) * heightUnits * 16;
    // A size no picture can have gives 0.
    if (w > 0xFFFFFFFFull || h > 0xFFFFFFFFull) return;
    *width = static_cast<uint32_t>(w);
    *height = static_cast<uint32_t>(h);
}
