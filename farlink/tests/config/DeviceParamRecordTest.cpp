// The further device parameter records and the adapters of their older roads
// against the vectors of their own description: both directions byte for byte,
// the head and size refusals, the per-record rules, the rows through the
// selector and family tables on both sides of their thresholds, the roads with
// their older commands and bodies, and a bounded mutation fuzz.
#include <gtest/gtest.h>

#include <chrono>
#include <cstring>
#include <random>
#include <string>
#include <vector>

#include "base/globalcontrol/LastError.h"
#include "module/config/ConfigSelectors.h"
#include "module/config/device/DeviceParamCfg.h"
#include "module/config/engine/FieldKinds.h"
#include "ConfigDriver.h"
#include "VectorFile.h"

using cfgtest::CachedVectors;
using Bytes = std::vector<uint8_t>;

namespace {

const char kFile[] = "base_devparam.vec";

// Both views borrow the vector's storage, so the vector must outlive the call and must not be
// resized while a view is in use. They take a non-const reference, so a temporary such as
// c.Bytes("wire") has to be put in a named variable first.
WireSpan W(Bytes& b) { return WireSpan{b.data(), b.size()}; }
ApiSpan A(Bytes& b) { return ApiSpan{b.data(), b.size()}; }

// The wire span comes first in either direction; the last argument decides which span is read and
// which is written. Where the tests below pass plain numbers, 1 means wire to API and 0 means API
// to wire. The tests expect 0 on success and -1 with a last error number on refusal.
typedef int (*Conv)(WireSpan, ApiSpan, int);

// The wire and API sizes are kept apart because they differ for four records: 4186, 4193, 4197 and
// 4212. A 4193 wire image, for instance, has 644 bytes and expands to 3204.
struct Rec {
    uint32_t cfg;
    Conv conv;
    size_t wireSize;
    size_t apiSize;
};
const Rec kRecs[] = {
    {4103, ConvertCfg4103, 272, 272},   {4104, ConvertCfg4104, 152, 152},   {4106, ConvertCfg4106, 24, 24},
    {4107, ConvertCfg4107, 36, 36},     {4109, ConvertCfg4109, 132, 132},   {4110, ConvertCfg4110, 68, 68},
    {4214, ConvertCfg4214, 12, 12},     {4176, ConvertCfg4176, 508, 508},   {4202, ConvertCfg4202, 2620, 2620},
    {4178, ConvertCfg4178, 288, 288},   {4186, ConvertCfg4186, 876, 1020},  {4187, ConvertCfg4187, 280, 280},
    {4189, ConvertCfg4189, 1372, 1372}, {4191, ConvertCfg4191, 420, 420},   {4193, ConvertCfg4193, 644, 3204},
    {4197, ConvertCfg4197, 240, 492},   {4209, ConvertCfg4209, 2564, 2564}, {4210, ConvertCfg4210, 1284, 1284},
    {4211, ConvertCfg4211, 4760, 4760}, {4212, ConvertCfg4212, 328, 1224},
};

// A number that is not in kRecs throws, so a mistyped table row ends its test with an exception
// instead of running against the wrong record.
const Rec& RecOf(uint32_t cfg)
{
    for (const Rec& r : kRecs) {
        if (r.cfg == cfg) {
            return r;
        }
    }
    throw std::runtime_error("no record");
}

// The closing underscore ends the number, so a prefix for one record cannot match a longer number
// that starts with the same digits. P("rec", 4103) gives "rec4103_", and adding "get_0" names a
// single vector.
std::string P(const char* what, uint32_t cfg) { return std::string(what) + std::to_string(cfg) + "_"; }

// Returns the offset of the first differing byte, or -1 when both are equal, so a failed
// expectation prints where to look. When the sizes differ the contents are not compared at all:
// 508 bytes against 507 gives 507, even if an earlier byte differs as well.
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

// The older record is the first argument and the newer one the second, whichever way the data
// goes: 1 converts older to newer, 0 newer to older. No sizes are passed, so both buffers must
// have the full size of their record.
typedef int (*Adapter)(uint8_t*, uint8_t*, int);
// The tag is text because it is pasted into the vector names, as in "adapt4186_up_0". Both sizes
// are in bytes.
struct Adapt {
    const char* tag;
    Adapter fn;
    size_t olderSize;
    size_t newerSize;
};
// An adapter's older size can be another record's current size: the older side of 4202 is the
// 508-byte record that 4176 converts, and the schedule road test below relies on that.
const Adapt kAdapters[] = {
    {"4186", ConvertCfg4186Legacy, 272, 1020}, {"4187", ConvertCfg4187Legacy, 152, 280},
    {"4189", ConvertCfg4189Legacy, 36, 1372},  {"4191", ConvertCfg4191Legacy, 212, 420},
    {"4178", ConvertCfg4178Legacy, 24, 288},   {"4180", ConvertCfg4180Legacy, 344, 564},
    {"4111", ConvertCfg4111Legacy, 868, 892},  {"4200", ConvertCfg4200Legacy, 400, 784},
    {"4192", ConvertCfg4192Legacy, 92, 356},   {"4197", ConvertCfg4197Legacy, 152, 492},
    {"4193", ConvertCfg4193Legacy, 132, 3204}, {"4176", ConvertCfg4176Legacy, 268, 508},
    {"4202", ConvertCfg4202Legacy, 508, 2620}, {"1114", ConvertCfg1114Legacy, 244, 320},
    {"4198", ConvertCfg4198Legacy, 1156, 5508},
};

} // namespace

