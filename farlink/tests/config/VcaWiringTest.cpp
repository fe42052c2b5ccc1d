// The analysis unit's rows through the selector and family chains: the table's
// commands, sizes and channel flag, the records by config id against the
// vectors of the analysis description, and the newer rule commands on devices
// without them going through the older command of their family.
#include <gtest/gtest.h>

#include <chrono>
#include <cstring>
#include <random>
#include <memory>
#include <string>
#include <vector>

#include "base/globalcontrol/LastError.h"
#include "module/config/ConfigBaseFun.h"
#include "module/config/ConfigChainHeads.h"
#include "module/config/ConfigRemoteCtrlChain.h"
#include "module/config/device/IpParaCfg.h"
#include "module/config/vca/ConvertVcaParam.h"
#include "module/config/vca/VcaCfg.h"
#include "module/config/vca/VcaRemoteCtrl.h"
#include "export/include/FlkVcaCfg.h"
#include "ConfigDriver.h"
#include "VectorFile.h"

using cfgtest::LoadVectors;
using Bytes = std::vector<uint8_t>;

namespace {

// Fetches one vector by its full name. LoadVectors is handed name beginnings such as "rr8225_"
// elsewhere, so its result may hold more than the wanted case and the loop insists on an exact
// match. A miss records a non-fatal failure and hands back an empty case, so the calling test runs
// on and its later mismatches are only a consequence.
cfgtest::VectorCase One(const std::string& name)
{
    auto v = LoadVectors("vca.vec", name);
    for (auto& c : v) {
        if (c.name == name) {
            return c;
        }
    }
    ADD_FAILURE() << name;
    return {};
}

} // namespace

// Runs each table row through the selector chain alone; no record is converted here. The context
// fields are preset to values the row must change or must leave, so a selector that writes nothing
// cannot pass by accident.
TEST(VcaWiring, TheTableFillsItsRows)
{
    struct Row {
        // wire is the expected dwTempBufSize and api the expected dwSdkBufSize. A read and its
        // write share a config id but differ in device command: 153 and 152 both give 8193, with
        // 0x100033 and 0x100032.
        uint32_t command, configId, dev, wire, api;   // api 0: left as preset
    } rows[] = {
        {153, 8193, 0x100033, 1740, 3148}, {152, 8193, 0x100032, 1740, 0},  {177, 8206, 0x100061, 31372, 53772},
        {405, 8225, 0x1000B5, 2508, 3596}, {404, 8225, 0x1000B4, 2508, 0},  {407, 8226, 0x1000B7, 1388, 2476},
        {421, 8228, 0x1000F1, 244, 428},   {5011, 8240, 0x115032, 3596, 5004}, {5012, 8240, 0x115031, 3596, 0},
        {5013, 8245, 0x115035, 4780, 5868}, {5016, 8246, 0x115038, 3140, 0}, {5017, 8241, 0x115039, 412, 596},
        {5019, 8242, 0x11503B, 420, 468},  {5020, 8242, 0x11503C, 420, 0},
        {185, 8209, 0x100083, 80, 128},    {184, 8209, 0x100082, 80, 128},     {400, 8224, 0x1000B0, 380, 700},
        {401, 8224, 0x1000B1, 380, 0},     {402, 8224, 0x1000B2, 380, 700},    {403, 8224, 0x1000B3, 380, 0},
        {5007, 8232, 0x115013, 836, 836},  {5008, 8232, 0x115014, 836, 0},     {5021, 8243, 0x115041, 68, 68},
        {5025, 8244, 0x115042, 128, 128},  {5026, 8244, 0x115043, 128, 0},     {181, 8212, 0x10006E, 96, 96},
        {180, 8212, 0x10006F, 96, 0},      {195, 8216, 0x10009B, 20, 36},      {194, 8216, 0x10009A, 20, 0},
        {197, 8214, 0x100095, 24, 24},     {196, 8214, 0x100094, 24, 0},       {161, 8198, 0x100048, 132, 156},
        {160, 8198, 0x100047, 132, 0},     {167, 8201, 0x100054, 200, 360},    {166, 8201, 0x100055, 200, 0},
        {169, 8202, 0x100056, 68, 108},    {168, 8202, 0x100057, 68, 0},       {173, 8204, 0x10005C, 5604, 10084},
        {172, 8204, 0x10005D, 5604, 0},    {175, 8205, 0x10005E, 1908, 3028}, {174, 8205, 0x10005F, 1908, 0},
        {5001, 8229, 0x115001, 660, 1108}, {5002, 8229, 0x115002, 660, 0},    {163, 8199, 0x10004E, 7172, 13892},
        {409, 8227, 0x1000BD, 812, 1196},  {408, 8227, 0x1000BC, 812, 0},
        {162, 8199, 0x10004D, 7172, 0},    {187, 8211, 0x100086, 252, 492},    {186, 8211, 0x100087, 252, 0},    {5005, 8233, 0x115011, 140, 260},   {5006, 8233, 0x115012, 140, 0},
    };
    for (const Row& r : rows) {
        SCOPED_TRACE(r.command);
        CONFIG_PARAM c;
        // Zeroing leaves bChanAsCond at 0, so the 1 expected below can only have been put there by
        // the selector.
        std::memset(&c, 0, sizeof c);
        c.dwCommand = r.command;
        // No row has 9999 as a size, which makes it a usable marker: command 153 must replace it
        // with 3148, while 152 must leave it standing.
        c.dwSdkBufSize = 9999;
        // The newer rule commands such as 5011 need this bit to end in SEL_FILLED. The test of the
        // older devices further down does not set it, and there the same commands are served
        // through an older one.
        SetConfigSupport(&c, SUPPORT_B, 0x08);
        ASSERT_EQ(SEL_FILLED, cfgtest::RunSelectors(&c));
        EXPECT_EQ(r.configId, c.dwInterCommand);
        EXPECT_EQ(r.dev, c.dwCommToDVR);
        EXPECT_EQ(r.wire, c.dwTempBufSize);
        // An api of 0 in the table means untouched, not a size of zero. Not all writes are like
        // that: 184 sets 128 just as its read 185 does.
        EXPECT_EQ(r.api == 0 ? 9999u : r.api, c.dwSdkBufSize);
        EXPECT_EQ(1, c.bChanAsCond);
    }
    // 199 and 164/165 leave the channel out.
    const Row noChannel[] = {{199, 8217, 0x10009C, 44, 44}, {165, 8200, 0x10004C, 148, 148}, {164, 8200, 0x10004B, 148, 0}};
    for (const Row& r : noChannel) {
        SCOPED_TRACE(r.command);
        CONFIG_PARAM p;
        std::memset(&p, 0, sizeof p);
        p.dwCommand = r.command;
        // Preset to 1, the opposite of the loop above, so that the 0 expected below proves the
        // selector cleared the flag.
        p.bChanAsCond = 1;
        ASSERT_EQ(SEL_FILLED, cfgtest::RunSelectors(&p));
        EXPECT_EQ(r.configId, p.dwInterCommand);
        EXPECT_EQ(r.dev, p.dwCommToDVR);
        EXPECT_EQ(r.wire, p.dwTempBufSize);
        // No size is preset in this loop, so the api 0 of command 164 is compared literally with
        // the zeroed field instead of standing for a kept 9999.
        EXPECT_EQ(r.api, p.dwSdkBufSize);
        EXPECT_EQ(0, p.bChanAsCond);
    }
    // The traffic-camera rows; 5060 and 5069 leave the channel flag as it was, and
    // 5069 asks the whole list with a 4-byte body, no condition and no status words.
    const Row its[] = {{5060, 20576, 0x115060, 448, 448},   {5063, 20578, 0x115063, 64, 64},
                       {5064, 20578, 0x115064, 64, 0},      {5065, 20579, 0x115065, 132, 372},
                       {5066, 20579, 0x115066, 132, 0},     {5069, 20581, 0x115069, 11884, 58212},
                       {5070, 20582, 0x11506A, 168, 168},   {5071, 20582, 0x11506B, 168, 0},
                       {5076, 20585, 0x115070, 3712, 3712}, {5077, 20601, 0x115073, 140, 140}};
    for (const Row& r : its) {
        // One starting value would not tell the three behaviours apart. Starting at 0 separates a
        // flag that is set from one that is kept, and starting at 1 separates a flag that is kept
        // from one that is cleared.
        for (int32_t before : {0, 1}) {
            SCOPED_TRACE(testing::Message() << r.command << " channel flag " << before);
            CONFIG_PARAM p;
            std::memset(&p, 0, sizeof p);
            p.dwCommand = r.command;
            p.dwSdkBufSize = 9999;
            p.bChanAsCond = before;
            // The condition flag and the status size start non-zero because 5069 has to clear
            // both, while the other rows have to leave them at 1 and 4.
            p.bNeedCond = 1;
            p.dwStatusListSize = 4;
            ASSERT_EQ(SEL_FILLED, cfgtest::RunSelectors(&p));
            EXPECT_EQ(r.configId, p.dwInterCommand);
            EXPECT_EQ(r.dev, p.dwCommToDVR);
            EXPECT_EQ(r.wire, p.dwTempBufSize);
            EXPECT_EQ(r.api == 0 ? 9999u : r.api, p.dwSdkBufSize);
            // With a starting flag of 0, command 5060 must still show 0 and 5063 must show 1.
            const bool keep = r.command == 5060 || r.command == 5069;
            EXPECT_EQ(keep ? before : 1, p.bChanAsCond);
            const bool whole = r.command == 5069;
            // For 5069 the expected reply length equals its wire size, 11884, since no status
            // words are added in front of the record. The other rows leave the length at 0 for
            // later code to work out.
            EXPECT_EQ(whole ? 11884u : 0u, p.dwExpectRecvLen);
            EXPECT_EQ(whole ? 4u : 0u, p.struSendProBuf.dwLen);
            EXPECT_EQ(whole ? 0u : 4u, p.dwStatusListSize);
            EXPECT_EQ(whole ? 0 : 1, p.bNeedCond);
        }
    }
    // Rows without a converter: 23 before anything is sent (178/179 have none;
    // the calibration record's kind blocks and the 1068-byte record of 5078/5079
    // have no usable layout).
    cfgtest::RecordingExports exports;
    for (uint32_t command : {179u, 178u, 182u, 183u, 5078u, 5079u}) {
        SCOPED_TRACE(command);
        CONFIG_PARAM c;
        std::memset(&c, 0, sizeof c);
        c.dwCommand = command;
        // The error number outlives a call, so without this reset the 23 of the previous command
        // would satisfy the check for the next one.
        SetLastErrorNumber(0);
        EXPECT_EQ(SEL_FAILED, cfgtest::RunSelectors(&c));
        EXPECT_EQ(23u, GetLastErrorNumber());
    }
    // The recorder is alive during the whole loop, so an empty list shows that none of the refused
    // commands went out as a nested call under another number.
    EXPECT_TRUE(exports.calls.empty());
}

