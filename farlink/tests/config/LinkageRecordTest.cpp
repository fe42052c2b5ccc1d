// The versioned-head camera records, the alarm linkage record, the auxiliary
// alarm result and the alarm-host records 1194-1197 against the vectors of
// their Python description: both ways, back again, the refusals of each head,
// the rows of the camera and alarm-host units through the chains, and a bounded
// mutation fuzz of the wire readers.
#include <gtest/gtest.h>

#include <chrono>
#include <cstring>
#include <random>
#include <string>
#include <vector>

#include "base/globalcontrol/LastError.h"
#include "module/config/ConvertLinkageRecords.h"
#include "module/config/alarm/ConvertAlarmRecords.h"
#include "module/config/alarmhost/ConvertNetAlarmHost.h"
#include "module/config/camera/IpcCfg.h"
#include "ConfigDriver.h"
#include "VectorFile.h"

using cfgtest::CachedVectors;
using Bytes = std::vector<uint8_t>;

namespace {

constexpr char kFile[] = "linkage.vec";

WireSpan W(Bytes& b) { return WireSpan{b.data(), b.size()}; }
ApiSpan A(Bytes& b) { return ApiSpan{b.data(), b.size()}; }

typedef int (*Conv)(WireSpan, ApiSpan, int);

// ConvertAuxAlarmResult also has a form that fills an ALARM_AUX_RESULT; this wrapper picks the
// span form and gives it the Conv signature.
int Aux(WireSpan w, ApiSpan a, int d) { return ConvertAuxAlarmResult(w, a, d); }

// Turns a converter with a fourth, version argument into a plain Conv by passing 0 for it. The
// converter is a template parameter, so each use is an ordinary function that can stand in a
// table.
template <int (*F)(WireSpan, ApiSpan, int, uint8_t)>
int Versioned(WireSpan w, ApiSpan a, int d)
{
    return F(w, a, d, 0);
}

struct VRec {
    uint32_t cmd;
    Conv conv;
    size_t size;
    // True where a get clears the caller's record first. Where it is false, as for 3396 and 3398,
    // fields the wire does not carry keep what the caller had in them.
    bool clears;
};
const VRec kVersioned[] = {
    {3270, Versioned<ConvertCfg3270>, 136, true},   {3272, Versioned<ConvertCfg3272>, 132, true},
    {3274, Versioned<ConvertCfg3274>, 132, true},   {3287, Versioned<ConvertCfg3287>, 128, true},
    {3396, Versioned<ConvertCfg3396>, 132, false},  {3398, Versioned<ConvertCfg3398>, 516, false},
    {20200, Versioned<ConvertCfg20200>, 36, true},
};

std::string P(const VRec& r) { return "ver" + std::to_string(r.cmd) + "_"; }

// Converts and expects failure with error.
void Refused(Conv conv, Bytes wire, Bytes api, int direction, uint32_t error, const char* what)
{
    SCOPED_TRACE(what);
    // Reset first, so that an error left over from an earlier call cannot pass for this one. The
    // buffers are taken by value, so a caller can use its own again unchanged.
    SetLastErrorNumber(0);
    EXPECT_EQ(-1, conv(W(wire), A(api), direction));
    EXPECT_EQ(error, GetLastErrorNumber());
}

} // namespace

TEST(VersionedHeadRecords, BothWaysAndBackAsTheDescriptionSays)
{
    for (const VRec& r : kVersioned) {
        SCOPED_TRACE(r.cmd);
        auto gets = CachedVectors(kFile, P(r) + "get_");
        auto sets = CachedVectors(kFile, P(r) + "set_");
        ASSERT_EQ(3u, gets.size());
        ASSERT_EQ(3u, sets.size());
        for (const auto& c : gets) {
            SCOPED_TRACE(c.name);
            // The output starts from the vector's "before" bytes and not from a fixed fill,
            // because what a get leaves alone is part of the expected result.
            Bytes wire = c.Bytes("wire"), api = c.Bytes("before");
            ASSERT_EQ(0, r.conv(W(wire), A(api), 1));
            EXPECT_EQ(c.Bytes("api"), api);
        }
        for (const auto& c : sets) {
            SCOPED_TRACE(c.name);
            Bytes api = c.Bytes("api"), wire = c.Bytes("before");
            ASSERT_EQ(0, r.conv(W(wire), A(api), 0));
            EXPECT_EQ(c.Bytes("wire"), wire);
            // Back into the caller's own record: the carried fields return unchanged, and
            // a record that is not cleared comes back whole.
            Bytes back = api;
            ASSERT_EQ(0, r.conv(W(wire), A(back), 1));
            EXPECT_EQ(c.Bytes("back"), back);
            // Without clearing, reading into a copy of the original has to reproduce it exactly,
            // the fields that were never sent included.
            if (!r.clears) {
                EXPECT_EQ(api, back);
            }
            // Recorded version or not, version 0 goes out.
            Bytes w2 = c.Bytes("before");
            // 3270 is called with version 5 to show that even then the version byte in the head,
            // byte 2, goes out as 0; the others pass 0 through their wrapper.
            ASSERT_EQ(0, (r.cmd == 3270 ? ConvertCfg3270(W(w2), A(api), 0, 5) : r.conv(W(w2), A(api), 0)));
            EXPECT_EQ(0, w2[2]);
        }
    }
}

