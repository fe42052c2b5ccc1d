// The matrix-decode records against the vectors of their own description: every
// conversion type both ways through the dispatcher, the refused lengths and sizes,
// the V41 stream-source union with its channel mirror, the transmission tables and
// their older-device adapters, the camera list, and a bounded mutation fuzz of
// every wire-to-API converter.
#include <gtest/gtest.h>

#include <chrono>
#include <cstring>
#include <random>
#include <string>
#include <vector>

#include "base/globalcontrol/LastError.h"
#include "module/config/decoder/ConvertDecoderMatrixParam.h"
#include "module/config/engine/FieldKinds.h"
#include "VectorFile.h"

using cfgtest::CachedVectors;
using Bytes = std::vector<uint8_t>;

namespace {

const char kFile[] = "matrix_decoder.vec";

// The spans only borrow the vector's storage, so the vector must not be resized or destroyed while
// a converter uses them.
WireSpan W(Bytes& b) { return WireSpan{b.data(), b.size()}; }
ApiSpan A(Bytes& b) { return ApiSpan{b.data(), b.size()}; }
uint32_t Num(const cfgtest::VectorCase& c, const char* k) { return uint32_t(std::stoul(c.Text(k))); }

// Returns the offset of the first differing byte, or -1 when equal, so a failed check prints a
// position instead of two long dumps. Unequal lengths give the shorter length without comparing
// contents: 60 against 64 bytes gives 60 even if byte 3 already differs.
long FirstDiff(const Bytes& a, const Bytes& b)
{
    if (a.size() != b.size()) {
        return long(std::min(a.size(), b.size()));
    }
    for (size_t i = 0; i < a.size(); ++i) {
        if (a[i] != b[i]) {
            return long(i);
        }
    }
    return -1;
}

// Byte sizes of one record on the wire and in the API. They differ for many types, so buffers for
// the two sides are not interchangeable.
struct TypeSize {
    uint32_t type;
    uint32_t wire;
    uint32_t api;
};
// One row for each of the 18 conversion types; the vector minimums and the fuzz below build on
// this table, so a new type needs a row here as well as vectors.
const TypeSize kTypes[] = {
    {4112, 1256, 1144}, {4113, 36, 60},    {4114, 112, 124},   {4115, 72, 70},      {4116, 468, 516},
    {4160, 64, 76},     {4168, 32, 32},    {4169, 76, 76},     {4170, 244, 256},    {4172, 240, 252},
    {4253, 324, 444},   {4352, 252, 492},  {4353, 504, 864},   {4354, 384, 624},    {0x119001, 372, 372},
    {0x119002, 19480, 19480}, {0x119003, 19480, 19480}, {0x119004, 560, 680},
};

// A reference has to be returned even for an unknown type, so the failure is recorded first and
// the first row serves as a filler. The test goes on but can no longer pass.
const TypeSize& SizeOf(uint32_t type)
{
    for (const TypeSize& t : kTypes) {
        if (t.type == type) {
            return t;
        }
    }
    ADD_FAILURE() << "no size for type " << type;
    return kTypes[0];
}

} // namespace

