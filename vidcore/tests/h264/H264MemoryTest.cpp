#include "h264/H264DecContext.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <cstring>

#include "H264TestUtil.h"

namespace {

uint64_t R64(uint64_t x) { return (x + 63) & ~uint64_t(63); }

// The block size written out region by region, in the order the block is carved.
uint64_t ExpectedMemSize(uint64_t width, uint64_t height, uint64_t refs)
{
    uint64_t W = (width + 15) & ~15ull, H = (height + 15) & ~15ull;
    uint64_t MW = W / 16, MH = H / 16, MBS = MW * MH, S4 = (W / 4) | 1;
    uint64_t t = R64(sizeof(H264DEC_CONTEXT));
    t += R64(2 * MW) + 4 * R64(W) + R64(32) + 2 * R64(62 * MW);
    uint64_t plane = (W + 64) * (H + 80);
    t += (refs + 2) * (R64(plane) + R64(plane / 2) + R64(4 * MBS) + R64(64 * MBS) + R64(MBS));
    uint64_t mode = (MW - 1) * (MH - 1);
    t += R64(920) + 4 * R64(16 * S4) + R64(4 * MBS) + R64(mode < 4 ? 4 : mode);
    t += 2 * R64(H * (W + 64)) + R64((H / 4 + 4) * (W / 4 + 2) * 2) + R64(16 * MBS) + R64(MBS);
    return t + 1024;
}

uint32_t MemSize(int w, int h, int32_t refs, uint32_t* size = nullptr)
{
    H264DEC_PARAM p{};
    p.width = w;
    p.height = h;
    p.refCount = &refs;
    uint32_t r = H264DEC_GetMemSize(&p);
    if (size)
        *size = p.memorySize;
    return r;
}

}  // namespace

TEST(H264Memory, SizeFollowsTheLayout)
{
    struct Case {
        int w, h, refs;
    } cases[] = {{176, 144, 1}, {64, 48, 0}, {16, 16, 4}, {1920, 1080, 16}, {208, 120, 3}, {720, 576, 2}};
    for (const Case& c : cases) {
        uint32_t size = 0;
        ASSERT_EQ(MemSize(c.w, c.h, c.refs, &size), H264DEC_OK) << c.w << "x" << c.h;
        EXPECT_EQ(size, ExpectedMemSize(uint64_t(c.w), uint64_t(c.h), uint64_t(c.refs))) << c.w << "x" << c.h;
    }
}

TEST(H264Memory, ArgumentsAndLimits)
{
    EXPECT_EQ(MemSize(176, 144, 16), H264DEC_OK);
    EXPECT_EQ(MemSize(176, 144, 17), H264DEC_ERR_REFS);
    EXPECT_EQ(MemSize(176, 144, -1), H264DEC_ERR_REFS);
    EXPECT_EQ(MemSize(0, 144, 1), H264DEC_ERR_PARAM);
    EXPECT_EQ(MemSize(176, -16, 1), H264DEC_ERR_PARAM);
    // 1 GiB is the ceiling: 8192 x 8192 with 16 references is far above it,
    // and sizes whose products wrap 32 bits are refused, not wrapped.
    EXPECT_EQ(MemSize(8192, 8192, 16), H264DEC_ERR_PARAM);
    EXPECT_EQ(MemSize(65536, 65536, 0), H264DEC_ERR_PARAM);
    EXPECT_EQ(MemSize(0x7FFFFF00, 16, 0), H264DEC_ERR_PARAM);
    EXPECT_EQ(ExpectedMemSize(8192, 8192, 16) > 0x40000000u, true);

    EXPECT_EQ(H264DEC_GetMemSize(nullptr), H264DEC_ERR_NULL);
    H264DEC_PARAM p{};
    p.width = 176;
    p.height = 144;
    EXPECT_EQ(H264DEC_GetMemSize(&p), H264DEC_ERR_NULL);  // no count pointer
    H264DEC_HANDLE h = reinterpret_cast<H264DEC_HANDLE>(1);
    EXPECT_EQ(H264DEC_Create(nullptr, &h), H264DEC_ERR_NULL);
    int32_t refs = 17;
    p.refCount = &refs;
    EXPECT_EQ(H264DEC_Create(&p, nullptr), H264DEC_ERR_NULL);
    EXPECT_EQ(H264DEC_Create(&p, &h), H264DEC_ERR_REFS);
    refs = 1;
    EXPECT_EQ(H264DEC_Create(&p, &h), H264DEC_ERR_NULL);  // no memory
    EXPECT_EQ(h, nullptr);
}