// Error 6 stands for a bad reply from the device, and 17 for a bad buffer or size word on the
// caller's side.
TEST(VersionedHeadRecords, Refusals)
{
    for (const VRec& r : kVersioned) {
        SCOPED_TRACE(r.cmd);
        const auto bad = CachedVectors(kFile, P(r) + "bad_short").at(0);
        Refused(r.conv, bad.Bytes("wire"), Bytes(r.size), 1, 6, "a total one below the size");
        Bytes wire = CachedVectors(kFile, P(r) + "get_1").at(0).Bytes("wire");
        // The head still announces the full size, so the received length has to be checked by
        // itself.
        Refused(r.conv, Bytes(wire.begin(), wire.end() - 1), Bytes(r.size), 1, 6, "one byte short received");
        Refused(r.conv, wire, Bytes(r.size - 1), 1, 17, "a caller's record one byte short");
        Bytes api = CachedVectors(kFile, P(r) + "set_0").at(0).Bytes("api");
        // The caller's size must match exactly: for 3270, with its 136 bytes, the words 135, 137
        // and 0 are all refused.
        for (uint32_t size : {uint32_t(r.size - 1), uint32_t(r.size + 1), 0u}) {
            Bytes a = api;
            PutHost<uint32_t>(a.data(), size);
            Refused(r.conv, Bytes(r.size), a, 0, 17, "a wrong API size word");
        }
        // A short wire buffer is the caller's fault when writing, hence 17, where the same
        // shortage on reading gave 6.
        Refused(r.conv, Bytes(r.size - 1), api, 0, 17, "a wire buffer one byte short");
        SetLastErrorNumber(0);
        // An empty null span is also too short, yet it must give 17: the missing pointer counts
        // before the length does.
        EXPECT_EQ(-1, r.conv(WireSpan{nullptr, 0}, A(api), 1));
        EXPECT_EQ(17u, GetLastErrorNumber());
    }
}

TEST(VersionedHeadRecords, EdgesOfThePart)
{
    // 136 with high byte 1 is 65671 long: accepted, the API size is the 16-bit 136.
    auto c = CachedVectors(kFile, "ver3270_edge_high").at(0);
    // In that sum the high byte weighs 65535 and not 65536: 65535 + 136 = 65671.
    Bytes wire = c.Bytes("wire"), api(136, 0xA5);
    ASSERT_EQ(0, ConvertCfg3270(W(wire), A(api), 1, 0));
    EXPECT_EQ(c.Bytes("api"), api);
    EXPECT_EQ(136u, GetHost<uint32_t>(api.data()));
    // A low length of 10 with a high byte passes by its total and is stored as 10.
    c = CachedVectors(kFile, "ver3396_edge_lowhigh").at(0);
    wire = c.Bytes("wire");
    // Starts from zeros, because 3396 does not clear the record and untouched bytes would
    // otherwise show the earlier contents.
    api.assign(132, 0);
    ASSERT_EQ(0, ConvertCfg3396(W(wire), A(api), 1, 0));
    EXPECT_EQ(c.Bytes("api"), api);
    EXPECT_EQ(10u, GetHost<uint32_t>(api.data()));
    // 20200 to the device: the caller's word in network order behind the length 36.
    Bytes a(36, 0), w(36, 0xA5);
    PutHost<uint32_t>(a.data(), 36);
    PutHost<uint32_t>(a.data() + 4, 0x01020304);
    ASSERT_EQ(0, ConvertCfg20200(W(w), A(a), 0, 0));
    // Length 36 in two bytes, two zero bytes, then 0x01020304 with its highest byte first.
    const Bytes head = {0, 36, 0, 0, 1, 2, 3, 4};
    EXPECT_EQ(head, Bytes(w.begin(), w.begin() + 8));
    // The buffer was filled with 0xA5, so zeros up to the end prove that the writer sets the
    // remaining 28 bytes too.
    EXPECT_EQ(Bytes(28, 0), Bytes(w.begin() + 8, w.end()));
}