TEST(DecoderRecords, EveryTypeBothWaysMatchesTheVectors)
{
    auto gets = CachedVectors(kFile, "dec_get_");
    auto sets = CachedVectors(kFile, "dec_set_");
    // Guards against a missing or shortened vector file, with which the loops would pass after
    // checking little. It counts the total, not each type: 0x119003 has no get vector at all.
    ASSERT_GE(gets.size(), 18u * 6);
    ASSERT_GE(sets.size(), 18u * 6);
    for (auto& c : gets) {
        SCOPED_TRACE(c.name);
        const TypeSize& t = SizeOf(Num(c, "type"));
        Bytes wire = c.Bytes("wire"), want = c.Bytes("api");
        ASSERT_EQ(t.api, want.size());
        Bytes out(t.api, 0xA5);   // everything the record does not carry comes out zero
        ASSERT_EQ(0, ConvertDecoderCmdParam(t.type, W(wire), A(out), CONV_WIRE_TO_API, 0));
        EXPECT_EQ(-1, FirstDiff(want, out));
    }
    for (auto& c : sets) {
        SCOPED_TRACE(c.name);
        const TypeSize& t = SizeOf(Num(c, "type"));
        Bytes api = c.Bytes("api"), in = api, want = c.Bytes("wire");
        Bytes out(t.wire, 0xA5);
        // The wire span comes first and the API span second in both directions; only the direction
        // argument decides which one is read. Here out is the wire side being written.
        ASSERT_EQ(0, ConvertDecoderCmdParam(t.type, W(out), A(in), CONV_API_TO_WIRE, 0));
        EXPECT_EQ(-1, FirstDiff(want, out));
        EXPECT_EQ(api, in);   // the caller's record is only read
    }
}

TEST(DecoderRecords, RefusedLengthsAndSizesSetTheirErrors)
{
    auto bad = CachedVectors(kFile, "dec_bad");
    ASSERT_GE(bad.size(), 2u * 16);
    for (auto& c : bad) {
        SCOPED_TRACE(c.name);
        const TypeSize& t = SizeOf(Num(c, "type"));
        SetLastErrorNumber(0);
        // A bad vector carries only its input side, and that side decides the direction of the
        // conversion.
        if (c.Has("wire")) {
            Bytes wire = c.Bytes("wire"), out(t.api);
            EXPECT_EQ(-1, ConvertDecoderCmdParam(t.type, W(wire), A(out), CONV_WIRE_TO_API, 0));
        } else {
            Bytes api = c.Bytes("api"), out(t.wire);
            EXPECT_EQ(-1, ConvertDecoderCmdParam(t.type, W(out), A(api), CONV_API_TO_WIRE, 0));
        }
        EXPECT_EQ(Num(c, "error"), GetLastErrorNumber());
    }
    // Buffers that cannot hold the record are refused before a byte is read.
    for (const TypeSize& t : kTypes) {
        SCOPED_TRACE(t.type);
        // The buffer is one byte short while its size word still names the full length, so the
        // refusal must come from the span's real size and not from the word.
        Bytes wire(t.wire - 1, 0), api(t.api, 0);
        PutBe32(wire.data(), t.wire);
        EXPECT_EQ(-1, ConvertDecoderCmdParam(t.type, W(wire), A(api), CONV_WIRE_TO_API, 0));
        Bytes whole(t.wire), small(t.api - 1);
        EXPECT_EQ(-1, ConvertDecoderCmdParam(t.type, W(whole), A(small), CONV_WIRE_TO_API, 0));
        // An empty wire span is the output here, so the set direction checks the room at its
        // destination too, and leaves error 17.
        EXPECT_EQ(-1, ConvertDecoderCmdParam(t.type, WireSpan{nullptr, 0}, A(api), CONV_API_TO_WIRE, 0));
        EXPECT_EQ(17u, GetLastErrorNumber());
    }
}

TEST(DecoderRecords, UnknownTypeFailsWithoutAnError)
{
    Bytes wire(512), api(1024);
    // 4171 and 4117 lie in the gaps of the type table and 0x119005 just past its end. The error
    // stays at the 0 set before the call, so a caller cannot learn the reason from it.
    for (uint32_t type : {4171u, 4117u, 0u, 0x119005u}) {
        SetLastErrorNumber(0);
        EXPECT_EQ(-1, ConvertDecoderCmdParam(type, W(wire), A(api), CONV_WIRE_TO_API, 0)) << type;
        EXPECT_EQ(0u, GetLastErrorNumber()) << type;
    }
}

