// The intelligent-analysis parsers over byte records built from their grammar
// by a bit writer: fields land where the block layout says, counts above the
// capacities are not read, truncated records report it, and no record, however
// damaged, writes outside its own area.
#include <gtest/gtest.h>

#include <cstring>
#include <random>
#include <vector>

#include "decoder/IvsParsers.h"

namespace {

class Bits {
public:
    Bits& Put(uint32_t v, int n) {
        for (int i = n - 1; i >= 0; --i) PutBit((v >> i) & 1);
        return *this;
    }
    Bits& Ue(uint32_t v) {
        uint32_t x = v + 1;
        int len = 0;
        while ((x >> len) > 1) ++len;
        Put(0, len);
        return Put(x, len + 1);
    }
    Bits& Se(int32_t v) { return Ue(v > 0 ? uint32_t(2 * v - 1) : uint32_t(-2 * v)); }
    Bits& Align() {
        while (m_bit) PutBit(0);
        return *this;
    }
    Bits& Bytes(std::initializer_list<uint8_t> b) {
        for (uint8_t v : b) Put(v, 8);
        return *this;
    }
    std::vector<uint8_t> Done() {
        Align();
        return m_bytes;
    }

private:
    void PutBit(uint32_t b) {
        if (m_bit == 0) m_bytes.push_back(0);
        m_bytes.back() |= uint8_t(b << (7 - m_bit));
        m_bit = (m_bit + 1) & 7;
    }
    std::vector<uint8_t> m_bytes;
    int m_bit = 0;
};

uint32_t U32(const uint8_t* p) { return uint32_t(p[0]) | uint32_t(p[1]) << 8 | uint32_t(p[2]) << 16 | uint32_t(p[3]) << 24; }
float F32(const uint8_t* p) {
    uint32_t v = U32(p);
    float f;
    std::memcpy(&f, &v, 4);
    return f;
}

using Parser = uint32_t (*)(uint8_t*, const IVS_INPUT*);

// Parses into a whole block filled with a marker and checks that nothing
// outside the parser's area changed.
struct Block {
    std::vector<uint8_t> b = std::vector<uint8_t>(IVS_BLOCK_SIZE, 0xCD);
    uint32_t Parse(Parser parse, size_t at, size_t size, const std::vector<uint8_t>& rec) {
        IVS_INPUT in{rec.data(), uint32_t(rec.size())};
        uint32_t r = parse(&b[at], &in);
        for (size_t i = 0; i < b.size(); ++i)
            if ((i < at || i >= at + size) && b[i] != 0xCD) {
                ADD_FAILURE() << "byte " << i << " outside the area [" << at << ", " << at + size << ") written";
                break;
            }
        return r;
    }
    uint8_t* At(size_t offset) { return &b[offset]; }
};

// One kind-1 target with its trajectory and vector (version 0).
void Target(Bits& w, uint32_t type, uint32_t id, std::initializer_list<uint32_t> box, bool trajectory) {
    w.Align().Put(type, 4).Put(id, 15);
    for (uint32_t v : box) w.Ue(v);
    if (trajectory) {
        w.Put(3, 5).Put(100, 13).Put(200, 13).Se(-4).Se(5).Se(6).Se(-7);
        for (int v : {1, -2, 3, -4}) w.Se(v);
    }
}

}  // namespace

TEST(IvsParsers, TargetsWithTrajectoryAtVersionZeroAndWithoutAtVersion514) {
    for (bool v514 : {false, true}) {
        Bits w;
        w.Bytes({0xFF, 0xFF, uint8_t(v514 ? 2 : 0), uint8_t(v514 ? 2 : 0)});
        w.Put(2, 8).Put(0x00, 8).Put(704, 16).Put(576, 16);
        Target(w, 5, 1234, {352, 144, 70, 57}, !v514);
        Target(w, 9, 77, {0, 575, 704, 1}, !v514);
        Block blk;
        ASSERT_EQ(blk.Parse(IVS_ParseTargets, IVS_AREA_TARGETS, IVS_SIZE_TARGETS, w.Done()), IVS_OK) << v514;
        const uint8_t* a = blk.At(IVS_AREA_TARGETS);
        EXPECT_EQ(a[0], 2);
        const uint8_t* t0 = a + 8;
        const uint8_t* t1 = a + 8 + 28;
        EXPECT_EQ(U32(t0), 1234u);
        EXPECT_EQ(t0[4], 5);
        EXPECT_FLOAT_EQ(F32(t0 + 12), 352.0f / 704);
        EXPECT_FLOAT_EQ(F32(t0 + 16), 144.0f / 576);
        EXPECT_FLOAT_EQ(F32(t0 + 20), 70.0f / 704);
        EXPECT_FLOAT_EQ(F32(t0 + 24), 57.0f / 576);
        // The second target lines up only if the first one's trajectory was read right.
        EXPECT_EQ(U32(t1), 77u);
        EXPECT_EQ(t1[4], 9);
        EXPECT_FLOAT_EQ(F32(t1 + 16), 575.0f / 576);
        EXPECT_FLOAT_EQ(F32(t1 + 20), 1.0f);
    }
}