// Feeds records to the converter chain with the selectors left out: the config id, direction,
// buffers and sizes are filled in by hand as a selector and a transport would have left them. The
// vectors give both sides of each record, and the case name tells the direction.
TEST(VcaWiring, RecordsGoThroughTheFamilyChainByConfigId)
{
    struct Rec {
        // The prefix picks the vector cases of one config id. The part of the name after it
        // carries "get" or "set", which the loop turns into the direction.
        uint32_t configId;
        const char* prefix;
    } recs[] = {{8225, "rr8225_"}, {8226, "rr8226_"}, {8228, "rr8228_"}, {8241, "rr8241_"},
                {8245, "rr8245_"}, {8246, "rr8246_"}, {8242, "rr8242_"}, {8209, "rr8209_"}, {8224, "rr8224_"},
                {8232, "rr8232_"}, {8229, "rr8229_"}, {8227, "rr8227_"}, {8233, "rr8233_"}, {8243, "rr8243_"}, {8244, "rr8244_"}, {8198, "mk8198_"}, {8199, "mk8199_"},
                {8200, "mk8200_"}, {8201, "mk8201_"}, {8202, "mk8202_"}, {8204, "mk8204_"}, {8205, "mk8205_"}, {8193, "rulecfg_get_"}, {8206, "scene_get_"},
                {20576, "its20576_"}, {20578, "its20578_"}, {20579, "its20579_"}, {20581, "its20581_"},
                {20582, "its20582_"}, {20585, "its20585_"}, {20601, "its20601_"}};
    for (const Rec& r : recs) {
        // The traffic-camera ids start at 20576 and their vectors live in a file of their own. The
        // other ids in the list are in the 8000s, so 20000 splits the two groups.
        auto cases = LoadVectors(r.configId > 20000 ? "itscfg.vec" : "vca.vec", r.prefix);
        // A prefix that matches nothing would let the inner loop run zero times and the test pass
        // without having converted a record.
        ASSERT_FALSE(cases.empty()) << r.prefix;
        for (auto& v : cases) {
            SCOPED_TRACE(v.name);
            // The underscores on both sides matter: they keep a name that merely contains the
            // letters "get" from being taken for a read.
            const bool get = v.name.find("_get_") != std::string::npos;
            // The input side comes from the vector and the output side is only sized from it. For
            // a write the wire buffer starts zeroed, so bytes the converter does not write count
            // as zeros in the comparison.
            Bytes wire = get ? v.Bytes("wire") : Bytes(v.Bytes("wire").size(), 0);
            // A read starts from 0x77 rather than zero, so a byte of the caller's record that the
            // converter forgets to write shows up as a mismatch wherever the vector holds
            // something else.
            Bytes api = get ? Bytes(v.Bytes("api").size(), 0x77) : v.Bytes("api");
            CONFIG_PARAM c;
            std::memset(&c, 0, sizeof c);
            c.dwInterCommand = r.configId;
            c.dwDirection = get ? 1 : 0;
            c.lpWireBuffer = wire.data();
            // The reply length matters for a read and the staging size for a write. Setting both
            // to the same value lets one setup serve the two directions.
            c.dwDVRReturn = c.dwTempBufSize = uint32_t(wire.size());
            c.lpSdkBuffer = api.data();
            c.dwSdkBufSize = uint32_t(api.size());
            // The family chain answers 1 for a converted record, whereas the converters called
            // directly below answer 0 for success. Mixing up the two conventions turns a check
            // round.
            ASSERT_EQ(1, cfgtest::RunFamilies(&c)) << GetLastErrorNumber();
            // The whole output buffer is compared, not just named fields, so reserved bytes and
            // padding are covered as well.
            EXPECT_EQ(get ? v.Bytes("api") : v.Bytes("wire"), get ? api : wire);
        }
    }
    // Part one's 8211 record goes to its own converter.
    {
        // The seed is fixed and the sequence of mt19937 is laid down by the C++ standard, so a
        // failure comes back with the same bytes on each run and platform.
        std::mt19937 rng(8211);
        Bytes wire(252), api(492, 0x77), direct(492, 0x77);
        for (uint8_t& b : wire) {
            b = uint8_t(rng());
        }
        // The size head has to be valid or the record would be refused. It goes in after the
        // random fill, which would otherwise overwrite it; 252 is stored as 00 00 00 FC.
        PutBe32(wire.data(), 252);
        CONFIG_PARAM c;
        std::memset(&c, 0, sizeof c);
        c.dwInterCommand = 8211;
        c.dwDirection = 1;
        c.lpWireBuffer = wire.data();
        c.dwDVRReturn = c.dwTempBufSize = uint32_t(wire.size());
        c.lpSdkBuffer = api.data();
        c.dwSdkBufSize = uint32_t(api.size());
        ASSERT_EQ(1, cfgtest::RunFamilies(&c)) << GetLastErrorNumber();
        // The same wire bytes are converted a second time without the chain. Both outputs started
        // as 0x77, so they agree only if the chain picked this converter, and bytes neither call
        // writes do not disturb the comparison.
        ASSERT_EQ(0, ConvertCfg8211({wire.data(), wire.size()}, {direct.data(), direct.size()}, 1));
        EXPECT_EQ(direct, api);
        // The caller's record opens with its own size, 492, in host byte order, not with the 252
        // of the wire head.
        EXPECT_EQ(492u, GetHost<uint32_t>(api.data()));
    }
    // A rule set cut short is not converted.
    Bytes wire = One("rulecfg_get_0").Bytes("wire"), api(3148);
    // The 8193 record is 1740 bytes on the wire, so this leaves 1739 while the size word inside
    // the record still claims the full length. The length of the reply has to decide.
    wire.pop_back();
    CONFIG_PARAM c;
    std::memset(&c, 0, sizeof c);
    c.dwInterCommand = 8193;
    c.dwDirection = 1;
    c.lpWireBuffer = wire.data();
    c.dwDVRReturn = uint32_t(wire.size());
    c.lpSdkBuffer = api.data();
    c.dwSdkBufSize = uint32_t(api.size());
    // For the family chain 0 means failed, so a truncated reply may not be passed on as a partly
    // filled rule set.
    EXPECT_EQ(0, cfgtest::RunFamilies(&c));
}

// A device without the newer rule commands still has to answer them. The selector then does the
// whole job itself: it issues the older command through the exports, widens the answer for a read
// or narrows the caller's record for a write, and returns SEL_SERVED.
TEST(VcaWiring, NewerRuleCommandsOnOlderDevicesUseTheOlderCommand)
{
    struct Road {
        // read and write are what the caller asks for, olderRead and olderWrite what must really
        // be issued. For example, 5011 has to appear in the recorder as 153 and 5012 as 152.
        uint32_t read, write, olderRead, olderWrite;
        const char* widen;
        const char* narrow;
    } roads[] = {{5011, 5012, 153, 152, "widen153_0", "narrow153_0"},
                 {5013, 5014, 405, 404, "widen405_0", "narrow405_0"},
                 {5015, 5016, 407, 406, "widen407_0", "narrow407_0"},
                 {5017, 5018, 421, 420, "widen421_0", "narrow421_0"},
                 {5019, 5020, 185, 184, "widen185_0", "narrow185_0"}};
    for (const Road& r : roads) {
        SCOPED_TRACE(r.read);
        // A fresh recorder for each pair starts the call list empty, which the counts of 1 and 2
        // below depend on.
        cfgtest::RecordingExports exports;
        const cfgtest::VectorCase w = One(r.widen);
        // The canned reply to the nested read. It is the older record in the caller's layout, and
        // widening it must give the vector's "new" side.
        exports.answers[r.olderRead] = w.Bytes("old");
        // The buffer is 16 bytes longer than the newer record, so the served read must also accept
        // a caller who offers more room than needed.
        Bytes out(w.Bytes("new").size() + 16, 0x66);
        CONFIG_PARAM c = cfgtest::GetContext(r.read, 0x05000000, 3, out.data(), uint32_t(out.size()));
        // SEL_SERVED differs from the SEL_FILLED of the table test: the result is already in the
        // caller's buffer, and no device command is left to be sent for this context.
        ASSERT_EQ(SEL_SERVED, cfgtest::RunSelectors(&c)) << GetLastErrorNumber();
        ASSERT_EQ(1u, exports.calls.size());
        EXPECT_EQ(r.olderRead, exports.calls[0].command);
        // The channel given to the newer call must reach the older one unchanged, or the rules of
        // another channel would be read.
        EXPECT_EQ(3, exports.calls[0].channel);
        EXPECT_EQ(w.Bytes("new"), Bytes(out.begin(), out.end() - 16));
        // Writing narrows into the older record; no newer command is asked for.
        const cfgtest::VectorCase n = One(r.narrow);
        Bytes in = n.Bytes("new");
        CONFIG_PARAM s = cfgtest::SetContext(r.write, 0x05000000, 3, in.data(), uint32_t(in.size()));
        ASSERT_EQ(SEL_SERVED, cfgtest::RunSelectors(&s)) << GetLastErrorNumber();
        // The list still holds the read from above, so 2 means that the write caused exactly one
        // call. A read of the old settings before the write would make it 3.
        ASSERT_EQ(2u, exports.calls.size());
        EXPECT_TRUE(exports.calls[1].set);
        EXPECT_EQ(r.olderWrite, exports.calls[1].command);
        // The body is compared as the recorder saw it, which checks the narrowed record itself and
        // not just the choice of command.
        EXPECT_EQ(n.Bytes("old"), exports.calls[1].body);
        // The older command's failure is the call's.
        exports.failures[r.olderRead] = 23;
        // The recorder now fails the older read with 23. The served call has to return SEL_FAILED
        // and leave that number standing, so the caller learns the real reason and not a general
        // one.
        CONFIG_PARAM f = cfgtest::GetContext(r.read, 0x05000000, 3, out.data(), uint32_t(out.size()));
        EXPECT_EQ(SEL_FAILED, cfgtest::RunSelectors(&f));
        EXPECT_EQ(23u, GetLastErrorNumber());
    }
}

