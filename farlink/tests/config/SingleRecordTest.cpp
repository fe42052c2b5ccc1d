// The single-record converters of the second family against the vectors of
// their own description: both directions, each record's size-word rules (which
// check the wire, which the API size, with which error), the refused
// directions, the rows through the selector and family tables, and a fuzz.
#include <gtest/gtest.h>

#include <chrono>
#include <random>
#include <string>
#include <vector>

#include "base/globalcontrol/LastError.h"
#include "module/config/ConfigSelectors.h"
#include "module/config/device/SingleRecordCfg.h"
#include "module/config/engine/FieldKinds.h"
#include "ConfigDriver.h"
#include "VectorFile.h"

using cfgtest::CachedVectors;
using Bytes = std::vector<uint8_t>;

namespace {

const char kFile[] = "base_single.vec";

// W and A only borrow the vector's storage, so the vector must outlive the span and must not be
// resized while the span is in use.
WireSpan W(Bytes& b) { return WireSpan{b.data(), b.size()}; }
ApiSpan A(Bytes& b) { return ApiSpan{b.data(), b.size()}; }

typedef int (*Conv)(WireSpan, ApiSpan, int);
// The API size stands before the wire size, the reverse of the order in which a converter takes
// its spans: 6012 has 276 API bytes and 152 on the wire.
struct One {
    uint32_t cmd;
    Conv conv;
    size_t apiSize, wireSize;
};
const One kOnes[] = {
    {1114, ConvertCfg1114, 320, 320},   {3226, ConvertCfg3226, 20, 20},     {3227, ConvertCfg3227, 20, 20},
    {6001, ConvertCfg6001, 40, 36},     {6005, ConvertCfg6005, 12, 8},      {6008, ConvertCfg6008, 68, 64},
    {6009, ConvertCfg6009, 52, 48},     {6012, ConvertCfg6012, 276, 152},   {6013, ConvertCfg6013, 1028, 1028},
    {6100, ConvertCfg6100, 84, 84},     {6101, ConvertCfg6101, 2564, 2564}, {6102, ConvertCfg6102, 1284, 1284},
    {6118, ConvertCfg6118, 36, 36},     {6120, ConvertCfg6120, 148, 148},   {6124, ConvertCfg6124, 132, 132},
    {6126, ConvertCfg6126, 580, 580},   {6127, ConvertCfg6127, 200, 200},   {6130, ConvertCfg6130, 392, 392},
    {6132, ConvertCfg6132, 136, 136},   {6134, ConvertCfg6134, 132, 132},   {6201, ConvertCfg6201, 68, 68},
    {6301, ConvertCfg6301, 40, 40},
};

const One& OneOf(uint32_t cmd)
{
    for (const One& o : kOnes) {
        if (o.cmd == cmd) {
            return o;
        }
    }
    throw std::runtime_error("no record");
}

// The closing underscore ends the id, so a prefix cannot also match a longer number that begins
// with the same digits.
std::string P(const One& o) { return "one" + std::to_string(o.cmd) + "_"; }

} // namespace

TEST(SingleRecords, BothDirectionsAndSizeRulesMatchTheVectors)
{
    for (const One& o : kOnes) {
        auto cases = CachedVectors(kFile, P(o));
        ASSERT_EQ(8u, cases.size()) << o.cmd;
        for (auto& c : cases) {
            SCOPED_TRACE(c.name);
            const bool get = c.name.find("_get_") != std::string::npos;
            Bytes src = c.Bytes(get ? "wire" : "api"), keep = src;
            // The destination has exactly the record's size for this direction, and its 0xA5 fill
            // shows which bytes were written.
            Bytes dst(get ? o.apiSize : o.wireSize, 0xA5);
            SetLastErrorNumber(0);
            int r = get ? o.conv(W(src), A(dst), 1) : o.conv(W(dst), A(src), 0);
            if (c.Has("error")) {
                EXPECT_EQ(-1, r);
                EXPECT_EQ(std::stoul(c.Text("error")), GetLastErrorNumber());
                // A refused record must leave the destination as it was, so the checks have to
                // come before the first write.
                EXPECT_EQ(Bytes(dst.size(), 0xA5), dst);
            } else {
                ASSERT_EQ(0, r);
                EXPECT_EQ(c.Bytes(get ? "api" : "wire"), dst);
            }
            EXPECT_EQ(keep, src);
        }
    }
    // 6130 keeps 63 characters of a 64-character text.
    Bytes w(392, 0), a(392);
    // The text field is filled to its last byte with no terminator. The API side keeps 63
    // characters because its 64th byte has to end the text.
    PutBe32(w.data(), 392);
    std::memset(&w[8], 'x', 64);
    ASSERT_EQ(0, ConvertCfg6130(W(w), A(a), 1));
    EXPECT_EQ(63u, std::strlen(reinterpret_cast<const char*>(&a[8])));
    // 6301's length is a 16-bit word.
    Bytes sa(40, 0), sw(40, 0xA5);
    PutHost<uint16_t>(sa.data(), 40);
    ASSERT_EQ(0, ConvertCfg6301(W(sw), A(sa), 0));
    // 40 is 0x28, so the 16-bit big-endian length is 00 28. Had the word been left in
    // little-endian host order, the two bytes would be swapped.
    EXPECT_EQ(0x00, sw[0]);
    EXPECT_EQ(0x28, sw[1]);
}

