// Truncated and mutated group streams: the splitter and the stream source's
// completeness check must neither crash nor read out of bounds nor hang.
#include <gtest/gtest.h>

#include <random>

#include "OrvSplitterTestRig.h"
#include "source/StreamSource.h"

namespace {
// Every choice is drawn from rng, so its state decides the whole stream. Picks 1 and 2 both give a
// group of three pictures, hence the step of 3 in frame; a 0x2001 group may have an empty payload.
gs::Bytes Sample(std::mt19937& rng)
{
    gs::Bytes s = gs::MakeZqwbHeader(1, 0x100, 0x7110, 1, 16, 8000, 64000);
    uint32_t frame = 0;
    for (int g = 0; g < 12; ++g) {
        gs::Group grp;
        int pick = (int)(rng() % 5);
        if (pick == 0) {
            grp = VideoGroup(0x1001, frame++, g * 64, {0x1003});
        } else if (pick <= 2) {
            grp = VideoGroup(0x1005, frame, g * 64, {0x1004, 0x1005, 0x1005});
            frame += 3;
        } else if (pick == 3) {
            grp.groupType = 0x1006;
            grp.clock = g * 64;
            for (int i = 0; i < 4; ++i)
                grp.blocks.push_back({0x1001, (uint32_t)(rng() % 2) * 0x100, gs::Bytes(rng() % 40 + 1, 3)});
        } else {
            grp.groupType = 0x2001;
            grp.blocks = {{0x2002, 0, gs::Bytes(rng() % 30, 4)}};
        }
        for (gs::Block& b : grp.blocks)
            if (rng() % 3 == 0)
                b.flags |= 0x100 | 0x20;
        gs::Bytes b = gs::WriteGroup(grp);
        s.insert(s.end(), b.begin(), b.end());
    }
    return s;
}

// Damages s in place in one of four ways, always behind the 40-byte header, which therefore
// survives. Streams under 100 bytes stay unchanged, which keeps the divisors n - 40 and n - 44
// above zero.
void Mutate(gs::Bytes& s, std::mt19937& rng)
{
    int kind = (int)(rng() % 4);
    size_t n = s.size();
    if (n < 100)
        return;
    if (kind == 0) {
        s.resize(40 + rng() % (n - 40));
    } else if (kind == 1) {
        for (int i = 0; i < 8; ++i)
            s[40 + rng() % (n - 40)] = (uint8_t)rng();
    } else if (kind == 2) {
        // Plausible but wrong words in group and block headers.
        static const uint32_t words[] = {0, 1, 0x1000, 0x1001, 0x1010, 0x1011, 0xFFFFFFFF, 0x000FA001, 0x1005};
        // The greatest offset is n - 5, so the four bytes end inside the stream. The modulus 9 is
        // the length of the table, and the two must change together.
        for (int i = 0; i < 6; ++i) {
            size_t at = 40 + rng() % (n - 44);
            uint32_t w = words[rng() % 9];
            for (int k = 0; k < 4; ++k)
                s[at + k] = (uint8_t)(w >> (8 * k));
        }
    } else {
        size_t at = 40 + rng() % (n - 40);
        s.insert(s.begin() + (long)at, rng() % 60, (uint8_t)rng());
    }
}
} // namespace

// The fixed seed lets a failing iteration come back when the same build runs again. Three modes
// take turns: Feed with false and the key set, Feed with true, and direct calls of SplitFrame. No
// output is compared; what counts is getting to the end.
TEST(OrvSplitterFuzz, MutatedStreamsRunClean)
{
    std::mt19937 rng(20261215);
    uint8_t key[16] = {7};
    for (int iter = 0; iter < 300; ++iter) {
        gs::Bytes s = Sample(rng);
        Mutate(s, rng);
        if (rng() % 2)
            Mutate(s, rng);
        SplitRig rig;
        if (iter % 3 == 0)
            rig.sp.SetDecryptKey(1, 128, key);
        int mode = iter % 3;
        if (mode < 2) {
            size_t chunk = 1 + rng() % 300;
            for (size_t off = 0; off < s.size(); off += chunk)
                rig.Feed(gs::Bytes(s.begin() + (long)off, s.begin() + (long)std::min(s.size(), off + chunk)), mode == 1);
        } else {
            uint32_t left = 0;
            rig.sp.InputData(s.data(), 40, &left);
            size_t off = 40;
            // The count ends the loop even if SplitFrame stops using input and off stands still.
            for (int guard = 0; guard < 10000 && off < s.size(); ++guard) {
                uint32_t used = 0;
                SPLIT_INPUT in{s.data() + off, (uint32_t)(s.size() - off), &used};
                SPLIT_OUTPUT out{};
                uint32_t r = rig.sp.SplitFrame(&in, &out);
                off += used;
                // The volatile read cannot be optimized away, so a wrong pointer or length can
                // show up as a crash; with length 0 the first byte is read.
                if (out.pData) {
                    // The frame handed out lies in readable memory.
                    volatile uint8_t last = out.pData[out.nLength ? out.nLength - 1 : 0];
                    (void)last;
                }
                if (r == QD_ERR_NEED_DATA)
                    break;
            }
        }
        // Suffixes starting at random places are each copied to their own buffer, so a read past
        // the end does not just land in the rest of s. The answer itself is ignored.
        for (size_t cut = 0; cut < s.size(); cut += 1 + rng() % 97) {
            gs::Bytes part(s.begin() + (long)cut, s.end());
            CStreamSource::IsDataComplete(1, part.data(), (uint32_t)part.size());
        }
    }
}
