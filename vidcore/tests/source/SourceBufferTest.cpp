#include "source/SourceBuffer.h"

#include <gtest/gtest.h>

#include <cstring>
#include <vector>

#include "graph/ErrorCodes.h"

namespace {
std::vector<uint8_t> Bytes(uint32_t n, uint8_t seed)
{
    std::vector<uint8_t> v(n);
    for (uint32_t i = 0; i < n; ++i)
        v[i] = (uint8_t)(seed + i);
    return v;
}

// Unread bytes of the buffer.
std::vector<uint8_t> Unread(CSourceBuffer& b)
{
    uint8_t* p = nullptr;
    uint32_t n = 0;
    b.GetData(&p, &n);
    return std::vector<uint8_t>(p, p + n);
}

// Sets the offsets to (read, write) by appending and consuming.
void Place(CSourceBuffer& b, uint32_t read, uint32_t write)
{
    b.Reset();
    auto fill = Bytes(write, 0);
    ASSERT_EQ(b.InputData(fill.data(), write), QD_OK);
    b.Consume(read);
}
} // namespace

TEST(SourceBuffer, FreeSizeWithAndWithoutLengthPrefix)
{
    CSourceBuffer b(51200);
    ASSERT_TRUE(b.IsValid());
    EXPECT_EQ(b.GetSize(), 51200u);
    EXPECT_EQ(b.GetFreeSize(), 51200u);
    b.SetLengthPrefix(1);
    EXPECT_EQ(b.GetFreeSize(), 51196u);
    auto block = Bytes(51196, 3);
    ASSERT_EQ(b.InputData(block.data(), 51196), QD_OK);
    EXPECT_EQ(b.GetFreeSize(), 0u);
    uint8_t one = 1;
    EXPECT_EQ(b.InputData(&one, 1), QD_ERR_QUEUE_FULL);
    // The block is stored behind its little-endian length.
    auto unread = Unread(b);
    ASSERT_EQ(unread.size(), 51200u);
    EXPECT_EQ(unread[0] | unread[1] << 8 | unread[2] << 16 | unread[3] << 24, 51196);
    EXPECT_EQ(std::vector<uint8_t>(unread.begin() + 4, unread.end()), block);

    // Exactly 4 bytes free with prefixes on leaves no room.
    CSourceBuffer c(1000);
    c.SetLengthPrefix(1);
    auto a = Bytes(992, 0);
    ASSERT_EQ(c.InputData(a.data(), 992), QD_OK); // 996 used
    EXPECT_EQ(c.GetFreeSize(), 0u);
    c.SetLengthPrefix(0);
    EXPECT_EQ(c.GetFreeSize(), 4u);
}

TEST(SourceBuffer, AppendCompactsOnlyWhenTheTailIsTooShort)
{
    CSourceBuffer b(1000);
    Place(b, 990, 990); // read = write = capacity - 10
    uint8_t* p = nullptr;
    uint32_t n = 0;
    b.GetData(&p, &n);
    uint8_t* start = p - 990;
    auto block = Bytes(100, 9);
    ASSERT_EQ(b.InputData(block.data(), 100), QD_OK);
    b.GetData(&p, &n);
    EXPECT_EQ(p, start);
    EXPECT_EQ(n, 100u);
    EXPECT_EQ(std::memcmp(p, block.data(), 100), 0);

    // A block that fits behind the write offset is appended in place.
    Place(b, 100, 300);
    auto tail = Bytes(50, 1);
    ASSERT_EQ(b.InputData(tail.data(), 50), QD_OK);
    b.GetData(&p, &n);
    EXPECT_EQ(p, start + 100);
    EXPECT_EQ(n, 250u);

    EXPECT_EQ(b.InputData(nullptr, 5), QD_ERR_PARAM);
}

TEST(SourceBuffer, ConsumeResetAndGetData)
{
    CSourceBuffer b(1000);
    auto d = Bytes(10, 0);
    ASSERT_EQ(b.InputData(d.data(), 10), QD_OK);
    b.Consume(11); // beyond the unread bytes: ignored
    EXPECT_EQ(Unread(b).size(), 10u);
    b.Consume(4);
    EXPECT_EQ(Unread(b), std::vector<uint8_t>(d.begin() + 4, d.end()));
    b.Reset();
    uint8_t* p = nullptr;
    uint32_t n = 99;
    b.GetData(&p, &n);
    EXPECT_NE(p, nullptr);
    EXPECT_EQ(n, 0u);
    SOURCE_BUFFER_LENGTH rec{77};
    uint8_t* q = nullptr;
    b.GetData(&q, &rec);
    EXPECT_EQ(q, p);
    EXPECT_EQ(rec.nLength, 0u);
    b.GetData(nullptr, &n);
    b.GetData(&p, static_cast<uint32_t*>(nullptr));
    b.GetData(&p, static_cast<SOURCE_BUFFER_LENGTH*>(nullptr));
}

TEST(SourceBuffer, DirectWriteCompactsAndCommits)
{
    for (int prefix : {0, 1}) {
        CSourceBuffer b(1000);
        Place(b, 100, 300);
        b.SetLengthPrefix(prefix);
        auto before = Unread(b);
        uint8_t* space = nullptr;
        uint32_t len = 0;
        b.GetWriteSpace(&space, &len);
        EXPECT_EQ(len, prefix ? 796u : 800u);
        uint8_t* p = nullptr;
        uint32_t n = 0;
        b.GetData(&p, &n);
        EXPECT_EQ(space, p + 200); // unread bytes moved to the front
        EXPECT_EQ(Unread(b), before);

        std::memset(space, 0xEE, 800);
        EXPECT_EQ(b.CommitWrite(801), QD_ERR_QUEUE_FULL);
        EXPECT_EQ(Unread(b).size(), 200u);
        EXPECT_EQ(b.CommitWrite(800), QD_OK);
        EXPECT_EQ(Unread(b).size(), 1000u);
        b.GetWriteSpace(&space, &len);
        EXPECT_EQ(space, nullptr);
        EXPECT_EQ(len, 0u);
        b.GetWriteSpace(nullptr, &len);
    }
}

TEST(SourceBuffer, ResizeKeepsUnreadBytesThatFitAndDropsThoseThatDoNot)
{
    CSourceBuffer b(1000);
    Place(b, 100, 300);
    auto unread = Unread(b);
    EXPECT_EQ(b.Resize(1000), QD_OK); // same size: nothing moves
    EXPECT_EQ(Unread(b), unread);

    EXPECT_EQ(b.Resize(5000), QD_OK);
    EXPECT_EQ(b.GetSize(), 5000u);
    EXPECT_EQ(Unread(b), unread);
    EXPECT_EQ(b.GetFreeSize(), 4800u);

    EXPECT_EQ(b.Resize(200), QD_OK); // exactly fits
    EXPECT_EQ(Unread(b), unread);

    // Fewer bytes than are unread: the resize succeeds and the data is gone.
    EXPECT_EQ(b.Resize(100), QD_OK);
    EXPECT_EQ(b.GetSize(), 100u);
    EXPECT_EQ(Unread(b).size(), 0u);
    EXPECT_EQ(b.GetFreeSize(), 100u);
}
