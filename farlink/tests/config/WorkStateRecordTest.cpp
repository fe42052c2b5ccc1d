// The work state records against the vectors of their own description: the two
// short forms, the V30 form with its flag bits, the V30 record filled from a
// short one, the VCA device work state with its length check, and a bounded
// mutation fuzz.
#include <gtest/gtest.h>

#include <chrono>
#include <cstring>
#include <random>
#include <string>
#include <vector>

#include "base/globalcontrol/LastError.h"
#include "module/config/engine/ConvSpan.h"
#include "module/config/vcs/WorkState.h"
#include "VectorFile.h"

using cfgtest::CachedVectors;
using Bytes = std::vector<uint8_t>;

namespace {

const char kFile[] = "matrix_workstate.vec";

// Both helpers only borrow the vector; resizing it would leave the span pointing at old storage.
WireSpan W(Bytes& b) { return WireSpan{b.data(), b.size()}; }
ApiSpan A(Bytes& b) { return ApiSpan{b.data(), b.size()}; }

// Gives the offset of the first difference or -1 for none. If the sizes differ, the shorter length
// is returned without comparing contents.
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

} // namespace

TEST(WorkStates, EveryFormMatchesTheVectors)
{
    typedef int (*Conv)(WireSpan, ApiSpan, int);
    // The four forms share one signature, so a new form with the same contract needs only a row
    // here and vectors under its prefix.
    const struct {
        const char* prefix;
        Conv conv;
    } kForms[] = {{"ws700_", ConvertWorkState700}, {"ws796_", ConvertWorkState796},
                  {"wsv30_", ConvertWorkStateV30}, {"wsvca_", ConvertVcaDevWorkState}};
    for (const auto& f : kForms) {
        auto cases = CachedVectors(kFile, f.prefix);
        ASSERT_GE(cases.size(), 2u) << f.prefix;
        for (auto& c : cases) {
            SCOPED_TRACE(c.name);
            // Prefilled with 0xA5, so a byte the converter leaves alone counts as a difference.
            Bytes wire = c.Bytes("wire"), want = c.Bytes("api"), out(want.size(), 0xA5);
            ASSERT_EQ(0, f.conv(W(wire), A(out), 1));
            EXPECT_EQ(-1, FirstDiff(want, out));
            EXPECT_EQ(-1, f.conv(W(wire), A(out), 0));   // read only
        }
    }
    for (auto& c : CachedVectors(kFile, "wsv30ex_")) {
        SCOPED_TRACE(c.name);
        Bytes s = c.Bytes("short"), want = c.Bytes("api"), out(57760, 0xA5);
        // Both sides are API spans: the source is a short record already converted to host form,
        // not a device reply.
        ASSERT_EQ(0, ConvertWorkStateV30Ex(A(s), A(out), 1));
        EXPECT_EQ(-1, FirstDiff(want, out));
        // A short record leaves both of these bytes at 0xFF, whereas the V30 reply below gives 0
        // or 1 there. The two sources can therefore be told apart.
        EXPECT_EQ(0xFF, out[57748]);
        EXPECT_EQ(0xFF, out[57749]);
    }
    auto k = CachedVectors(kFile, "wsv30_known").at(0);
    Bytes wire = k.Bytes("wire"), api(57760);
    ASSERT_EQ(0, ConvertWorkStateV30(W(wire), A(api), 1));
    // The comparison reads up to a terminating zero, so the text has to be terminated within its
    // field.
    EXPECT_STREQ("192.168.1.10", reinterpret_cast<const char*>(&api[412]));
    EXPECT_EQ(0, api[57748]);   // 0xFE: bit 0 clear
    EXPECT_EQ(1, api[57749]);
    // The 700-byte form leaves disk entries 8 to 15 zero.
    auto s = CachedVectors(kFile, "ws700_0").at(0);
    Bytes sw = s.Bytes("wire"), sa(796);
    ASSERT_EQ(0, ConvertWorkState700(W(sw), A(sa), 1));
    // The eight missing entries take 12 bytes each: 8 * 12 = 96, from byte 100 up to 196, which is
    // also the difference between 796 and 700.
    EXPECT_EQ(Bytes(96, 0), Bytes(sa.begin() + 100, sa.begin() + 196));
    // A VCA work state of another length is refused with 6.
    auto v = CachedVectors(kFile, "wsvca_0").at(0);
    Bytes vw = v.Bytes("wire"), va(2920);
    // Only the length word changes; the span keeps its full size, so the refusal has to come from
    // the word itself.
    PutBe32(vw.data(), 999);
    SetLastErrorNumber(0);
    EXPECT_EQ(-1, ConvertVcaDevWorkState(W(vw), A(va), 1));
    EXPECT_EQ(6u, GetLastErrorNumber());
}

TEST(WorkStates, MutationFuzzStaysInsideTheSpans)
{
    std::mt19937 rng(2211);
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(20);
    typedef int (*Conv)(WireSpan, ApiSpan, int);
    // Each row gives the wire length a form needs and the API size it fills. The per-channel VCA
    // record is exercised here in addition to the four whole forms.
    const struct {
        Conv conv;
        uint32_t wire, api;
    } kForms[] = {{ConvertWorkState700, 700, 796}, {ConvertWorkState796, 796, 796},
                  {ConvertWorkStateV30, 11704, 57760}, {ConvertVcaDevWorkState, 1000, 2920},
                  {ConvertVcaDevWorkStateChan, 52, 172}};
    for (const auto& f : kForms) {
        Bytes api(f.api);
        for (int i = 0; i < 40 && std::chrono::steady_clock::now() < deadline; ++i) {
            // Half of the replies have the exact length, the others anything from 0 to 7 bytes
            // beyond it.
            Bytes w(rng() % 2 ? f.wire : rng() % (f.wire + 8));
            for (auto& b : w) {
                b = uint8_t(rng());
            }
            if (w.size() >= 4 && rng() % 2) {
                // Without the right length word at the front, random replies would nearly always
                // stop at a length check and never reach the conversion behind it.
                PutBe32(w.data(), f.wire);
            }
            int r = f.conv(W(w), A(api), 1);
            EXPECT_TRUE(r == 0 || r == -1);
            if (r == 0) {
                // A success on a shorter reply would mean that the converter took bytes from
                // beyond its end.
                EXPECT_GE(w.size(), f.wire);
            }
        }
    }
}
