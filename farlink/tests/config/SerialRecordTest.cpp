// Serial-port, transparent-channel and server-address records against the
// vectors of their own description, a round trip of each, a bounded mutation
// pass over the readers, and the records through the chains.
#include <gtest/gtest.h>

#include <chrono>
#include <map>
#include <random>
#include <string>
#include <vector>

#include "base/globalcontrol/LastError.h"
#include "module/config/serial/SerialCfg.h"
#include "ConfigDriver.h"
#include "VectorFile.h"

using Bytes = std::vector<uint8_t>;

namespace {

typedef int (*Single)(WireSpan, ApiSpan, int);
// A batch converter takes the number of entries ahead of the two spans, which is why it needs a
// type and a table of its own.
typedef int (*Batch)(uint32_t, WireSpan, ApiSpan, int);

const std::map<std::string, Single>& Singles()
{
    static const std::map<std::string, Single> t = {
        {"ConvertRS485WorkMode", ConvertRS485WorkMode},
        {"ConvertTransParentChanCfg", ConvertTransParentChanCfg},
        {"ConvertCfg6150", ConvertCfg6150},
        {"ConvertCfg2070", ConvertCfg2070},
    };
    return t;
}

const std::map<std::string, Batch>& Batches()
{
    static const std::map<std::string, Batch> t = {
        {"ConvertCfg3117", ConvertCfg3117},
        {"ConvertCfg3121", ConvertCfg3121},
        {"ConvertCfg5099", ConvertCfg5099},
        {"ConvertCfg6162", ConvertCfg6162},
    };
    return t;
}

// Runs one case: get hands the wire image in, set the API image.
int RunCase(const cfgtest::VectorCase& c, Bytes& in, Bytes& out)
{
    const std::string& name = c.Text("conv");
    const int dir = c.Text("dir") == "get" ? 1 : 0;
    // w and a are references, so whichever of them is the destination writes straight into the
    // caller's out. On a get w is in and a is out; on a set they change places.
    Bytes& w = dir == 1 ? in : out;
    Bytes& a = dir == 1 ? out : in;
    // The presence of a count field picks the table. A batch converter's vector without one would
    // be looked up among the singles, and at() would throw.
    if (c.Has("count")) {
        return Batches().at(name)(uint32_t(std::stoul(c.Text("count"))), WireSpan{w.data(), w.size()},
                                  ApiSpan{a.data(), a.size()}, dir);
    }
    return Singles().at(name)(WireSpan{w.data(), w.size()}, ApiSpan{a.data(), a.size()}, dir);
}

cfgtest::VectorCase Named(const std::string& name)
{
    for (auto& c : cfgtest::LoadVectors("serial.vec", name)) {
        if (c.name == name) {
            return c;
        }
    }
    // ADD_FAILURE marks the test as failed but does not stop it, so the caller carries on with an
    // empty case.
    ADD_FAILURE() << name << " missing";
    return {};
}

} // namespace

TEST(SerialRecords, BothDirectionsMatchTheVectors)
{
    auto cases = cfgtest::LoadVectors("serial.vec");
    ASSERT_GT(cases.size(), 80u);
    std::map<std::string, int> seen;
    for (auto& c : cases) {
        // A case without a conv field names no converter, so there is nothing for RunCase to call.
        if (!c.Has("conv")) {
            continue;
        }
        SCOPED_TRACE(c.name);
        const uint32_t error = uint32_t(std::stoul(c.Text("error")));
        Bytes in = c.Bytes("in"), out = c.Bytes("before");
        SetLastErrorNumber(0);
        // The condition groups as (error == 0 && not refused) ? 0 : -1. A case marked refused
        // therefore expects -1 even when its error is 0, that is, a refusal that leaves the last
        // error alone.
        EXPECT_EQ(error == 0 && !c.Has("refused") ? 0 : -1, RunCase(c, in, out));
        EXPECT_EQ(error, GetLastErrorNumber());
        EXPECT_EQ(c.Bytes("out"), out);
        EXPECT_EQ(c.Bytes("in"), in) << "the source was changed";
        ++seen[c.Text("conv")];
    }
    // The two tables share no name, so the sum of their sizes is the number of converters that
    // must have been seen.
    EXPECT_EQ(Singles().size() + Batches().size(), seen.size());
}

