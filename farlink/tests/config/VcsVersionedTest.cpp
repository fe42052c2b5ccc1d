// The video control system's versioned records, the 1733/1735 lists with the ID
// filter, the scene conditions and the user configuration against the vectors
// of their own description; a bounded mutation fuzz of the readers.
#include <gtest/gtest.h>

#include <chrono>
#include <cstring>
#include <random>
#include <string>
#include <vector>

#include "base/globalcontrol/LastError.h"
#include "module/config/engine/ConvSpan.h"
#include "module/config/vcs/VCSUserCfg.h"
#include "module/config/vcs/VCSVersioned.h"
#include "VectorFile.h"

using cfgtest::CachedVectors;
using Bytes = std::vector<uint8_t>;

namespace {

// Runs the versioned record, list, condition and user converters on cases from one vector file and
// compares whole buffers, return values and the last error. Small helpers wrap byte vectors in
// spans, pick a converter by record number and fill the parameter block for the list calls.
// Throughout, direction 1 reads the wire into the API record and 0 writes the wire from it. Cases
// are picked by name prefix, and the keys a case has often decide its direction or expected
// outcome. The last test feeds randomly damaged replies to the same readers.
const char kFile[] = "matrix_vcs.vec";

WireSpan W(Bytes& b) { return WireSpan{b.data(), b.size()}; }
ApiSpan A(Bytes& b) { return ApiSpan{b.data(), b.size()}; }

uint32_t Num(const cfgtest::VectorCase& c, const char* k) { return uint32_t(std::stoul(c.Text(k))); }

// Any number without a case of its own goes to the 1780 converter, and ApiSize falls back the same
// way, so the two switches must stay in step.
int Ver(uint32_t rid, Bytes& w, Bytes& a, int dir, uint8_t level = 0)
{
    switch (rid) {
    case 1730: return ConvertVCSCfg1730(W(w), A(a), dir, level);
    case 1732: return ConvertVCSCfg1732(W(w), A(a), dir, level);
    case 1738: return ConvertVCSCfg1738(W(w), A(a), dir, level);
    case 1740: return ConvertVCSCfg1740(W(w), A(a), dir, level);
    case 1742: return ConvertVCSCfg1742(W(w), A(a), dir, level);
    case 1748: return ConvertVCSCtrl1748(W(w), A(a), dir, level);
    default: return ConvertVCSCfg1780(W(w), A(a), dir, level);
    }
}

// For 1780 the API record (3096 bytes) and the wire record (696) differ in size. The callers use
// this value as the wire size too for the other numbers, so a new record with unequal sizes needs
// its own exception there.
uint32_t ApiSize(uint32_t rid)
{
    switch (rid) {
    case 1730: return 160;
    case 1732: return 8324;
    case 1738: return 684;
    case 1740: return 36;
    case 1742: return 40;
    case 1748: return 72;
    default: return 3096;
    }
}

struct ListCall {
    int result;
    uint32_t count, statusOffset, error;
};

// The one wire buffer serves as received reply and as send buffer, so its size goes into both
// length fields. A non-null want turns the ID filter on through a 4-byte condition; the copy in
// cond lives until the converter returns. The count is read back afterwards because the filter can
// lower it.
ListCall List(uint32_t rid, int dir, uint32_t n, Bytes& wire, Bytes& api, const uint32_t* want = nullptr)
{
    CONFIG_PARAM c;
    std::memset(&c, 0, sizeof c);
    c.dwDirection = uint32_t(dir);
    c.dwCount = n;
    c.lpWireBuffer = wire.data();
    c.dwDVRReturn = uint32_t(wire.size());
    c.dwTempBufSize = uint32_t(wire.size());
    c.lpSdkBuffer = api.data();
    c.dwSdkBufSize = uint32_t(api.size());
    uint32_t cond = want != nullptr ? *want : 0;
    if (want != nullptr) {
        c.lpCondBuffer = &cond;
        c.dwCondBufferSize = 4;
        c.dwSingleCond = 1;
    }
    SetLastErrorNumber(0);
    const int r = rid == 1733 ? ConvertVCSCfg1733(&c) : ConvertVCSCfg1735(&c);
    return ListCall{r, c.dwCount, c.dwStatusOffset, GetLastErrorNumber()};
}

} // namespace

