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

// All the tests read this one vector file and pick their cases by name prefix, so a renamed case
// silently moves to another loop or drops out of the run.
const char kFile[] = "matrix_vcs.vec";

// W and A wrap a vector without owning it. Take the span only after the last insert or resize,
// since either can move the storage. The non-const reference also keeps temporaries from binding.
WireSpan W(Bytes& b) { return WireSpan{b.data(), b.size()}; }
ApiSpan A(Bytes& b) { return ApiSpan{b.data(), b.size()}; }

// Returns -1 for equal buffers, otherwise the first differing offset. When the sizes differ, the
// contents are not looked at and the shorter length comes back: 344 bytes against 340 gives 340
// even if byte 0 differs too.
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

// The wire buffer comes first whichever way the data goes: dir 1 reads w into a, dir 0 writes w
// from a. A record name that matches none of the four is converted as a plan, so a new kind of
// record needs its own line here.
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
    // Without a minimum count, a missing prefix would leave the loop below with nothing to do and
    // the test would pass.
    ASSERT_GE(gets.size(), 20u);
    for (auto& c : gets) {
        SCOPED_TRACE(c.name);
        // The output starts as 0xA5, so a byte the converter forgets to write shows up as a
        // difference instead of passing as a zero.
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
    // An input signal takes 344 bytes on the wire and 584 in the API form. The address sits at
    // offset 56 in both, as four bytes on the wire and as text in the API record.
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
        // FirstDiff compares sizes too, so the expected record must fill all 2500 bytes.
        Bytes wire = c.Bytes("wire"), want = c.Bytes("api"), out(2500, 0xA5);
        ASSERT_EQ(0, ConvertVCSDevInfo(W(wire), A(out), 1));
        EXPECT_EQ(-1, FirstDiff(want, out));
        // Device information converts only from the wire; the opposite direction is refused.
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
        // The API record opens with its own size in host order. 79 is one less than the 80 it
        // should hold.
        PutHost<uint32_t>(api.data(), 79);
        // Cleared first, so that the error read afterwards can only come from this call.
        SetLastErrorNumber(0);
        EXPECT_EQ(-1, ConvertScreenCtrl(W(out), A(api), 0));
        EXPECT_EQ(6u, GetLastErrorNumber());   // this record's own error for a wrong size
    }
    // The input list: 224 records; one with a bad stream source fails the whole list.
    auto one = CachedVectors(kFile, "vcs_get_input_0").at(0);
    Bytes rec = one.Bytes("wire");
    // 224 records of 344 bytes make 77056; the leading length word and four trailing bytes bring
    // it to 77064. On the API side 224 * 584 + 8 gives 130824.
    Bytes list(77064, 0), out(130824);
    PutBe32(list.data(), 77064);
    for (int i = 0; i < 224; ++i) {
        std::memcpy(&list[4 + 344 * i], rec.data(), 344);
    }
    ASSERT_EQ(0, ConvertInputSignalList(W(list), A(out), 1));
    // Checks the last record, index 223, which lands in the right place only if every stride
    // before it was right.
    EXPECT_EQ(-1, FirstDiff(one.Bytes("api"), Bytes(out.begin() + 4 + 584 * 223, out.begin() + 4 + 584 * 224)));
    // Spoils one word of record 100, in the middle of the list, so the records before it are still
    // good when the call fails.
    PutBe32(&list[4 + 344 * 100 + 48], 251);
    EXPECT_EQ(-1, ConvertInputSignalList(W(list), A(out), 1));
    EXPECT_EQ(6u, GetLastErrorNumber());
}

TEST(VcsRecords, MutationFuzzStaysInsideTheSpans)
{
    // The fixed seed repeats the same mutations on each run, unless the deadline shared by both
    // loops cuts it short.
    std::mt19937 rng(2210);
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(20);
    for (auto& c : CachedVectors(kFile, "vcs_get_")) {
        Bytes seed = c.Bytes("wire"), api(c.Bytes("api").size());
        for (int i = 0; i < 30 && std::chrono::steady_clock::now() < deadline; ++i) {
            Bytes w = seed;
            for (int e = 1 + int(rng() % 8); e > 0; --e) {
                // About half of the edits store an arbitrary byte and the rest a value from 0 to
                // 5, which is more likely to pass as a small count or kind and reach deeper code.
                w[rng() % w.size()] = uint8_t(rng() % 2 ? rng() : rng() % 6);
            }
            // One round in four also changes the length, to anything from 0 to seven bytes over.
            // This has to follow the edits: on an emptied vector, rng() % w.size() would divide by
            // zero.
            if (rng() % 4 == 0) {
                w.resize(rng() % (w.size() + 8));
            }
            int r = Conv(c.Text("rec"), w, api, 1);
            // A mutated record may be accepted or refused, so either result is right, but no third
            // value is.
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
            // Set after the random edits so that they cannot overwrite it; byte 14 is between 0
            // and 6 in every round.
            w[14] = uint8_t(rng() % 7);
            int r = ConvertVCSDevInfo(W(w), A(api), 1);
            EXPECT_TRUE(r == 0 || r == -1);
        }
    }
}