TEST(SingleRecords, ThroughTheTables)
{
    // The device commands are listed because they do not follow from the caller's number: 6001
    // goes out as 0x116001, but 6127 as 0x116120.
    const struct {
        uint32_t get, set, devGet, devSet, record;
    } rows[] = {
        {1114, 1115, 0x1110D7, 0x1110D8, 1114}, {6001, 6002, 0x116001, 0x116002, 6001},
        {6013, 6014, 0x116013, 0x116014, 6013}, {6127, 6128, 0x116120, 0x116121, 6127},
        {6130, 6131, 0x116123, 0x116124, 6130}, {6301, 6302, 0x106301, 0x106302, 6301},
        {6118, 6119, 0x116114, 0x116115, 6118},
    };
    for (auto& r : rows) {
        SCOPED_TRACE(r.get);
        const One& o = OneOf(r.record);
        cfgtest::RecordingExports exports;
        auto g = CachedVectors(kFile, P(o) + "get_0").at(0);
        Bytes out(o.apiSize);
        CONFIG_PARAM c = cfgtest::GetContext(r.get, 0x040028C1, 0, out.data(), uint32_t(out.size()));
        // The support bit has to be in the context before RunSelectors, which is handed nothing
        // else to read it from but the context.
        SetConfigSupport(&c, SUPPORT_B, 0x01);
        ASSERT_EQ(SEL_FILLED, cfgtest::RunSelectors(&c));
        EXPECT_EQ(r.devGet, c.dwCommToDVR);
        Bytes reply = g.Bytes("wire");
        ASSERT_EQ(reply.size(), c.dwTempBufSize);
        // From here on the converted record goes to staging, sized by what the selector filled in,
        // and no longer to out.
        Bytes staging(c.dwSdkBufSize, 0);
        c.lpSdkBuffer = staging.data();
        c.lpWireBuffer = reply.data();
        c.dwDVRReturn = uint32_t(reply.size());
        ASSERT_EQ(1, cfgtest::RunFamilies(&c));
        EXPECT_EQ(g.Bytes("api"), staging);
        auto s = CachedVectors(kFile, P(o) + "set_0").at(0);
        Bytes in = s.Bytes("api");
        CONFIG_PARAM d = cfgtest::SetContext(r.set, 0x040028C1, 0, in.data(), uint32_t(in.size()));
        SetConfigSupport(&d, SUPPORT_B, 0x01);
        ASSERT_EQ(SEL_FILLED, cfgtest::RunSelectors(&d));
        EXPECT_EQ(r.devSet, d.dwCommToDVR);
        Bytes wire(d.dwTempBufSize, 0);
        d.lpWireBuffer = wire.data();
        ASSERT_EQ(1, cfgtest::RunFamilies(&d));
        EXPECT_EQ(s.Bytes("wire"), wire);
        // Both directions were handled through the context's buffers alone, with no call to the
        // device exports.
        EXPECT_TRUE(exports.calls.empty());
    }
}

TEST(SingleRecords, MutationFuzzStaysInsideTheSpans)
{
    std::mt19937 rng(6001);
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(20);
    for (const One& o : kOnes) {
        Bytes seed = CachedVectors(kFile, P(o) + "get_0").at(0).Bytes("wire");
        Bytes api(o.apiSize);
        for (int i = 0; i < 200 && std::chrono::steady_clock::now() < deadline; ++i) {
            Bytes w = seed;
            for (int e = 0, n = 1 + int(rng() % 8); e < n; ++e) {
                w[rng() % w.size()] = uint8_t(rng());
            }
            // The new length runs from 0 to the current size plus 7, so records that are too long
            // are tried as well as short ones.
            if (rng() % 4 == 0) {
                w.resize(rng() % (w.size() + 8));
            }
            // A shortened vector keeps its old capacity, where a read past the end could go
            // unnoticed. The copy normally gets storage of just its own length, so a memory
            // checker can see such a read.
            Bytes exact(w);
            int res = o.conv(W(exact), A(api), 1);
            EXPECT_TRUE(res == 0 || res == -1);
            // Success on fewer bytes than the wire record holds would mean that the converter had
            // not checked its span.
            if (res == 0) {
                EXPECT_GE(exact.size(), o.wireSize);
            }
        }
    }
}