TEST(VcsVersioned, RecordsMatchTheVectorsBothWays)
{
    auto gets = CachedVectors(kFile, "ver_get_");
    auto sets = CachedVectors(kFile, "ver_set_");
    // The minimum counts keep the loops below from passing on an empty list when the file or a
    // prefix is not found.
    ASSERT_GE(gets.size(), 28u);
    ASSERT_GE(sets.size(), 21u);
    for (auto& c : gets) {
        SCOPED_TRACE(c.name);
        const uint32_t rid = Num(c, "rid");
        // The 0xA5 fill exposes API bytes that a converter leaves unwritten, and the copy in keep
        // shows that a get does not alter its input.
        Bytes wire = c.Bytes("wire"), keep = wire, out(ApiSize(rid), 0xA5);
        ASSERT_EQ(0, Ver(rid, wire, out, 1));
        EXPECT_EQ(c.Bytes("api"), out);
        EXPECT_EQ(keep, wire);
        // Round trip: what a get gives, sent and read again, gives the same.
        Bytes again(rid == 1780 ? 696 : ApiSize(rid), 0x5A);
        // Only the API records are compared after the round trip, so the rewritten wire record
        // need not equal the vector's bytes.
        ASSERT_EQ(0, Ver(rid, again, out, 0));
        Bytes back(out.size(), 0xA5);
        ASSERT_EQ(0, Ver(rid, again, back, 1));
        EXPECT_EQ(out, back);
    }
    for (auto& c : sets) {
        SCOPED_TRACE(c.name);
        const uint32_t rid = Num(c, "rid");
        Bytes api = c.Bytes("api"), in = api, want = c.Bytes("wire"), out(want.size(), 0xA5);
        ASSERT_EQ(0, Ver(rid, out, in, 0));
        EXPECT_EQ(want, out);
        EXPECT_EQ(api, in);
    }
    for (auto& c : CachedVectors(kFile, "ver_bad_")) {
        SCOPED_TRACE(c.name);
        const uint32_t rid = Num(c, "rid");
        // A refusal case may carry just one side. The other gets a zeroed buffer of the full size,
        // so its length is not what causes the refusal; 3096 identifies 1780, whose wire side is
        // 696. Having an api key makes the case a set.
        Bytes wire = c.Has("wire") ? c.Bytes("wire") : Bytes(ApiSize(rid) == 3096 ? 696 : ApiSize(rid));
        Bytes api = c.Has("api") ? c.Bytes("api") : Bytes(ApiSize(rid));
        SetLastErrorNumber(0);
        const uint32_t error = Num(c, "error");   // 0: the record is taken
        EXPECT_EQ(error == 0 ? 0 : -1, Ver(rid, wire, api, c.Has("api") ? 0 : 1));
        EXPECT_EQ(error, GetLastErrorNumber());
    }
    // A later level writes only the version byte, and reads nothing of a later record.
    Bytes lw(40, 0x11), la(40, 0x22);
    ASSERT_EQ(0, ConvertVCSCfg1742(W(lw), A(la), 0, 3));
    EXPECT_EQ(3, lw[2]);
    EXPECT_EQ(0x11, lw[0]);
    // The header now says length 0x002C = 44 and version 1, and the buffer grows to match. Reading
    // at level 2 must still succeed while leaving the API record at its 0x22 fill.
    lw[0] = 0, lw[1] = 44, lw[2] = 1, lw[3] = 0;
    lw.resize(44);
    ASSERT_EQ(0, ConvertVCSCfg1742(W(lw), A(la), 1, 2));
    EXPECT_EQ(Bytes(40, 0x22), la);
}