TEST(DecoderRecords, KnownFieldValues)
{
    // The decoder's address word holds the last part first.
    auto c = CachedVectors(kFile, "dec_set_dynamic_decode_addr").at(0);
    Bytes api = c.Bytes("api"), wire(64);
    ASSERT_EQ(0, ConvertDynamicDecode(W(wire), A(api), CONV_API_TO_WIRE));
    EXPECT_EQ(0, std::memcmp(&wire[4], "\x0a\x01\xa8\xc0", 4));
    // Reads back what the call above wrote, so the two directions must agree on the reversed order
    // as well as on the record's size word.
    Bytes back(76);
    ASSERT_EQ(0, ConvertDynamicDecode(W(wire), A(back), CONV_WIRE_TO_API));
    EXPECT_STREQ("192.168.1.10", reinterpret_cast<const char*>(&back[4]));

    // The channel index counts from 1 on the wire, from 0 in the API, and back.
    auto s = CachedVectors(kFile, "dec_get_chan_status_first").at(0);
    Bytes sw = s.Bytes("wire"), sa(76);
    ASSERT_EQ(0, ConvertDecChanStatus(W(sw), A(sa), CONV_WIRE_TO_API));
    // Wire channel 1 becomes API channel 0. The API side is read in host order and the wire side
    // in big-endian order, hence the two different getters.
    EXPECT_EQ(0u, GetHost<uint32_t>(&sa[4]));
    Bytes sw2(76);
    ASSERT_EQ(0, ConvertDecChanStatus(W(sw2), A(sa), CONV_API_TO_WIRE));
    EXPECT_EQ(1u, GetBe32(&sw2[4]));
}

TEST(DecoderRecords, StreamSourceUnionKindsAndChannelMirror)
{
    // Kind 1: a byte of 7 with no word gives 7 in both; a word of 300 leaves the byte 0.
    auto byte = CachedVectors(kFile, "dec_mirror_get_byte").at(0);
    Bytes w = byte.Bytes("wire"), a(372);
    ASSERT_EQ(0, ConvertDynamicDecodeV41(W(w), A(a), CONV_WIRE_TO_API));
    // The union starts at offset 8 of the record. Inside it the channel word sits at 112 and the
    // channel byte at 206, so they are bytes 120 and 214 of the whole.
    EXPECT_EQ(7u, GetHost<uint32_t>(&a[8 + 112]));
    EXPECT_EQ(7, a[8 + 206]);
    auto wide = CachedVectors(kFile, "dec_mirror_get_wide").at(0);
    w = wide.Bytes("wire");
    // Reuses the output of the previous conversion, where the byte was 7. Reading 0 afterwards
    // shows that the converter clears it when 300 does not fit into a byte.
    ASSERT_EQ(0, ConvertDynamicDecodeV41(W(w), A(a), CONV_WIRE_TO_API));
    EXPECT_EQ(300u, GetHost<uint32_t>(&a[8 + 112]));
    EXPECT_EQ(0, a[8 + 206]);
    auto setByte = CachedVectors(kFile, "dec_mirror_set_byte").at(0);
    Bytes sa = setByte.Bytes("api"), sw(372);
    ASSERT_EQ(0, ConvertDynamicDecodeV41(W(sw), A(sa), CONV_API_TO_WIRE));
    // On the way out the byte alone is enough: the converter lifts its 7 into the wire's channel
    // word.
    EXPECT_EQ(7u, GetBe32(&sw[8 + 112]));
    EXPECT_EQ(0u, GetHost<uint32_t>(&sa[8 + 112]));   // the caller's record keeps its own form

    // Kind 5: the union comes out zero, whatever the device sent.
    Bytes src(300, 0x5C), dst(300, 0xA5);
    ConvertDecStreamSrcV41(5, src.data(), dst.data(), CONV_WIRE_TO_API);
    EXPECT_EQ(Bytes(300, 0), dst);
    Bytes wdst(300, 0xA5);
    // Kind 0 on the way to the wire gives an empty union too, so the caller's bytes under it are
    // not sent.
    ConvertDecStreamSrcV41(0, wdst.data(), src.data(), CONV_API_TO_WIRE);
    EXPECT_EQ(Bytes(300, 0), wdst);
}