TEST(DeviceParamRecords, BothDirectionsMatchTheVectors)
{
    for (const Rec& r : kRecs) {
        auto cases = CachedVectors(kFile, P("rec", r.cfg));
        // Without a minimum count, a wrong prefix or an empty vector file would let the loop run
        // zero times and the test pass.
        ASSERT_GE(cases.size(), 6u) << r.cfg;
        for (auto& c : cases) {
            SCOPED_TRACE(c.name);
            // Vectors with an error number describe refusals and are covered by the next test.
            if (c.Has("error")) {
                continue;
            }
            // The direction is read from the vector's name; a name without "_get_" is taken as a
            // set and must hold both an API and a wire image.
            if (c.name.find("_get_") != std::string::npos) {
                // The target starts as 0xA5 rather than zero, so a byte the converter forgets to
                // write shows up as a difference, even where the vector expects zero.
                Bytes wire = c.Bytes("wire"), out(r.apiSize, 0xA5);
                ASSERT_EQ(0, r.conv(W(wire), A(out), CONV_WIRE_TO_API));
                EXPECT_EQ(-1, FirstDiff(c.Bytes("api"), out));
            } else {
                // The converter gets a writable view of its source, so a copy is kept to prove
                // that a set does not byte-swap the caller's record in place.
                Bytes in = c.Bytes("api"), keep = in, out(r.wireSize, 0xA5);
                ASSERT_EQ(0, r.conv(W(out), A(in), CONV_API_TO_WIRE));
                EXPECT_EQ(-1, FirstDiff(c.Bytes("wire"), out));
                EXPECT_EQ(keep, in);
            }
        }
    }
}

TEST(DeviceParamRecords, WrongHeadsAndSizesLeaveTheTargetUntouched)
{
    for (const Rec& r : kRecs) {
        for (auto& c : CachedVectors(kFile, P("rec", r.cfg))) {
            if (!c.Has("error")) {
                continue;
            }
            SCOPED_TRACE(c.name);
            // The number is cleared before the call, so one left by an earlier refusal cannot
            // satisfy the check at the end of the loop.
            SetLastErrorNumber(0);
            // An error vector holds just its source image, and which one it is gives the
            // direction: a wire image means a get, otherwise it is a set.
            if (c.Has("wire")) {
                Bytes wire = c.Bytes("wire"), out(r.apiSize, 0xA5);
                EXPECT_EQ(-1, r.conv(W(wire), A(out), CONV_WIRE_TO_API));
                // The whole target is compared with its fill, so a converter has to finish its
                // checks before it writes the first byte.
                EXPECT_EQ(Bytes(r.apiSize, 0xA5), out);
            } else {
                Bytes in = c.Bytes("api"), out(r.wireSize, 0xA5);
                EXPECT_EQ(-1, r.conv(W(out), A(in), CONV_API_TO_WIRE));
                EXPECT_EQ(Bytes(r.wireSize, 0xA5), out);
            }
            EXPECT_EQ(std::stoul(c.Text("error")), GetLastErrorNumber());
        }
        // A reply one byte short and a caller record one byte short.
        Bytes seed = CachedVectors(kFile, P("rec", r.cfg) + "get_0").at(0).Bytes("wire");
        // Cutting the last byte leaves the head as it was, so the refusal must come from the
        // span's real size and not from the length the head claims. For 4106 that is 23 bytes
        // where 24 are needed.
        Bytes shortWire(seed.begin(), seed.end() - 1), api(r.apiSize, 0xA5);
        SetLastErrorNumber(0);
        EXPECT_EQ(-1, r.conv(W(shortWire), A(api), CONV_WIRE_TO_API)) << r.cfg;
        EXPECT_EQ(6u, GetLastErrorNumber()) << r.cfg;
        Bytes in = CachedVectors(kFile, P("rec", r.cfg) + "set_0").at(0).Bytes("api");
        // The same cut on the caller's side. The two sides report different numbers: a short reply
        // from the device gives 6, a short record from the caller gives 17.
        in.pop_back();
        Bytes wire(r.wireSize, 0xA5);
        EXPECT_EQ(-1, r.conv(W(wire), A(in), CONV_API_TO_WIRE)) << r.cfg;
        EXPECT_EQ(17u, GetLastErrorNumber()) << r.cfg;
        EXPECT_EQ(Bytes(r.wireSize, 0xA5), wire);
    }
}