TEST(SerialRecords, NamedEdges)
{
    // 10.1.2.300 sends 0; 10.1.2.3 sends the bytes 10, 1, 2, 3; a set leaves byte 43 zero.
    auto bad = Named("edge_6150_text_10.1.2.300");
    auto good = Named("edge_6150_text_10.1.2.3");
    Bytes in = bad.Bytes("in"), out(208, 0xEE);
    // The set succeeds although 300 does not fit in one byte of an address. Since out starts as
    // 0xEE, the zeros at 12 to 15 must have been written by the converter.
    ASSERT_EQ(0, ConvertCfg6150(WireSpan{out.data(), out.size()}, ApiSpan{in.data(), in.size()}, 0));
    EXPECT_EQ(Bytes(4, 0), Bytes(out.begin() + 12, out.begin() + 16));
    EXPECT_EQ(0, out[43]);
    in = good.Bytes("in");
    ASSERT_EQ(0, ConvertCfg6150(WireSpan{out.data(), out.size()}, ApiSpan{in.data(), in.size()}, 0));
    EXPECT_EQ((Bytes{10, 1, 2, 3}), Bytes(out.begin() + 12, out.begin() + 16));
    // A 6150 get copies byte 43 to 163.
    Bytes back(328, 0);
    // out still holds the complete wire record from the set above, so it can serve as the input of
    // a get once byte 43 is given a value to follow.
    out[43] = 0x5A;
    ASSERT_EQ(0, ConvertCfg6150(WireSpan{out.data(), out.size()}, ApiSpan{back.data(), back.size()}, 1));
    EXPECT_EQ(0x5A, back[163]);
    // Mode 3 carries bytes 4 to 7 and nothing else.
    auto m3 = Named("edge_trans_mode3");
    Bytes w = m3.Bytes("in"), a(1000, 0xEE);
    ASSERT_EQ(0, ConvertTransParentChanCfg(WireSpan{w.data(), w.size()}, ApiSpan{a.data(), a.size()}, 1));
    EXPECT_EQ(Bytes(w.begin() + 4, w.begin() + 8), Bytes(a.begin() + 4, a.begin() + 8));
    // The API record has 1000 bytes, so 992 remain after the first 8. They start as 0xEE and must
    // come back as zero, not merely be left alone.
    EXPECT_EQ(Bytes(992, 0), Bytes(a.begin() + 8, a.end()));
}

TEST(SerialRecords, WhatASetSendsReadsBackToTheSameRecord)
{
    // set -> get -> set: the second wire image equals the first.
    for (auto& c : cfgtest::LoadVectors("serial.vec")) {
        // Only sets that succeed have a wire image worth reading back; gets and refused sets are
        // left out.
        if (!c.Has("conv") || c.Text("dir") != "set" || c.Text("error") != "0" || c.Has("refused")) {
            continue;
        }
        SCOPED_TRACE(c.name);
        const bool batch = c.Has("count");
        const uint32_t n = batch ? uint32_t(std::stoul(c.Text("count"))) : 1;
        Bytes api = c.Bytes("in"), wire = c.Bytes("out"), api2(api.size(), 0xCC), wire2(wire.size(), 0xCC);
        auto conv = [&](Bytes& w, Bytes& a, int dir) {
            return batch ? Batches().at(c.Text("conv"))(n, WireSpan{w.data(), w.size()}, ApiSpan{a.data(), a.size()}, dir)
                         : Singles().at(c.Text("conv"))(WireSpan{w.data(), w.size()}, ApiSpan{a.data(), a.size()}, dir);
        };
        ASSERT_EQ(0, conv(wire, api2, 1));
        ASSERT_EQ(0, conv(wire2, api2, 0));
        EXPECT_EQ(wire, wire2);
    }
}

TEST(SerialRecords, MutationFuzzStaysInsideTheSpans)
{
    std::mt19937 rng(21132);
    // One deadline serves all cases. Once it has passed, the inner loop no longer runs and the
    // remaining cases end without mutations.
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(20);
    for (auto& c : cfgtest::LoadVectors("serial.vec")) {
        if (!c.Has("conv") || c.Text("dir") != "get" || c.Text("error") != "0") {
            continue;
        }
        SCOPED_TRACE(c.name);
        const Bytes seed = c.Bytes("in");
        for (int i = 0; i < 60 && std::chrono::steady_clock::now() < deadline; ++i) {
            Bytes w = seed;
            // One to six bytes are overwritten. Positions may repeat and a new value may equal the
            // old one, so some rounds change less than that.
            for (int f = 1 + int(rng() % 6); f > 0; --f) {
                w[rng() % w.size()] = uint8_t(rng());
            }
            if (rng() % 4 == 0) {
                w.resize(rng() % (w.size() + 1));
            }
            Bytes out = c.Bytes("before");
            SetLastErrorNumber(0);
            const int r = RunCase(c, w, out);
            // The last error is cleared before each call, so a -1 that sets no number fails here,
            // as does any number other than 6 or 17.
            ASSERT_TRUE(r == 0 || (r == -1 && (GetLastErrorNumber() == 6 || GetLastErrorNumber() == 17)))
                << r << ' ' << GetLastErrorNumber();
            EXPECT_EQ(c.Bytes("before").size(), out.size());
        }
    }
}