TEST(IvsParsers, TargetExtensionBytesCarryTheFlag) {
    Bits w;
    w.Put(1, 8).Put(0x22, 8).Bytes({0xAA, 0xBB}).Put(100, 16).Put(100, 16);  // 2 skipped, 2 extension bytes
    w.Align().Bytes({0x80, 0x00}).Put(3, 4).Put(9, 15).Ue(10).Ue(20).Ue(30).Ue(40);
    w.Put(1, 5).Put(0, 13).Put(0, 13);
    for (int i = 0; i < 4; ++i) w.Se(0);
    Block blk;
    ASSERT_EQ(blk.Parse(IVS_ParseTargets, IVS_AREA_TARGETS, IVS_SIZE_TARGETS, w.Done()), IVS_OK);
    const uint8_t* t = blk.At(IVS_AREA_TARGETS + 8);
    EXPECT_EQ(t[5], 1);
    EXPECT_EQ(t[4], 3);
    EXPECT_EQ(U32(t), 9u);
    EXPECT_FLOAT_EQ(F32(t + 24), 0.4f);
}

TEST(IvsParsers, CountsAboveTheCapacityAreStoredAsZeroAndNotRead) {
    Bits t;
    t.Put(31, 8).Put(0, 8).Put(704, 16).Put(576, 16);
    Block blk;
    EXPECT_EQ(blk.Parse(IVS_ParseTargets, IVS_AREA_TARGETS, IVS_SIZE_TARGETS, t.Done()), IVS_OK);
    EXPECT_EQ(*blk.At(IVS_AREA_TARGETS), 0);

    Bits r;
    r.Put(9, 8).Put(0, 8).Bytes({1, 2, 3, 4});
    blk = Block();
    EXPECT_EQ(blk.Parse(IVS_ParseRules, IVS_AREA_RULES, IVS_SIZE_RULES, r.Done()), IVS_OK);
    EXPECT_EQ(U32(blk.At(IVS_AREA_RULES)), 0u);
    EXPECT_EQ(*blk.At(IVS_AREA_RULES + 4), 0xCD);  // no rule record written
}

TEST(IvsParsers, TruncatedRecordsSayShortAndKeepWhatWasRead) {
    Bits w;
    w.Bytes({0xFF, 0xFF, 2, 2}).Put(2, 8).Put(0, 8).Put(704, 16).Put(576, 16);
    Target(w, 5, 1234, {352, 144, 70, 57}, false);
    w.Align().Put(6, 4);  // the second target breaks off
    Block blk;
    EXPECT_EQ(blk.Parse(IVS_ParseTargets, IVS_AREA_TARGETS, IVS_SIZE_TARGETS, w.Done()), IVS_ERR_SHORT);
    EXPECT_EQ(U32(blk.At(IVS_AREA_TARGETS + 8)), 1234u);
    uint8_t area[IVS_SIZE_ALERT];
    IVS_INPUT three{area, 3};
    EXPECT_EQ(IVS_ParseAlert(area, &three), IVS_FAILED);
    EXPECT_EQ(IVS_ParseRules(area, &three), IVS_FAILED);
    IVS_INPUT none{nullptr, 10};
    EXPECT_EQ(IVS_ParseTargets(area, &none), IVS_ERR_NULL);
    EXPECT_EQ(IVS_ParseTargets(nullptr, &three), IVS_ERR_NULL);
    EXPECT_EQ(IVS_ParseTargets(area, nullptr), IVS_ERR_NULL);
}