TEST(DeviceParamRecords, PerRecordRules)
{
    // Schedule types: wire 9 reads as 6, API 6 goes out as 9, 7 passes.
    auto g = CachedVectors(kFile, "rec4176_get_types").at(0);
    // Bytes 10 and 14 are neighbouring entries four bytes apart, 40 and 48 neighbouring entries
    // eight bytes apart. Both kinds of entry follow the same type rule.
    Bytes w = g.Bytes("wire"), a(508);
    ASSERT_EQ(0, ConvertCfg4176(W(w), A(a), 1));
    EXPECT_EQ(6, a[10]);
    EXPECT_EQ(7, a[14]);
    EXPECT_EQ(6, a[40]);
    EXPECT_EQ(6, a[48]);   // a wire 6 stays 6 on a get
    auto s = CachedVectors(kFile, "rec4176_set_types").at(0);
    Bytes sa = s.Bytes("api"), sw(508);
    // The mapping is not one to one: 6 and 9 both go out as 9, and both read back as 6. An API 9
    // therefore returns as 6 after a set and a get.
    ASSERT_EQ(0, ConvertCfg4176(W(sw), A(sa), 0));
    EXPECT_EQ(9, sw[10]);
    EXPECT_EQ(7, sw[14]);
    EXPECT_EQ(9, sw[40]);
    EXPECT_EQ(9, sw[48]);   // an API 9 goes out as 9

    // 4103: bits 0 and 3 of the word at 44 are flags 1, 0, 0, 1.
    auto b = CachedVectors(kFile, "rec4103_get_bits").at(0);
    Bytes bw = b.Bytes("wire"), ba(272);
    ASSERT_EQ(0, ConvertCfg4103(W(bw), A(ba), 1));
    // Bit n of the word goes to byte 44 + n, lowest bit first, so four bits take up the same four
    // bytes that the word did.
    EXPECT_EQ(Bytes({1, 0, 0, 1}), Bytes(ba.begin() + 44, ba.begin() + 48));

    // 4202: totals of 2621 and a longer reply are taken; 2619 gives 6.
    for (const char* n : {"rec4202_get_head2621", "rec4202_get_headlong"}) {
        auto c = CachedVectors(kFile, n).at(0);
        // The target has exactly 2620 bytes although the reply announces or holds more, so the
        // surplus must be dropped and not written.
        Bytes cw = c.Bytes("wire"), ca(2620, 0xA5);
        ASSERT_EQ(0, ConvertCfg4202(W(cw), A(ca), 1)) << n;
        EXPECT_EQ(c.Bytes("api"), ca) << n;
    }
    auto r = CachedVectors(kFile, "rec4202_head_2619").at(0);
    Bytes rw = r.Bytes("wire"), ra(2620, 0xA5);
    SetLastErrorNumber(0);
    EXPECT_EQ(-1, ConvertCfg4202(W(rw), A(ra), 1));
    EXPECT_EQ(6u, GetLastErrorNumber());
    // The set writes the 16-bit length 2620 with version 0 and passes byte 2492.
    Bytes in = CachedVectors(kFile, "rec4202_set_0").at(0).Bytes("api"), out(2620);
    ASSERT_EQ(0, ConvertCfg4202(W(out), A(in), 0));
    // 2620 is 0x0A3C, stored high byte first in two bytes, with the remaining two bytes of the
    // head zero. Records with a 32-bit length would start with 00 00 0A 3C instead.
    EXPECT_EQ(Bytes({0x0A, 0x3C, 0, 0}), Bytes(out.begin(), out.begin() + 4));
    EXPECT_EQ(in[2492], out[2492]);

    // 4214: six values swapped whatever the first bytes hold.
    auto h = CachedVectors(kFile, "rec4214_get_nohead").at(0);
    Bytes hw = h.Bytes("wire"), ha(12);
    ASSERT_EQ(0, ConvertCfg4214(W(hw), A(ha), 1));
    EXPECT_EQ(h.Bytes("api"), ha);
    // The 12 bytes are six 16-bit values, so each pair of bytes changes places. With no length
    // field to test, the first pair is data like the rest.
    EXPECT_EQ(hw[1], ha[0]);
    EXPECT_EQ(hw[0], ha[1]);

    // 4109: each entry stays at its own place both ways (entries 5, 6, 9, 10 included).
    Bytes e(132, 0);
    PutBe32(e.data(), 132);
    for (uint32_t i = 0; i < 16; ++i) {
        PutBe32(&e[4 + 8 * i], 100 + i);
        PutBe32(&e[8 + 8 * i], i & 0xF);
    }
    Bytes ea(132);
    ASSERT_EQ(0, ConvertCfg4109(W(e), A(ea), 1));
    for (uint32_t i = 0; i < 16; ++i) {
        EXPECT_EQ(100 + i, GetHost<uint32_t>(&ea[4 + 8 * i])) << i;
        for (uint32_t f = 0; f < 4; ++f) {
            // Bit f of the flag word becomes byte f of the entry. Entry 5 is binary 0101, so its
            // bytes at 48 to 51 read 1, 0, 1, 0.
            EXPECT_EQ((i >> f) & 1, ea[8 + 8 * i + f]) << i;
        }
    }
    Bytes eb(132);
    ASSERT_EQ(0, ConvertCfg4109(W(eb), A(ea), 0));
    // This can demand the whole image because every wire byte was set above and the flag words use
    // their four lowest bits, all of which the API record carries.
    EXPECT_EQ(e, eb);
}

TEST(DeviceParamRecords, RoundTripsKeepEveryConvertedField)
{
    // get(set(x)) = x on the bytes the table names; wire images round-trip whole
    // where every wire byte is a field or zero.
    for (const Rec& r : kRecs) {
        SCOPED_TRACE(r.cfg);
        // The start is the API image of a get, so its values already have the form a get produces.
        // A set image could hold a 9 in record 4176, which comes back as 6 and would fail the
        // comparison.
        Bytes api = CachedVectors(kFile, P("rec", r.cfg) + "get_1").at(0).Bytes("api");
        Bytes wire(r.wireSize), back(r.apiSize);
        ASSERT_EQ(0, r.conv(W(wire), A(api), 0));
        ASSERT_EQ(0, r.conv(W(wire), A(back), 1));
        if (r.cfg == 4202) {
            back[2492] = api[2492];   // carried on a set only
        }
        EXPECT_EQ(-1, FirstDiff(api, back));
    }
}

TEST(DeviceParamAdapters, BothRoadsMatchTheVectors)
{
    for (const Adapt& ad : kAdapters) {
        auto cases = CachedVectors(kFile, std::string("adapt") + ad.tag + "_");
        ASSERT_GE(cases.size(), 4u) << ad.tag;
        for (auto& c : cases) {
            SCOPED_TRACE(c.name);
            if (c.name.find("_up_") != std::string::npos) {
                Bytes older = c.Bytes("older"), keep = older, newer(ad.newerSize, 0xA5);
                // The first argument stays the older record on the way up and on the way down;
                // just the buffer under test is filled with 0xA5.
                ASSERT_EQ(0, ad.fn(older.data(), newer.data(), 1));
                EXPECT_EQ(-1, FirstDiff(c.Bytes("newer"), newer));
                EXPECT_EQ(keep, older);
            } else if (c.name.find("_down_") != std::string::npos) {
                Bytes newer = c.Bytes("newer"), keep = newer, older(ad.olderSize, 0xA5);
                ASSERT_EQ(0, ad.fn(older.data(), newer.data(), 0));
                EXPECT_EQ(-1, FirstDiff(c.Bytes("older"), older));
                EXPECT_EQ(keep, newer);
            } else {
                // A name with neither "_up_" nor "_down_" must be a refusal. This also takes in
                // "adapt4198_kind", which shares the prefix.
                ASSERT_TRUE(c.Has("error"));
                SetLastErrorNumber(0);
                // The image present is the source, and the target takes the size of the other
                // side. The call then puts the two back in their fixed order, older first.
                const bool up = c.Has("older");
                Bytes src = c.Bytes(up ? "older" : "newer");
                Bytes dst(up ? ad.newerSize : ad.olderSize, 0xA5), keep = dst;
                EXPECT_EQ(-1, up ? ad.fn(src.data(), dst.data(), 1) : ad.fn(dst.data(), src.data(), 0));
                EXPECT_EQ(std::stoul(c.Text("error")), GetLastErrorNumber());
                EXPECT_EQ(keep, dst);
            }
        }
    }
}