TEST(AlarmLinkageRecord, BothWaysAndBackAsTheDescriptionSays)
{
    auto gets = CachedVectors(kFile, "link_get_");
    auto sets = CachedVectors(kFile, "link_set_");
    ASSERT_EQ(4u, gets.size());
    ASSERT_EQ(4u, sets.size());
    for (const auto& c : gets) {
        SCOPED_TRACE(c.name);
        Bytes wire = c.Bytes("wire"), api(kAlarmLinkCfgSize, 0xA5);
        ASSERT_EQ(0, ConvertCfg12292(W(wire), A(api), 1));
        EXPECT_EQ(c.Bytes("api"), api);
    }
    for (const auto& c : sets) {
        SCOPED_TRACE(c.name);
        Bytes api = c.Bytes("api"), wire(kAlarmLinkCfgSize, 0xA5);
        ASSERT_EQ(0, ConvertCfg12292(W(wire), A(api), 0));
        EXPECT_EQ(c.Bytes("wire"), wire);
        // Read into a filled buffer and not into the original, so bytes the reader fails to set
        // cannot pass by already being right.
        Bytes back(kAlarmLinkCfgSize, 0xA5);
        ASSERT_EQ(0, ConvertCfg12292(W(wire), A(back), 1));
        EXPECT_EQ(c.Bytes("back"), back);
    }
}

TEST(AlarmLinkageRecord, KindTwoHoldsEightUnitsAtTheirStrides)
{
    Bytes api(kAlarmLinkCfgSize, 0), wire(kAlarmLinkCfgSize, 0);
    PutHost<uint32_t>(api.data(), kAlarmLinkCfgSize);
    // 4 + 1908 * 5 = 9544. The same offset serves both buffers, since the entries have one stride
    // on the wire and in the API; the strides differ for the units inside an entry.
    const size_t entry = 4 + 1908 * 5;   // the sixth entry
    api[entry] = 2;
    for (int u = 0; u < 8; ++u) {
        // Units lie 232 bytes apart in the API record and 104 apart on the wire. A different value
        // in each shows at once if one lands in another's place.
        api[entry + 4 + 232 * u] = uint8_t(0x40 + u);        // its first byte
        // The flags take a byte each from offset 136, so number 63 is byte 199, the last of the
        // 200 that a unit uses.
        api[entry + 4 + 232 * u + 136 + 63] = 1;              // its last flag
    }
    ASSERT_EQ(0, ConvertCfg12292(W(wire), A(api), 0));
    EXPECT_EQ(2, wire[entry]);
    for (int u = 0; u < 8; ++u) {
        SCOPED_TRACE(u);
        EXPECT_EQ(0x40 + u, wire[entry + 4 + 104 * u]);
        // The 64 flag bytes are packed into 8 wire bytes from offset 56, lowest bit first: flag 63
        // is bit 7 of byte 7, which gives 0x80.
        EXPECT_EQ(0x80, wire[entry + 4 + 104 * u + 56 + 7]);
    }
    // 104 * 7 = 728.
    EXPECT_EQ(0x47, wire[entry + 4 + 728]);   // the eighth unit, 728 after the first
    // One unit by itself is the same conversion.
    Bytes unitApi(200, 0), unitWire(64, 0);
    // 200 bytes in and 64 out are less than the strides of 232 and 104, so the gaps between units
    // are not part of the unit's conversion.
    std::memcpy(unitApi.data(), api.data() + entry + 4 + 232 * 7, 200);
    ConvertAlarmLinkUnit(unitWire.data(), unitApi.data(), 0);
    EXPECT_EQ(0, std::memcmp(unitWire.data(), wire.data() + entry + 4 + 728, 64));
}