TEST(VcsVersioned, TheNetworkRecordsLengthAndAddresses)
{
    // Length 200 with the high byte 1 is 65735: at least 696, so taken.
    auto high = CachedVectors(kFile, "ver_1780_high").at(0);
    Bytes wire = high.Bytes("wire"), api(3096);
    ASSERT_EQ(0, ConvertVCSCfg1780(W(wire), A(api), 1, 0));
    EXPECT_EQ(high.Bytes("api"), api);
    wire[3] = 0;   // 200 alone is too short
    SetLastErrorNumber(0);
    // A bad length in the device's record gives error 6; a bad size in the caller's record,
    // further down, gives 17.
    EXPECT_EQ(-1, ConvertVCSCfg1780(W(wire), A(api), 1, 0));
    EXPECT_EQ(6u, GetLastErrorNumber());
    // 192.168.1.10 in a text-form field is 0A 01 A8 C0; 256.1.1.1, 1.2.3 and -1.2.3.4 are 0.
    auto addr = CachedVectors(kFile, "ver_1780_addr").at(0);
    Bytes in = addr.Bytes("api"), out(696);
    ASSERT_EQ(0, ConvertVCSCfg1780(W(out), A(in), 0, 0));
    EXPECT_EQ(addr.Bytes("wire"), out);
    // The first address sits at offset 8 with its last octet first, and the next three follow at
    // steps of 140: 148, 288 and 428. Those three hold the malformed texts and must come out as
    // zero.
    EXPECT_EQ(0, std::memcmp(&out[8], "\x0a\x01\xa8\xc0", 4));
    for (int k = 1; k < 4; ++k) {
        EXPECT_EQ(0, std::memcmp(&out[8 + 140 * k], "\0\0\0\0", 4)) << k;
    }
    EXPECT_EQ(0x02, out[0]);
    EXPECT_EQ(0xB8, out[1]);   // 696
    // An API size word below 3096 is refused.
    PutHost<uint32_t>(in.data(), 3095);
    SetLastErrorNumber(0);
    EXPECT_EQ(-1, ConvertVCSCfg1780(W(out), A(in), 0, 0));
    EXPECT_EQ(17u, GetLastErrorNumber());
}