// The counting rule's 3405 and 3406 take a condition and a count, while 5019 and 5020 take a plain
// channel. The selector therefore has to pull the channel out of the condition, convert between
// the 960-byte and the 468-byte record, and turn down what the older command cannot express, such
// as two items.
TEST(VcaWiring, TheCountingRuleOnOlderDevicesGoesThroughTheRegionAndLineCommand)
{
    cfgtest::RecordingExports exports;
    const cfgtest::VectorCase w = One("pdcwiden_0");
    exports.answers[5019] = w.Bytes("old");
    Bytes cond(72, 0);
    // The condition begins with its size in host order. Writing only the low byte is enough on a
    // little-endian machine, because the vector is zero-filled and 72 fits into one byte.
    cond[0] = 72;
    // The contexts below are built with channel 0, so a recorded channel of 5 can only have come
    // from here.
    cond[4] = 5;   // the channel
    // Takes the context by value and returns the changed copy, so it can wrap GetContext or
    // SetContext directly. The context only points at cond, which therefore has to outlive each
    // call made with it.
    auto withCond = [&](CONFIG_PARAM c, uint32_t count) {
        c.dwCount = count;
        c.lpCondBuffer = cond.data();
        c.dwCondBufferSize = uint32_t(cond.size());
        return c;
    };
    // Reading: the older record widened into the caller's, which gets its size word.
    Bytes out(960 + 16, 0x66);
    CONFIG_PARAM g = withCond(cfgtest::GetContext(3405, 0x05000000, 0, out.data(), uint32_t(out.size())), 1);
    ASSERT_EQ(SEL_SERVED, cfgtest::RunSelectors(&g)) << GetLastErrorNumber();
    ASSERT_EQ(1u, exports.calls.size());
    EXPECT_EQ(5019u, exports.calls[0].command);
    // Channel 5 from the condition wins over the 0 the context was built with.
    EXPECT_EQ(5, exports.calls[0].channel);
    EXPECT_EQ(w.Bytes("new"), Bytes(out.begin(), out.begin() + 960));
    // The caller offered 976 bytes but the record is 960, so the last 16 must still hold their
    // fill. A conversion that cleared the whole offered size would be caught here.
    EXPECT_EQ(Bytes(16, 0x66), Bytes(out.begin() + 960, out.end()));
    // Writing: narrowed into a 468-byte record with its size word.
    const cfgtest::VectorCase n = One("pdcnarrow_0");
    Bytes in = n.Bytes("new");
    CONFIG_PARAM s = withCond(cfgtest::SetContext(3406, 0x05000000, 0, in.data(), uint32_t(in.size())), 1);
    ASSERT_EQ(SEL_SERVED, cfgtest::RunSelectors(&s)) << GetLastErrorNumber();
    ASSERT_EQ(2u, exports.calls.size());
    EXPECT_TRUE(exports.calls[1].set);
    EXPECT_EQ(5020u, exports.calls[1].command);
    EXPECT_EQ(5, exports.calls[1].channel);
    EXPECT_EQ(n.Bytes("old"), exports.calls[1].body);
    // The caller's buffer is input for a write. The narrowing must work on a record of its own and
    // leave these bytes as they were.
    EXPECT_EQ(n.Bytes("new"), in);
    // Refused before anything is asked: a caller's record short of 960 bytes,
    // more than one item, no condition.
    struct Refused {
        // outSize is the size the caller claims, whichever the direction; the buffers behind it
        // are large enough, so only the claim is tested.
        uint32_t command, outSize, count;
        bool cond;
    } refused[] = {{3405, 959, 1, true}, {3406, 959, 1, true}, {3405, 960, 2, true}, {3405, 960, 1, false}};
    for (const Refused& r : refused) {
        SCOPED_TRACE(r.command * 10 + r.count);
        CONFIG_PARAM c = r.command == 3405 ? cfgtest::GetContext(r.command, 0x05000000, 0, out.data(), r.outSize)
                                           : cfgtest::SetContext(r.command, 0x05000000, 0, in.data(), r.outSize);
        c = withCond(c, r.count);
        // Each row breaks a single rule. The last one has a good size and count, so the missing
        // condition is the sole reason left for its refusal.
        if (!r.cond) {
            c.lpCondBuffer = nullptr;
            c.dwCondBufferSize = 0;
        }
        SetLastErrorNumber(0);
        EXPECT_EQ(SEL_FAILED, cfgtest::RunSelectors(&c));
        // These refusals share error 17, the caller's own mistake, as against the 23 that comes up
        // from the older command below.
        EXPECT_EQ(17u, GetLastErrorNumber());
    }
    // Still the one read and one write from above, so none of the four refused calls got as far as
    // the older command.
    EXPECT_EQ(2u, exports.calls.size());
    // The older command's failure is the call's.
    exports.failures[5019] = 23;
    CONFIG_PARAM f = withCond(cfgtest::GetContext(3405, 0x05000000, 0, out.data(), uint32_t(out.size())), 1);
    EXPECT_EQ(SEL_FAILED, cfgtest::RunSelectors(&f));
    EXPECT_EQ(23u, GetLastErrorNumber());
    // A device with the newer command takes the batch form.
    CONFIG_PARAM b = withCond(cfgtest::GetContext(3405, 0x05000000, 0, out.data(), 960), 1);
    // With this bit set, the same 3405 that was served above is filled in for the device instead:
    // 912 bytes on the wire, 960 for the caller, and no nested call needed.
    SetConfigSupport(&b, SUPPORT_E, 0x80);
    ASSERT_EQ(SEL_FILLED, cfgtest::RunSelectors(&b)) << GetLastErrorNumber();
    EXPECT_EQ(0x113427u, b.dwCommToDVR);
    EXPECT_EQ(912u, b.dwTempBufSize);
    EXPECT_EQ(960u, b.dwSdkBufSize);
}

