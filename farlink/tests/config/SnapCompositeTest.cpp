// The snapshot-camera commands that older devices answer through other
// commands: the selector completes them over the recording exports, whose
// answers and the records expected come from the composite roads' description.
#include <gtest/gtest.h>

#include <cstring>
#include <random>
#include <string>
#include <vector>

#include "base/globalcontrol/LastError.h"
#include "module/config/snap/SnapCfg.h"
#include "ConfigDriver.h"
#include "VectorFile.h"

using Bytes = std::vector<uint8_t>;
using cfgtest::RecordingExports;

namespace {

// Looks for the exact name among the cases loaded under it. A missing case records a failure
// without stopping the test and hands back an empty case, so the caller runs on with no data and
// may report further failures after this one.
cfgtest::VectorCase Named(const std::string& name)
{
    for (auto& c : cfgtest::LoadVectors("snapcomposite.vec", name)) {
        if (c.name == name) {
            return c;
        }
    }
    ADD_FAILURE() << name << " missing";
    return {};
}

// The highest version that still takes the older road; the tests set it against kVerSnapCcd
// itself, so the comparison is pinned on both sides of its limit.
constexpr uint32_t kJustBelow = kVerSnapCcd - 1;

// Keeps the order of the calls, so comparing the result with a literal list checks which commands
// ran, how often and in what sequence.
std::vector<uint32_t> Commands(const RecordingExports& e)
{
    std::vector<uint32_t> out;
    for (const auto& c : e.calls) {
        out.push_back(c.command);
    }
    return out;
}

} // namespace

TEST(SnapComposite, CameraRecordBelowTheCcdVersionComesFromTheCcdRecordAndTheCameraParameters)
{
    // The three numbered tags and "noability" share one set of expectations. The last is meant for
    // a device that gives no ability answer: the query is still made once, and the get is still
    // served.
    for (const char* tag : {"0", "1", "2", "noability"}) {
        SCOPED_TRACE(tag);
        auto v = Named(std::string("ccd_get_") + tag);
        RecordingExports e;
        e.answers[1067] = v.Bytes("ccd");
        e.answers[1084] = v.Bytes("vtp");
        if (v.Has("ability")) {
            e.abilities[768] = v.Bytes("ability");
        }
        // The buffer starts as 0xEE so that a byte the road forgets to write differs from the
        // expected record instead of passing as a zero.
        Bytes out(320, 0xEE);
        CONFIG_PARAM c = cfgtest::GetContext(3001, kJustBelow, 2, out.data(), 320);
        ASSERT_EQ(SEL_SERVED, cfgtest::RunSelectors(&c));
        EXPECT_EQ(0u, c.dwCommToDVR) << "0x113001 is never asked";
        EXPECT_EQ(v.Bytes("out"), out);
        EXPECT_EQ((std::vector<uint32_t>{1067, 1084}), Commands(e));
        // The channel of the context, 2, has to reach the inner fetch unchanged.
        EXPECT_EQ(2, e.calls[0].channel);
        ASSERT_EQ(1u, e.abilityCalls.size());
        EXPECT_EQ(768u, e.abilityCalls[0].command);
    }
    // At the version itself the device command is asked as usual.
    Bytes out(320, 0);
    // SEL_FILLED means the context was prepared for a device command, while SEL_SERVED above means
    // the selector finished the work itself and left dwCommToDVR at 0.
    CONFIG_PARAM c = cfgtest::GetContext(3001, kVerSnapCcd, 2, out.data(), 320);
    ASSERT_EQ(SEL_FILLED, cfgtest::RunSelectors(&c));
    EXPECT_EQ(0x113001u, c.dwCommToDVR);
    // A failed fetch of the CCD record fails the get.
    RecordingExports e;
    // The error of the inner command, 29, must come out as the caller's last error and not be
    // replaced by a general one.
    e.failures[1067] = 29;
    c = cfgtest::GetContext(3001, kJustBelow, 2, out.data(), 320);
    EXPECT_EQ(SEL_FAILED, cfgtest::RunSelectors(&c));
    EXPECT_EQ(29u, GetLastErrorNumber());
}

