// The RTP frames of a transcoding device's returned stream: whole frames once,
// however the packets cut them, the type by payload type, garbage skipped,
// short lengths taken as no frame start, and the buffer's bound.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "module/matrix/TransRtpAssembler.h"

namespace {

using Bytes = std::vector<uint8_t>;

// {03 00, length LE, RTP head with the payload type and the SSRC 55667788, payload}.
Bytes Frame(uint8_t payloadType, size_t payload, uint8_t seed = 1)
{
    Bytes f(4 + 12 + payload);
    const size_t n = f.size();
    f[0] = 0x03;
    f[1] = 0x00;
    f[2] = uint8_t(n);
    f[3] = uint8_t(n >> 8);
    f[4] = 0x80;
    f[5] = uint8_t(0x80 | payloadType);  // marker bit set: only the low 7 bits are the type
    f[12] = 0x55;
    f[13] = 0x66;
    f[14] = 0x77;
    f[15] = 0x88;
    for (size_t i = 16; i < n; ++i)
        f[i] = uint8_t(seed + i);
    return f;
}

Bytes Cat(std::initializer_list<Bytes> parts)
{
    Bytes out;
    for (const Bytes& p : parts)
        out.insert(out.end(), p.begin(), p.end());
    return out;
}

struct Got {
    uint32_t type;
    Bytes rtp;
    bool operator==(const Got& o) const { return type == o.type && rtp == o.rtp; }
};
std::ostream& operator<<(std::ostream& os, const Got& g) { return os << "(" << g.type << ", " << g.rtp.size() << ")"; }

Got Want(uint32_t type, const Bytes& frame) { return {type, Bytes(frame.begin() + 4, frame.end())}; }

TEST(TransRtpAssembler, FramesAreDeliveredOnceWholeAndTyped)
{
    const Bytes f96 = Frame(96, 500, 1), f0 = Frame(0, 20, 2), f98 = Frame(98, 1, 3), f33 = Frame(33, 40, 4);
    Bytes shortFrame = Frame(96, 0);
    shortFrame[2] = 12;  // a length below 16 is no frame start
    const Bytes garbage = {1, 2, 3, 0x03, 0x00, 9, 9};
    const struct {
        const char* what;
        Bytes stream;
        std::vector<size_t> cuts;  // feed sizes; the rest goes last
        std::vector<Got> want;
        uint32_t heldAfter;
    } cases[] = {
        {"one frame", f96, {}, {Want(4, f96)}, 0},
        {"split in three", f96, {3, 200}, {Want(4, f96)}, 0},
        {"split inside the head", f96, {13}, {Want(4, f96)}, 0},
        {"types 0, 98 and other", Cat({f0, f98, f33}), {}, {Want(5, f0), Want(5, f98), Want(2, f33)}, 0},
        {"garbage before a frame", Cat({garbage, f0}), {2}, {Want(5, f0)}, 0},
        {"a short length", Cat({shortFrame, f98}), {}, {Want(5, f98)}, 0},
        {"garbage alone", Bytes(40, 0xAB), {}, {}, 15},
        {"a frame not yet whole", Cat({f0, Bytes(f96.begin(), f96.begin() + 100)}), {}, {Want(5, f0)}, 100},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        CTransRtpAssembler a;
        std::vector<Got> got;
        auto deliver = [&](uint32_t type, const uint8_t* p, uint32_t n) { got.push_back({type, Bytes(p, p + n)}); };
        size_t at = 0;
        for (size_t cut : c.cuts) {
            a.Feed(kTransDataStream, c.stream.data() + at, uint32_t(cut), deliver);
            at += cut;
        }
        a.Feed(kTransDataStream, c.stream.data() + at, uint32_t(c.stream.size() - at), deliver);
        EXPECT_EQ(got, c.want);
        EXPECT_EQ(a.Held(), c.heldAfter);
    }
}

TEST(TransRtpAssembler, DataBeyondTheBufferIsDropped)
{
    CTransRtpAssembler a;
    std::vector<Got> got;
    auto deliver = [&](uint32_t type, const uint8_t* p, uint32_t n) { got.push_back({type, Bytes(p, p + n)}); };
    // A frame's first part is held; a piece that does not fit behind it is dropped whole.
    const Bytes big = Frame(96, 60000);
    a.Feed(2, big.data(), 100, deliver);
    const Bytes tooMuch(kTransRtpBufferSize - 99, 0x11);
    a.Feed(2, tooMuch.data(), uint32_t(tooMuch.size()), deliver);
    EXPECT_TRUE(got.empty());
    EXPECT_EQ(a.Held(), 100u);
    // The rest of the frame still completes it.
    a.Feed(2, big.data() + 100, uint32_t(big.size() - 100), deliver);
    ASSERT_EQ(got.size(), 1u);
    EXPECT_EQ(got[0], Want(4, big));
    EXPECT_EQ(a.Held(), 0u);
}

} // namespace