namespace {

// std::stoul reads base ten here and throws on text with no leading number. Hexadecimal would not
// work: "0x10" stops at the x and gives 0.
uint32_t Num(const cfgtest::VectorCase& c, const char* k) { return uint32_t(std::stoul(c.Text(k))); }

// The single and list records by config id; the lists of 1619 and 1621 read
// their entries after a count word.
int One(uint32_t cid, Bytes& w, Bytes& a, int dir)
{
    switch (cid) {
    case 1601: return ConvertVCSCfg1601(W(w), A(a), dir);
    case 1610: return ConvertVCSCfg1610(W(w), A(a), dir);
    case 1612: return ConvertVCSCfg1612(W(w), A(a), dir);
    case 1618: return ConvertVCSCfg1618(W(w), A(a), dir);
    case 1619: return ConvertVCSCfg1619(1, W(w), A(a), dir);
    case 1621: return ConvertDispScreenCfg(1, W(w), A(a), dir);
    case 1650: return ConvertVCSCfg1650(1, W(w), A(a), dir);
    case 1652: return ConvertVCSCfg1652(1, W(w), A(a), dir);
    case 1654: return ConvertVCSCfg1654(1, W(w), A(a), dir);
    default: return ConvertVCSCfg1656(W(w), A(a), dir);
    }
}

} // namespace

TEST(VcsRecords, SingleAndListRecords)
{
    auto gets = CachedVectors(kFile, "one_get_");
    ASSERT_GE(gets.size(), 30u);
    for (auto& c : gets) {
        SCOPED_TRACE(c.name);
        const uint32_t cid = Num(c, "cid");
        Bytes wire = c.Bytes("wire"), want = c.Bytes("api"), out(want.size(), 0xA5);
        if (cid == 1619 || cid == 1621) {
            // The vectors hold a bare entry, so a big-endian count of 1 goes in front, matching
            // the count argument One passes. The write direction below adds no such word.
            wire.insert(wire.begin(), {0, 0, 0, 1});
        }
        ASSERT_EQ(0, One(cid, wire, out, 1));
        EXPECT_EQ(-1, FirstDiff(want, out));
    }
    for (auto& c : CachedVectors(kFile, "one_set_")) {
        SCOPED_TRACE(c.name);
        const uint32_t cid = Num(c, "cid");
        Bytes api = c.Bytes("api"), want = c.Bytes("wire"), out(want.size(), 0xA5);
        if (cid == 1618) {
            EXPECT_EQ(-1, One(cid, out, api, 0));   // read only
            continue;
        }
        ASSERT_EQ(0, One(cid, out, api, 0));
        EXPECT_EQ(-1, FirstDiff(want, out));
    }
    // 1607 and 1617: the caller's word in network order.
    Bytes w4(4), a4(4);
    // Four different bytes, so a missing swap on a little-endian host would show as 44 33 22 11.
    PutHost<uint32_t>(a4.data(), 0x11223344);
    ASSERT_EQ(0, ConvertVCSCfg1607(W(w4), A(a4), 0));
    EXPECT_EQ(0x11223344u, GetBe32(w4.data()));
    EXPECT_EQ(-1, ConvertVCSCfg1607(W(w4), A(a4), 1));
    // Missing buffers of the display screens: 17.
    SetLastErrorNumber(0);
    EXPECT_EQ(-1, ConvertDispScreenCfg(1, WireSpan{nullptr, 0}, A(a4), 1));
    EXPECT_EQ(17u, GetLastErrorNumber());
}