TEST(AlarmLinkageRecord, Refusals)
{
    Bytes wire = CachedVectors(kFile, "link_get_0").at(0).Bytes("wire");
    Bytes api = CachedVectors(kFile, "link_set_0").at(0).Bytes("api");
    // The wire size has to be exact here, so one byte more is refused like one byte less; the
    // versioned heads above accept a larger total.
    for (uint32_t size : {kAlarmLinkCfgSize - 1, kAlarmLinkCfgSize + 1, 0u}) {
        Bytes w = wire, a = api;
        PutBe32(w.data(), size);
        Refused(ConvertCfg12292, w, Bytes(kAlarmLinkCfgSize), 1, 6, "a wrong wire size word");
        PutHost<uint32_t>(a.data(), size);
        Refused(ConvertCfg12292, Bytes(kAlarmLinkCfgSize), a, 0, 17, "a wrong API size word");
    }
    Refused(ConvertCfg12292, Bytes(wire.begin(), wire.end() - 1), Bytes(kAlarmLinkCfgSize), 1, 6, "truncated");
    Refused(ConvertCfg12292, wire, Bytes(kAlarmLinkCfgSize - 1), 1, 17, "a short caller's record");
}

TEST(AuxAlarmResult, BothWaysAndTheUnitTypes)
{
    // Kinds 1 to 3 are the valid unit types, and each has a vector for both directions.
    for (int kind = 1; kind <= 3; ++kind) {
        SCOPED_TRACE(kind);
        auto g = CachedVectors(kFile, "aux_get_" + std::to_string(kind)).at(0);
        Bytes wire = g.Bytes("wire"), api(340, 0xA5);
        ASSERT_EQ(0, Aux(W(wire), A(api), 1));
        EXPECT_EQ(g.Bytes("api"), api);
        // The session's form reads the same.
        ALARM_AUX_RESULT rec;
        // The same fill as the span form's buffer had, so bytes that neither form writes compare
        // equal too.
        std::memset(&rec, 0xA5, sizeof rec);
        ASSERT_EQ(0, ConvertAuxAlarmResult(W(wire), &rec));
        EXPECT_EQ(0, std::memcmp(&rec, api.data(), 340));
        auto s = CachedVectors(kFile, "aux_set_" + std::to_string(kind)).at(0);
        Bytes a = s.Bytes("api"), w(340, 0xA5);
        ASSERT_EQ(0, Aux(W(w), A(a), 0));
        EXPECT_EQ(s.Bytes("wire"), w);
        Bytes back(340, 0xA5);
        ASSERT_EQ(0, Aux(W(w), A(back), 1));
        EXPECT_EQ(s.Bytes("back"), back);
    }
    Bytes wire = CachedVectors(kFile, "aux_get_2").at(0).Bytes("wire");
    Bytes api = CachedVectors(kFile, "aux_set_2").at(0).Bytes("api");
    // The type is byte 8 on both sides. 0 and 4 lie just outside the valid 1 to 3, and 255 is the
    // largest value a byte can hold.
    for (uint8_t type : {0, 4, 255}) {
        Bytes w = wire, a = api;
        w[8] = type;
        a[8] = type;
        Refused(Aux, w, Bytes(340), 1, 6, "an unknown type from the device");
        // An unknown type gives 6 even when it comes from the caller, while the caller's wrong
        // size word below gives 17.
        Refused(Aux, Bytes(340), a, 0, 6, "an unknown type from the caller");
    }
    Bytes w = wire;
    PutBe32(w.data(), 341);
    Refused(Aux, w, Bytes(340), 1, 6, "a wrong wire size word");
    Bytes a = api;
    PutHost<uint32_t>(a.data(), 339);
    Refused(Aux, Bytes(340), a, 0, 17, "a wrong API size word");
    Refused(Aux, Bytes(wire.begin(), wire.end() - 1), Bytes(340), 1, 6, "truncated");
}

