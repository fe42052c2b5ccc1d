// Format-4 frames over TCP as a table of inputs: whole and cut frames, garbage
// before them, lengths below 16 or above what came, a stretch without any
// header (15 bytes kept), and a piece too large for the buffer.
#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "module/preview/TcpFrameAssembler.h"

namespace {

using Bytes = std::vector<uint8_t>;

// An RTP packet of n bytes (n >= 12) with the stream's SSRC, then its frame.
Bytes Rtp(size_t n, uint8_t seed)
{
    Bytes p(n);
    p[0] = 0x80;
    p[1] = 96;
    p[8] = 0x55, p[9] = 0x66, p[10] = 0x77, p[11] = 0x88;
    for (size_t i = 12; i < n; ++i) {
        // Neighbouring bytes differ by 7, so in the payload 0x24 is followed by 0x2B and 0x03 by
        // 0x0A. It therefore never looks like a header with channel 0, 2 or 4, and a skipped frame
        // yields no false packet.
        p[i] = uint8_t(seed + i * 7);
    }
    return p;
}

// The length counts the 4 header bytes and goes low byte first: a 1400-byte packet gives 1404,
// sent as 7C 05. The bare 12-byte RTP header gives 16, the smallest length accepted. A length of 0
// or more replaces the real one, to build frames that lie about their size.
Bytes Frame(const Bytes& rtp, uint8_t marker = 0x24, uint8_t channel = 0, int length = -1)
{
    size_t l = length < 0 ? rtp.size() + 4 : size_t(length);
    Bytes f{marker, channel, uint8_t(l), uint8_t(l >> 8)};
    f.insert(f.end(), rtp.begin(), rtp.end());
    return f;
}

Bytes Cat(std::initializer_list<Bytes> parts)
{
    Bytes out;
    for (const Bytes& p : parts) {
        out.insert(out.end(), p.begin(), p.end());
    }
    return out;
}

struct Fed {
    std::vector<Bytes> packets;
    int sleeps = 0;
};

// Feeds the input in pieces of `piece` bytes (0: at once).
std::unique_ptr<CTcpFrameAssembler> FeedAll(const Bytes& in, size_t piece, Fed* run)
{
    // The assembler gets a counter in place of a real sleep, so the tests don't wait and a sleep
    // marks a resync. It keeps the run pointer, so the Fed must outlive the returned assembler.
    std::unique_ptr<CTcpFrameAssembler> a(new CTcpFrameAssembler(1, [run](uint32_t ms) {
        EXPECT_EQ(1u, ms);
        ++run->sleeps;
    }));
    auto deliver = [run](const uint8_t* p, size_t n) { run->packets.emplace_back(p, p + n); };
    if (piece == 0) {
        // A step of 0 would never advance the loop below.
        piece = in.size();
    }
    for (size_t off = 0; off < in.size(); off += piece) {
        EXPECT_EQ(0, a->Feed(in.data() + off, std::min(piece, in.size() - off), deliver));
    }
    return a;
}

TEST(TcpFrameAssembler, TableOfInputs)
{
    const Bytes a = Rtp(12, 1), b = Rtp(1400, 2), c = Rtp(300, 3);
    Bytes garbage(37);
    for (size_t i = 0; i < garbage.size(); ++i) {
        // The first byte is the marker 0x24 but 0x27 follows, so a marker alone must not pass for
        // a header.
        garbage[i] = uint8_t(0x24 + i * 3);
    }
    Bytes noHeader(100, 0x24);
    struct Case {
        const char* what;
        Bytes input;
        std::vector<Bytes> packets;
        // In the 40000 row this is the whole second frame, 1400 + 4 bytes, still waiting for the
        // rest.
        size_t left;  // bytes still buffered
        bool resync;
    } cases[] = {
        {"three frames", Cat({Frame(a), Frame(b), Frame(c)}), {a, b, c}, 0, false},
        {"markers 0x03 and channels 2, 4", Cat({Frame(a, 0x03, 2), Frame(c, 0x24, 4)}), {a, c}, 0, false},
        {"channel 1 is no header", Cat({Frame(a, 0x24, 1), Frame(c)}), {c}, 0, true},
        {"garbage before the frames", Cat({garbage, Frame(b), Frame(c)}), {b, c}, 0, true},
        {"a length below 16 is no frame", Cat({Frame(b, 0x24, 0, 15), Frame(c)}), {c}, 0, true},
        {"a length above what came waits", Cat({Frame(a), Frame(b, 0x24, 0, 40000)}), {a}, 1404, false},
        {"100 bytes without a header keep 15", noHeader, {}, 15, true},
        {"a short tail stays", Cat({Frame(c), Bytes(10, 9)}), {c}, 10, false},
    };
    for (const Case& k : cases) {
        for (size_t piece : {size_t(0), size_t(1), size_t(7), size_t(1000)}) {
            SCOPED_TRACE(std::string(k.what) + ", pieces of " + std::to_string(piece));
            Fed run;
            auto as = FeedAll(k.input, piece, &run);
            EXPECT_EQ(k.packets, run.packets);
            EXPECT_EQ(k.left, as->Buffered());
            // Whether it slept is compared, not how often, so one row serves all piece sizes.
            EXPECT_EQ(k.resync, run.sleeps > 0);
        }
    }
}

TEST(TcpFrameAssembler, KeptBytesJoinWhatComesNext)
{
    const Bytes c = Rtp(300, 3);
    Fed run;
    auto as = FeedAll(Bytes(100, 0x24), 0, &run);
    EXPECT_EQ(15u, as->Buffered());
    auto deliver = [&run](const uint8_t* p, size_t n) { run.packets.emplace_back(p, p + n); };
    Bytes f = Frame(c);
    // Fatal on failure, because packets[0] is read below.
    ASSERT_EQ(0, as->Feed(f.data(), f.size(), deliver));
    ASSERT_EQ(1u, run.packets.size());
    EXPECT_EQ(c, run.packets[0]);
    // A partial frame completes with the next piece.
    Bytes g = Frame(Rtp(5000, 4));
    // The frame is 5004 bytes, so 3004 are still to come and the count must stay at 1.
    ASSERT_EQ(0, as->Feed(g.data(), 2000, deliver));
    EXPECT_EQ(1u, run.packets.size());
    ASSERT_EQ(0, as->Feed(g.data() + 2000, g.size() - 2000, deliver));
    ASSERT_EQ(2u, run.packets.size());
    EXPECT_EQ(Rtp(5000, 4), run.packets[1]);
    EXPECT_EQ(0u, as->Buffered());
}

TEST(TcpFrameAssembler, PieceLargerThanTheFreePartIsDropped)
{
    Fed run;
    auto as = FeedAll(Frame(Rtp(100, 1), 0x24, 0, 60000), 0, &run);
    const size_t buffered = as->Buffered();
    EXPECT_EQ(104u, buffered);
    // Exactly the free part: a piece that would fill the buffer to the last byte is refused and
    // leaves what was held untouched, while one byte less is taken.
    Bytes big(CTcpFrameAssembler::kBufferSize - buffered, 0);
    EXPECT_EQ(-1, as->Feed(big.data(), big.size(), [](const uint8_t*, size_t) {}));
    EXPECT_EQ(buffered, as->Buffered());
    EXPECT_EQ(0, as->Feed(big.data(), big.size() - 1, [](const uint8_t*, size_t) {}));
}

}  // namespace