TEST(IvsParsers, RuleTypesChooseHowParametersAreStored) {
    const uint32_t q = 32767;
    for (bool v514 : {false, true}) {
        Bits w;
        if (v514) w.Bytes({0xFF, 0xFF, 2, 2});
        w.Put(2, 8).Put(1, 8);  // two rules, one trailing byte each
        // Type byte 1: mask 0x1, P0 an integer; two points.
        w.Put(0x41, 8).Put((2 << 3) | 1, 8).Put(0x8123, 16).Put(7, 8);
        w.Put(q, 16).Put(0, 16).Put(q / 2, 16).Put(q, 16).Bytes({0xEE});
        // Type byte 8: mask 0x80, P0 a fraction, then by version.
        w.Put(8, 8).Put(3, 8).Put(q, 16).Put(11, 16).Put(22, 16).Put(9, 8).Bytes({0xEE});
        Block blk;
        ASSERT_EQ(blk.Parse(IVS_ParseRules, IVS_AREA_RULES, IVS_SIZE_RULES, w.Done()), IVS_OK);
        const uint8_t* r0 = blk.At(IVS_AREA_RULES + 4);
        const uint8_t* r1 = r0 + 184;
        EXPECT_EQ(U32(blk.At(IVS_AREA_RULES)), 2u);
        EXPECT_EQ(r0[0], 7);
        EXPECT_EQ(r0[2], 1);  // rule class: the top two bits of 0x41
        EXPECT_EQ(U32(r0 + 4), 0x1u);
        EXPECT_EQ(U32(r0 + 36), 0x0123u);
        EXPECT_EQ(U32(r0 + 100), 2u);
        EXPECT_FLOAT_EQ(F32(r0 + 104), 1.0f);
        EXPECT_FLOAT_EQ(F32(r0 + 116), 1.0f);
        EXPECT_EQ(r1[0], 9);
        EXPECT_EQ(U32(r1 + 4), 0x80u);
        EXPECT_FLOAT_EQ(F32(r1 + 36), 1.0f);
        if (v514) {
            EXPECT_EQ(U32(r1 + 40), 11u);
            EXPECT_EQ(U32(r1 + 44), 22u);
        } else {
            EXPECT_EQ(U32(r1 + 44), 11u);
        }
    }
}

TEST(IvsParsers, AlertNamesItsRuleAndTarget) {
    Bits w;
    w.Put((5 << 5) | 1, 8).Bytes({0x99});                  // class 5, one byte skipped
    w.Put(3, 8).Put((1 << 3) | 1, 8).Put(300, 16);        // mask 0x4 (no parameter kept)
    w.Put(16383, 16).Put(32767, 16).Put(12, 8);           // one point, rule 12
    w.Put(1, 16).Put(2, 16).Put(3, 16).Put(4, 16);        // version 0: four dropped values
    w.Put(0x8005, 16).Put(2, 8).Put(0, 16).Put(32767, 16).Put(0, 16).Put(32767, 16);
    Block blk;
    ASSERT_EQ(blk.Parse(IVS_ParseAlert, IVS_AREA_ALERT, IVS_SIZE_ALERT, w.Done()), IVS_OK);
    const uint8_t* a = blk.At(IVS_AREA_ALERT);
    EXPECT_EQ(a[1], 5);
    EXPECT_EQ(a[8], 12);
    EXPECT_EQ(U32(a + 16), 0x4u);
    EXPECT_EQ(U32(a + 44), 1u);
    EXPECT_FLOAT_EQ(F32(a + 52), 1.0f);
    EXPECT_EQ(U32(a + 128), 5u);
    EXPECT_EQ(a[132], 2);
    EXPECT_FLOAT_EQ(F32(a + 144), 1.0f);
}

