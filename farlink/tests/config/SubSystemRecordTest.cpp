// The sub-system tables, their adapter for older devices, the device status V41
// and the records of 1102 to 1107 against the vectors of their own description,
// with the selector and family rows that reach 4217 and 4218.
#include <gtest/gtest.h>

#include <chrono>
#include <cstring>
#include <random>
#include <string>
#include <vector>

#include "base/globalcontrol/LastError.h"
#include "module/config/engine/ConvSpan.h"
#include "module/config/matrix/SubSystemCfg.h"
#include "ConfigDriver.h"
#include "VectorFile.h"

using cfgtest::CachedVectors;
using Bytes = std::vector<uint8_t>;

namespace {

const char kFile[] = "matrix_subsystem.vec";

// The spans point into the vector and copy nothing, so it must outlive the call and must not be
// resized in between.
WireSpan W(Bytes& b) { return WireSpan{b.data(), b.size()}; }
ApiSpan A(Bytes& b) { return ApiSpan{b.data(), b.size()}; }

// Gives the index of the first differing byte, or -1 for equal buffers, so a failure on a record
// of many thousand bytes prints one offset. Different sizes give the shorter length without
// comparing content: 48 against 52 bytes gives 48.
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

// Any form other than "v40" goes to the extended converter, so a misspelt form in the vectors is
// run as that one.
int Sub(const std::string& form, Bytes& w, Bytes& a, int dir)
{
    return form == "v40" ? ConvertSubSystemInfoV40(W(w), A(a), dir) : ConvertSubSystemInfoV40Ex(W(w), A(a), dir);
}

} // namespace

TEST(SubSystemRecords, BothFormsMatchTheVectors)
{
    auto cases = CachedVectors(kFile, "sub_");
    ASSERT_GE(cases.size(), 11u);
    for (auto& c : cases) {
        SCOPED_TRACE(c.name);
        const std::string form = c.Text("form");
        // The name prefix, 8 characters long, selects the kind of case; a name that is neither get
        // nor set is taken below as a reply that must be refused.
        if (c.name.compare(0, 8, "sub_get_") == 0) {
            Bytes wire = c.Bytes("wire"), want = c.Bytes("api"), out(want.size(), 0xA5);
            ASSERT_EQ(0, Sub(form, wire, out, 1));
            EXPECT_EQ(-1, FirstDiff(want, out));
        } else if (c.name.compare(0, 8, "sub_set_") == 0) {
            Bytes api = c.Bytes("api"), want = c.Bytes("wire"), out(want.size(), 0xA5);
            ASSERT_EQ(0, Sub(form, out, api, 0));
            EXPECT_EQ(-1, FirstDiff(want, out));
        } else {
            // The output has the full size of its form, 53772 or 87852 bytes, so the expected
            // error 6 can be blamed on the reply and not on a short buffer.
            Bytes wire = c.Bytes("wire"), out(form == "v40" ? 53772 : 87852);
            SetLastErrorNumber(0);
            EXPECT_EQ(-1, Sub(form, wire, out, 1));
            EXPECT_EQ(6u, GetLastErrorNumber());
        }
    }
    auto m = CachedVectors(kFile, "sub_get_v40ex_marks").at(0);
    Bytes wire = m.Bytes("wire"), api(87852);
    ASSERT_EQ(0, ConvertSubSystemInfoV40Ex(W(wire), A(api), 1));
    // Offset 4 skips the size word, and 672 lies inside the first entry, since an extended entry
    // is 732 bytes long.
    EXPECT_EQ(Bytes({255, 3, 255, 255}), Bytes(api.begin() + 4 + 672, api.begin() + 4 + 676));
}

TEST(SubSystemRecords, OlderDeviceAdapterAndDeviceStatus)
{
    for (auto& c : CachedVectors(kFile, "adapt_")) {
        SCOPED_TRACE(c.name);
        // The target starts with prior content because the adapter fills part of it, and the
        // comparison with "after" covers the rest too.
        Bytes target = c.Bytes("before"), want = c.Bytes("after");
        if (c.name.compare(0, 9, "adapt_up_") == 0) {
            Bytes v40 = c.Bytes("v40");
            ASSERT_EQ(0, AdaptSubSystemInfoV40(A(v40), A(target), 1));
            // Entries 80 to 119 of the caller's record stay as they were.
            const Bytes before = c.Bytes("before");
            // The range starts at 4 + 732 * 80 = 58564 and ends at 4 + 732 * 120 = 87844, which is
            // 40 whole entries. The 8 bytes after it are covered by the full comparison below.
            EXPECT_EQ(Bytes(before.begin() + 4 + 732 * 80, before.begin() + 87844),
                      Bytes(target.begin() + 4 + 732 * 80, target.begin() + 87844));
        } else {
            Bytes ex = c.Bytes("ex");
            // Downwards the first argument is still the V40 record, now as the target, and
            // direction 0 makes the extended record the source.
            ASSERT_EQ(0, AdaptSubSystemInfoV40(A(target), A(ex), 0));
        }
        EXPECT_EQ(-1, FirstDiff(want, target));
    }
    for (auto& c : CachedVectors(kFile, "status_get_")) {
        SCOPED_TRACE(c.name);
        Bytes wire = c.Bytes("wire"), want = c.Bytes("api"), out(5316, 0xA5);
        ASSERT_EQ(0, ConvertMatrixDeviceStatusV41(W(wire), A(out), 1));
        EXPECT_EQ(-1, FirstDiff(want, out));
        // Sets the length word one below the 3492 that the fuzz below uses as valid; this record
        // answers with 17, where the sub-system tables give 6.
        PutBe32(wire.data(), 3491);
        SetLastErrorNumber(0);
        EXPECT_EQ(-1, ConvertMatrixDeviceStatusV41(W(wire), A(out), 1));
        EXPECT_EQ(17u, GetLastErrorNumber());
        EXPECT_EQ(-1, ConvertMatrixDeviceStatusV41(W(wire), A(out), 0));
    }
}

