// The ITS trigger record of every mode, the 12326 record around it and the
// video-trigger batch against their own description; a round trip of each
// mode, the named edges, and a bounded mutation pass over the readers.
#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <cstdlib>
#include <cstring>
#include <random>
#include <set>
#include <string>
#include <vector>

#include "base/globalcontrol/LastError.h"
#include "module/config/familyc/FamilyCCfg.h"
#include "module/config/snap/SnapCfg.h"
#include "ConfigDriver.h"
#include "VectorFile.h"

using Bytes = std::vector<uint8_t>;

namespace {

const std::vector<cfgtest::VectorCase>& Cases()
{
    static const std::vector<cfgtest::VectorCase> c = cfgtest::LoadVectors("trigger.vec");
    return c;
}

const cfgtest::VectorCase& Named(const std::string& name)
{
    for (const auto& c : Cases()) {
        if (c.name == name) {
            return c;
        }
    }
    static const cfgtest::VectorCase none;
    ADD_FAILURE() << name << " missing";
    return none;
}

int RunCase(const cfgtest::VectorCase& c, Bytes& in, Bytes& out)
{
    const std::string& conv = c.Text("conv");
    const int dir = c.Text("dir") == "get" ? 1 : 0;
    Bytes& w = dir == 1 ? in : out;
    Bytes& a = dir == 1 ? out : in;
    const WireSpan ws{w.data(), w.size()};
    const ApiSpan as{a.data(), a.size()};
    if (conv == "trigger") {
        return ConvertITSTriggerCfg(ws, as, dir);
    }
    if (conv == "12326") {
        return ConvertITSCfg12326(ws, as, dir);
    }
    if (conv == "5074") {
        return ConvertCfg5074(uint32_t(std::stoul(c.Text("count"))), ws, as, dir);
    }
    return ConvertVideoTriggerParam(uint32_t(std::stoul(c.Text("count"))), ws, as, dir);
}

float FloatAt(const Bytes& b, size_t o)
{
    float f;
    std::memcpy(&f, b.data() + o, 4);
    return f;
}

} // namespace

TEST(ItsTrigger, EveryModeBothWaysMatchesTheDescription)
{
    ASSERT_GT(Cases().size(), 50u);
    std::set<std::string> modes;
    for (const auto& c : Cases()) {
        SCOPED_TRACE(c.name);
        const uint32_t error = uint32_t(std::stoul(c.Text("error")));
        Bytes in = c.Bytes("in"), out = c.Bytes("before");
        SetLastErrorNumber(0);
        EXPECT_EQ(error == 0 ? 0 : -1, RunCase(c, in, out));
        EXPECT_EQ(error, GetLastErrorNumber());
        EXPECT_EQ(c.Bytes("out"), out);
        if (c.name.compare(0, 9, "trig_get_") == 0) {
            modes.insert(c.name.substr(9, c.name.rfind('_') - 9));
        }
    }
    EXPECT_EQ(13u, modes.size()) << "twelve modes and mode 3";
}

TEST(ItsTrigger, NamedEdges)
{
    // Mode 1, a kind-1 region: the wire point (500, 250) reads (0.5, 0.25).
    const auto& p = Named("trig_edge_point");
    Bytes w = p.Bytes("in"), a(4352);
    ASSERT_EQ(0, ConvertITSTriggerCfg(WireSpan{w.data(), w.size()}, ApiSpan{a.data(), a.size()}, 1));
    EXPECT_EQ(1, a[8 + 40 + 44]);
    EXPECT_FLOAT_EQ(0.5f, FloatAt(a, 8 + 40 + 44 + 8));
    EXPECT_FLOAT_EQ(0.25f, FloatAt(a, 8 + 40 + 44 + 12));
    // Mode 2: the API's whole flag byte 0x05 goes out, its four flags do not count;
    // the kind-2 region goes out as a rectangle of four thousandths at wire +4.
    const auto& f = Named("trig_edge_flag");
    Bytes api = f.Bytes("in"), wire(3152, 0xEE);
    ASSERT_EQ(0, ConvertITSTriggerCfg(WireSpan{wire.data(), wire.size()}, ApiSpan{api.data(), api.size()}, 0));
    EXPECT_EQ(0x05, wire[8 + 40 + 24]);
    EXPECT_EQ(2, wire[8 + 40 + 28]);
    EXPECT_EQ(uint16_t(FloatAt(api, 8 + 40 + 32 + 4) * 1000.0f + 0.5f), GetBe16(wire.data() + 8 + 40 + 28 + 4));
    // Mode 3 is no mode: 17, with the head and the mode word written.
    const auto& m3 = Named("trig_get_mode3");
    w = m3.Bytes("in");
    std::fill(a.begin(), a.end(), 0xEE);
    EXPECT_EQ(-1, ConvertITSTriggerCfg(WireSpan{w.data(), w.size()}, ApiSpan{a.data(), a.size()}, 1));
    EXPECT_EQ(17u, GetLastErrorNumber());
    EXPECT_EQ(3u, GetHost<uint32_t>(a.data() + 4));
    // The video batch: the second entry's mode 0x10000 fails it, the third is still converted.
    const auto& v = Named("video_get_badmode");
    w = v.Bytes("in");
    Bytes items(3 * 4640, 0xEE);
    EXPECT_EQ(-1, ConvertVideoTriggerParam(3, WireSpan{w.data(), w.size()}, ApiSpan{items.data(), items.size()}, 1));
    EXPECT_EQ(17u, GetLastErrorNumber());
    EXPECT_EQ(4640u, GetHost<uint32_t>(items.data() + 2 * 4640));
    EXPECT_EQ(0x20000u, GetHost<uint32_t>(items.data() + 2 * 4640 + 4));
    EXPECT_EQ(v.Bytes("out"), items);
}