TEST(IvsParsers, EventPresenceMaskFillsTheSlotsItNames) {
    Bits w;
    w.Put(2, 8).Put(0, 8).Put(0x05, 8);
    w.Put(31, 8).Put(0, 16).Put(0x100, 16).Put(32767, 16);
    w.Put(32, 8).Put(0, 16).Put(0x200, 16).Put(0x12345678, 32).Put(0x0000ABCD, 32);
    Block blk;
    ASSERT_EQ(blk.Parse(IVS_ParseEvents, IVS_AREA_EVENTS, IVS_SIZE_EVENTS, w.Done()), IVS_OK);
    const uint8_t* e = blk.At(IVS_AREA_EVENTS);
    EXPECT_EQ(e[0], 2);
    for (int n = 0; n < 8; ++n) EXPECT_EQ(e[8 + 44 * n], (n == 0 || n == 2) ? 1 : 0) << n;
    EXPECT_EQ(e[8 + 1], 31);
    EXPECT_FLOAT_EQ(F32(e + 8 + 12), 1.0f);
    const uint8_t* s2 = e + 8 + 88;
    EXPECT_EQ(U32(s2 + 8), 0x200u);
    EXPECT_EQ(U32(s2 + 16), 0x12345678u);
    EXPECT_EQ(U32(s2 + 12), 0xABCDu);
}

TEST(IvsParsers, RegionOfThreeBytesIsValidlyEmpty) {
    uint8_t area[IVS_SIZE_REGION];
    std::memset(area, 0xCD, sizeof area);
    uint8_t rec[3] = {1, 2, 3};
    IVS_INPUT in{rec, 3};
    EXPECT_EQ(IVS_ParseRegion(area, &in), IVS_OK);
    EXPECT_EQ(area[0], 0);
    Bits w;
    w.Put(0, 8).Put(4, 8).Put(0xDEADBEEF, 32).Put(1, 8).Put(6, 8);
    for (int i = 0; i < 8; ++i) w.Put(32767, 16);
    w.Put(1, 8).Put(0, 16).Put(32767, 16);
    Block blk;
    ASSERT_EQ(blk.Parse(IVS_ParseRegion, IVS_AREA_REGION, IVS_SIZE_REGION, w.Done()), IVS_OK);
    const uint8_t* r = blk.At(IVS_AREA_REGION);
    EXPECT_EQ(r[0], 1);
    EXPECT_EQ(U32(r + 4), 4u);
    EXPECT_EQ(U32(r + 24), 0xDEADBEEFu);
    EXPECT_EQ(U32(r + 52), 6u);
    EXPECT_FLOAT_EQ(F32(r + 84), 1.0f);
    EXPECT_EQ(U32(r + 88), 1u);
    EXPECT_FLOAT_EQ(F32(r + 96), 1.0f);
}

TEST(IvsParsers, PackedListsStopAtTheirAreasCapacity) {
    // Fifteen polygons, the first with twelve points: ten are kept, the rest read past.
    Bits p;
    p.Put(15, 4).Put(0, 1).Put(1, 3);
    for (int i = 0; i < 15; ++i) {
        p.Put(uint32_t(i), 4).Put(1, 1).Put(0, 1).Put(1, 1).Put(500 + uint32_t(i), 16).Put(1, 1).Put(2, 2);
        for (int k = 0; k < 8; ++k) p.Put(65535, 16);
        const int points = i == 0 ? 12 : 1;
        p.Put(uint32_t(points), 6);
        for (int k = 0; k < points; ++k) p.Put(65535, 16).Put(0, 16);
        p.Put(0xF, 4);
    }
    Block blk;
    EXPECT_EQ(blk.Parse(IVS_ParsePackedPolygons, IVS_AREA_POLYGONS, IVS_SIZE_POLYGONS, p.Done()), IVS_OK);
    const uint8_t* a = blk.At(IVS_AREA_POLYGONS);
    EXPECT_EQ(U32(a), 8u);
    EXPECT_EQ(U32(a + 4 + 52), 10u);
    EXPECT_EQ(U32(a + 4 + 136 + 8), 501u);  // the second record stays aligned
    EXPECT_EQ(U32(a + 4 + 7 * 136 + 8), 507u);

    Bits it;
    it.Put(15, 4).Put(0, 1).Put(0, 3).Put(0, 24);
    for (int i = 0; i < 15; ++i) {
        it.Put(1, 4).Put(1, 1).Put(2, 3).Put(3, 8).Put(uint32_t(i), 16).Put(5, 16).Put(6, 16).Put(0, 16);
        it.Put(7, 16).Put(0, 16).Put(0, 16);
        for (int k = 0; k < 5; ++k) it.Put(0, 16);
        it.Put(9, 8);
        for (int k = 0; k < 5; ++k) it.Put(uint32_t(k), 16);
        it.Put(10, 8);
    }
    blk = Block();
    EXPECT_EQ(blk.Parse(IVS_ParsePackedItems, IVS_AREA_ITEMS, IVS_SIZE_ITEMS, it.Done()), IVS_OK);
    EXPECT_EQ(*blk.At(IVS_AREA_ITEMS), 8);
    EXPECT_EQ(U32(blk.At(IVS_AREA_ITEMS + 4 + 7 * 92 + 12)), 7u);
    EXPECT_EQ(U32(blk.At(IVS_AREA_ITEMS + 4 + 7 * 92 + 88)), 10u);

    Bits t;
    t.Put(0, 1).Put(0, 3).Put(0, 4).Put(40, 8);
    for (int i = 0; i < 40; ++i) {
        t.Put(1, 1).Put(0, 15).Put(uint32_t(i), 16).Put(2, 8);
        for (int k = 0; k < 4; ++k) t.Put(65535, 16);
    }
    blk = Block();
    EXPECT_EQ(blk.Parse(IVS_ParsePackedTargets, IVS_AREA_TARGETS, IVS_SIZE_TARGETS, t.Done()), IVS_OK);
    EXPECT_EQ(*blk.At(IVS_AREA_TARGETS), 30);
    EXPECT_EQ(U32(blk.At(IVS_AREA_TARGETS + 8 + 29 * 28)), 29u);
}