TEST(AlarmHostBaseRecords, BothWaysAndTheWireSizeOnly)
{
    struct H {
        uint32_t id;
        Conv conv;
        size_t size;
    } recs[] = {{16393, ConvertCfg16393, 1424}, {16416, ConvertCfg16416, 72}};
    for (const H& h : recs) {
        SCOPED_TRACE(h.id);
        const std::string p = "host" + std::to_string(h.id);
        auto gets = CachedVectors(kFile, p + "_get_");
        auto sets = CachedVectors(kFile, p + "_set_");
        // The exact count keeps the loops below from passing on an empty list, should the vector
        // file lack these cases.
        ASSERT_EQ(2u, gets.size());
        ASSERT_EQ(2u, sets.size());
        for (const auto& c : gets) {
            Bytes wire = c.Bytes("wire"), api(h.size, 0xA5);
            ASSERT_EQ(0, h.conv(W(wire), A(api), 1));
            EXPECT_EQ(c.Bytes("api"), api);
            PutBe32(wire.data(), uint32_t(h.size + 1));
            Refused(h.conv, wire, Bytes(h.size), 1, 6, "a wrong wire size word");
            // Restores the size word changed just above, so that the cut buffer is refused for its
            // length alone.
            PutBe32(wire.data(), uint32_t(h.size));
            Refused(h.conv, Bytes(wire.begin(), wire.end() - 1), Bytes(h.size), 1, 6, "truncated");
        }
        for (const auto& c : sets) {
            // The API size word is random and not looked at.
            Bytes api = c.Bytes("api"), wire(h.size, 0xA5);
            ASSERT_EQ(0, h.conv(W(wire), A(api), 0));
            EXPECT_EQ(c.Bytes("wire"), wire);
            Bytes back(h.size, 0xA5);
            ASSERT_EQ(0, h.conv(W(wire), A(back), 1));
            EXPECT_EQ(c.Bytes("back"), back);
        }
    }
}

TEST(LinkageRecordRows, TheCameraAndAlarmHostUnitsConvertThroughTheirTables)
{
    // Neighbouring ids such as 3270 and 3271 share one record layout, so both are checked against
    // vectors of the same name.
    struct Row {
        uint32_t configId;
        const char* vec;
        size_t size;
    } camera[] = {
        {12292, "link_get_1", kAlarmLinkCfgSize}, {3270, "ver3270_get_1", 136}, {3271, "ver3270_get_2", 136},
        {3272, "ver3272_get_1", 132},             {3273, "ver3272_get_0", 132}, {3274, "ver3274_get_1", 132},
        {3275, "ver3274_get_2", 132},             {3287, "ver3287_get_1", 128}, {3288, "ver3287_get_0", 128},
        {3396, "ver3396_get_1", 132},             {3397, "ver3396_get_2", 132}, {3398, "ver3398_get_1", 516},
        {3399, "ver3398_get_0", 516},             {20200, "ver20200_get_1", 36},
    };
    for (const Row& r : camera) {
        SCOPED_TRACE(r.configId);
        auto c = CachedVectors(kFile, r.vec).at(0);
        Bytes wire = c.Bytes("wire");
        // The versioned records bring their own starting bytes, which matter where a get does not
        // clear; the linkage record has none and starts from the fill.
        Bytes api = c.Has("before") ? c.Bytes("before") : Bytes(r.size, 0xA5);
        SetLastErrorNumber(0);
        // The last argument is 7 here, while the wrappers above pass 0, and the same vectors must
        // still match when reading.
        ASSERT_EQ(0, ConvertIPCParam(r.configId, W(wire), A(api), 1, 7));
        EXPECT_EQ(c.Bytes("api"), api);
    }
    // Through the camera unit's selector and the families, a get of 3209.
    auto link = CachedVectors(kFile, "link_get_2").at(0);
    Bytes reply = link.Bytes("wire"), out(kAlarmLinkCfgSize, 0xEE);
    CONFIG_PARAM c = cfgtest::GetContext(3209, 0x040028C1, 1, out.data(), uint32_t(out.size()));
    // The selector has to map command 3209 to configuration 12292, by which the families then find
    // the converter.
    ASSERT_EQ(SEL_FILLED, cfgtest::RunSelectors(&c));
    EXPECT_EQ(12292u, c.dwInterCommand);
    c.lpWireBuffer = reply.data();
    // The received length is what a reader may trust as the end of the reply, so it is set to the
    // reply's real size.
    c.dwDVRReturn = uint32_t(reply.size());
    c.lpSdkBuffer = out.data();
    c.dwSdkBufSize = uint32_t(out.size());
    ASSERT_EQ(1, cfgtest::RunFamilies(&c));
    EXPECT_EQ(link.Bytes("api"), out);

    // The alarm-host unit's 16393 and 16416, both directions.
    struct HostRow {
        uint32_t command, configId;
        const char* vec;
        int direction;
    } host[] = {{1194, 16393, "host16393_get_0", 1}, {1195, 16393, "host16393_set_0", 0},
                {1196, 16416, "host16416_get_1", 1}, {1197, 16416, "host16416_set_1", 0}};
    for (const HostRow& h : host) {
        SCOPED_TRACE(h.command);
        auto v = CachedVectors(kFile, h.vec).at(0);
        // The direction decides which buffer holds the input; the other one gets the fill and is
        // compared at the end.
        Bytes wire = h.direction == 1 ? v.Bytes("wire") : Bytes(v.Bytes("wire").size(), 0xA5);
        // Sized from the wire buffer, which works because 16393 and 16416 are equally long on both
        // sides.
        Bytes api = h.direction == 1 ? Bytes(wire.size(), 0xA5) : v.Bytes("api");
        CONFIG_PARAM k;
        std::memset(&k, 0, sizeof k);
        k.dwCommand = h.command;
        k.dwInterCommand = h.configId;
        k.dwDirection = uint32_t(h.direction);
        k.lpWireBuffer = wire.data();
        // The wire length is given both as the length received and as the buffer size, so one
        // context serves a get and a set.
        k.dwDVRReturn = uint32_t(wire.size());
        k.dwTempBufSize = uint32_t(wire.size());
        k.lpSdkBuffer = api.data();
        k.dwSdkBufSize = uint32_t(api.size());
        // This unit's function is called directly and returns 0 for success, where RunFamilies
        // returns 1.
        ASSERT_EQ(0, ConvertAlarmHostParam(&k));
        EXPECT_EQ(v.Bytes(h.direction == 1 ? "api" : "wire"), h.direction == 1 ? api : wire);
    }
}