// True when every difference is one 16-bit thousandths word one apart at 6.554
// or more: there the rule that rounds by the low 16 bits can read a value that
// single precision holds just below its thousandth one lower.
bool OnlyLargeThousandthsMoved(const Bytes& x, const Bytes& y)
{
    for (size_t i = 0; i < x.size(); ++i) {
        if (x[i] == y[i]) {
            continue;
        }
        size_t j = i;
        while (j + 1 < x.size() && x[j + 1] != y[j + 1]) {
            ++j;
        }
        if (j == 0 || j - i > 1) {
            return false;
        }
        const int a = GetBe16(x.data() + j - 1), b = GetBe16(y.data() + j - 1);
        if (std::abs(a - b) != 1 || std::max(a, b) < 6554) {
            return false;
        }
        i = j;
    }
    return true;
}

TEST(ItsTrigger, WhatASetSendsReadsBack)
{
    for (const auto& c : Cases()) {
        if (c.Text("dir") != "set" || c.Text("error") != "0") {
            continue;
        }
        SCOPED_TRACE(c.name);
        Bytes api = c.Bytes("in"), wire = c.Bytes("out"), api2(api.size()), wire2(wire.size());
        cfgtest::VectorCase get = c;
        get.values["dir"] = "get";
        ASSERT_EQ(0, RunCase(get, wire, api2));
        ASSERT_EQ(0, RunCase(c, api2, wire2));
        EXPECT_TRUE(wire == wire2 || OnlyLargeThousandthsMoved(wire, wire2));
    }
}

TEST(ItsTrigger, ThroughTheUnitAndTheCountFamily)
{
    const auto& g = Named("c12326_get_1");
    Bytes w = g.Bytes("in"), a(4388, 0xEE);
    EXPECT_EQ(0, ConvertSnapParam(12326, WireSpan{w.data(), w.size()}, ApiSpan{a.data(), a.size()}, 1, 0x05000000, 0));
    EXPECT_EQ(g.Bytes("out"), a);
    const auto& v = Named("video_get_2");
    w = v.Bytes("in");
    Bytes items(2 * 4640, 0);
    CONFIG_PARAM c;
    std::memset(&c, 0, sizeof c);
    c.dwCommand = 3017;
    c.dwDirection = 1;
    c.dwCount = 2;
    c.lpWireBuffer = w.data();
    c.dwDVRReturn = uint32_t(w.size());
    c.lpSdkBuffer = items.data();
    c.dwSdkBufSize = uint32_t(items.size());
    ASSERT_EQ(1, cfgtest::RunFamilies(&c));
    EXPECT_EQ(v.Bytes("out"), items);
    c.dwDVRReturn = 3496;   // one entry of the two
    EXPECT_EQ(0, cfgtest::RunFamilies(&c));
    EXPECT_EQ(6u, GetLastErrorNumber());
}

TEST(ItsTrigger, MutationFuzzOfEveryModeStaysInsideTheSpans)
{
    std::mt19937 rng(22110);
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(20);
    for (const auto& c : Cases()) {
        if (c.Text("dir") != "get") {
            continue;
        }
        SCOPED_TRACE(c.name);
        const Bytes seed = c.Bytes("in");
        for (int i = 0; i < 40 && std::chrono::steady_clock::now() < deadline; ++i) {
            Bytes w = seed;
            for (int k = 1 + int(rng() % 8); k > 0; --k) {
                w[rng() % w.size()] = uint8_t(rng());
            }
            if (rng() % 4 == 0) {
                w[4 + rng() % 4] ^= uint8_t(1u << (rng() % 8));   // another mode
            }
            if (rng() % 5 == 0) {
                w.resize(rng() % (w.size() + 1));
            }
            Bytes out = c.Bytes("before");
            SetLastErrorNumber(0);
            const int r = RunCase(c, w, out);
            ASSERT_TRUE(r == 0 || (r == -1 && GetLastErrorNumber() != 0));
            ASSERT_EQ(c.Bytes("before").size(), out.size());
        }
    }
}