TEST(DeviceParamAdapters, PartRules)
{
    // 1024 from an older device: the 16 flag bytes at 364-379, the rest of the
    // flags, the u16 run and the run at 556 zero, each slot half filled.
    auto c = CachedVectors(kFile, "adapt4186_up_0").at(0);
    Bytes older = c.Bytes("older"), newer(1020);
    ASSERT_EQ(0, ConvertCfg4186Legacy(older.data(), newer.data(), 1));
    EXPECT_EQ(0, std::memcmp(&newer[364], &older[160], 16));
    // The newer record has 64 flag bytes from 364 to 427. The older one supplies 16 of them, so
    // the 48 from 380 on must be zero.
    EXPECT_EQ(Bytes(48, 0), Bytes(newer.begin() + 380, newer.begin() + 428));
    EXPECT_EQ(Bytes(128, 0), Bytes(newer.begin() + 620, newer.begin() + 748));
    EXPECT_EQ(Bytes(64, 0), Bytes(newer.begin() + 556, newer.begin() + 620));
    for (uint32_t d = 0; d < 7; ++d) {
        // Each of the seven entries is 32 bytes long, and its second half has no older
        // counterpart. The zero halves run from 156-171 for the first to 348-363 for the last,
        // which ends right before the flags at 364.
        EXPECT_EQ(Bytes(16, 0), Bytes(newer.begin() + 156 + 32 * d, newer.begin() + 172 + 32 * d)) << d;
    }
    // The 1012 road's three single bytes change places.
    auto t = CachedVectors(kFile, "adapt4180_up_0").at(0);
    Bytes to = t.Bytes("older"), tn(564);
    ASSERT_EQ(0, ConvertCfg4180Legacy(to.data(), tn.data(), 1));
    // The first two bytes cross over, 341 to 485 and 342 to 484, while 343 keeps its order at 486.
    // A plain block copy would get the first two wrong.
    EXPECT_EQ(to[341], tn[485]);
    EXPECT_EQ(to[342], tn[484]);
    EXPECT_EQ(to[343], tn[486]);
    // 200 from 104: older 856 at newer 880, 856-879 zero.
    auto p = CachedVectors(kFile, "adapt4111_up_0").at(0);
    Bytes po = p.Bytes("older"), pn(892);
    ASSERT_EQ(0, ConvertCfg4111Legacy(po.data(), pn.data(), 1));
    EXPECT_EQ(0, std::memcmp(&pn[880], &po[856], 4));
    EXPECT_EQ(Bytes(24, 0), Bytes(pn.begin() + 856, pn.begin() + 880));
    // 1004 from 108: 0, 1 and -1 at 496, 497 and 492.
    auto s = CachedVectors(kFile, "adapt4176_up_0").at(0);
    Bytes so = s.Bytes("older"), sn(508);
    ASSERT_EQ(0, ConvertCfg4176Legacy(so.data(), sn.data(), 1));
    EXPECT_EQ(0, sn[496]);
    EXPECT_EQ(1, sn[497]);
    EXPECT_EQ(-1, GetHost<int32_t>(&sn[492]));
    // 1115: the three flags give the mode and the enable byte.
    for (auto& f : CachedVectors(kFile, "flags1114_")) {
        SCOPED_TRACE(f.name);
        Bytes n = f.Bytes("newer"), o(244);
        ASSERT_EQ(0, ConvertCfg1114Legacy(o.data(), n.data(), 0));
        EXPECT_EQ(std::stoul(f.Text("enable")), o[4]);
        EXPECT_EQ(std::stoul(f.Text("mode")), GetHost<uint16_t>(&o[8]));
    }
    // A 1039 item of another kind fails the set with 17.
    auto k = CachedVectors(kFile, "adapt4198_kind").at(0);
    Bytes kn = k.Bytes("newer"), ko(1156);
    SetLastErrorNumber(0);
    EXPECT_EQ(-1, ConvertCfg4198Legacy(ko.data(), kn.data(), 0));
    EXPECT_EQ(17u, GetLastErrorNumber());
    // The 102 step: the first entry only, and only the two fields on the way back.
    for (auto& st : CachedVectors(kFile, "step376_")) {
        // The adapter fills just the first entry of the 1156-byte record, so the buffer must start
        // as zeros for the other entries to match the vector.
        Bytes old = st.Bytes("old"), full(1156, 0);
        ConvertCfg4136Legacy(old.data(), full.data(), 1);
        EXPECT_EQ(st.Bytes("up"), full);
        Bytes f2 = st.Bytes("full");
        // The old record is source for the first call and target for this one, on purpose: the way
        // back replaces two fields, and the rest of the vector's old bytes must survive.
        ConvertCfg4136Legacy(old.data(), f2.data(), 0);
        EXPECT_EQ(st.Bytes("down"), old);
    }
}

namespace {

// Two neighbouring version numbers, one at the threshold and one just below it, so that a
// comparison off by one picks the wrong road and fails.
constexpr uint32_t kNew = 0x0300209C;
constexpr uint32_t kOld = 0x0300209B;

} // namespace