TEST(SubSystemRecords, Commands1102To1107)
{
    for (auto& c : CachedVectors(kFile, "cfg_")) {
        SCOPED_TRACE(c.name);
        Bytes wire = c.Bytes("wire"), api = c.Bytes("api");
        if (c.name.compare(0, 8, "cfg_get_") == 0) {
            Bytes out(48, 0xA5);
            ASSERT_EQ(0, ConvertCfg4217(W(wire), A(out), 1));
            EXPECT_EQ(-1, FirstDiff(api, out));
        } else {
            Bytes out(48, 0xA5);
            ASSERT_EQ(0, ConvertCfg4217(W(out), A(api), 0));
            EXPECT_EQ(-1, FirstDiff(wire, out));
        }
    }
    // 1107 through the chains: 4218's point in thousandths, its bytes moved by 4.
    CONFIG_PARAM c;
    std::memset(&c, 0, sizeof c);
    c.dwCommand = 1107;
    c.dwDirection = 1;
    ASSERT_EQ(0, cfgtest::RunSelectors(&c));
    EXPECT_EQ(4218u, c.dwInterCommand);
    EXPECT_EQ(0x1110C8u, c.dwCommToDVR);
    EXPECT_EQ(72u, c.dwTempBufSize);
    // The API record is 4 bytes longer than the wire because two 16-bit values become two 4-byte
    // floats; bytes from wire offset 8 on therefore land 4 further.
    EXPECT_EQ(76u, c.dwSdkBufSize);
    EXPECT_EQ(1, c.bChanAsCond);
    Bytes wire(72, 0), api(76, 0xA5);
    PutBe32(wire.data(), 72);
    // Values are sent in thousandths: 500 becomes 0.5 and 1000 becomes 1.0.
    PutBe16(&wire[4], 500);
    PutBe16(&wire[6], 1000);
    wire[8] = 7;
    wire[10] = 'x';
    // The last wire byte, 71, must arrive as the last API byte, 75, which shows that the shifted
    // copy runs to the very end.
    wire[71] = 9;
    c.lpWireBuffer = wire.data();
    c.dwDVRReturn = 72;
    c.lpSdkBuffer = api.data();
    // The context is the one the selectors filled, so the family is found through the id 4218 they
    // left in dwInterCommand.
    ASSERT_EQ(1, cfgtest::RunFamilies(&c));
    EXPECT_FLOAT_EQ(0.5f, GetHost<float>(&api[4]));
    EXPECT_FLOAT_EQ(1.0f, GetHost<float>(&api[8]));
    EXPECT_EQ(7, api[12]);
    EXPECT_EQ('x', api[14]);
    EXPECT_EQ(9, api[75]);
    CONFIG_PARAM s;
    std::memset(&s, 0, sizeof s);
    s.dwCommand = 1103;
    s.dwSdkBufSize = 48;
    ASSERT_EQ(0, cfgtest::RunSelectors(&s));
    EXPECT_EQ(4217u, s.dwInterCommand);
    EXPECT_EQ(0x1110C5u, s.dwCommToDVR);
    EXPECT_EQ(48u, s.dwSdkBufSize);
}

TEST(SubSystemRecords, MutationFuzzStaysInsideTheSpans)
{
    std::mt19937 rng(2214);
    // One deadline covers both loops, so a slow first loop leaves less time, or none, for the
    // device status.
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(20);
    for (const char* form : {"v40", "v40ex"}) {
        Bytes seed = CachedVectors(kFile, std::string("sub_get_") + form + "_0").at(0).Bytes("wire");
        Bytes api(87852);
        for (int i = 0; i < 30 && std::chrono::steady_clock::now() < deadline; ++i) {
            Bytes w = seed;
            for (int e = 1 + int(rng() % 8); e > 0; --e) {
                w[rng() % w.size()] = uint8_t(rng());
            }
            if (rng() % 3 == 0) {
                // Can also lengthen the reply, by up to 7 zero bytes, so lengths above the
                // expected one are tried as well.
                w.resize(rng() % (w.size() + 8));
            }
            int r = Sub(form, w, api, 1);
            EXPECT_TRUE(r == 0 || r == -1);
        }
    }
    Bytes api(5316);
    for (int i = 0; i < 50 && std::chrono::steady_clock::now() < deadline; ++i) {
        Bytes w(rng() % 3600);
        for (auto& b : w) {
            b = uint8_t(rng());
        }
        if (w.size() >= 4) {
            // Random bytes would almost always fail the length check at once; a valid length word
            // lets the reader reach the body. Buffers under 4 bytes have no room for it and go in
            // as they are.
            PutBe32(w.data(), 3492);
        }
        int r = ConvertMatrixDeviceStatusV41(W(w), A(api), 1);
        EXPECT_TRUE(r == 0 || r == -1);
    }
}