TEST(H264Memory, CreateAtAnyAddressZeroesAndAligns)
{
    for (int refs : {0, 16}) {
        uint32_t size = 0;
        ASSERT_EQ(MemSize(64, 48, refs, &size), H264DEC_OK);
        std::unique_ptr<uint8_t, FreeDeleter> raw(static_cast<uint8_t*>(std::malloc(size + 64)));
        for (int offset : {0, 1, 8, 33, 63}) {
            uint8_t* block = raw.get() + offset;
            std::memset(raw.get(), 0xCD, size + 64);
            int32_t count = refs;
            H264DEC_PARAM p{block, size, 64, 48, &count};
            H264DEC_HANDLE h = nullptr;
            ASSERT_EQ(H264DEC_Create(&p, &h), H264DEC_OK) << offset;
            EXPECT_EQ(reinterpret_cast<uintptr_t>(h) % 64, 0u);
            EXPECT_GE(static_cast<uint8_t*>(h), block);
            EXPECT_LT(static_cast<uint8_t*>(h), block + 64);
            auto* ctx = static_cast<H264DEC_CONTEXT*>(h);
            // Everything carved lies inside the block, and the block was zeroed.
            EXPECT_LE(ctx->base + ctx->cursor, block + size);
            EXPECT_EQ(block[size - 1], 0);
            EXPECT_EQ(ctx->pictures[refs + 1].luma[0], 0);
            EXPECT_EQ(raw.get()[offset + size], 0xCD);  // nothing written past it
        }
    }
}

TEST(H264Memory, BlockTooSmallOnceAlignedIsRefused)
{
    uint32_t size = 0;
    ASSERT_EQ(MemSize(64, 48, 1, &size), H264DEC_OK);
    uint32_t need = size - 1024;  // what the regions take from an aligned start
    std::unique_ptr<uint8_t, FreeDeleter> raw(static_cast<uint8_t*>(std::aligned_alloc(64, size + 128)));
    int32_t refs = 1;
    H264DEC_HANDLE h = nullptr;
    H264DEC_PARAM aligned{raw.get(), need + 1, 64, 48, &refs};
    EXPECT_EQ(H264DEC_Create(&aligned, &h), H264DEC_OK);
    EXPECT_EQ(H264DEC_Create(&aligned, &h), H264DEC_OK);
    aligned.memorySize = need;
    EXPECT_EQ(H264DEC_Create(&aligned, &h), H264DEC_ERR_PARAM);
    EXPECT_EQ(h, nullptr);
    // The same size one byte off alignment loses 63 bytes to the shift and
    // would end past the caller's block.
    H264DEC_PARAM shifted{raw.get() + 1, need + 1, 64, 48, &refs};
    EXPECT_EQ(H264DEC_Create(&shifted, &h), H264DEC_ERR_PARAM);
    shifted.memorySize = need + 64;
    EXPECT_EQ(H264DEC_Create(&shifted, &h), H264DEC_OK);
}