TEST(DeviceParamRecords, CurrentDevicesThroughTheTables)
{
    const struct {
        // The first pair are the caller's commands, the second pair those sent to the device, and
        // the last is the record number that picks the converter. Two command pairs can share a
        // record, as 120 and 142 share 4106; a set of 0 means the row has no set.
        uint32_t get, set, devGet, devSet, cfg;
    } rows[] = {
        {114, 115, 0x20410, 0x20411, 4103},     {116, 117, 0x20420, 0x20421, 4104},
        {120, 121, 0x20600, 0x20601, 4106},     {142, 143, 0x20602, 0x20603, 4106},
        {122, 123, 0x20700, 0x20701, 4107},     {126, 127, 0x20900, 0x20901, 4109},
        {1004, 1005, 0x110020, 0x110021, 4176}, {1044, 1045, 0x110100, 0x110101, 4178},
        {1104, 1105, 0x1110CB, 0x1110CC, 4178}, {1024, 1025, 0x110050, 0x110051, 4186},
        {1026, 1027, 0x1100A0, 0x1100A1, 4187}, {1028, 1029, 0x110110, 0x110111, 4189},
        {1034, 1035, 0x110120, 0x110121, 4193}, {1036, 1037, 0x110060, 0x110061, 4197},
        {294, 0, 0x30293, 0, 4214},
    };
    for (auto& r : rows) {
        SCOPED_TRACE(r.get);
        const Rec& rec = RecOf(r.cfg);
        // Records every call a road makes to an older command. A current device needs none, so the
        // list must still be empty after each direction.
        cfgtest::RecordingExports exports;
        auto g = CachedVectors(kFile, P("rec", r.cfg) + "get_2").at(0);
        Bytes out(rec.apiSize);
        CONFIG_PARAM c = cfgtest::GetContext(r.get, kNew, 1, out.data(), uint32_t(out.size()));
        // SEL_FILLED means the selector has merely filled in the commands, sizes and record
        // number; the exchange and the conversion are still to come.
        ASSERT_EQ(SEL_FILLED, cfgtest::RunSelectors(&c));
        EXPECT_EQ(r.devGet, c.dwCommToDVR);
        EXPECT_EQ(r.cfg, c.dwInterCommand);
        Bytes reply = g.Bytes("wire");
        ASSERT_EQ(reply.size(), c.dwTempBufSize);
        // From here the test stands in for the exchange with the device: it supplies the buffers
        // in the sizes the selector chose and reports the reply length before the family table
        // converts. The result is checked in this staging buffer, not in the caller's output.
        Bytes staging(c.dwSdkBufSize, 0);
        c.lpSdkBuffer = staging.data();
        c.lpWireBuffer = reply.data();
        c.dwDVRReturn = uint32_t(reply.size());
        ASSERT_EQ(1, cfgtest::RunFamilies(&c));
        EXPECT_EQ(g.Bytes("api"), staging);
        EXPECT_TRUE(exports.calls.empty());
        if (r.set == 0) {
            continue;
        }
        auto s = CachedVectors(kFile, P("rec", r.cfg) + "set_2").at(0);
        Bytes in = s.Bytes("api");
        CONFIG_PARAM d = cfgtest::SetContext(r.set, kNew, 1, in.data(), uint32_t(in.size()));
        ASSERT_EQ(SEL_FILLED, cfgtest::RunSelectors(&d));
        EXPECT_EQ(r.devSet, d.dwCommToDVR);
        // The wire size comes from the context, so a wrong size from the selector shows up here
        // too, as a length difference against the vector.
        Bytes wire(d.dwTempBufSize, 0);
        d.lpWireBuffer = wire.data();
        ASSERT_EQ(1, cfgtest::RunFamilies(&d));
        EXPECT_EQ(s.Bytes("wire"), wire);
        EXPECT_TRUE(exports.calls.empty());
    }
}