TEST(VcsRecords, ScreensAndTheDeviceVersionRule)
{
    for (auto& c : CachedVectors(kFile, "scr_")) {
        SCOPED_TRACE(c.name);
        if (c.name.compare(0, 8, "scr_get_") == 0) {
            Bytes wire = c.Bytes("wire"), keep = wire, want = c.Bytes("api"), out(9912, 0xA5);
            ASSERT_EQ(0, ConvertVCSCfg1606(W(wire), A(out), 1));
            EXPECT_EQ(-1, FirstDiff(want, out));
            EXPECT_EQ(keep, wire);
        } else if (c.name.compare(0, 8, "scr_set_") == 0) {
            Bytes api = c.Bytes("api"), keep = api, want = c.Bytes("wire"), out(9912, 0xA5);
            ASSERT_EQ(0, ConvertVCSCfg1606(W(out), A(api), 0));
            EXPECT_EQ(-1, FirstDiff(want, out));
            EXPECT_EQ(keep, api);
        } else {
            // Room for 16 screens of 9912 bytes plus eight: 158592 + 8 = 158600. The screens start
            // at offset 4.
            Bytes wire = c.Bytes("wire"), out(158600, 0xA5);
            const uint32_t version = Num(c, "version");
            SetLastErrorNumber(0);
            if (Num(c, "error") != 0) {
                // From 0x04012E05 the third screen's wrong length fails the call.
                EXPECT_EQ(-1, ConvertVCSCfg1605(W(wire), A(out), 1, version));
                EXPECT_EQ(6u, GetLastErrorNumber());
            } else {
                // Below it the screen is skipped and stays zero.
                ASSERT_EQ(0, ConvertVCSCfg1605(W(wire), A(out), 1, version));
                EXPECT_EQ(-1, FirstDiff(c.Bytes("api"), out));
                // The third screen covers bytes 19828 to 29739. The buffer began as 0xA5, so these
                // zeros were written by the converter.
                EXPECT_EQ(Bytes(9912, 0), Bytes(out.begin() + 4 + 9912 * 2, out.begin() + 4 + 9912 * 3));
            }
        }
    }
    // A window's byte 23 is lost both ways, and bytes 28 to 43 come out zero.
    Bytes win(44, 0x77), api(44, 0);
    PutBe32(win.data(), 44);
    ASSERT_EQ(0, ConvertWinCfg(W(win), A(api), 1));
    EXPECT_EQ(0, api[23]);
    EXPECT_EQ(Bytes(16, 0), Bytes(api.begin() + 28, api.end()));
    // The record just read becomes the input for the way back. win[23] still holds 0x77 at this
    // point, so the zero expected below proves that the byte is overwritten, not merely skipped.
    api[23] = 9;
    ASSERT_EQ(0, ConvertWinCfg(W(win), A(api), 0));
    EXPECT_EQ(0, win[23]);
}

TEST(VcsRecords, AbilitiesAndTheDecodeChannelList)
{
    for (const char* prefix : {"vcsab1536_", "vcsab1552_"}) {
        auto cases = CachedVectors(kFile, prefix);
        ASSERT_GE(cases.size(), 3u);
        for (auto& c : cases) {
            SCOPED_TRACE(c.name);
            Bytes reply = c.Bytes("reply"), want = c.Bytes("api"), out(want.size(), 0xA5);
            // Tells the two prefixes apart by character 7, which is '3' in vcsab1536_ and '5' in
            // vcsab1552_. A further prefix would need this test changed.
            const bool first = prefix[5] == '1' && prefix[7] == '3';
            ASSERT_EQ(0, first ? ConvertVCSAbility(W(reply), A(out), 1) : ConvertVCSAbility2(W(reply), A(out), 1));
            EXPECT_EQ(-1, FirstDiff(want, out));
            // A reply one byte short must be refused, not converted in part.
            Bytes shortReply(reply.begin(), reply.end() - 1);
            EXPECT_EQ(-1, first ? ConvertVCSAbility(W(shortReply), A(out), 1)
                                : ConvertVCSAbility2(W(shortReply), A(out), 1));
        }
    }
    // 1749: each entry is a V41 decode channel record; a bad length stops the list.
    Bytes wire(2 * 560, 0), api(2 * 680, 0xA5);
    PutBe32(wire.data(), 560);
    PutBe32(&wire[560], 560);
    wire[560 + 4] = 2;                 // a kind-2 source, carried as it is
    wire[560 + 8 + 10] = 0x42;
    ASSERT_EQ(0, ConvertVCSCfg1749(2, W(wire), A(api)));
    EXPECT_EQ(680u, GetHost<uint32_t>(&api[680]));
    EXPECT_EQ(0x42, api[680 + 8 + 10]);
    // Only the second entry's length is wrong, by one byte, so the first still converts before the
    // call fails. The error is 17 here, where the input list gives 6.
    PutBe32(&wire[560], 559);
    SetLastErrorNumber(0);
    EXPECT_EQ(-1, ConvertVCSCfg1749(2, W(wire), A(api)));
    EXPECT_EQ(17u, GetLastErrorNumber());
}