TEST(DecoderRecords, TransmissionTablesAndAdapters)
{
    for (auto& c : CachedVectors(kFile, "tran_")) {
        SCOPED_TRACE(c.name);
        // The vector's name picks the table form, and its prefix below picks the direction or the
        // adapter.
        const bool v30 = c.name.find("v30") != std::string::npos;
        if (c.name.compare(0, 9, "tran_get_") == 0) {
            Bytes wire = c.Bytes("wire"), want = c.Bytes("api"), out(want.size(), 0xA5);
            ASSERT_EQ(0, (v30 ? ConvertMatrixTranInfoV30 : ConvertMatrixTranInfo)(W(wire), A(out), 1));
            EXPECT_EQ(-1, FirstDiff(want, out));
        } else if (c.name.compare(0, 9, "tran_set_") == 0) {
            Bytes api = c.Bytes("api"), want = c.Bytes("wire"), out(want.size(), 0xA5);
            ASSERT_EQ(0, (v30 ? ConvertMatrixTranInfoV30 : ConvertMatrixTranInfo)(W(out), A(api), 0));
            EXPECT_EQ(-1, FirstDiff(want, out));
        } else if (c.name.compare(0, 11, "tran_reply_") == 0) {
            Bytes wire = c.Bytes("wire"), want = c.Bytes("api"), out(want.size(), 0xA5);
            ASSERT_EQ(0, ConvertMatrixTranInfoV30Reply(W(wire), A(out), 1));
            EXPECT_EQ(-1, FirstDiff(want, out));
            // The reply form exists only from wire to API; the other direction is refused even
            // with the same buffers.
            EXPECT_EQ(-1, ConvertMatrixTranInfoV30Reply(W(wire), A(out), 0));
        } else {
            // Every remaining name is taken as an adapter vector, with the V30 record as input and
            // the older form as the expected output. A source one byte short must be refused.
            Bytes v30rec = c.Bytes("v30"), want = c.Bytes("old"), out(want.size(), 0xA5);
            ASSERT_EQ(0, CopyMatrixTranInfoV30(v30rec.data(), v30rec.size(), out.data(), out.size()));
            EXPECT_EQ(-1, FirstDiff(want, out));
            EXPECT_EQ(-1, CopyMatrixTranInfoV30(v30rec.data(), v30rec.size() - 1, out.data(), out.size()));
        }
    }
    for (auto& c : CachedVectors(kFile, "camera_")) {
        SCOPED_TRACE(c.name);
        const bool get = c.name.find("_get_") != std::string::npos;
        Bytes wire = c.Bytes("wire"), api = c.Bytes("api");
        // The output takes the size of the opposite side, since the camera list differs in length
        // between wire and API.
        Bytes out(get ? api.size() : wire.size(), 0xA5);
        ASSERT_EQ(0, get ? ConvertCameraListInfo(W(wire), A(out), 1) : ConvertCameraListInfo(W(out), A(api), 0));
        EXPECT_EQ(-1, FirstDiff(get ? api : wire, out));
    }
    for (auto& c : CachedVectors(kFile, "narrow_remote_play_")) {
        SCOPED_TRACE(c.name);
        // 252 is the API size of type 4172 in the table above, which is why the narrowed record
        // can be passed on to that type's converter with its 240 wire bytes.
        Bytes v41 = c.Bytes("v41"), want = c.Bytes("old"), out(252, 0xA5);
        ASSERT_EQ(0, ConvertRemotePlayV41(v41.data(), v41.size(), out.data(), out.size()));
        EXPECT_EQ(-1, FirstDiff(want, out));
        // The narrowed record goes on through the 4172 converter.
        Bytes wire(240);
        EXPECT_EQ(0, ConvertRemotePlay(W(wire), A(out), 0));
        EXPECT_EQ(-1, ConvertRemotePlayV41(v41.data(), v41.size(), out.data(), 251));
    }
}