// These two commands have no fixed sizes; everything follows from the count. The test first checks
// the arithmetic of the selector, then its refusals, then the conversion of the records with the
// version level the vectors give.
TEST(VcaWiring, TheCountBasedRecordsOf5040And5041)
{
    // Sizes by IDCount: 3 records of 1468 bytes, their channel items and status words.
    struct Row {
        // For three items the write body of 4636 is 3 * 1468 of records plus 232, and 232 is 4 + 3
        // * 76. The read sends only the 232 and expects 4416, which is 4404 of records plus 3
        // status words of 4. With one item the read sends 80 and expects 1472.
        uint32_t command, count, dev, body, reply;
    } rows[] = {{5040, 3, 0x116312, 4636, 12}, {5041, 3, 0x116311, 232, 4416}, {5041, 1, 0x116311, 80, 1472}};
    Bytes records(3 * 1468, 0);
    for (const Row& r : rows) {
        SCOPED_TRACE(r.command * 10 + r.count);
        CONFIG_PARAM c;
        std::memset(&c, 0, sizeof c);
        c.dwCommand = r.command;
        c.dwCount = r.count;
        // A non-zero level left in the context must not survive, since the family chain later
        // reads this field as the version level of the records.
        c.byConvFlag = 3;
        c.lpSdkBuffer = records.data();
        // The caller offers room for three records in each row. The selector has to cut that down
        // to the count, so one item gives 1468 and not 4404.
        c.dwSdkBufSize = uint32_t(records.size());
        ASSERT_EQ(SEL_FILLED, cfgtest::RunSelectors(&c)) << GetLastErrorNumber();
        EXPECT_EQ(r.command, c.dwInterCommand);
        EXPECT_EQ(r.dev, c.dwCommToDVR);
        EXPECT_EQ(1468 * r.count, c.dwTempBufSize);
        EXPECT_EQ(1468 * r.count, c.dwSdkBufSize);
        EXPECT_EQ(r.body, c.struSendProBuf.dwLen);
        EXPECT_EQ(r.reply, c.dwExpectRecvLen);
        EXPECT_EQ(4 * r.count, c.dwStatusListSize);
        EXPECT_EQ(0, c.bChanAsCond);
        EXPECT_EQ(0, c.byConvFlag);
    }
    // A set whose records are not all there, and a count the calls never give: 17.
    for (auto [count, size] : {std::pair<uint32_t, uint32_t>{3, 3 * 1468 - 1}, {0xFFFFFFFF, 3 * 1468}}) {
        CONFIG_PARAM c;
        std::memset(&c, 0, sizeof c);
        c.dwCommand = 5040;
        // The count 0xFFFFFFFF has to be caught before it is multiplied: in 32 bits, 1468 times it
        // wraps to 4294965828 and no longer describes the records. The other pair is a real count
        // of 3 with 4403 of the needed 4404 bytes.
        c.dwCount = count;
        c.lpSdkBuffer = records.data();
        c.dwSdkBufSize = size;
        SetLastErrorNumber(0);
        EXPECT_EQ(SEL_FAILED, cfgtest::RunSelectors(&c));
        EXPECT_EQ(17u, GetLastErrorNumber());
    }
    // The records through the family chain against their description.
    const auto cases = LoadVectors("vca.vec", "c5040_");
    // A lower bound and not an exact number: vectors may be added freely, but losing some would
    // quietly thin out the test.
    ASSERT_GE(cases.size(), 9u);
    for (const auto& v : cases) {
        SCOPED_TRACE(v.name);
        const bool get = v.name.find("_get_") != std::string::npos;
        Bytes wire = get ? v.Bytes("wire") : Bytes(v.Bytes("wire").size(), 0);
        // Zeroed and not patterned, because the output is compared for failing cases too, where
        // the records after the refused one stay as they were.
        Bytes api = get ? Bytes(v.Bytes("api").size(), 0) : v.Bytes("api");
        CONFIG_PARAM c;
        std::memset(&c, 0, sizeof c);
        c.dwCommand = c.dwInterCommand = get ? 5041 : 5040;
        c.dwDirection = get ? 1 : 0;
        c.dwCount = uint32_t(std::stoul(v.Text("count")));
        // The level comes from the vector because this step bypasses the selector, which would
        // have reset it to 0.
        c.byConvFlag = uint8_t(std::stoul(v.Text("level")));
        c.lpWireBuffer = wire.data();
        c.dwDVRReturn = c.dwTempBufSize = uint32_t(wire.size());
        c.lpSdkBuffer = api.data();
        c.dwSdkBufSize = uint32_t(api.size());
        const uint32_t error = uint32_t(std::stoul(v.Text("error")));
        SetLastErrorNumber(0);
        EXPECT_EQ(error == 0 ? 1 : 0, cfgtest::RunFamilies(&c));
        if (error != 0) {
            EXPECT_EQ(error, GetLastErrorNumber());
        }
        // This also runs when an error is expected, so the vector fixes what the output holds
        // after a refusal.
        EXPECT_EQ(get ? v.Bytes("api") : v.Bytes("wire"), get ? api : wire);
    }
}

// Damaged replies must end in a clean 0 or -1, and a 0 is allowed only when all three records were
// really there. The buffers are sized exactly, so a run under a memory checker can also notice an
// access past their ends.
TEST(VcaWiring, MutatedReadsOfTheCountBasedRecordStayInTheirBuffers)
{
    // Seeded and bounded: heads, versions and lengths changed, records cut.
    const Bytes base = One("c5040_get_3").Bytes("wire");
    uint32_t seed = 5040;
    // A small linear congruential generator. The unsigned arithmetic wraps by definition, so the
    // rounds are the same everywhere, and callers shift the result because the low bits of such a
    // generator repeat quickly.
    auto next = [&seed] { return seed = seed * 1103515245u + 12345u; };
    for (int round = 0; round < 300; ++round) {
        Bytes wire = base;
        for (int k = 0; k < 4; ++k) {
            const uint32_t r = next();
            // Picks one of the three records and one of its first four bytes. The operators bind
            // from left to right, so a remainder of 2 gives offset 2936 and the index lies between
            // 2936 and 2939.
            const size_t at = (r >> 8) % 3 * 1468 + (r >> 4) % 4;   // the heads
            wire[at] = uint8_t(next() >> 16);
        }
        // Cuts between 0 and 1499 bytes. As a record has 1468, the cut mostly falls inside the
        // last one but can reach into the one before it.
        wire.resize(wire.size() - (next() >> 16) % 1500);
        const Bytes exact(wire);
        // Room for three records or for two, 4404 or 2936 bytes, while the count passed below
        // stays 3. Half of the possibilities are thus too small for the caller's side.
        Bytes api(3 * 1468 - (next() >> 16) % 2 * 1468);
        Bytes wireCopy(exact);
        // Calls the converter directly with a count of 3, the read direction and a level from 0 to
        // 2, so the version handling is varied together with the damage.
        const int r = ConvertVcaCfg5040(3, WireSpan{wireCopy.data(), wireCopy.size()}, ApiSpan{api.data(), api.size()},
                                        1, uint8_t(next() >> 16) % 3);
        EXPECT_TRUE(r == 0 || r == -1);
        // Success commits the converter to both sizes: at least 4404 bytes of reply, and a
        // caller's buffer with room for all three records.
        if (r == 0) {
            EXPECT_GE(exact.size(), 3u * 1468);
            EXPECT_EQ(3u * 1468, api.size());
        }
    }
}

// Remote control uses a context and chains of its own. A write goes through the selector slots and
// then the converter slots; a read calls the record converter directly with its command number.
TEST(VcaWiring, RemoteControl5024And5039)
{
    for (const auto& v : LoadVectors("vca.vec", "ctrl")) {
        SCOPED_TRACE(v.name);
        const uint32_t cmd = uint32_t(std::stoul(v.Text("cmd")));
        const uint32_t error = uint32_t(std::stoul(v.Text("error")));
        const bool set = v.name.find("_set_") != std::string::npos;
        Bytes api = set ? v.Bytes("api") : Bytes(v.Bytes("api").size(), 0x55);
        Bytes wire = set ? Bytes(v.Bytes("wire").size(), 0x55) : v.Bytes("wire");
        int r = 0;
        if (set) {
            // Through the chains as the export runs them.
            REMOTE_CTRL_PARAM c;
            std::memset(&c, 0, sizeof c);
            c.dwCommand = cmd;
            c.lpSdkBuffer = api.data();
            // The caller claims 8 bytes more than the record has. The selector must accept that
            // and replace the claim with the exact size, which is checked below.
            c.dwSdkBufSize = uint32_t(api.size() + 8);
            int sel = SEL_NOT_MINE;
            for (const RemoteCtrlSlot& s : kRemoteCtrlSlots) {
                // Empty slots are skipped. SEL_NOT_MINE sorts below SEL_FAILED, so the search goes
                // on past units that do not know the command and stops at the first that fills or
                // refuses it.
                if (s.fn != nullptr && (sel = s.fn(&c)) >= SEL_FAILED) {
                    break;
                }
            }
            ASSERT_EQ(SEL_FILLED, sel);
            EXPECT_EQ(cmd == 5024 ? 0x115040u : 0x115093u, c.dwCommToDVR);
            // Both sides of these records have the same length, so the staging size and the
            // caller's size are compared with the same number.
            EXPECT_EQ(api.size(), c.dwTempBufSize);
            EXPECT_EQ(api.size(), c.dwSdkBufSize);
            // The wire buffer joins the context only after the selector has run, since the size it
            // needs is one of the selector's results.
            c.lpWireBuffer = wire.data();
            SetLastErrorNumber(0);
            // Stays -1 if no slot converts the record, so a converter missing from the table fails
            // the test like one that refuses.
            r = -1;
            for (const RemoteCtrlConverterSlot& s : kRemoteCtrlConverterSlots) {
                // A converter slot that does not return 0 lets the search go on, whether it did
                // not know the command or could not convert the record. An error number it set has
                // to last through the remaining slots for the check below.
                if (s.fn != nullptr && s.fn(&c) == 0) {
                    r = 0;
                    break;
                }
            }
        } else {
            SetLastErrorNumber(0);
            r = ConvertVcaCtrlRecord(cmd, WireSpan{wire.data(), wire.size()}, ApiSpan{api.data(), api.size()}, 1);
        }
        EXPECT_EQ(error == 0 ? 0 : -1, r);
        if (error != 0) {
            EXPECT_EQ(error, GetLastErrorNumber());
        } else {
            EXPECT_EQ(set ? v.Bytes("wire") : v.Bytes("api"), set ? wire : api);
        }
    }
    // A caller's record shorter than the row's is refused before anything is sent.
    Bytes shortRec(71, 0);
    REMOTE_CTRL_PARAM c;
    std::memset(&c, 0, sizeof c);
    c.dwCommand = 5024;
    c.lpSdkBuffer = shortRec.data();
    c.dwSdkBufSize = 71;
    SetLastErrorNumber(0);
    // Called directly and not through the slots: the unit itself must claim command 5024 and
    // refuse its 71 bytes, one short of the record, with 17.
    EXPECT_EQ(SEL_FAILED, GetVcaRemoteCtrlCmdInfo(&c));
    EXPECT_EQ(17u, GetLastErrorNumber());
    c.dwCommand = 5025;
    // The neighbouring number 5025 must be passed on, not refused, or the slots after this one
    // would never be asked.
    EXPECT_EQ(SEL_NOT_MINE, GetVcaRemoteCtrlCmdInfo(&c));
}