TEST(SnapComposite, CameraRecordSetStoresTheCameraParametersThenTheCcdRecord)
{
    for (const char* tag : {"0", "1", "2"}) {
        SCOPED_TRACE(tag);
        auto v = Named(std::string("ccd_set_") + tag);
        RecordingExports e;
        // The set needs the current camera parameters first: 1084 reads them, 1085 stores them
        // with the caller's values worked in, and 1068 stores the CCD record last.
        e.answers[1084] = v.Bytes("vtp");
        e.abilities[768] = v.Bytes("ability");
        Bytes in = v.Bytes("in");
        CONFIG_PARAM c = cfgtest::SetContext(3002, kJustBelow, 1, in.data(), 320);
        ASSERT_EQ(SEL_SERVED, cfgtest::RunSelectors(&c));
        // This has to be an ASSERT, because the next lines index calls 1 and 2 and would read past
        // the vector if a store were absent.
        ASSERT_EQ((std::vector<uint32_t>{1084, 1085, 1068}), Commands(e));
        EXPECT_EQ(v.Bytes("vtp_sent"), e.calls[1].body);
        EXPECT_EQ(v.Bytes("ccd"), e.calls[2].body);
    }
    auto v = Named("ccd_set_1");
    Bytes in = v.Bytes("in");
    {
        // 23 from the CCD store is tolerated; another error is not.
        RecordingExports e;
        e.answers[1084] = v.Bytes("vtp");
        e.abilities[768] = v.Bytes("ability");
        e.failures[1068] = 23;
        CONFIG_PARAM c = cfgtest::SetContext(3002, kJustBelow, 1, in.data(), 320);
        EXPECT_EQ(SEL_SERVED, cfgtest::RunSelectors(&c));
        // The same recorder serves both runs, and the new value replaces 23 for command 1068. Its
        // call list keeps growing, which is harmless here since this block checks results and
        // errors and not the calls.
        e.failures[1068] = 41;
        c = cfgtest::SetContext(3002, kJustBelow, 1, in.data(), 320);
        EXPECT_EQ(SEL_FAILED, cfgtest::RunSelectors(&c));
        EXPECT_EQ(41u, GetLastErrorNumber());
    }
    {
        // The camera parameters unreadable: nothing is stored.
        RecordingExports e;
        e.abilities[768] = v.Bytes("ability");
        e.failures[1084] = 41;
        CONFIG_PARAM c = cfgtest::SetContext(3002, kJustBelow, 1, in.data(), 320);
        EXPECT_EQ(SEL_FAILED, cfgtest::RunSelectors(&c));
        // A single entry shows that the failed read of 1084 ends the set before either store, so
        // the device is not left with half of the new settings.
        EXPECT_EQ((std::vector<uint32_t>{1084}), Commands(e));
    }
    {
        // A record of the wrong size is refused before anything is asked.
        RecordingExports e;
        Bytes bad = in;
        // Flips the lowest bit of the first byte, which belongs to the record's own size field. On
        // a little-endian host 320 is 0x140, so 0x40 becomes 0x41 and the field says 321, while
        // the buffer size passed in stays 320.
        bad[0] ^= 1;
        CONFIG_PARAM c = cfgtest::SetContext(3002, kJustBelow, 1, bad.data(), 320);
        EXPECT_EQ(SEL_FAILED, cfgtest::RunSelectors(&c));
        EXPECT_EQ(17u, GetLastErrorNumber());
        EXPECT_TRUE(e.calls.empty());
    }
}

TEST(SnapComposite, ItsRecordWithoutTheBitGoesThrough3368IntoThe2012ByteRecord)
{
    auto g = Named("its_get");
    RecordingExports e;
    e.answers[3368] = g.Bytes("part");
    Bytes out(2012, 0xEE);
    CONFIG_PARAM c = cfgtest::GetContext(3255, 0x05000000, 3, out.data(), 2012);
    ASSERT_EQ(SEL_SERVED, cfgtest::RunSelectors(&c));
    EXPECT_EQ(0u, c.dwCommToDVR);
    EXPECT_EQ(g.Bytes("out"), out);
    // The 3368 record sits inside the larger one unchanged: bytes 24 up to 516 are 492 bytes, the
    // same length the 3368 tests below use for their API buffer.
    EXPECT_EQ(g.Bytes("part"), Bytes(out.begin() + 24, out.begin() + 516));
    EXPECT_EQ((std::vector<uint32_t>{3368}), Commands(e));
    auto s = Named("its_set");
    Bytes in = s.Bytes("in");
    c = cfgtest::SetContext(3256, 0x05000000, 3, in.data(), 2012);
    ASSERT_EQ(SEL_SERVED, cfgtest::RunSelectors(&c));
    // The recorder still holds the 3368 call of the get, so the set added one call and its body is
    // at index 1. Unlike the camera record, this set reads nothing before it stores.
    ASSERT_EQ(2u, e.calls.size());
    EXPECT_EQ(3369u, e.calls[1].command);
    EXPECT_EQ(s.Bytes("part"), e.calls[1].body);
    // With the bit the device command is asked.
    c = cfgtest::GetContext(3255, 0x05000000, 3, out.data(), 2012);
    SetConfigSupport(&c, SUPPORT_C, 0x40);
    ASSERT_EQ(SEL_FILLED, cfgtest::RunSelectors(&c));
    EXPECT_EQ(0x113041u, c.dwCommToDVR);
    // A record of 3368 whose size is wrong fails the get.
    Bytes part = g.Bytes("part");
    // Spoils the size field of the answer, not its length: 492 is 0x1EC, so on a little-endian
    // host the low byte goes from 0xEC to 0xED and the field reads 493.
    part[0] ^= 1;
    e.answers[3368] = part;
    c = cfgtest::GetContext(3255, 0x05000000, 3, out.data(), 2012);
    EXPECT_EQ(SEL_FAILED, cfgtest::RunSelectors(&c));
    EXPECT_EQ(17u, GetLastErrorNumber());
}

