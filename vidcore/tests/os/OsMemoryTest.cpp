/*
 * Checks the alignment rules of the allocator and the return values of the memory helpers.
 */
#include "os/OsMemory.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <cstring>

TEST(OsMemory, AlignmentNotPowerOfTwoIsRefused)
{
    for (size_t a : {3u, 6u, 12u, 100u})
        EXPECT_EQ(OS_AlignedMalloc(16, a), nullptr) << a;
}

TEST(OsMemory, AlignedBlocksAreAlignedWritableAndFreed)
{
    // Alignments below 4, zero included, are still expected to give a multiple of 4.
    struct Case { size_t align, expect; } cases[] = {{0, 4}, {1, 4}, {2, 4}, {4, 4}, {16, 16}, {64, 64}, {4096, 4096}};
    for (const Case& c : cases) {
        // A size of 0 must also return a block that can be freed.
        for (size_t size : {size_t(0), size_t(1), size_t(1000)}) {
            void* p = OS_AlignedMalloc(size, c.align);
            ASSERT_NE(p, nullptr);
            EXPECT_EQ(reinterpret_cast<uintptr_t>(p) % c.expect, 0u) << c.align;
            std::memset(p, 0xA5, size);  // ASan flags a block smaller than asked
            OS_AlignedFree(p);           // and a free of anything but the raw block
        }
    }
    OS_AlignedFree(nullptr);
}

TEST(OsMemory, CopyAndMoveReturnDestination)
{
    char buf[16] = "abcdefgh";
    // Source and destination overlap by four bytes, so a plain forward copy would repeat ab.
    EXPECT_EQ(OS_MemMove(buf + 2, buf, 6), buf + 2);
    EXPECT_STREQ(buf, "ababcdef");
    char out[16] = {};
    // Nine bytes include the terminator.
    EXPECT_EQ(OS_MemCopy(out, buf, 9), out);
    EXPECT_STREQ(out, "ababcdef");
    EXPECT_EQ(OS_MemSet(out, 'x', 3), out);
    EXPECT_EQ(std::string(out, 4), "xxxb");
    EXPECT_EQ(OS_MemZero(out, 16), out);
    EXPECT_EQ(out[0], 0);
}