TEST(LinkageRecords, MutationFuzzStaysInsideTheSpans)
{
    // The auxiliary result appears twice, with kinds 1 and 3, so the fuzz starts from two
    // different unit types.
    struct Seed {
        Conv conv;
        const char* vec;
        size_t api;
    } seeds[] = {
        {Versioned<ConvertCfg3270>, "ver3270_get_1", 136},   {Versioned<ConvertCfg3272>, "ver3272_get_1", 132},
        {Versioned<ConvertCfg3274>, "ver3274_get_1", 132},   {Versioned<ConvertCfg3287>, "ver3287_get_1", 128},
        {Versioned<ConvertCfg3396>, "ver3396_get_1", 132},   {Versioned<ConvertCfg3398>, "ver3398_get_1", 516},
        {Versioned<ConvertCfg20200>, "ver20200_get_1", 36},  {ConvertCfg12292, "link_get_0", kAlarmLinkCfgSize},
        {Aux, "aux_get_1", 340},                            {Aux, "aux_get_3", 340},
        {ConvertCfg16393, "host16393_get_0", 1424},          {ConvertCfg16416, "host16416_get_0", 72},
    };
    std::mt19937 rng(12292);
    // One limit shared by all seeds: on a slow machine the later ones get fewer rounds, or none,
    // and the test still ends.
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(20);
    for (const Seed& s : seeds) {
        SCOPED_TRACE(s.vec);
        const Bytes seed = CachedVectors(kFile, s.vec).at(0).Bytes("wire");
        for (int i = 0; i < 200 && std::chrono::steady_clock::now() < deadline; ++i) {
            Bytes w = seed;
            for (int f = 1 + int(rng() % 6); f > 0; --f) {
                // Mostly the head and the kind bytes, where the decisions are.
                const size_t at = rng() % 2 == 0 ? rng() % 12 : rng() % w.size();
                w[at] = uint8_t(rng());
            }
            if (rng() % 3 == 0) {
                // Lengths from 0 up to the full size can come out, so the empty reply is among the
                // cases.
                w.resize(rng() % (w.size() + 1));
            }
            Bytes exact(w), api(s.api);
            SetLastErrorNumber(0);
            // An empty vector may or may not return a null pointer, so null is passed explicitly
            // and the expected error 17 does not depend on the library.
            if (s.conv(WireSpan{exact.empty() ? nullptr : exact.data(), exact.size()}, A(api), 1) != 0) {
                // Damaged bytes may still form a valid record, so success is accepted; a refusal
                // must name the right cause.
                ASSERT_EQ(exact.empty() ? 17u : 6u, GetLastErrorNumber());
            }
        }
    }
}