TEST(H264Memory, InstanceDefaults)
{
    TestDecoder d;
    ASSERT_TRUE(d.Make(200, 120, 2));
    H264DEC_CONTEXT* c = d.ctx;
    EXPECT_EQ(c->padWidth, 208);
    EXPECT_EQ(c->padHeight, 128);
    EXPECT_EQ(c->mbWidth, 13);
    EXPECT_EQ(c->mbHeight, 8);
    EXPECT_EQ(c->cols4x4, 53);
    EXPECT_EQ(c->outWidth, 200);
    EXPECT_EQ(c->outHeight, 120);
    EXPECT_EQ(c->sliceType, 2);
    EXPECT_EQ(c->userData | c->postProcess0 | c->postProcess1, 0);
    EXPECT_EQ(c->spsCount, 0);
    EXPECT_EQ(c->sps[5].seq_parameter_set_id, -1);
    EXPECT_EQ(c->pps[15].pic_parameter_set_id, -1);
    for (const H264DEC_PICTURE& p : c->pictures) {
        EXPECT_EQ(p.frameNum, -1);
        EXPECT_EQ(p.structure, 0);
        EXPECT_EQ(p.refMark, 0);
    }
    for (const auto& list : c->refList)
        for (const H264DEC_PICTURE& e : list)
            EXPECT_EQ(e.luma, c->pictures[0].luma);
    EXPECT_EQ(c->curMb, c->mbRows[0]);
    EXPECT_EQ(c->cabacColumns[0], c->cabacContexts + R64(920) + 4);
    // Regions follow one another on 64-byte boundaries.
    EXPECT_EQ(c->availability[0], c->base + R64(sizeof(H264DEC_CONTEXT)));
    EXPECT_EQ(c->availability[1], c->availability[0] + 13);
    EXPECT_EQ(c->pictures[0].chroma, c->pictures[0].luma + R64(272 * 208));
}

TEST(H264Pool, PoolSizeAliasesAndFreePictures)
{
    for (int refs : {0, 1, 16}) {
        TestDecoder d;
        ASSERT_TRUE(d.Make(64, 48, refs));
        H264DEC_CONTEXT* c = d.ctx;
        int pool = refs + 2;
        for (int i = 1; i < pool; ++i)
            EXPECT_NE(c->pictures[i].luma, c->pictures[i - 1].luma);
        for (int i = pool; i < kH264PictureRecords; ++i)
            EXPECT_EQ(c->pictures[i].luma, c->pictures[1].luma);
        for (int i = 0; i < pool; ++i) {
            H264DEC_PICTURE* p = H264DEC_GetFreePicture(c);
            ASSERT_EQ(p, &c->pictures[i]);
            EXPECT_EQ(p->frameNum, 0);
            p->structure = 3;
        }
        EXPECT_EQ(H264DEC_GetFreePicture(c), nullptr);  // never a record past the pool
        c->pictures[pool - 1].structure = 0;
        c->pictures[pool - 1].refMark = 1;
        EXPECT_EQ(H264DEC_GetFreePicture(c), nullptr);
        c->pictures[pool - 1].refMark = 0;
        EXPECT_EQ(H264DEC_GetFreePicture(c), &c->pictures[pool - 1]);
    }
}

TEST(H264Pool, ReleaseKeepsTheFieldThatStaysReferenced)
{
    TestDecoder d;
    ASSERT_TRUE(d.Make(64, 48, 2));
    H264DEC_PICTURE* p = &d.ctx->pictures[1];
    p->structure = 3;
    p->refMark = 3;
    p->longTermMark = 3;
    p->frameNum = 7;
    p->poc = 14;
    p->nalRefIdc = 2;
    p->borderState = 4;
    H264DEC_ReleasePicture(d.ctx, p, 2, 0);
    EXPECT_EQ(p->refMark, 2);
    EXPECT_EQ(p->longTermMark, 2);
    EXPECT_EQ(p->structure, 3);
    EXPECT_EQ(p->frameNum, 7);
    H264DEC_ReleasePicture(d.ctx, p, 0, 1);  // keep: marking gone, picture still in use
    EXPECT_EQ(p->refMark, 0);
    EXPECT_EQ(p->structure, 3);
    H264DEC_ReleasePicture(d.ctx, p, 0, 0);
    EXPECT_EQ(p->structure, 0);
    EXPECT_EQ(p->frameNum, -1);
    EXPECT_EQ(p->poc, -1);
    EXPECT_EQ(p->nalRefIdc, 0);
    EXPECT_EQ(p->borderState, 0);
}