TEST(DeviceParamAdapters, OlderDevicesTakeTheOlderCommands)
{
    // (newer get, set, older get, set, adapter tag, version below the threshold, at it)
    const struct {
        uint32_t get, set, olderGet, olderSet;
        const char* tag;
        // The threshold belongs to the row: 200 and 201 change over at 0x0104155E, the other rows
        // at kNew.
        uint32_t oldVersion, newVersion;
    } rows[] = {
        {1024, 1025, 114, 115, "4186", kOld, kNew},
        {1026, 1027, 116, 117, "4187", kOld, kNew},
        {1028, 1029, 122, 123, "4189", kOld, kNew},
        {1030, 1031, 130, 131, "4191", kOld, kNew},
        {1044, 1045, 120, 121, "4178", kOld, kNew},
        {1046, 1047, 142, 143, "4178", kOld, kNew},
        {1012, 1013, 250, 251, "4180", kOld, kNew},
        {200, 201, 104, 105, "4111", 0x0104155D, 0x0104155E},
        {1042, 1043, 110, 111, "4200", kOld, kNew},
        {1032, 1033, 140, 141, "4192", kOld, kNew},
        {1036, 1037, 112, 113, "4197", kOld, kNew},
        {1034, 1035, 126, 127, "4193", kOld, kNew},
        {1004, 1005, 108, 109, "4176", kOld, kNew},
    };
    for (auto& r : rows) {
        SCOPED_TRACE(r.get);
        auto up = CachedVectors(kFile, std::string("adapt") + r.tag + "_up_1").at(0);
        auto down = CachedVectors(kFile, std::string("adapt") + r.tag + "_down_1").at(0);
        Bytes want = up.Bytes("newer");
        cfgtest::RecordingExports exports;
        // The fake device answers the older get with the vector's older image, so the output can
        // be compared directly with the newer image of the same vector.
        exports.answers[r.olderGet] = up.Bytes("older");
        Bytes out(want.size(), 0xA5);
        CONFIG_PARAM c = cfgtest::GetContext(r.get, r.oldVersion, 2, out.data(), uint32_t(out.size()));
        // SEL_SERVED means the road has done the whole request itself, including the older command
        // and the conversion, so the family table is not run afterwards.
        ASSERT_EQ(SEL_SERVED, cfgtest::RunSelectors(&c));
        ASSERT_EQ(1u, exports.calls.size());
        EXPECT_FALSE(exports.calls[0].set);
        EXPECT_EQ(r.olderGet, exports.calls[0].command);
        EXPECT_EQ(2, exports.calls[0].channel);
        EXPECT_EQ(-1, FirstDiff(want, out));
        // The previous row ended with error 29 raised and nothing in this loop clears it, so a
        // stale number would be seen here after a successful get.
        EXPECT_EQ(0u, GetLastErrorNumber());

        exports.calls.clear();
        Bytes in = down.Bytes("newer"), keep = in;
        CONFIG_PARAM d = cfgtest::SetContext(r.set, r.oldVersion, 2, in.data(), uint32_t(in.size()));
        ASSERT_EQ(SEL_SERVED, cfgtest::RunSelectors(&d));
        ASSERT_EQ(1u, exports.calls.size());
        EXPECT_TRUE(exports.calls[0].set);
        EXPECT_EQ(r.olderSet, exports.calls[0].command);
        EXPECT_EQ(-1, FirstDiff(down.Bytes("older"), exports.calls[0].body));
        // The road must build the older body in a buffer of its own and leave the caller's record
        // as it was.
        EXPECT_EQ(keep, in);

        // A failing older get fails the road with its error and leaves nothing half-done.
        exports.calls.clear();
        // An entry in failures stays in force for each later call, unlike failOnce. The exports
        // object is made anew for each row, so it does not reach the next one.
        exports.failures[r.olderGet] = 29;
        CONFIG_PARAM f = cfgtest::GetContext(r.get, r.oldVersion, 2, out.data(), uint32_t(out.size()));
        EXPECT_EQ(SEL_FAILED, cfgtest::RunSelectors(&f));
        EXPECT_EQ(29u, GetLastErrorNumber());

        // At the threshold the current command is used and nothing older is asked.
        exports.calls.clear();
        // The failure of the older get is still armed here, so a road wrongly taken at the
        // threshold would fail instead of going unnoticed.
        CONFIG_PARAM e = cfgtest::GetContext(r.get, r.newVersion, 2, out.data(), uint32_t(out.size()));
        ASSERT_EQ(SEL_FILLED, cfgtest::RunSelectors(&e));
        EXPECT_TRUE(exports.calls.empty());
    }
}

TEST(DeviceParamAdapters, ScheduleRoadWithItsCodeRule)
{
    // 1008/1009 without bit 3 of the summary byte: 1004/1005 and the 508-byte record.
    auto up = CachedVectors(kFile, "adapt4202_up_0").at(0);
    Bytes older = up.Bytes("older");
    // The road reads older code 3 as 13 before the adapter: keep the vector's codes
    // away from 3 so the comparison holds, and check one 3 separately.
    for (uint32_t d = 0; d < 7; ++d) {
        // Code 3 is replaced at both places it can occur: one code per day at 10 + 4 * d and eight
        // per day at 40 + 64 * d + 8 * s.
        if (older[10 + 4 * d] == 3) {
            older[10 + 4 * d] = 4;
        }
        for (uint32_t s = 0; s < 8; ++s) {
            if (older[40 + 64 * d + 8 * s] == 3) {
                older[40 + 64 * d + 8 * s] = 4;
            }
        }
    }
    older[40] = 3;
    Bytes want(2620);
    ASSERT_EQ(0, ConvertCfg4202Legacy(older.data(), want.data(), 1));
    // The expected record comes from calling the adapter directly, which skips the road's own code
    // rule. The single 3 at older byte 40 belongs to newer byte 460, so 13 is put in there by
    // hand.
    want[460] = 13;
    cfgtest::RecordingExports exports;
    exports.answers[1004] = older;
    Bytes out(2620, 0xA5);
    CONFIG_PARAM c = cfgtest::GetContext(1008, kNew, 0, out.data(), 2620);
    ASSERT_EQ(SEL_SERVED, cfgtest::RunSelectors(&c));
    ASSERT_EQ(1u, exports.calls.size());
    EXPECT_EQ(1004u, exports.calls[0].command);
    EXPECT_EQ(-1, FirstDiff(want, out));

    // With the bit set the current command is used.
    exports.calls.clear();
    CONFIG_PARAM n = cfgtest::GetContext(1008, kNew, 0, out.data(), 2620);
    // The support bit is part of the context, so it has to be set after GetContext has built it
    // and before the selectors read it.
    SetConfigSupport(&n, SUPPORT_F, 0x08);
    ASSERT_EQ(SEL_FILLED, cfgtest::RunSelectors(&n));
    EXPECT_EQ(0x110022u, n.dwCommToDVR);

    // A set with code 13: devices with bit 7 of supportA get it as it is first and
    // then once more (with 3 after error 29 or 11); others get 3 straight away.
    Bytes in = CachedVectors(kFile, "adapt4202_down_0").at(0).Bytes("newer");
    for (uint32_t d = 0; d < 7; ++d) {   // one code 13 only
        // Any 13 in the vector becomes 14, in the day codes here and in the slot codes below, so
        // that byte 9 is afterwards the one place where the rule applies.
        in[9 + 64 * d] = in[9 + 64 * d] == 13 ? 14 : in[9 + 64 * d];
        for (uint32_t s = 0; s < 8; ++s) {
            uint8_t& code = in[460 + 288 * d + 36 * s];
            code = code == 13 ? 14 : code;
        }
    }
    in[9] = 13;
    Bytes sent13(508);
    ASSERT_EQ(0, ConvertCfg4202Legacy(sent13.data(), in.data(), 0));
    // The adapter passes 13 through, from newer byte 9 to older byte 10. A 3 seen there later must
    // therefore come from the road.
    ASSERT_EQ(13, sent13[10]);
    const struct {
        uint8_t supportA;
        uint32_t firstError;   // 0: the first set succeeds
        size_t sets;
        bool ok;
        // The code in the last body sent. With 0x80 and error 29 the road sends 13, is refused,
        // and sends 3, so two sets and a 3; with error 12 it stops after the first set and the 13
        // stays.
        uint8_t lastCode;
    } cases[] = {
        {0x80, 0, 2, true, 13}, {0x80, 29, 2, true, 3}, {0x80, 11, 2, true, 3}, {0x80, 12, 1, false, 13},
        {0x00, 0, 1, true, 3},
    };
    for (auto& k : cases) {
        // Packs both inputs into one number for the failure message: 0x80 with error 29 prints as
        // 12829.
        SCOPED_TRACE(int(k.supportA) * 100 + int(k.firstError));
        exports.calls.clear();
        exports.failOnce.clear();
        if (k.firstError != 0) {
            // The error applies to one call, so the second set can succeed. An entry in failures
            // would refuse the repeat as well.
            exports.failOnce[1005] = k.firstError;
        }
        CONFIG_PARAM d = cfgtest::SetContext(1009, kNew, 0, in.data(), 2620);
        SetConfigSupport(&d, SUPPORT_A, k.supportA);
        EXPECT_EQ(k.ok ? SEL_SERVED : SEL_FAILED, cfgtest::RunSelectors(&d));
        ASSERT_EQ(k.sets, exports.calls.size());
        const Bytes& last = exports.calls.back().body;
        EXPECT_EQ(1005u, exports.calls.back().command);
        EXPECT_EQ(k.lastCode, last[10]);
        if (k.supportA & 0x80) {
            EXPECT_EQ(13, exports.calls[0].body[10]);
        }
        Bytes expect = sent13;
        // The code byte was checked above and is taken over from the sent body, so this comparison
        // shows that the repeat changes nothing else in the record.
        expect[10] = last[10];
        EXPECT_EQ(-1, FirstDiff(expect, last));
    }
}