TEST(VcsVersioned, ListsWithTheirIdFilterAndStatusOffset)
{
    auto gets = CachedVectors(kFile, "list_get_");
    ASSERT_EQ(6u, gets.size());
    for (const char* p : {"list_get_", "list_own_", "list_filter_"}) {
        for (auto& c : CachedVectors(kFile, p)) {
            SCOPED_TRACE(c.name);
            const uint32_t rid = Num(c, "rid"), n = Num(c, "n");
            const uint32_t size = rid == 1733 ? 100 : 104;
            // The spare byte keeps the buffer non-empty even for n = 0, where data() of an empty
            // vector may be null. It is dropped again before the comparison.
            Bytes reply = c.Bytes("reply"), api(size * n + 1, 0xA5);
            uint32_t want = c.Has("want") ? Num(c, "want") : 0;
            // The filter depends on the want key being there, not on its value, so an ID of 0
            // would still be passed as a condition.
            ListCall r = List(rid, 1, n, reply, api, c.Has("want") ? &want : nullptr);
            ASSERT_EQ(0, r.result);
            api.pop_back();
            EXPECT_EQ(c.Bytes("api"), api);
            EXPECT_EQ(Num(c, "count"), r.count);
            EXPECT_EQ(Num(c, "status"), r.statusOffset);
        }
    }
    auto filter = CachedVectors(kFile, "list_filter_1733").at(0);
    EXPECT_EQ(3u, Num(filter, "count"));   // the items of ID 7
    for (auto& c : CachedVectors(kFile, "list_set_")) {
        SCOPED_TRACE(c.name);
        const uint32_t rid = Num(c, "rid"), n = Num(c, "n");
        // A set case without a wire key expects no output at all, so the converter is given an
        // empty buffer.
        Bytes api = c.Bytes("api"), want = c.Has("wire") ? c.Bytes("wire") : Bytes(), wire(want.size());
        ASSERT_EQ(0, List(rid, 0, n, wire, api).result);
        EXPECT_EQ(want, wire);
    }
    for (auto& c : CachedVectors(kFile, "list_bad_")) {
        SCOPED_TRACE(c.name);
        const uint32_t rid = Num(c, "rid"), n = Num(c, "n"), size = rid == 1733 ? 100 : 104;
        const bool set = c.Has("api");
        Bytes a = set ? c.Bytes("api") : Bytes(size * n), w = set ? Bytes(size * n) : c.Bytes("reply");
        ListCall r = List(rid, set ? 0 : 1, n, w, a);
        EXPECT_EQ(-1, r.result);
        EXPECT_EQ(Num(c, "error"), r.error);
    }
    // Counts past 256 and replies too short for their items.
    Bytes big(4 + 104 * 3), api(104 * 300);
    // The API buffer has room for 300 items, so 257 is refused for the count itself.
    EXPECT_EQ(17u, List(1735, 1, 257, big, api).error);
    // Four items need 4 + 4 * 104 = 420 bytes, but the reply has 316, enough for three.
    EXPECT_EQ(6u, List(1735, 1, 4, big, api).error);
    Bytes small(100);
    // Here the caller's buffer is the short side: two items of 100 bytes need 200, and it has 100.
    EXPECT_EQ(17u, List(1733, 1, 2, big, small).error);
}

TEST(VcsVersioned, SceneConditionsAndUserConfiguration)
{
    for (const char* p : {"cond_", "cond2_"}) {
        for (auto& c : CachedVectors(kFile, p)) {
            SCOPED_TRACE(c.name);
            const bool two = c.name.rfind("cond2_", 0) == 0;
            const uint32_t n = Num(c, "n");
            Bytes api = c.Bytes("api");
            const uint8_t level = c.Has("level") ? uint8_t(Num(c, "level")) : 0;
            // A count of 0 still gets room for one entry on the wire.
            const size_t items = n == 0 ? 1 : n;
            // The wire must start as zeros and not as a fill pattern, because the 32-byte form
            // keeps a length it finds already set.
            Bytes wire(items * (two ? 4 : 32), 0);
            SetLastErrorNumber(0);
            const int r = two ? ConvertVCSCfgCond2(n, wire.data(), api.data())
                              : ConvertVCSCfgCond(n, wire.data(), api.data(), 0, level);
            if (c.Has("error")) {
                EXPECT_EQ(-1, r);
                EXPECT_EQ(Num(c, "error"), GetLastErrorNumber());
            } else {
                ASSERT_EQ(0, r);
                EXPECT_EQ(c.Bytes("wire"), wire);
            }
        }
    }
    Bytes w(32), a(32);
    EXPECT_EQ(-1, ConvertVCSCfgCond(1, w.data(), a.data(), 1, 0));   // no device-to-API form
    // A length the caller already set stays, and the size word is then not asked.
    PutBe16(w.data(), 40);
    ASSERT_EQ(0, ConvertVCSCfgCond(1, w.data(), a.data(), 0, 0));
    EXPECT_EQ(40, GetBe16(w.data()));

    for (auto& c : CachedVectors(kFile, "user_get_")) {
        SCOPED_TRACE(c.name);
        Bytes wire = c.Bytes("wire"), api(kVCSUserCfgApi, 0xA5);
        ASSERT_EQ(0, ConvertVCSUserCfg(W(wire), A(api), 1));
        EXPECT_EQ(c.Bytes("api"), api);
    }
    for (auto& c : CachedVectors(kFile, "user_set_")) {
        SCOPED_TRACE(c.name);
        Bytes api = c.Bytes("api"), wire(kVCSUserCfgWire, 0xA5);
        ASSERT_EQ(0, ConvertVCSUserCfg(W(wire), A(api), 0));
        EXPECT_EQ(c.Bytes("wire"), wire);
        // Both texts travel scrambled and come back as they were.
        Bytes back(kVCSUserCfgApi);
        ASSERT_EQ(0, ConvertVCSUserCfg(W(wire), A(back), 1));
        // The two texts fill the 48 bytes from offset 4 in both records, which is why the same
        // range can be compared on either side.
        EXPECT_EQ(0, std::memcmp(&back[4], &api[4], 48));
        EXPECT_NE(0, std::memcmp(&wire[4], &api[4], 48));
    }
    SetLastErrorNumber(0);
    Bytes api(kVCSUserCfgApi);
    EXPECT_EQ(-1, ConvertVCSUserCfg(WireSpan{nullptr, 0}, A(api), 1));
    EXPECT_EQ(17u, GetLastErrorNumber());
}