// This record carries a pointer to a buffer of the caller, so its data part varies in length. A
// read needs two structures: the caller's own, which tells where the data goes and how much fits,
// and the staging record the converter fills.
TEST(VcaWiring, TheDataCarryingRecordOf5027And5028)
{
    auto num = [](const cfgtest::VectorCase& v, const char* k) { return uint32_t(std::stoul(v.Text(k))); };
    for (const auto& v : LoadVectors("vca.vec", "data_get_")) {
        SCOPED_TRACE(v.name);
        const Bytes exact = v.Bytes("wire");
        Bytes wire(exact);
        const uint32_t bufSize = num(v, "bufsize");
        // The extra byte keeps this a real allocation when the vector's buffer size is 0.
        std::unique_ptr<uint8_t[]> buffer(new uint8_t[bufSize + 1]);
        // The caller's record, as FLK_GetDeviceConfig hands it in.
        FLK_VCA_DATA_CFG caller;
        std::memset(&caller, 0, sizeof caller);
        caller.dwSize = sizeof caller;
        caller.dwBufSize = bufSize;
        caller.pBuffer = buffer.get();
        // Staging starts as zeros and knows nothing of the caller's buffer. The converter has to
        // fetch pBuffer and dwBufSize from the record behind lpOutBuffer.
        Bytes staging(sizeof(FLK_VCA_DATA_CFG), 0);
        CONFIG_PARAM c;
        std::memset(&c, 0, sizeof c);
        c.dwInterCommand = 5027;
        c.dwDirection = 1;
        c.lpOutBuffer = &caller;
        c.dwOutBufferSize = sizeof caller;
        c.lpWireBuffer = wire.data();
        c.dwDVRReturn = uint32_t(wire.size());
        // The largest wire size is 136 bytes of fixed part plus 524288 of data. The conversion
        // replaces it with the length really used, as the checks on this field below show.
        c.dwTempBufSize = 524424;
        c.lpSdkBuffer = staging.data();
        c.dwSdkBufSize = uint32_t(staging.size());
        SetLastErrorNumber(0);
        const uint32_t error = num(v, "error");
        ASSERT_EQ(error == 0 ? 0 : -1, ConvertVcaParam2(&c));
        if (error != 0) {
            EXPECT_EQ(error, GetLastErrorNumber());
            // After a refusal the staging record is not looked at, because its contents are not
            // part of what the vectors describe.
            continue;
        }
        FLK_VCA_DATA_CFG got;
        // Copied out instead of cast, since a byte vector is not a FLK_VCA_DATA_CFG object and
        // reading it through such a pointer would break the aliasing rules.
        std::memcpy(&got, staging.data(), sizeof got);
        EXPECT_EQ(num(v, "enable"), got.byEnable);
        EXPECT_EQ(num(v, "kind"), got.byKind);
        EXPECT_EQ(bufSize, got.dwBufSize);
        // The pointer has to come through the conversion unchanged. Were it zero, as in the fresh
        // staging record, copying staging back would cost the caller their buffer.
        EXPECT_EQ(buffer.get(), got.pBuffer);
        if (got.byEnable != 0 && got.byKind == 1) {
            // Kind 1 uses the four bytes starting at byValue as one block and has no data part, so
            // the wire length is the bare 136.
            EXPECT_EQ(v.Bytes("block"), Bytes(&got.byValue, &got.byValue + 4));
            EXPECT_EQ(136u, c.dwTempBufSize);
        }
        if (got.byEnable != 0 && got.byKind == 2) {
            EXPECT_EQ(num(v, "b8"), got.byValue);
            EXPECT_EQ(num(v, "v12"), got.dwValue1);
            EXPECT_EQ(num(v, "v16"), got.dwValue2);
            EXPECT_EQ(num(v, "len"), got.dwDataLen);
            // The data goes straight into the caller's buffer and not into staging. The wire
            // length then follows it: 100 bytes of data would give 236.
            EXPECT_EQ(v.Bytes("data"), Bytes(buffer.get(), buffer.get() + got.dwDataLen));
            EXPECT_EQ(136u + got.dwDataLen, c.dwTempBufSize);
        }
    }
    for (const auto& v : LoadVectors("vca.vec", "data_set_")) {
        SCOPED_TRACE(v.name);
        // Cases without a data entry stand for a record with nothing attached; they go in with
        // length 0 and a null pointer.
        Bytes data = v.Has("data") ? v.Bytes("data") : Bytes();
        FLK_VCA_DATA_CFG rec;
        std::memset(&rec, 0, sizeof rec);
        rec.dwSize = sizeof rec;
        rec.byEnable = uint8_t(num(v, "enable"));
        rec.byKind = uint8_t(num(v, "kind"));
        const Bytes block = v.Bytes("block");
        // The block goes in first because for kind 2 its first byte is then overwritten by the
        // separate b8 value. In the other order the block would wipe that value out.
        std::memcpy(&rec.byValue, block.data(), 4);
        if (rec.byKind == 2) {
            rec.byValue = uint8_t(num(v, "b8"));
            rec.dwValue1 = num(v, "v12");
            rec.dwValue2 = num(v, "v16");
        }
        rec.dwDataLen = uint32_t(data.size());
        rec.dwBufSize = uint32_t(data.size());
        rec.pBuffer = data.empty() ? nullptr : data.data();
        // Sized for the fixed part plus the data and filled with 0x5A, so bytes of the wire record
        // left unwritten do not pass for zeros.
        Bytes wire(136 + data.size(), 0x5A);
        SetLastErrorNumber(0);
        const uint32_t error = num(v, "error");
        ASSERT_EQ(error == 0 ? 0 : -1, ConvertVcaDataCfg(WireSpan{wire.data(), wire.size()},
                                                         ApiSpan{reinterpret_cast<uint8_t*>(&rec), sizeof rec}, 0));
        if (error != 0) {
            EXPECT_EQ(error, GetLastErrorNumber());
        } else {
            // Only as many bytes as the vector has are compared, since the buffer is sized from
            // the data and may be longer than the record that kind needs.
            EXPECT_EQ(v.Bytes("wire"), Bytes(wire.begin(), wire.begin() + v.Bytes("wire").size()));
        }
    }
}

// The length inside the record is under the control of the reply, so it has to be checked against
// two limits: what arrived and what the caller's buffer holds. Random damage to that length and
// random cuts try both limits.
TEST(VcaWiring, MutatedDataRecordsNeverReachPastTheReplyOrTheCallersBuffer)
{
    const Bytes base = One("data_get_kind2").Bytes("wire");
    uint32_t seed = 5027;
    // The state keeps its full value and only the result is shifted, which drops the
    // fast-repeating low bits before the remainders below are taken.
    auto next = [&seed] { return (seed = seed * 1103515245u + 12345u) >> 8; };
    for (int round = 0; round < 400; ++round) {
        Bytes wire = base;
        // The enable, kind and length bytes, and the reply's length.
        static const size_t kAt[] = {4, 5, 20, 21, 22, 23};
        for (int k = 0; k < 3; ++k) {
            wire[kAt[next() % 6]] = uint8_t(next());
        }
        // Any length from nothing up to the whole record, so replies that end inside the fixed
        // part occur as well.
        wire.resize(next() % (wire.size() + 1));
        const Bytes exact(wire);
        const uint32_t bufSize = next() % 64;
        // Allocated to the exact size, so that a memory checker can report a write past it. Size 0
        // still gets one byte, but the record goes on claiming 0.
        std::unique_ptr<uint8_t[]> buffer(new uint8_t[bufSize == 0 ? 1 : bufSize]);
        FLK_VCA_DATA_CFG rec;
        std::memset(&rec, 0, sizeof rec);
        rec.dwBufSize = bufSize;
        rec.pBuffer = buffer.get();
        Bytes copy(exact);
        const int r = ConvertVcaDataCfg(WireSpan{copy.data(), copy.size()},
                                        ApiSpan{reinterpret_cast<uint8_t*>(&rec), sizeof rec}, 1);
        EXPECT_TRUE(r == 0 || r == -1);
        if (r == 0 && rec.byEnable != 0 && rec.byKind == 2) {
            // Success means the claimed length fits both ends. With a reply of 150 bytes at most
            // 14 bytes of data may be accepted, and fewer if the caller's buffer is smaller.
            EXPECT_LE(rec.dwDataLen, bufSize);
            EXPECT_LE(136u + rec.dwDataLen, exact.size());
        }
    }
}

// Small records whose number comes from the count. One loop covers several commands, since each
// vector names its own config id.
TEST(VcaWiring, TheOneWordCountBasedRecords)
{
    const auto cases = LoadVectors("vca.vec", "word");
    // An exact number, because the prefix "word" covers several commands and the loss of one
    // command's cases would otherwise go unnoticed.
    ASSERT_EQ(12u, cases.size());
    for (const auto& v : cases) {
        SCOPED_TRACE(v.name);
        const bool get = v.name.find("_get_") != std::string::npos;
        const uint32_t cid = uint32_t(std::stoul(v.Text("cid")));
        Bytes wire = get ? v.Bytes("wire") : Bytes(v.Bytes("wire").size(), 0);
        Bytes api = get ? Bytes(v.Bytes("api").size(), 0) : v.Bytes("api");
        CONFIG_PARAM c;
        std::memset(&c, 0, sizeof c);
        // The vectors carry the id of the read; the matching write is the next number.
        c.dwInterCommand = get ? cid : cid + 1;
        c.dwDirection = get ? 1 : 0;
        c.dwCount = uint32_t(std::stoul(v.Text("count")));
        c.lpWireBuffer = wire.data();
        c.dwDVRReturn = c.dwTempBufSize = uint32_t(wire.size());
        c.lpSdkBuffer = api.data();
        c.dwSdkBufSize = uint32_t(api.size());
        const uint32_t error = uint32_t(std::stoul(v.Text("error")));
        SetLastErrorNumber(0);
        EXPECT_EQ(error == 0 ? 1 : 0, cfgtest::RunFamilies(&c));
        if (error != 0) {
            EXPECT_EQ(error, GetLastErrorNumber());
        }
        EXPECT_EQ(get ? v.Bytes("api") : v.Bytes("wire"), get ? api : wire);
    }
}