TEST(SerialRecords, ThroughTheChains)
{
    // 10001 by its selector row and the pair family.
    Bytes out(36, 0xEE), reply(36, 0);
    // The length 36 is written as a big-endian word by hand: bytes 0 to 2 stay zero and byte 3
    // holds the value.
    reply[3] = 36;
    // Marks the first byte after the length and the last byte of the record, so a copy that stops
    // early is noticed.
    reply[4] = 0x31, reply[35] = 0x32;
    CONFIG_PARAM c = cfgtest::GetContext(10001, 0x05000000, 1, out.data(), 36);
    ASSERT_EQ(SEL_FILLED, cfgtest::RunSelectors(&c));
    EXPECT_EQ(0x120100u, c.dwCommToDVR);
    EXPECT_EQ(36u, c.dwTempBufSize);
    c.lpWireBuffer = reply.data();
    c.dwDVRReturn = 36;
    c.lpSdkBuffer = out.data();
    c.dwSdkBufSize = 36;
    ASSERT_EQ(1, cfgtest::RunFamilies(&c));
    EXPECT_EQ(36u, GetHost<uint32_t>(out.data()));
    EXPECT_EQ(0x31, out[4]);
    EXPECT_EQ(0x32, out[35]);
    // 3121 in the count family: two entries, the first a domain name, the second an IPv4 address.
    Bytes wire(2 * 1204, 0), api(2 * 1284, 0xEE);
    for (int i = 0; i < 2; ++i) {
        PutBe16(wire.data() + 1204 * i, 1204);
    }
    // Byte 5 of an entry tells a name from an address. It is 1 in the first entry, whose text
    // starts at byte 8, and stays 0 in the second, whose bytes 8 to 11 hold the address as
    // numbers.
    wire[5] = 1;
    std::memcpy(wire.data() + 8, "cam.example", 11);
    wire[1204 + 8] = 192, wire[1204 + 9] = 168, wire[1204 + 10] = 1, wire[1204 + 11] = 64;
    // This context skips the selectors, so the fields the families need are filled in by hand. The
    // rest are zero from the empty braces.
    CONFIG_PARAM b{};
    b.dwCommand = 3121;
    b.dwDirection = 1;
    b.dwCount = 2;
    b.lpWireBuffer = wire.data();
    b.dwDVRReturn = uint32_t(wire.size());
    b.lpSdkBuffer = api.data();
    b.dwSdkBufSize = uint32_t(api.size());
    ASSERT_EQ(1, cfgtest::RunFamilies(&b));
    EXPECT_STREQ("cam.example", reinterpret_cast<const char*>(api.data() + 8));
    // Entries are 1204 bytes apart on the wire but 1284 in the API, so the second text is found
    // only if each side advances by its own step.
    EXPECT_STREQ("192.168.1.64", reinterpret_cast<const char*>(api.data() + 1284 + 8));
    // A reply that holds one entry of the two is refused.
    b.dwDVRReturn = 1204;
    SetLastErrorNumber(0);
    // RunFamilies answers 0 for a refused reply and 1 for a converted one; the reason is left in
    // the last error. Here 1204 bytes stand against the 2408 that two entries need.
    EXPECT_EQ(0, cfgtest::RunFamilies(&b));
    EXPECT_EQ(6u, GetLastErrorNumber());
}

