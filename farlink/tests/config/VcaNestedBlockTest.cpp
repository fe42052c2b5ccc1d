// The shared nested blocks and the long-configuration VCA item against the
// vectors of their Python description.
#include <gtest/gtest.h>

#include <cstring>
#include <vector>

#include "base/globalcontrol/LastError.h"
#include "module/config/vca/VcaNestedBlocks.h"
#include "VectorFile.h"

using cfgtest::LoadVectors;
using Bytes = std::vector<uint8_t>;

// Direction 0 writes the wire item from the caller's record. Direction 1 returns -1 and leaves the
// error number as it was, so a caller cannot learn of that refusal from the number.
TEST(VcaNestedBlocks, LongCfgItemGoesOutWithItsHeadAndOnlyOut)
{
    auto cases = LoadVectors("vcablocks.vec", "vlong_set_");
    ASSERT_EQ(3u, cases.size());
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        Bytes api = c.Bytes("api");
        // The 0xA5 fill makes a byte that the converter fails to write show up in the full-length
        // comparison below.
        Bytes wire(kVcaLongCfgItemWire, 0xA5);
        ASSERT_EQ(0, ConvertVcaLongCfgItem({wire.data(), wire.size()}, {api.data(), api.size()}, 0));
        EXPECT_EQ(c.Bytes("wire"), wire);
        SetLastErrorNumber(0);
        EXPECT_EQ(-1, ConvertVcaLongCfgItem({wire.data(), wire.size()}, {api.data(), api.size()}, 1));
        EXPECT_EQ(0u, GetLastErrorNumber());
        // A size word off by one, or an API record one byte short: 17, nothing written.
        for (int bad = 0; bad < 2; ++bad) {
            // Two separate refusals: the first keeps the span at full length and spoils just the
            // size word at offset 0, the second keeps the size word and shortens the span.
            Bytes a = api;
            if (bad == 0) {
                PutHost<uint32_t>(a.data(), kVcaLongCfgItemApi - 1);
            } else {
                a.pop_back();
            }
            Bytes w(kVcaLongCfgItemWire, 0xA5);
            SetLastErrorNumber(0);
            EXPECT_EQ(-1, ConvertVcaLongCfgItem({w.data(), w.size()}, {a.data(), a.size()}, 0));
            EXPECT_EQ(17u, GetLastErrorNumber());
            // The untouched fill shows that the checks run before the first byte is written.
            EXPECT_EQ(Bytes(kVcaLongCfgItemWire, 0xA5), w);
        }
    }
}

TEST(VcaNestedBlocks, AddressAndShortBlocksBothWays)
{
    for (const auto& c : LoadVectors("vcablocks.vec", "ipblock_")) {
        SCOPED_TRACE(c.name);
        Bytes wire = c.Bytes("wire"), api = c.Bytes("api");
        if (c.name.find("_get_") != std::string::npos) {
            // The address block takes 56 bytes in the caller's record and 44 on the wire, so the
            // two directions need buffers of different size.
            Bytes got(56, 0);
            ASSERT_EQ(0, ConvertIPAddrBlock(wire.data(), got.data(), 1));
            EXPECT_EQ(api, got);
        } else {
            Bytes got(44, 0);
            ASSERT_EQ(0, ConvertIPAddrBlock(got.data(), api.data(), 0));
            EXPECT_EQ(wire, got);
        }
    }
    // The first number 300: the address goes out as 0.
    auto c = LoadVectors("vcablocks.vec", "ipblock_set_0").at(0);
    Bytes api = c.Bytes("api");
    // With 0xA5 underneath, the zero word at offset 40 must have been written and cannot be left
    // over from the buffer.
    Bytes got(44, 0xA5);
    ASSERT_EQ(0, ConvertIPAddrBlock(got.data(), api.data(), 0));
    EXPECT_EQ(0u, GetBe32(got.data() + 40));
    // One size is enough per row because these blocks are equally long on both sides: 12, 32 and
    // 48 bytes.
    struct Block {
        const char* prefix;
        int (*conv)(uint8_t*, uint8_t*, int);
        size_t size;
    } blocks[] = {{"vshort_get_", ConvertVcaShortBlock, 12},
                  {"vsub2_get_", ConvertAlarmSubBlock2, 32},
                  {"vname_get_", ConvertAlarmNameBlock, 48}};
    for (const Block& b : blocks) {
        auto cases = LoadVectors("vcablocks.vec", b.prefix);
        ASSERT_EQ(3u, cases.size()) << b.prefix;
        for (const auto& s : cases) {
            SCOPED_TRACE(s.name);
            Bytes wire = s.Bytes("wire"), out(b.size);
            ASSERT_EQ(0, b.conv(wire.data(), out.data(), 1));
            EXPECT_EQ(s.Bytes("api"), out);
            // Back to the wire: what the block carries returns, the rest is zero.
            Bytes back(b.size), api2(b.size);
            ASSERT_EQ(0, b.conv(back.data(), out.data(), 0));
            ASSERT_EQ(0, b.conv(back.data(), api2.data(), 1));
            // The caller's forms are compared, not the wire images: wire bytes that the block does
            // not carry come back as zero, so back may differ from wire without an error.
            EXPECT_EQ(out, api2);
        }
    }
    Bytes w16(16, 0x11), a16(16, 0xEE);
    ASSERT_EQ(0, ConvertAlarmShortBlock(w16.data(), a16.data(), 1));
    // Three bytes cross and the other 13 are cleared. The 0xEE fill tells a cleared byte from one
    // left alone.
    EXPECT_EQ((Bytes{0x11, 0x11, 0x11, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0}), a16);
}