TEST(VcsVersioned, MutatedRepliesAreReadSafely)
{
    // The fixed seed keeps the damage repeatable, while the five-second limit decides how many of
    // the 200 rounds a slow machine completes.
    std::mt19937 rng(9301);
    const auto until = std::chrono::steady_clock::now() + std::chrono::seconds(5);
    auto gets = CachedVectors(kFile, "ver_get_");
    auto lists = CachedVectors(kFile, "list_");
    auto users = CachedVectors(kFile, "user_get_");
    int runs = 0;
    for (int round = 0; round < 200 && std::chrono::steady_clock::now() < until; ++round) {
        // Overwrites one to eight bytes, about half of them within the first eight, where lengths,
        // versions and counts are found. One time in four it also cuts the buffer to a random
        // length, possibly to nothing; the empty check prevents a modulo by zero.
        auto mutate = [&](Bytes& b) {
            const int k = 1 + int(rng() % 8);
            for (int i = 0; i < k && !b.empty(); ++i) {
                b[rng() % std::min<size_t>(b.size(), (rng() & 1) ? 8 : b.size())] = uint8_t(rng());
            }
            if (rng() % 4 == 0) {
                b.resize(rng() % (b.size() + 1));
            }
        };
        for (auto& c : gets) {
            const uint32_t rid = Num(c, "rid");
            Bytes wire = c.Bytes("wire"), api(ApiSize(rid));
            mutate(wire);
            const int r = Ver(rid, wire, api, 1, uint8_t(rng() % 2));
            // Damage may miss whatever the converter checks, so acceptance is as valid as a
            // refusal with 6 or 17.
            EXPECT_TRUE(r == 0 || GetLastErrorNumber() == 6 || GetLastErrorNumber() == 17) << c.name;
            ++runs;
        }
        for (auto& c : lists) {
            // The prefix also matches set cases, which have no reply to damage.
            if (!c.Has("reply")) {
                continue;
            }
            const uint32_t rid = Num(c, "rid"), size = rid == 1733 ? 100 : 104;
            Bytes reply = c.Bytes("reply");
            mutate(reply);
            // The count asked for is 0 to 7 whatever the reply says, and the API buffer holds
            // eight items, so it is large enough for each request.
            const uint32_t n = rng() % 8;
            Bytes api(size * 8);
            const uint32_t want = rng() % 10;
            List(rid, 1, n, reply, api, (rng() & 1) ? &want : nullptr);
            ++runs;
        }
        if (round < 10) {
            for (auto& c : users) {
                Bytes wire = c.Bytes("wire"), api(kVCSUserCfgApi);
                mutate(wire);
                ConvertVCSUserCfg(W(wire), A(api), 1);
                ++runs;
            }
        }
    }
    EXPECT_GT(runs, 0);
}