// The 16-bit-head records of one record a call: the table's row (device
// command, sizes, a reply of any length, version level 0, a read sent as a
// versioned-reply request, the channel as condition), the record through the
// family chain both ways against the description, a later version with a
// longer head read, short heads and wrong caller sizes refused, and a bounded
// mutation of replies.
TEST(VcaWiring, TheSixteenBitHeadRecordsOf5029To5043)
{
    struct Row {
        // A read and its write differ in command and device command but share both sizes. In the
        // last two rows the wire and caller sizes are equal, 68 and 132.
        uint32_t read, write, devRead, devWrite, wire, api;
    } rows[] = {{5029, 5030, 0x115089, 0x11508A, 1156, 1796},
                {5037, 5038, 0x115091, 0x115092, 68, 68},
                {5042, 5043, 0x115096, 0x115097, 132, 132}};
    std::mt19937 rng(5029);
    for (const Row& r : rows) {
        SCOPED_TRACE(r.read);
        const std::string prefix = "h16_" + std::to_string(r.read) + "_";
        Bytes rec(r.api, 0);
        CONFIG_PARAM g = cfgtest::GetContext(r.read, 0x05000000, 3, rec.data(), r.api);
        // A left-over level must be reset to 0 by the selector. The write context below gets the
        // same preset.
        g.byConvFlag = 7;
        ASSERT_EQ(SEL_FILLED, cfgtest::RunSelectors(&g)) << GetLastErrorNumber();
        EXPECT_EQ(r.read, g.dwInterCommand);
        EXPECT_EQ(r.devRead, g.dwCommToDVR);
        EXPECT_EQ(r.wire, g.dwTempBufSize);
        EXPECT_EQ(r.api, g.dwSdkBufSize);
        EXPECT_EQ(1, g.byVarLenReply);
        EXPECT_EQ(0, g.byConvFlag);
        // Only the read is marked this way; the write below has to leave the field at 0.
        EXPECT_EQ(1u, g.dwVersionedReply);
        EXPECT_EQ(1, g.bChanAsCond);
        CONFIG_PARAM s = cfgtest::SetContext(r.write, 0x05000000, 3, rec.data(), r.api);
        s.byConvFlag = 7;
        ASSERT_EQ(SEL_FILLED, cfgtest::RunSelectors(&s)) << GetLastErrorNumber();
        EXPECT_EQ(r.write, s.dwInterCommand);
        EXPECT_EQ(r.devWrite, s.dwCommToDVR);
        EXPECT_EQ(r.wire, s.dwTempBufSize);
        EXPECT_EQ(0u, s.dwVersionedReply);
        EXPECT_EQ(0, s.byConvFlag);

        for (const cfgtest::VectorCase& v : LoadVectors("vca.vec", prefix)) {
            SCOPED_TRACE(v.name);
            const bool get = v.name.find("_get_") != std::string::npos;
            Bytes wire = get ? v.Bytes("wire") : Bytes(r.wire, 0xA5);
            Bytes api = get ? Bytes(r.api, 0xA5) : v.Bytes("api");
            // Starts from the context the selector has just filled, so the ids and flags of the
            // table are used for the conversion and not repeated by hand.
            CONFIG_PARAM c = get ? g : s;
            c.lpWireBuffer = wire.data();
            (get ? c.dwDVRReturn : c.dwTempBufSize) = uint32_t(wire.size());
            c.lpSdkBuffer = api.data();
            c.dwSdkBufSize = uint32_t(api.size());
            SetLastErrorNumber(0);
            const int done = cfgtest::RunFamilies(&c);
            if (v.Has("error")) {
                EXPECT_EQ(0, done);
                EXPECT_EQ(uint32_t(std::stoul(v.Text("error"))), GetLastErrorNumber());
                continue;
            }
            ASSERT_EQ(1, done) << GetLastErrorNumber();
            EXPECT_EQ(get ? v.Bytes("api") : v.Bytes("wire"), get ? api : wire);
            if (get) {
                continue;
            }
            // Back again: the carried bytes survive, a thousandths word may move by one.
            Bytes back(r.api, 0x5A), again(r.wire, 0);
            // The written record is read into the caller's form and written once more. The two
            // wire records are then compared, which shows up fields lost in either direction
            // without needing another vector.
            CONFIG_PARAM b = g;
            b.lpWireBuffer = wire.data();
            b.dwDVRReturn = uint32_t(wire.size());
            b.lpSdkBuffer = back.data();
            b.dwSdkBufSize = r.api;
            // ConvertVcaParam is called without the chain and answers 0 for success, where
            // RunFamilies answers 1.
            ASSERT_EQ(0, ConvertVcaParam(&b));
            CONFIG_PARAM a = s;
            a.lpWireBuffer = again.data();
            a.dwTempBufSize = r.wire;
            a.lpSdkBuffer = back.data();
            a.dwSdkBufSize = r.api;
            ASSERT_EQ(0, ConvertVcaParam(&a));
            for (size_t i = 0; i < r.wire; ++i) {
                if (wire[i] != again[i]) {
                    // Clears the lowest bit to find the start of the 16-bit word a differing byte
                    // belongs to: byte 7 belongs to the word at 6.
                    const size_t at = i & ~size_t(1);
                    // The words are compared whole and in big-endian order, because a step of one
                    // can change both bytes: 0x0100 against 0x00FF differs in each byte but only
                    // by 1 in value.
                    const int d = int(wire[at] << 8 | wire[at + 1]) - int(again[at] << 8 | again[at + 1]);
                    ASSERT_TRUE(d == 1 || d == -1) << i;
                }
            }
        }
        // A reply shorter than the record and a caller's record one byte short are refused.
        Bytes good = LoadVectors("vca.vec", prefix + "get_0").at(0).Bytes("wire");
        Bytes api(r.api, 0x77);
        CONFIG_PARAM c = g;
        c.lpWireBuffer = good.data();
        // Only the reported reply length is shortened; the buffer is complete. Error 6 therefore
        // comes from the length check and not from the contents.
        c.dwDVRReturn = r.wire - 1;
        c.lpSdkBuffer = api.data();
        SetLastErrorNumber(0);
        EXPECT_EQ(0, cfgtest::RunFamilies(&c));
        EXPECT_EQ(6u, GetLastErrorNumber());
        // The reply length is put right again, so the caller's record is the only thing wrong and
        // its 17 cannot be hidden by the 6 from before.
        c.dwDVRReturn = r.wire;
        c.dwSdkBufSize = r.api - 1;
        SetLastErrorNumber(0);
        EXPECT_EQ(0, cfgtest::RunFamilies(&c));
        EXPECT_EQ(17u, GetLastErrorNumber());
        // Mutated replies: the head's length and version lie, the reply is cut.
        const auto until = std::chrono::steady_clock::now() + std::chrono::seconds(2);
        // Limited by rounds and by time, so a slow build, such as one with a memory checker, ends
        // early and still passes on the rounds it managed.
        for (int round = 0; round < 500 && std::chrono::steady_clock::now() < until; ++round) {
            Bytes w = good;
            // Up to five times, one byte of the four-byte head and one byte anywhere are changed.
            // Aiming at the head keeps its checks busy, as a purely random position would seldom
            // hit it.
            for (int k = int(rng() % 6); k > 0; --k) {
                w[rng() % 4] = uint8_t(rng());
                w[rng() % w.size()] = uint8_t(rng());
            }
            // About one round in four is cut to a random length; the others stay whole, so that
            // damaged heads are also seen on complete replies.
            w.resize(rng() % 4 == 0 ? rng() % (w.size() + 1) : w.size());
            std::unique_ptr<uint8_t[]> exact(new uint8_t[w.size() + 1]);
            std::memcpy(exact.get(), w.data(), w.size());
            Bytes out(r.api, 0);
            CONFIG_PARAM m = g;
            m.lpWireBuffer = exact.get();
            m.dwDVRReturn = uint32_t(w.size());
            m.lpSdkBuffer = out.data();
            m.dwSdkBufSize = r.api;
            const int done = cfgtest::RunFamilies(&m);
            // The length the head claims: the big-endian word in bytes 0 and 1 plus 65535 for each
            // step of byte 3. For the 1156-byte record the bytes 04 84 with a 0 in byte 3 give
            // exactly 1156; with a 1 in byte 3 even a zero word is long enough.
            const uint32_t total = w.size() >= 4 ? uint32_t(w[0] << 8 | w[1]) + w[3] * 65535u : 0;
            // The outcome is predicted exactly, not just bounded: both the received and the
            // claimed length must reach the record's size. Damage to the fields behind the head
            // must not cause a refusal.
            EXPECT_EQ(w.size() >= r.wire && total >= r.wire ? 1 : 0, done) << round;
        }
    }
}