TEST(DecoderRecords, MutationFuzzStaysInsideTheSpans)
{
    // A fixed seed repeats the same mutations in every run, so a failing input can be reproduced.
    std::mt19937 rng(9301);
    // One time limit is shared by both fuzz loops. On a slow machine it cuts the number of rounds
    // and does not fail the test.
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(30);
    for (const TypeSize& t : kTypes) {
        auto seeds = CachedVectors(kFile, "dec_get_");
        Bytes seed;
        for (auto& c : seeds) {
            if (Num(c, "type") == t.type) {
                seed = c.Bytes("wire");
                break;
            }
        }
        // Only 0x119003 may be without a seed; a type added without a get vector fails here
        // instead of going unfuzzed.
        if (seed.empty()) {
            ASSERT_EQ(0x119003u, t.type);   // the set type of the loop table has no get
            continue;
        }
        Bytes api(t.api);
        for (int i = 0; i < 200 && std::chrono::steady_clock::now() < deadline; ++i) {
            Bytes w = seed;
            // One to eight random bytes are overwritten, the size word included, and the same
            // position may be hit twice.
            for (int e = 1 + int(rng() % 8); e > 0; --e) {
                w[rng() % w.size()] = uint8_t(rng());
            }
            // About every fourth record is cut or grown, from 0 up to seven bytes past its length.
            // A 36-byte record of type 4113 becomes 0 to 43 bytes long, with zeros in the added
            // part.
            if (rng() % 4 == 0) {
                w.resize(rng() % (w.size() + 8));
            }
            // A damaged size word would stop the converter at its first check, so about a third of
            // the records get the right one back and reach the code behind it.
            if (rng() % 3 == 0 && w.size() >= 4) {
                PutBe32(w.data(), t.wire);
            }
            // A vector shrunk by resize keeps its old allocation, where a read past the end would
            // go unnoticed. A fresh copy normally gets a block of its own size, so a memory
            // checker can catch the overrun.
            Bytes exact(w);
            int r = ConvertDecoderCmdParam(t.type, W(exact), A(api), CONV_WIRE_TO_API, 0);
            EXPECT_TRUE(r == 0 || r == -1);
            // Garbage in the fields may be accepted, but success on fewer bytes than the record
            // needs would mean the length check was passed by.
            if (r == 0) {
                EXPECT_GE(exact.size(), t.wire);
            }
        }
    }
    // The transmission tables and the camera list read fixed records too.
    typedef int (*Conv)(WireSpan, ApiSpan, int);
    // These converters are not reached through the dispatcher, so they are called directly with
    // their own fixed sizes.
    const struct {
        Conv conv;
        uint32_t wire, api;
    } kOthers[] = {{ConvertMatrixTranInfo, 1288, 2056},
                   {ConvertMatrixTranInfoV30, 6664, 14344},
                   {ConvertMatrixTranInfoV30Reply, 1288, 14344},
                   {ConvertCameraListInfo, 252, 492}};
    for (const auto& o : kOthers) {
        Bytes api(o.api);
        for (int i = 0; i < 100 && std::chrono::steady_clock::now() < deadline; ++i) {
            // No seed record is used here: length and contents are both random, from empty to
            // seven bytes past the full size.
            Bytes w(rng() % (o.wire + 8));
            for (auto& b : w) {
                b = uint8_t(rng());
            }
            // Half of the records long enough to hold a size word get the correct one, which
            // random bytes would almost never produce.
            if (w.size() >= 4 && rng() % 2) {
                PutBe32(w.data(), o.wire);
            }
            int r = o.conv(W(w), A(api), CONV_WIRE_TO_API);
            EXPECT_TRUE(r == 0 || r == -1);
            if (r == 0) {
                EXPECT_GE(w.size(), o.wire);
            }
        }
    }
}
