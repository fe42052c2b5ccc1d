// The video control system's window, signal, plan, screen and device records
// against the vectors of their own description, the input signal's address in
// network order, and a bounded mutation fuzz of the readers.
#include <gtest/gtest.h>

#include <chrono>
#include <cstring>
#include <random>
#include <string>
#include <vector>

#include "base/globalcontrol/LastError.h"
#include "module/config/engine/ConvSpan.h"
#include "module/config/vcs/VCSCfg.h"
#include "VectorFile.h"

using cfgtest::CachedVectors;
using Bytes = std::vector<uint8_t>;

namespace {

const char kFile[] = "matrix_vcs.vec";

WireSpan W(Bytes& b) { return WireSpan{b.data(), b.size()}; }
ApiSpan A(Bytes& b) { return ApiSpan{b.data(), b.size()}; }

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

int Conv(const std::string& rec, Bytes& w, Bytes& a, int dir)
{
    if (rec == "win") return ConvertWinCfg(W(w), A(a), dir);
    if (rec == "input") return ConvertInputSignalInfo(W(w), A(a), dir);
    if (rec == "net") return ConvertNetSignalCfg(1, W(w), A(a), dir);
    if (rec == "result") return ConvertNetSignalResult(W(w), A(a), dir);
    return ConvertPlanCfg(W(w), A(a), dir);
}

} // namespace

TEST(VcsRecords, BothDirectionsMatchTheVectors)
{
    auto gets = CachedVectors(kFile, "vcs_get_");
    auto sets = CachedVectors(kFile, "vcs_set_");
    ASSERT_GE(gets.size(), 20u);
    for (auto& c : gets) {
        SCOPED_TRACE(c.name);
        Bytes wire = c.Bytes("wire"), keep = wire, want = c.Bytes("api"), out(want.size(), 0xA5);
        ASSERT_EQ(0, Conv(c.Text("rec"), wire, out, 1));
        EXPECT_EQ(-1, FirstDiff(want, out));
        EXPECT_EQ(keep, wire);   // the reply is only read
    }
    for (auto& c : sets) {
        SCOPED_TRACE(c.name);
        Bytes api = c.Bytes("api"), in = api, want = c.Bytes("wire"), out(want.size(), 0xA5);
        ASSERT_EQ(0, Conv(c.Text("rec"), out, in, 0));
        EXPECT_EQ(-1, FirstDiff(want, out));
        EXPECT_EQ(api, in);
    }
    // 192.168.1.10 in an input signal's stream source: C0 A8 01 0A on the wire.
    auto addr = CachedVectors(kFile, "vcs_set_input_addr").at(0);
    Bytes api = addr.Bytes("api"), wire(344);
    ASSERT_EQ(0, ConvertInputSignalInfo(W(wire), A(api), 0));
    EXPECT_EQ(0, std::memcmp(&wire[56], "\xc0\xa8\x01\x0a", 4));
    Bytes back(584);
    ASSERT_EQ(0, ConvertInputSignalInfo(W(wire), A(back), 1));
    EXPECT_STREQ("192.168.1.10", reinterpret_cast<const char*>(&back[56]));
}

TEST(VcsRecords, DevicesScreensAndTheInputList)
{
    for (auto& c : CachedVectors(kFile, "vcs_dev_")) {
        SCOPED_TRACE(c.name);
        Bytes wire = c.Bytes("wire"), want = c.Bytes("api"), out(2500, 0xA5);
        ASSERT_EQ(0, ConvertVCSDevInfo(W(wire), A(out), 1));
        EXPECT_EQ(-1, FirstDiff(want, out));
        EXPECT_EQ(-1, ConvertVCSDevInfo(W(wire), A(out), 0));
    }
    for (auto& c : CachedVectors(kFile, "vcs_status_")) {
        SCOPED_TRACE(c.name);
        Bytes wire = c.Bytes("wire"), want = c.Bytes("api"), out(80, 0xA5);
        ASSERT_EQ(0, ConvertScreenInputStatus(W(wire), A(out), 1));
        EXPECT_EQ(-1, FirstDiff(want, out));
    }
    for (auto& c : CachedVectors(kFile, "vcs_ctrl_")) {
        SCOPED_TRACE(c.name);
        Bytes api = c.Bytes("api"), want = c.Bytes("wire"), out(80, 0xA5);
        ASSERT_EQ(0, ConvertScreenCtrl(W(out), A(api), 0));
        EXPECT_EQ(-1, FirstDiff(want, out));
        PutHost<uint32_t>(api.data(), 79);
        SetLastErrorNumber(0);
        EXPECT_EQ(-1, ConvertScreenCtrl(W(out), A(api), 0));
        EXPECT_EQ(6u, GetLastErrorNumber());   // this record's own error for a wrong size
    }
    // The input list: 224 records; one with a bad stream source fails the whole list.
    auto one = CachedVectors(kFile, "vcs_get_input_0").at(0);
    Bytes rec = one.Bytes("wire");
    Bytes list(77064, 0), out(130824);
    PutBe32(list.data(), 77064);
    for (int i = 0; i < 224; ++i) {
        std::memcpy(&list[4 + 344 * i], rec.data(), 344);
    }
    ASSERT_EQ(0, ConvertInputSignalList(W(list), A(out), 1));
    EXPECT_EQ(-1, FirstDiff(one.Bytes("api"), Bytes(out.begin() + 4 + 584 * 223, out.begin() + 4 + 584 * 224)));
    PutBe32(&list[4 + 344 * 100 + 48], 251);
    EXPECT_EQ(-1, ConvertInputSignalList(W(list), A(out), 1));
    EXPECT_EQ(6u, GetLastErrorNumber());
}

TEST(VcsRecords, MutationFuzzStaysInsideTheSpans)
{
    std::mt19937 rng(2210);
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(20);
    for (auto& c : CachedVectors(kFile, "vcs_get_")) {
        Bytes seed = c.Bytes("wire"), api(c.Bytes("api").size());
        for (int i = 0; i < 30 && std::chrono::steady_clock::now() < deadline; ++i) {
            Bytes w = seed;
            for (int e = 1 + int(rng() % 8); e > 0; --e) {
                w[rng() % w.size()] = uint8_t(rng() % 2 ? rng() : rng() % 6);
            }
            if (rng() % 4 == 0) {
                w.resize(rng() % (w.size() + 8));
            }
            int r = Conv(c.Text("rec"), w, api, 1);
            EXPECT_TRUE(r == 0 || r == -1);
        }
    }
    for (auto& c : CachedVectors(kFile, "vcs_dev_")) {
        Bytes seed = c.Bytes("wire"), api(2500);
        for (int i = 0; i < 30 && std::chrono::steady_clock::now() < deadline; ++i) {
            Bytes w = seed;
            for (int e = 1 + int(rng() % 8); e > 0; --e) {
                w[rng() % w.size()] = uint8_t(rng() % 2 ? rng() : rng() % 6);
            }
            w[14] = uint8_t(rng() % 7);
            int r = ConvertVCSDevInfo(W(w), A(api), 1);
            EXPECT_TRUE(r == 0 || r == -1);
        }
    }
}