TEST(IvsParsers, PackedStatusFieldsInOrder) {
    Bits w;
    w.Put(1, 1).Put(3, 2).Put(1, 1).Put(5, 3).Put(1, 1).Put(200, 8);
    for (int i = 0; i < 4; ++i) w.Put(65535, 16);
    w.Put(0xFF, 8).Put(4321, 16);
    for (int i = 0; i < 4; ++i) w.Put(0, 16);
    Block blk;
    ASSERT_EQ(blk.Parse(IVS_ParsePackedStatus, IVS_AREA_STATUS, IVS_SIZE_STATUS, w.Done()), IVS_OK);
    const uint8_t* s = blk.At(IVS_AREA_STATUS);
    EXPECT_EQ(s[0], 1);
    EXPECT_EQ(s[1], 3);
    EXPECT_EQ(s[2], 5);
    EXPECT_EQ(s[3], 1);
    EXPECT_EQ(U32(s + 4), 200u);
    EXPECT_FLOAT_EQ(F32(s + 20), 1.0f);
    EXPECT_EQ(U32(s + 24), 4321u);
    EXPECT_FLOAT_EQ(F32(s + 40), 0.0f);
}

TEST(IvsParsers, DamagedRecordsNeverWriteOutsideTheirArea) {
    struct P {
        Parser parse;
        size_t at, size;
    } parsers[] = {
        {IVS_ParseTargets, IVS_AREA_TARGETS, IVS_SIZE_TARGETS},
        {IVS_ParseAlert, IVS_AREA_ALERT, IVS_SIZE_ALERT},
        {IVS_ParseRules, IVS_AREA_RULES, IVS_SIZE_RULES},
        {IVS_ParseEvents, IVS_AREA_EVENTS, IVS_SIZE_EVENTS},
        {IVS_ParseRegion, IVS_AREA_REGION, IVS_SIZE_REGION},
        {IVS_ParsePackedTargets, IVS_AREA_TARGETS, IVS_SIZE_TARGETS},
        {IVS_ParsePackedStatus, IVS_AREA_STATUS, IVS_SIZE_STATUS},
        {IVS_ParsePackedItems, IVS_AREA_ITEMS, IVS_SIZE_ITEMS},
        {IVS_ParsePackedPolygons, IVS_AREA_POLYGONS, IVS_SIZE_POLYGONS},
    };
    std::mt19937 rng(7);
    for (const P& p : parsers) {
        for (int round = 0; round < 300; ++round) {
            std::vector<uint8_t> rec(size_t(rng() % 600) + 1);
            for (auto& b : rec) b = uint8_t(rng());
            if (round % 3 == 0 && rec.size() > 4) rec[0] = rec[1] = 0xFF;
            Block blk;
            uint32_t r = blk.Parse(p.parse, p.at, p.size, rec);
            EXPECT_TRUE(r == IVS_OK || r == IVS_ERR_SHORT || r == IVS_FAILED);
        }
    }
}