TEST(SnapComposite, Entries6162WithoutTheBitComeFromTheirRecordsOneByOne)
{
    auto g = Named("c6162_get");
    RecordingExports e;
    // The two condition entries lead to different commands, 6103 for the first and 134 for the
    // second. Failing just the first shows that one bad entry neither stops the batch nor fails
    // it.
    e.failures[6103] = 23;
    e.answers[134] = g.Bytes("rec");
    Bytes cond = g.Bytes("cond"), out(2 * 588, 0);
    // Both statuses start at a value no expectation uses, so the 0 of the second entry proves that
    // success is written too.
    uint32_t status[2] = {0xAAAA, 0xAAAA};
    CONFIG_PARAM c;
    std::memset(&c, 0, sizeof c);
    c.lUserID = 3;
    c.lChannel = 4;
    c.dwCommand = 6162;
    c.dwDirection = 1;
    c.dwCount = 2;
    c.lpCondBuffer = cond.data();
    c.dwCondBufferSize = uint32_t(cond.size());
    c.lpOutBuffer = out.data();
    c.dwOutBufferSize = uint32_t(out.size());
    c.lpStatusList = status;
    ASSERT_EQ(SEL_SERVED, cfgtest::RunSelectors(&c));
    EXPECT_EQ(23u, status[0]);
    EXPECT_EQ(0u, status[1]);
    EXPECT_EQ(g.Bytes("out"), out);
    EXPECT_EQ((std::vector<uint32_t>{6103, 134}), Commands(e));
    // Both failing: -1.
    e.failures[134] = 29;
    // Status 0 still gets 23 and status 1 now gets 29. With no entry left that succeeded, the
    // whole call fails instead of being served with errors in the list.
    EXPECT_EQ(SEL_FAILED, cfgtest::RunSelectors(&c));
    EXPECT_EQ(29u, status[1]);
    // With bit 0x02 of supportD the batch goes out as 0x116282 under config id 4374.
    std::memset(&c.dwInterCommand, 0, sizeof c.dwInterCommand);
    c.dwCommToDVR = 0;
    SetConfigSupport(&c, SUPPORT_D, 0x02);
    ASSERT_EQ(SEL_FILLED, cfgtest::RunSelectors(&c));
    EXPECT_EQ(0x116282u, c.dwCommToDVR);
    EXPECT_EQ(4374u, c.dwInterCommand);

    auto s = Named("c6162_set");
    // The first recorder is still in scope at this point, yet the calls are expected in the newer
    // one, so checks after this line must look at e2.
    RecordingExports e2;
    Bytes in = s.Bytes("in");
    cond = s.Bytes("cond");
    // Clearing the context also leaves dwDirection at 0, which makes this a set; the get above had
    // it at 1.
    std::memset(&c, 0, sizeof c);
    c.lUserID = 3;
    c.dwCommand = 6163;
    c.dwCount = 2;
    c.lpCondBuffer = cond.data();
    c.dwCondBufferSize = uint32_t(cond.size());
    c.lpSdkBuffer = in.data();
    c.dwSdkBufSize = uint32_t(in.size());
    c.lpStatusList = status;
    ASSERT_EQ(SEL_SERVED, cfgtest::RunSelectors(&c));
    // The set commands follow the order of the entries, 135 and then 6104, and the loop below
    // relies on there being exactly two bodies.
    ASSERT_EQ((std::vector<uint32_t>{135, 6104}), Commands(e2));
    for (int i = 0; i < 2; ++i) {
        Bytes rec = s.Bytes(i == 0 ? "rec0" : "rec1");
        // Each stored body is 244 bytes: 108 of record, then 136 that must be zero, so nothing
        // left over from memory is sent to the device.
        ASSERT_EQ(244u, e2.calls[i].body.size());
        EXPECT_EQ(rec, Bytes(e2.calls[i].body.begin(), e2.calls[i].body.begin() + 108));
        EXPECT_EQ(Bytes(136, 0), Bytes(e2.calls[i].body.begin() + 108, e2.calls[i].body.end()));
    }
}