TEST(H264Pool, ShortAndLongTermLists)
{
    TestDecoder d;
    ASSERT_TRUE(d.Make(64, 48, 4));
    H264DEC_CONTEXT* c = d.ctx;
    for (int i = 0; i < 4; ++i) {
        c->pictures[i].frameNum = 10 + i;
        c->pictures[i].refMark = 3;
        c->pictures[i].structure = 3;
        c->shortTerm[i] = &c->pictures[i];
    }
    c->shortCount = 4;
    int index = -1;
    EXPECT_EQ(H264DEC_FindShortTerm(c, 12, &index), &c->pictures[2]);
    EXPECT_EQ(index, 2);
    EXPECT_EQ(H264DEC_FindShortTerm(c, 99, &index), nullptr);
    H264DEC_DropShortTerm(c, 1);
    EXPECT_EQ(c->shortCount, 3);
    EXPECT_EQ(c->shortTerm[0], &c->pictures[0]);
    EXPECT_EQ(c->shortTerm[1], &c->pictures[2]);
    EXPECT_EQ(c->shortTerm[2], &c->pictures[3]);
    EXPECT_EQ(c->shortTerm[3], nullptr);

    c->longTerm[5] = &c->pictures[4];
    c->pictures[4].refMark = 3;
    c->pictures[4].longTermMark = 3;
    c->pictures[4].structure = 3;
    c->longCount = 1;
    H264DEC_DropLongTerm(c, 6);  // empty slot: nothing changes
    EXPECT_EQ(c->longCount, 1);
    H264DEC_FlushReferences(c);
    EXPECT_EQ(c->shortCount, 0);
    EXPECT_EQ(c->longCount, 0);
    EXPECT_EQ(c->longTerm[5], nullptr);
    for (int i : {0, 2, 3, 4})
        EXPECT_EQ(c->pictures[i].structure, 0) << i;
    EXPECT_EQ(c->pictures[1].structure, 3);  // dropped from the list earlier, not released
    c->shortCount = 0;
    H264DEC_DropShortTerm(c, 0);
    EXPECT_EQ(c->shortCount, 0);
}

TEST(H264Pool, FieldParityOfPictureNumbers)
{
    TestDecoder d;
    ASSERT_TRUE(d.Make(64, 48, 1));
    int parity = 0;
    d.ctx->picStructure = 3;
    EXPECT_EQ(H264DEC_FieldParity(d.ctx, 9, &parity), 9);
    EXPECT_EQ(parity, 3);
    struct Case {
        int structure;
        int64_t num, result;
        int parity;
    } cases[] = {{1, 5, 2, 1}, {1, 4, 2, 2}, {2, 5, 2, 2}, {2, 4, 2, 1}, {1, -5, -3, 1}, {2, -6, -3, 1}};
    for (const Case& c : cases) {
        d.ctx->picStructure = uint8_t(c.structure);
        EXPECT_EQ(H264DEC_FieldParity(d.ctx, c.num, &parity), c.result) << c.num;
        EXPECT_EQ(parity, c.parity) << c.num;
    }
}

TEST(H264Pool, List1SwapWhenItEqualsList0)
{
    TestDecoder d;
    ASSERT_TRUE(d.Make(64, 48, 3));
    H264DEC_CONTEXT* c = d.ctx;
    auto fill = [&] {
        for (int i = 0; i < 3; ++i) {
            c->initList[0][i] = c->initList[1][i] = c->pictures[i];
            c->initList[0][i].refMark = c->initList[1][i].refMark = 3;
        }
    };
    fill();
    H264DEC_SwapList1(c, 3);
    EXPECT_EQ(c->initList[1][0].luma, c->pictures[1].luma);
    EXPECT_EQ(c->initList[1][1].luma, c->pictures[0].luma);
    H264DEC_SwapList1(c, 3);  // now they differ: unchanged
    EXPECT_EQ(c->initList[1][0].luma, c->pictures[1].luma);

    // Lists that agree only in their first entries are not switched, and a
    // single entry never is (entry 1 is no picture of the list).
    fill();
    c->initList[1][2] = c->pictures[3];
    H264DEC_SwapList1(c, 3);
    EXPECT_EQ(c->initList[1][0].luma, c->pictures[0].luma);
    fill();
    H264DEC_SwapList1(c, 1);
    EXPECT_EQ(c->initList[1][0].luma, c->pictures[0].luma);
    // The same frame referred to by different fields is a different entry.
    fill();
    c->initList[1][1].refMark = 2;
    H264DEC_SwapList1(c, 3);
    EXPECT_EQ(c->initList[1][0].luma, c->pictures[0].luma);
}