TEST(DeviceParamAdapters, Road1038FallsBackTo102OnError23)
{
    auto up = CachedVectors(kFile, "adapt4198_up_0").at(0);
    auto step = CachedVectors(kFile, "step376_0").at(0);
    // This version lies above kNew and still takes the older road, so 1038 and 1039 change over
    // later than the commands in the table above.
    const uint32_t kBelow = 0x030125DD;
    {
        // A device that answers 230.
        cfgtest::RecordingExports exports;
        exports.answers[230] = up.Bytes("older");
        Bytes out(5508, 0xA5);
        CONFIG_PARAM c = cfgtest::GetContext(1038, kBelow, 0, out.data(), 5508);
        ASSERT_EQ(SEL_SERVED, cfgtest::RunSelectors(&c));
        ASSERT_EQ(1u, exports.calls.size());
        EXPECT_EQ(230u, exports.calls[0].command);
        EXPECT_EQ(-1, FirstDiff(up.Bytes("newer"), out));
    }
    {
        // A device without 230: 102, only the first entry.
        cfgtest::RecordingExports exports;
        // Error 23 is what starts the fallback; it stays armed for 230 while 102 has an answer.
        exports.failures[230] = 23;
        exports.answers[102] = step.Bytes("old");
        Bytes out(5508, 0xA5), want(5508);
        Bytes full = step.Bytes("up");
        // The expected output takes the same two steps as the road: the short 102 record is
        // widened to 1156 bytes, and that is converted to the 5508-byte record.
        ASSERT_EQ(0, ConvertCfg4198Legacy(full.data(), want.data(), 1));
        CONFIG_PARAM c = cfgtest::GetContext(1038, kBelow, 0, out.data(), 5508);
        ASSERT_EQ(SEL_SERVED, cfgtest::RunSelectors(&c));
        ASSERT_EQ(2u, exports.calls.size());
        EXPECT_EQ(102u, exports.calls[1].command);
        EXPECT_EQ(-1, FirstDiff(want, out));
        for (uint32_t i = 1; i < 16; ++i) {
            // Sixteen entries of 344 bytes after a 4-byte head make 5508. Entry 0 ends at 347, so
            // everything from 348 on must be zero for a device that supplies one entry.
            EXPECT_EQ(Bytes(344, 0), Bytes(out.begin() + 4 + 344 * i, out.begin() + 4 + 344 * (i + 1))) << i;
        }

        // The set: 231 refused with 23, then 102 fetched, its two fields replaced, 103 sent.
        auto down = CachedVectors(kFile, "adapt4198_down_0").at(0);
        Bytes in = down.Bytes("newer");
        exports.calls.clear();
        exports.failures[231] = 23;
        CONFIG_PARAM d = cfgtest::SetContext(1039, kBelow, 0, in.data(), 5508);
        ASSERT_EQ(SEL_SERVED, cfgtest::RunSelectors(&d));
        // The order matters: 103 replaces the whole old record while the caller supplies two of
        // its fields, so the current record has to be fetched with 102 first or the other fields
        // would be lost.
        ASSERT_EQ(3u, exports.calls.size());
        EXPECT_EQ(231u, exports.calls[0].command);
        EXPECT_EQ(102u, exports.calls[1].command);
        EXPECT_EQ(103u, exports.calls[2].command);
        // The expected body starts from the record the fake device returns for 102, and the
        // adapter then puts in the two fields, just as the road should.
        Bytes sent = step.Bytes("old");
        Bytes full1156 = down.Bytes("older");
        ConvertCfg4136Legacy(sent.data(), full1156.data(), 0);
        EXPECT_EQ(-1, FirstDiff(sent, exports.calls[2].body));

        // Another error of 231 fails the set without the fallback.
        exports.calls.clear();
        exports.failures[231] = 29;
        CONFIG_PARAM e = cfgtest::SetContext(1039, kBelow, 0, in.data(), 5508);
        EXPECT_EQ(SEL_FAILED, cfgtest::RunSelectors(&e));
        EXPECT_EQ(29u, GetLastErrorNumber());
        // One call means that neither 102 nor 103 was tried: falling back on any error would hide
        // the real failure from the caller.
        EXPECT_EQ(1u, exports.calls.size());
    }
}