namespace {

// Pairs the result of a family run with the last error read straight after it, before another call
// can change it.
struct FamilyCall {
    int result;
    uint32_t error;
};

// Runs the converter families on a hand-made context and skips the selectors, so a test can choose
// the config id and the exact wire length. In these tests 1 means converted and 0 means failed.
// User 3 and channel 2 are what the inner calls get to see.
FamilyCall RunComposite(uint32_t configId, int dir, Bytes& wire, Bytes& api)
{
    CONFIG_PARAM c;
    std::memset(&c, 0, sizeof c);
    c.lUserID = 3;
    c.lChannel = 2;
    c.dwInterCommand = configId;
    c.dwCommand = configId;
    c.dwDirection = uint32_t(dir);
    // The wire length goes into a different field for each direction: dwDVRReturn, the bytes
    // received, on a get, and dwTempBufSize, the bytes to send, on a set.
    c.lpWireBuffer = wire.data();
    (dir != 0 ? c.dwDVRReturn : c.dwTempBufSize) = uint32_t(wire.size());
    c.lpSdkBuffer = api.data();
    c.dwSdkBufSize = uint32_t(api.size());
    // Clears the error so that the one returned belongs to this run and is not left from an
    // earlier one.
    SetLastErrorNumber(0);
    int r = cfgtest::RunFamilies(&c);
    return {r, GetLastErrorNumber()};
}

} // namespace

TEST(SnapComposite, The3368RecordOlderFormTakesItsBytesFromTheSubRecords)
{
    auto v = Named("c3368_old");
    // Both lengths must give the same API record and the same two fetches, so the older form may
    // depend on nothing beyond its first 152 bytes.
    for (size_t n : {size_t(496), size_t(152)}) {
        SCOPED_TRACE(n);
        RecordingExports e;
        e.answers[3203] = v.Bytes("s3203");
        e.answers[3354] = v.Bytes("s3354");
        Bytes wire = v.Bytes("wire"), api(492, 0xEE);
        wire.resize(n);
        ASSERT_EQ(1, RunComposite(3368, 1, wire, api).result);
        EXPECT_EQ(v.Bytes("out"), api);
        EXPECT_EQ((std::vector<uint32_t>{3203, 3354}), Commands(e));
        EXPECT_EQ(2, e.calls[0].channel);
    }
    // Devices without the sub-records (23) leave those bytes zero; another error fails.
    auto none = Named("c3368_old_no_subs");
    RecordingExports e;
    e.failures[3203] = 23;
    e.failures[3354] = 23;
    Bytes wire = none.Bytes("wire"), api(492, 0xEE);
    ASSERT_EQ(1, RunComposite(3368, 1, wire, api).result);
    EXPECT_EQ(none.Bytes("out"), api);
    // 3203 still fails with the tolerated 23, so the failure expected next can come just from the
    // 41 of 3354.
    e.failures[3354] = 41;
    FamilyCall f = RunComposite(3368, 1, wire, api);
    EXPECT_EQ(0, f.result);
    EXPECT_EQ(41u, f.error);
}

TEST(SnapComposite, The3369RecordCarriesItsExtensionAndStoresTheSubRecordsFirst)
{
    RecordingExports e;
    auto g = Named("c3369_get");
    Bytes wire = g.Bytes("wire"), api(492, 0xEE);
    ASSERT_EQ(1, RunComposite(3368, 1, wire, api).result);
    EXPECT_EQ(g.Bytes("out"), api);
    // When the reply carries its extension the values are already in it, so the sub-records are
    // not fetched, in contrast to the older form above.
    EXPECT_TRUE(e.calls.empty());
    Bytes bad = Named("c3369_get_badext").Bytes("wire");
    FamilyCall f = RunComposite(3368, 1, bad, api);
    EXPECT_EQ(0, f.result);
    // A damaged extension is refused with error 6; the converter does not fall back to fetching
    // the sub-records.
    EXPECT_EQ(6u, f.error);

    auto s = Named("c3369_set");
    Bytes in = s.Bytes("api"), out(496, 0xEE);
    ASSERT_EQ(1, RunComposite(3369, 0, out, in).result);
    EXPECT_EQ(s.Bytes("wire"), out);
    ASSERT_EQ((std::vector<uint32_t>{3204, 3355}), Commands(e));
    EXPECT_EQ(s.Bytes("r3204"), e.calls[0].body);
    EXPECT_EQ(s.Bytes("r3355"), e.calls[1].body);
    // A store of 3204 failing with another error than 23 fails and leaves the wire record zeroed.
    e.calls.clear();
    e.failures[3204] = 41;
    // Filled again because the successful run left a complete record here; the zeros expected
    // below must come from the failing call.
    std::fill(out.begin(), out.end(), 0xEE);
    f = RunComposite(3369, 0, out, in);
    EXPECT_EQ(0, f.result);
    EXPECT_EQ(41u, f.error);
    EXPECT_EQ(Bytes(496, 0), out);
    // 23 there is no failure.
    e.failures[3204] = 23;
    EXPECT_EQ(1, RunComposite(3369, 0, out, in).result);
    EXPECT_EQ(s.Bytes("wire"), out);
}