TEST(MultiStreamRoad, WithoutTheBitTheItemsGoThroughTheChannelsCompressionRecord)
{
    // The sub stream alone keeps main and event from the device and refreshes the copy of main.
    int n = 0;
    for (auto& v : cfgtest::LoadVectors("serial.vec", "ms_")) {
        SCOPED_TRACE(v.name);
        ++n;
        const bool get = v.name.compare(0, 7, "ms_get_") == 0;
        const uint32_t count = uint32_t(std::stoul(v.Text("count")));
        const uint32_t error = uint32_t(std::stoul(v.Text("error")));
        // Made anew for each case, so the calls list holds only what this case asked of the
        // device. Command 1040 is answered with the vector's device record.
        cfgtest::RecordingExports exports;
        exports.answers[1040] = v.Bytes("device");
        Bytes cond = v.Bytes("cond");
        // On a get items is the caller's output buffer, reached through lpOutBuffer; on a set it
        // is the input, reached through lpSdkBuffer.
        Bytes items = get ? v.Bytes("before") : v.Bytes("in");
        CONFIG_PARAM c;
        std::memset(&c, 0, sizeof c);
        c.lUserID = 3;
        c.dwCommand = get ? 3216 : 3217;
        c.dwDirection = get ? 1 : 0;
        c.dwCount = count;
        c.lpCondBuffer = cond.data();
        c.dwCondBufferSize = uint32_t(cond.size());
        (get ? c.lpOutBuffer : c.lpSdkBuffer) = items.data();
        (get ? c.dwOutBufferSize : c.dwSdkBufSize) = uint32_t(items.size());
        SetLastErrorNumber(0);
        const int r = cfgtest::RunSelectors(&c);
        // The selectors finish the whole exchange themselves, so success is SEL_SERVED and not
        // SEL_FILLED, and no family has to run afterwards.
        EXPECT_EQ(error == 0 ? SEL_SERVED : SEL_FAILED, r);
        EXPECT_EQ(error, GetLastErrorNumber());
        EXPECT_EQ(0u, c.dwCommToDVR) << "nothing goes out as the batch command";
        // A get with two channels is turned down before the device is asked, so it must leave no
        // call behind.
        const bool checksFailed = v.name.find("two_channels") != std::string::npos;
        if (get) {
            EXPECT_EQ(v.Bytes("out"), items);
            ASSERT_EQ(checksFailed ? 0u : 1u, exports.calls.size());
            if (!checksFailed) {
                EXPECT_FALSE(exports.calls[0].set);
                EXPECT_EQ(1040u, exports.calls[0].command);
                EXPECT_EQ(5, exports.calls[0].channel);
            }
            continue;
        }
        const bool read = v.Text("read") == "1";
        // at walks through the expected calls in order, the read first and then the write. A case
        // with both ends at 2 and one with neither at 0, so the last check also catches a call too
        // many.
        size_t at = 0;
        if (read) {
            ASSERT_LT(at, exports.calls.size());
            EXPECT_FALSE(exports.calls[at].set);
            EXPECT_EQ(1040u, exports.calls[at++].command);
        }
        if (v.Has("sent")) {
            ASSERT_LT(at, exports.calls.size());
            EXPECT_TRUE(exports.calls[at].set);
            EXPECT_EQ(1041u, exports.calls[at].command);
            EXPECT_EQ(5, exports.calls[at].channel);
            EXPECT_EQ(v.Bytes("sent"), exports.calls[at++].body);
        }
        EXPECT_EQ(at, exports.calls.size());
    }
    // Keeps the loop from passing on a vector file that has lost some of its ms_ cases.
    EXPECT_EQ(12, n);
}

TEST(MultiStreamRoad, AFailedReadOfTheRecordFailsTheBatch)
{
    auto v = Named("ms_set_sub_alone");
    cfgtest::RecordingExports exports;
    // Makes the read of the current record fail with 29. That number must reach the caller
    // unchanged, and the single recorded call shows that no write followed.
    exports.failures[1040] = 29;
    Bytes cond = v.Bytes("cond"), items = v.Bytes("in");
    CONFIG_PARAM c;
    std::memset(&c, 0, sizeof c);
    c.dwCommand = 3217;
    c.dwCount = 1;
    c.lpCondBuffer = cond.data();
    c.dwCondBufferSize = uint32_t(cond.size());
    c.lpSdkBuffer = items.data();
    c.dwSdkBufSize = uint32_t(items.size());
    EXPECT_EQ(SEL_FAILED, cfgtest::RunSelectors(&c));
    EXPECT_EQ(29u, GetLastErrorNumber());
    ASSERT_EQ(1u, exports.calls.size());
    EXPECT_FALSE(exports.calls[0].set);
    // A condition list shorter than the count is refused before anything is asked.
    c.dwCondBufferSize = 111;
    // The read is still set to fail with 29, so getting 17 and an empty list shows that the length
    // check comes before the read.
    exports.calls.clear();
    EXPECT_EQ(SEL_FAILED, cfgtest::RunSelectors(&c));
    EXPECT_EQ(17u, GetLastErrorNumber());
    EXPECT_TRUE(exports.calls.empty());
}