// The counted batches 5203 to 5214 of whole unit records: records back to back
// on both sides as the single-record vectors give them, count 0 as the one
// record the sizing asked for, a second record with a wrong head failing the
// batch after the first, and a reply short of the count refused.
TEST(VcaWiring, TheBatchesOfWholeUnitRecords)
{
    struct Batch {
        // The prefix names the vectors of the single record with the same layout. A batch must
        // give the same bytes as its records converted one by one, so no vectors of its own are
        // needed.
        uint32_t get, set;
        const char* prefix;
        size_t wire, api;
    } batches[] = {{5203, 5204, "rr8224_", 380, 700}, {5207, 5208, "rr8224_", 380, 700},
                   {5209, 5210, "rr8227_", 812, 1196}, {5211, 5212, "rr8245_", 4780, 5868},
                   {5213, 5214, "rr8246_", 3140, 4228}};
    // Makes one counted call with sizes taken from the buffers passed in, so a test of a wrong
    // size only has to pass a shorter vector. The error number is reset first, which ties it to
    // this call.
    auto run = [](uint32_t id, uint32_t count, bool get, Bytes& wire, Bytes& api) {
        CONFIG_PARAM c;
        std::memset(&c, 0, sizeof c);
        c.dwInterCommand = id;
        c.dwCount = count;
        c.dwDirection = get ? 1 : 0;
        c.lpWireBuffer = wire.data();
        c.dwDVRReturn = c.dwTempBufSize = uint32_t(wire.size());
        c.lpSdkBuffer = api.data();
        c.dwSdkBufSize = uint32_t(api.size());
        SetLastErrorNumber(0);
        return cfgtest::RunFamilies(&c);
    };
    for (const Batch& b : batches) {
        SCOPED_TRACE(b.get);
        const std::string p = b.prefix;
        // at(0) throws if the case is missing, which fails the test at once instead of going on
        // with an empty record.
        const cfgtest::VectorCase g0 = LoadVectors("vca.vec", p + "get_0").at(0);
        const cfgtest::VectorCase g1 = LoadVectors("vca.vec", p + "get_1").at(0);
        const cfgtest::VectorCase s0 = LoadVectors("vca.vec", p + "set_0").at(0);
        const cfgtest::VectorCase s1 = LoadVectors("vca.vec", p + "set_1").at(0);
        auto cat = [](Bytes a, const Bytes& b2) {
            a.insert(a.end(), b2.begin(), b2.end());
            return a;
        };
        // Two different records are joined, so a batch that converted the first one twice would be
        // noticed. For 5203 this makes 760 wire bytes and 1400 for the caller.
        Bytes wire = cat(g0.Bytes("wire"), g1.Bytes("wire")), api(2 * b.api, 0x77);
        ASSERT_EQ(1, run(b.get, 2, true, wire, api)) << GetLastErrorNumber();
        EXPECT_EQ(cat(g0.Bytes("api"), g1.Bytes("api")), api);
        Bytes in = cat(s0.Bytes("api"), s1.Bytes("api")), out(2 * b.wire, 0);
        ASSERT_EQ(1, run(b.set, 2, false, out, in)) << GetLastErrorNumber();
        EXPECT_EQ(cat(s0.Bytes("wire"), s1.Bytes("wire")), out);
        // Count 0: the one record.
        Bytes one = g0.Bytes("wire"), oneApi(b.api, 0x77);
        ASSERT_EQ(1, run(b.get, 0, true, one, oneApi)) << GetLastErrorNumber();
        EXPECT_EQ(g0.Bytes("api"), oneApi);
        // The second record's head one off: the batch fails with the record's 6.
        Bytes bad = wire;
        // Offset b.wire is the start of the second record. For 5203 its size word becomes 381
        // instead of 380, while the first record stays valid.
        PutBe32(bad.data() + b.wire, uint32_t(b.wire + 1));
        Bytes badApi(2 * b.api, 0);
        EXPECT_EQ(0, run(b.get, 2, true, bad, badApi));
        EXPECT_EQ(6u, GetLastErrorNumber());
        // A reply one byte short of two records: 6; a caller's buffer one short: 17.
        Bytes cut(wire.begin(), wire.end() - 1), cutApi(2 * b.api, 0);
        EXPECT_EQ(0, run(b.get, 2, true, cut, cutApi));
        EXPECT_EQ(6u, GetLastErrorNumber());
        Bytes smallApi(2 * b.api - 1, 0);
        // The reply is the complete one again, so the caller's missing byte is the only fault and
        // gives 17 instead of 6.
        EXPECT_EQ(0, run(b.get, 2, true, wire, smallApi));
        EXPECT_EQ(17u, GetLastErrorNumber());
    }
    // The calibration batch 5205/5206 carries the record whose kind blocks have
    // no usable layout: refused before anything is sent.
    for (uint32_t command : {5205u, 5206u}) {
        SCOPED_TRACE(command);
        Bytes cond(120, 0), rec(520, 0);
        CONFIG_PARAM c;
        std::memset(&c, 0, sizeof c);
        c.dwCommand = c.dwInterCommand = command;
        c.dwCount = 2;
        c.dwDirection = command == 5205 ? 1 : 0;
        c.lpCondBuffer = cond.data();
        // The condition and both directions' buffers are given proper sizes, so that the refusal
        // cannot be blamed on a missing argument.
        c.dwCondBufferSize = c.struSendProBuf.dwLen = 120;
        (command == 5205 ? c.lpOutBuffer : c.lpSdkBuffer) = rec.data();
        (command == 5205 ? c.dwOutBufferSize : c.dwSdkBufSize) = 520;
        SetLastErrorNumber(0);
        EXPECT_EQ(SEL_FAILED, GetCfgCmdInfo(&c));
        EXPECT_EQ(23u, GetLastErrorNumber());
        // The device command was never filled in, which shows that the refusal comes before the
        // row takes effect.
        EXPECT_EQ(0u, c.dwCommToDVR);
    }
}

// The camera unit's 3261/3262 reach the analysis unit's 804-byte record: its
// selector row, then the record both ways against the description, a longer
// reply of a later version, a total one short and a size word one off, and
// each written record read back.
TEST(VcaWiring, TheCameraUnitsRecordOf3261)
{
    Bytes rec(828, 0);
    CONFIG_PARAM g = cfgtest::GetContext(3261, 0x05000000, 3, rec.data(), 828);
    ASSERT_EQ(SEL_FILLED, cfgtest::RunSelectors(&g)) << GetLastErrorNumber();
    EXPECT_EQ(3261u, g.dwInterCommand);
    EXPECT_EQ(0x113045u, g.dwCommToDVR);
    EXPECT_EQ(804u, g.dwTempBufSize);
    EXPECT_EQ(828u, g.dwSdkBufSize);
    // The read is marked for a versioned reply, as with the analysis unit's own 16-bit-head
    // records, so a longer record of a later version can be accepted.
    EXPECT_EQ(1u, g.dwVersionedReply);
    CONFIG_PARAM s = cfgtest::SetContext(3262, 0x05000000, 3, rec.data(), 828);
    ASSERT_EQ(SEL_FILLED, cfgtest::RunSelectors(&s)) << GetLastErrorNumber();
    EXPECT_EQ(3262u, s.dwInterCommand);
    EXPECT_EQ(0x113046u, s.dwCommToDVR);
    EXPECT_EQ(804u, s.dwTempBufSize);
    const auto cases = LoadVectors("vca.vec", "h16_3261_");
    ASSERT_EQ(9u, cases.size());
    for (const cfgtest::VectorCase& v : cases) {
        SCOPED_TRACE(v.name);
        const bool get = v.name.find("_get_") != std::string::npos;
        Bytes wire = get ? v.Bytes("wire") : Bytes(804, 0xA5);
        Bytes api = get ? Bytes(828, 0xA5) : v.Bytes("api");
        // The selector's context is reused and only the buffers and sizes are replaced, so a wrong
        // id in the row would also fail the conversion.
        CONFIG_PARAM c = get ? g : s;
        c.lpWireBuffer = wire.data();
        (get ? c.dwDVRReturn : c.dwTempBufSize) = uint32_t(wire.size());
        c.lpSdkBuffer = api.data();
        c.dwSdkBufSize = uint32_t(api.size());
        SetLastErrorNumber(0);
        const int done = cfgtest::RunFamilies(&c);
        if (v.Has("error")) {
            EXPECT_EQ(0, done);
            EXPECT_EQ(uint32_t(std::stoul(v.Text("error"))), GetLastErrorNumber());
            continue;
        }
        ASSERT_EQ(1, done) << GetLastErrorNumber();
        EXPECT_EQ(get ? v.Bytes("api") : v.Bytes("wire"), get ? api : wire);
        if (!get) {
            // Read back: what the written record carries returns.
            Bytes back(828, 0x5A);
            // The last argument is the direction: 1 reads the wire into the caller's record, 0
            // writes it back.
            ASSERT_EQ(0, ConvertCfg3261({wire.data(), wire.size()}, {back.data(), back.size()}, 1));
            Bytes again(804, 0);
            ASSERT_EQ(0, ConvertCfg3261({again.data(), again.size()}, {back.data(), back.size()}, 0));
            // The round trip must be exact here; the tolerance of one that the test of 5029 to
            // 5043 allows is not needed for this record.
            EXPECT_EQ(wire, again);
        }
    }
    // Mutated replies: the head's length and version lie, the reply is cut.
    std::mt19937 rng(3261);
    const Bytes good = LoadVectors("vca.vec", "h16_3261_get_0").at(0).Bytes("wire");
    const auto until = std::chrono::steady_clock::now() + std::chrono::seconds(2);
    for (int round = 0; round < 300 && std::chrono::steady_clock::now() < until; ++round) {
        Bytes w = good;
        for (int k = int(rng() % 6); k > 0; --k) {
            w[rng() % 4] = uint8_t(rng());
            w[rng() % w.size()] = uint8_t(rng());
        }
        w.resize(rng() % 4 == 0 ? rng() % (w.size() + 1) : w.size());
        std::unique_ptr<uint8_t[]> exact(new uint8_t[w.size() + 1]);
        std::memcpy(exact.get(), w.data(), w.size());
        Bytes out(828, 0);
        CONFIG_PARAM m = g;
        m.lpWireBuffer = exact.get();
        m.dwDVRReturn = uint32_t(w.size());
        m.lpSdkBuffer = out.data();
        m.dwSdkBufSize = 828;
        // The same head rule as for the other 16-bit-head records: the word in bytes 0 and 1 plus
        // 65535 for each step of byte 3, measured here against 804.
        const uint32_t total = w.size() >= 4 ? uint32_t(w[0] << 8 | w[1]) + w[3] * 65535u : 0;
        EXPECT_EQ(w.size() >= 804 && total >= 804 ? 1 : 0, cfgtest::RunFamilies(&m)) << round;
    }
}