TEST(SnapComposite, MutatedCompositeRepliesStayInsideTheSpans)
{
    RecordingExports e;   // no sub-records: 23
    // A fixed seed makes the sequence repeat, so a failing mutation can be reached again.
    std::mt19937 rng(22109);
    const Bytes seeds[] = {Named("c3369_get").Bytes("wire"), Named("c3368_old").Bytes("wire")};
    for (const Bytes& seed : seeds) {
        for (int i = 0; i < 300; ++i) {
            Bytes w = seed;
            // Changes one to six bytes, possibly the same one twice. This comes before the
            // shortening, while the size is still that of the seed, so the modulo has no zero
            // divisor.
            for (int f = 1 + int(rng() % 6); f > 0; --f) {
                w[rng() % w.size()] = uint8_t(rng());
            }
            if (rng() % 3 == 0) {
                // The new length runs from 0 to the full size, which includes an empty reply and
                // one that is not shortened at all.
                w.resize(rng() % (w.size() + 1));
            }
            Bytes api(492);
            SetLastErrorNumber(0);
            CONFIG_PARAM c;
            std::memset(&c, 0, sizeof c);
            c.dwInterCommand = 3368;
            c.dwDirection = 1;
            // Calls the member converter directly, whose results are 0 and -1, and not the 1 and 0
            // that the family run gives.
            const int r = MemberITSComposite(&c, WireSpan{w.data(), w.size()}, ApiSpan{api.data(), api.size()});
            // A refusal must also set an error; a bare -1 would leave the caller without a reason.
            ASSERT_TRUE(r == 0 || (r == -1 && GetLastErrorNumber() != 0)) << r;
        }
    }
}

TEST(SnapComposite, The12332RecordCarriesTriggerBlocksAndThreeCompositeRecords)
{
    RecordingExports e;
    auto g = Named("c12332_get");
    Bytes wire = g.Bytes("wire"), api(2012, 0xEE);
    ASSERT_EQ(1, RunComposite(12332, 1, wire, api).result);
    EXPECT_EQ(g.Bytes("out"), api);
    EXPECT_TRUE(e.calls.empty());
    // One changed bit in the head is enough for refusal. The direct call passes 3 and 2 at the
    // end, the same numbers RunComposite uses for user and channel.
    wire[1] ^= 1;
    SetLastErrorNumber(0);
    EXPECT_EQ(-1, ConvertCfg12332(WireSpan{wire.data(), wire.size()}, ApiSpan{api.data(), api.size()}, 1, 3, 2));
    EXPECT_EQ(6u, GetLastErrorNumber());
    // A set stores the sub-records once, from the first composite record.
    auto s = Named("c12332_set");
    Bytes in = s.Bytes("api"), out(2024, 0xEE);
    ASSERT_EQ(1, RunComposite(12332, 0, out, in).result);
    EXPECT_EQ(s.Bytes("wire"), out);
    // The record holds three composite records, but two calls are expected and not six: storing
    // once per record would repeat the same device writes.
    ASSERT_EQ((std::vector<uint32_t>{3204, 3355}), Commands(e));
    EXPECT_EQ(s.Bytes("r3204"), e.calls[0].body);
    EXPECT_EQ(s.Bytes("r3355"), e.calls[1].body);
    // With bit 0x40 of supportC the selector leaves 3255 to the device and this record.
    Bytes rec(2012, 0);
    CONFIG_PARAM c = cfgtest::GetContext(3255, 0x05000000, 1, rec.data(), 2012);
    // Ties the two halves together: the id that the selector fills in here, 12332, is the one the
    // conversions above were run with.
    SetConfigSupport(&c, SUPPORT_C, 0x40);
    ASSERT_EQ(SEL_FILLED, cfgtest::RunSelectors(&c));
    EXPECT_EQ(12332u, c.dwInterCommand);
}