TEST(DeviceParamAdapters, Road1114ByTheCapabilityBit)
{
    auto up = CachedVectors(kFile, "adapt1114_up_0").at(0);
    auto down = CachedVectors(kFile, "adapt1114_down_0").at(0);
    cfgtest::RecordingExports exports;
    exports.answers[1112] = up.Bytes("older");
    Bytes out(320, 0xA5);
    // The version is kNew and the older command is still expected, so here the capability bit
    // decides and not the version.
    CONFIG_PARAM c = cfgtest::GetContext(1114, kNew, 0, out.data(), 320);
    ASSERT_EQ(SEL_SERVED, cfgtest::RunSelectors(&c));
    ASSERT_EQ(1u, exports.calls.size());
    EXPECT_EQ(1112u, exports.calls[0].command);
    EXPECT_EQ(-1, FirstDiff(up.Bytes("newer"), out));
    exports.calls.clear();
    Bytes in = down.Bytes("newer");
    CONFIG_PARAM d = cfgtest::SetContext(1115, kNew, 0, in.data(), 320);
    ASSERT_EQ(SEL_SERVED, cfgtest::RunSelectors(&d));
    ASSERT_EQ(1u, exports.calls.size());
    EXPECT_EQ(1113u, exports.calls[0].command);
    EXPECT_EQ(-1, FirstDiff(down.Bytes("older"), exports.calls[0].body));
    // With bit 0 of supportB the current command.
    exports.calls.clear();
    CONFIG_PARAM e = cfgtest::GetContext(1114, kNew, 0, out.data(), 320);
    SetConfigSupport(&e, SUPPORT_B, 0x01);
    ASSERT_EQ(SEL_FILLED, cfgtest::RunSelectors(&e));
    EXPECT_EQ(0x1110D7u, e.dwCommToDVR);
    EXPECT_TRUE(exports.calls.empty());
}

TEST(DeviceParamRecords, MutationFuzzStaysInsideTheSpans)
{
    // A fixed seed gives the same sequence of edits on each run, so a failing case can be
    // repeated.
    std::mt19937 rng(4103);
    // The 20 seconds are shared by the record loop and the adapter loop below. On a slow machine
    // later entries get fewer rounds or none, but the test still ends.
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(20);
    for (const Rec& r : kRecs) {
        Bytes seed = CachedVectors(kFile, P("rec", r.cfg) + "get_0").at(0).Bytes("wire");
        Bytes api(r.apiSize);
        for (int i = 0; i < 200 && std::chrono::steady_clock::now() < deadline; ++i) {
            Bytes w = seed;
            int edits = 1 + int(rng() % 8);
            for (int e = 0; e < edits; ++e) {
                w[rng() % w.size()] = uint8_t(rng());
            }
            if (rng() % 4 == 0) {
                // The new length runs from 0 to seven bytes more than before; for a 24-byte record
                // that is 0 to 31. Added bytes are zero.
                w.resize(rng() % (w.size() + 8));
            }
            // Edits often damage the length, and such an image would be refused before its fields
            // are read. Restoring it now and then lets damaged bodies through. 4202 is left out
            // because its length has 16 bits, 4214 because it has none, and PutBe32 needs four
            // bytes to write to.
            if (rng() % 3 == 0 && w.size() >= 4 && r.cfg != 4202 && r.cfg != 4214) {
                PutBe32(w.data(), uint32_t(r.wireSize));
            }
            // A vector that was shrunk keeps its old allocation, so a read past the new end could
            // go unnoticed. A fresh copy gives a memory checker a tight end.
            Bytes exact(w);
            int res = r.conv(W(exact), A(api), 1);
            EXPECT_TRUE(res == 0 || res == -1);
            if (res == 0) {
                // Garbage in the fields may be converted, but success on a reply shorter than the
                // record would mean that bytes outside the span were read.
                EXPECT_GE(exact.size(), r.wireSize);
            }
        }
    }
    // The adapters read only their own records, whatever their bytes hold.
    for (const Adapt& ad : kAdapters) {
        for (int i = 0; i < 50 && std::chrono::steady_clock::now() < deadline; ++i) {
            Bytes older(ad.olderSize), newer(ad.newerSize);
            for (auto& b : older) {
                b = uint8_t(rng());
            }
            // Values from 0 to 2 make small flag and kind values frequent, where full random bytes
            // would seldom hit them.
            for (auto& b : newer) {
                b = uint8_t(rng() % 3);
            }
            // A random first word hardly ever equals the record size. Writing the size, in host
            // order, in about half the rounds takes the adapters past that check.
            if (rng() % 2) {
                PutHost<uint32_t>(older.data(), uint32_t(ad.olderSize));
                PutHost<uint32_t>(newer.data(), uint32_t(ad.newerSize));
            }
            int up = ad.fn(older.data(), newer.data(), 1);
            // When the way up succeeded it has rewritten newer, so this call works on its result;
            // when it was refused, this call still sees the random bytes.
            int down = ad.fn(older.data(), newer.data(), 0);
            EXPECT_TRUE(up == 0 || up == -1);
            EXPECT_TRUE(down == 0 || down == -1);
        }
    }
}