// The sixteen-item count-based records of 5033/5034, 5201/5202 and 5215/5216
// through the family chain as the counted calls reach it: both ways against
// the description, a later 5033 version read, heads and sizes one off and a
// kind the record does not have refused after the records before it, a round
// trip of every written record, and a bounded mutation of replies.
TEST(VcaWiring, TheSixteenItemCountBasedRecords)
{
    const std::vector<cfgtest::VectorCase> cases = LoadVectors("vca.vec", "vi");
    ASSERT_GE(cases.size(), 40u);
    // One helper for both directions. The id stays that of the read even for a write, so
    // dwDirection alone decides which way the records are converted.
    auto run = [](uint32_t cid, uint32_t count, bool get, Bytes& wire, Bytes& api) {
        CONFIG_PARAM c;
        std::memset(&c, 0, sizeof c);
        c.dwCommand = c.dwInterCommand = cid;
        c.dwCount = count;
        c.dwDirection = get ? 1 : 0;
        c.lpWireBuffer = wire.data();
        (get ? c.dwDVRReturn : c.dwTempBufSize) = uint32_t(wire.size());
        c.lpSdkBuffer = api.data();
        c.dwSdkBufSize = uint32_t(api.size());
        SetLastErrorNumber(0);
        return cfgtest::RunFamilies(&c);
    };
    for (const cfgtest::VectorCase& v : cases) {
        SCOPED_TRACE(v.name);
        // The four digits after "vi" are the config id: "vi5201_get_1" gives 5201.
        const uint32_t cid = uint32_t(std::stoul(v.name.substr(2, 4)));
        const uint32_t count = uint32_t(std::stoul(v.Text("count")));
        const uint32_t error = uint32_t(std::stoul(v.Text("error")));
        const bool get = v.name.find("_get_") != std::string::npos;
        Bytes wire = get ? v.Bytes("wire") : Bytes(v.Bytes("wire").size(), 0);
        Bytes api = get ? Bytes(v.Bytes("api").size(), 0) : v.Bytes("api");
        const int done = run(cid, count, get, wire, api);
        EXPECT_EQ(error == 0 ? 1 : 0, done);
        // The helper reset the number to 0, so this one comparison also proves that a successful
        // conversion leaves no error behind.
        EXPECT_EQ(error, GetLastErrorNumber());
        // Compared for refused cases as well: the records before the bad one are already
        // converted, and the vector says what the output then holds.
        EXPECT_EQ(get ? v.Bytes("api") : v.Bytes("wire"), get ? api : wire);
        if (!get && error == 0) {
            Bytes back(api.size(), 0x5A), again(wire.size(), 0);
            // The written wire is read back and written again, and must come out identical. The
            // 0x5A fill makes fields the read leaves out visible in the second write.
            ASSERT_EQ(1, run(cid, count, true, wire, back));
            ASSERT_EQ(1, run(cid, count, false, again, back));
            EXPECT_EQ(wire, again);
        }
    }
    // One record more than the reply holds, and a count of 0 as one record.
    Bytes one = LoadVectors("vca.vec", "vi5201_get_1").at(0).Bytes("wire");
    // Room for two records of 1260 bytes, so the call with a count of 2 fails on the one-record
    // reply, with 6, and not on the caller's side.
    Bytes api(2 * 1260, 0);
    EXPECT_EQ(0, run(5201, 2, true, one, api));
    EXPECT_EQ(6u, GetLastErrorNumber());
    EXPECT_EQ(1, run(5201, 0, true, one, api));
    std::mt19937 rng(5033);
    const auto until = std::chrono::steady_clock::now() + std::chrono::seconds(3);
    const uint32_t ids[] = {5033, 5201, 5215};
    std::vector<cfgtest::VectorCase> seeds;
    for (uint32_t cid : ids) {
        // The three replies are loaded once before the timed loop, which would otherwise spend its
        // seconds reading the vector file.
        seeds.push_back(LoadVectors("vca.vec", "vi" + std::to_string(cid) + "_get_3").at(0));
    }
    for (int round = 0; round < 600 && std::chrono::steady_clock::now() < until; ++round) {
        const size_t pick = rng() % 3;
        const uint32_t cid = ids[pick];
        const cfgtest::VectorCase& v = seeds[pick];
        Bytes w = v.Bytes("wire");
        for (int k = int(rng() % 8); k > 0; --k) {
            w[rng() % w.size()] = uint8_t(rng());
        }
        w.resize(rng() % 3 == 0 ? rng() % (w.size() + 1) : w.size());
        std::unique_ptr<uint8_t[]> exact(new uint8_t[w.size() + 1]);
        std::memcpy(exact.get(), w.data(), w.size());
        Bytes holder(exact.get(), exact.get() + w.size());
        Bytes out(v.Bytes("api").size(), 0);
        // A 0 is turned into 3 below, so the count runs from 1 to 3 and the full batch comes up
        // twice as often as each of the others.
        const uint32_t count = rng() % 4;
        const int done = run(cid, count == 0 ? 3 : count, true, holder, out);
        // Only the two legal answers are checked. The damage can hit heads, kinds or plain values,
        // so the right outcome of a round is not predicted here.
        EXPECT_TRUE(done == 0 || done == 1);
    }
}

// 5035/5036: count records of 580 / 660 bytes with the 16-bit head rule,
// through the family chain; a refused second record after a converted first.
TEST(VcaWiring, TheCountBasedRecordsOf5035And5036)
{
    const std::vector<cfgtest::VectorCase> cases = LoadVectors("vca.vec", "h16c_5035_");
    // The exact number guards the special cases, such as the refused second record, against
    // dropping out unnoticed.
    ASSERT_EQ(6u, cases.size());
    for (const cfgtest::VectorCase& v : cases) {
        SCOPED_TRACE(v.name);
        const bool get = v.name.find("_get_") != std::string::npos;
        const uint32_t error = uint32_t(std::stoul(v.Text("error")));
        Bytes wire = get ? v.Bytes("wire") : Bytes(v.Bytes("wire").size(), 0);
        Bytes api = get ? Bytes(v.Bytes("api").size(), 0) : v.Bytes("api");
        CONFIG_PARAM c;
        std::memset(&c, 0, sizeof c);
        c.dwCommand = c.dwInterCommand = get ? 5035 : 5036;
        c.dwCount = uint32_t(std::stoul(v.Text("count")));
        c.dwDirection = get ? 1 : 0;
        c.lpWireBuffer = wire.data();
        (get ? c.dwDVRReturn : c.dwTempBufSize) = uint32_t(wire.size());
        c.lpSdkBuffer = api.data();
        c.dwSdkBufSize = uint32_t(api.size());
        SetLastErrorNumber(0);
        EXPECT_EQ(error == 0 ? 1 : 0, cfgtest::RunFamilies(&c));
        // Checked for success too, where it must be 0: a conversion that works may not leave a
        // number behind that a caller could take for a failure.
        EXPECT_EQ(error, GetLastErrorNumber());
        EXPECT_EQ(get ? v.Bytes("api") : v.Bytes("wire"), get ? api : wire);
    }
}

// The control-information batch of 5022/5023 through the family chain as the
// counted calls reach it: records of 92 bytes behind a 32-bit head, a count of
// 0 as one record, a 16-bit head or a wrong caller size refused after the
// records before it.
TEST(VcaWiring, TheControlInformationBatch)
{
    const std::vector<cfgtest::VectorCase> cases = LoadVectors("vca.vec", "vc502");
    ASSERT_EQ(8u, cases.size());
    for (const cfgtest::VectorCase& v : cases) {
        SCOPED_TRACE(v.name);
        const bool get = v.name.find("_get_") != std::string::npos;
        const uint32_t error = uint32_t(std::stoul(v.Text("error")));
        // These vectors name their sides by role: src is the wire for a read and the caller's
        // record for a write. The pointers and sizes below are swapped by direction to match.
        Bytes src = v.Bytes("src"), dst(v.Bytes("dst").size(), 0);
        CONFIG_PARAM c;
        std::memset(&c, 0, sizeof c);
        c.dwCommand = c.dwInterCommand = get ? 5022 : 5023;
        c.dwCount = uint32_t(std::stoul(v.Text("count")));
        c.dwDirection = get ? 1 : 0;
        c.lpWireBuffer = get ? src.data() : dst.data();
        (get ? c.dwDVRReturn : c.dwTempBufSize) = uint32_t(get ? src.size() : dst.size());
        c.lpSdkBuffer = get ? dst.data() : src.data();
        c.dwSdkBufSize = uint32_t(get ? dst.size() : src.size());
        SetLastErrorNumber(0);
        EXPECT_EQ(error == 0 ? 1 : 0, cfgtest::RunFamilies(&c));
        EXPECT_EQ(error, GetLastErrorNumber());
        // dst began as zeros and is compared even after a refusal, so it shows the records
        // finished before the bad one and nothing after them.
        EXPECT_EQ(v.Bytes("dst"), dst);
    }
    // A reply one byte short of its records: 6 before anything is read.
    Bytes reply(91, 0), out(92, 0x33);
    CONFIG_PARAM c;
    std::memset(&c, 0, sizeof c);
    // Called directly, the batch function gets its buffers as spans, so the context has to supply
    // only the count and the direction.
    c.dwCount = 1;
    c.dwDirection = 1;
    SetLastErrorNumber(0);
    EXPECT_EQ(-1, MemberBatchVCACtrlInfo(&c, WireSpan{reply.data(), reply.size()}, ApiSpan{out.data(), out.size()}));
    EXPECT_EQ(6u, GetLastErrorNumber());
    // The 0x33 fill is intact, which proves that the length of the whole reply is checked before
    // the first byte is written.
    EXPECT_EQ(Bytes(92, 0x33), out);
}
