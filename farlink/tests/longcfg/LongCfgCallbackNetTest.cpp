// The callback, state and file commands against the simulated device: what
// each report carries (type, the buffer's bytes, length), the state word, and
// the acknowledgements on the wire.
#include "LongCfgNetFixture.h"

#include "base/protocol/StatusToError.h"
#include "module/config/ConvertBaseParam.h"
#include "module/config/ConvertStreamInfo.h"

using namespace longcfgtest;
using linktest::LastError;
using simdev::LongCfgMessage;
using simdev::LongCfgRecords;
using simdev::Send;

namespace {

::testing::Environment* const g_env = ::testing::AddGlobalTestEnvironment(new linktest::SdkEnvironment);

using LongCfgCb = LongCfgNet;

// The value as a callback buffer holds it, in host order; Be32 is its counterpart for the wire.
Bytes Word(uint32_t host)
{
    Bytes b(4);
    std::memcpy(b.data(), &host, 4);
    return b;
}

// The reports with their kind, type, bytes and length.
std::vector<std::tuple<char, uint32_t, Bytes, uint32_t>> Flat(const std::vector<Report>& all)
{
    // The handle is left out, so tests that care about it compare it separately.
    std::vector<std::tuple<char, uint32_t, Bytes, uint32_t>> out;
    for (const Report& r : all) {
        out.emplace_back(r.kind, r.type, r.buffer, r.length);
    }
    return out;
}
using Flat_t = std::vector<std::tuple<char, uint32_t, Bytes, uint32_t>>;

} // namespace

// A valid percentage arrives as type 1 with its value, anything else as type 0 with a status word.
// The 100 sent after the 101 is what proves that the bad value did not end the exchange.
TEST_F(LongCfgCb, ProgressUpTo100IsReportedAndAbove100Is1002WhileTheExchangeGoesOn)
{
    for (uint32_t cmd : {0x111256u, 0x111257u}) {
        Reports rep;
        Script(cmd, {},
               {Send(LongCfgMessage(1001, Be32(40))), Send(LongCfgMessage(1001, Be32(101))),
                Send(LongCfgMessage(1001, Be32(100))), Send(LongCfgMessage(1000), 1), Send(LongCfgMessage(1002))});
        // Taken before the start, so that an acknowledgement from an earlier exchange, such as the
        // loop's first pass, is not taken for this one's.
        const size_t acksBefore = FromClient().acks.size();
        const int32_t h = Start(cmd, {}, &rep);
        ASSERT_GE(h, 0) << LastError();
        ASSERT_TRUE(rep.WaitFor(5));
        EXPECT_EQ((Flat_t{{'d', 1, Word(40), 4}, {'d', 0, Word(1002), 4}, {'d', 1, Word(100), 4},
                          {'d', 0, Word(1000), 4}, {'d', 0, Word(1002), 4}}),
                  Flat(rep.All()));
        EXPECT_EQ(0x2001u, WaitAcks(acksBefore + 1).back());
        EXPECT_EQ(0, Close(h));
    }
}

// Runs the same device script twice, once started with the handle callback and once with the data
// callback. The kind letter in each expected entry shows which callback brought the report, so a
// report through the wrong one fails the comparison.
TEST_F(LongCfgCb, VehicleGpsGoesToExactlyOneCallback)
{
    const auto recs = Records(2, 68, 7);
    // Both records travel in one message but are expected as two reports. The closing 25 comes
    // after the 70 and has no entry in either expected list.
    const std::vector<simdev::LongCfgStep> steps{Send(LongCfgMessage(25)), Send(LongCfgRecords(20, recs)),
                                                 Send(LongCfgMessage(70)), Send(LongCfgMessage(25))};
    const Bytes body = Record(132, 3);
    {
        Reports rep;
        Script(0x1118A5, body, steps);
        const int32_t h = StartHandle(0x1118A5, body, &rep);
        ASSERT_GE(h, 0) << LastError();
        ASSERT_TRUE(rep.WaitFor(4));
        const auto all = rep.All();
        ASSERT_EQ(4u, all.size());
        // The handle callback carries the phase in its type: 0 for the 25, 1 for a record, 2 for
        // the 70. The records' bytes are the buffer, and the phases have none.
        EXPECT_EQ((Flat_t{{'h', 0, {}, 0}, {'h', 1, recs[0], 68}, {'h', 1, recs[1], 68}, {'h', 2, {}, 0}}), Flat(all));
        for (const Report& r : all) {
            EXPECT_EQ(h, r.handle);
        }
        EXPECT_EQ(0, Close(h));
    }
    {
        Reports rep;
        Script(0x1118A5, body, steps);
        const int32_t h = Start(0x1118A5, body, &rep);
        ASSERT_GE(h, 0) << LastError();
        ASSERT_TRUE(rep.WaitFor(4));
        // Here the same phases 0 and 2 are the word inside a type 0 report, and a record is type
        // 2. A receiver therefore cannot read the type alike for both callbacks.
        EXPECT_EQ((Flat_t{{'d', 0, Word(0), 4}, {'d', 2, recs[0], 68}, {'d', 2, recs[1], 68}, {'d', 0, Word(2), 4}}),
                  Flat(rep.All()));
        EXPECT_EQ(0, Close(h));
    }
}

TEST_F(LongCfgCb, Items0x113030CarryTheirKindsAndAStatusZero)
{
    Reports rep;
    // An item is an 80-byte head with id, kind and data length in its first three words, followed
    // by the data. The length is taken from the data given, so the items are consistent in
    // themselves.
    auto item = [](uint32_t id, uint32_t kind, const Bytes& data) {
        Bytes p(80, 0);
        simdev::PutBe32(&p[0], id);
        simdev::PutBe32(&p[4], kind);
        simdev::PutBe32(&p[8], uint32_t(data.size()));
        p.insert(p.end(), data.begin(), data.end());
        return LongCfgMessage(2, p);
    };
    const Bytes rec = Record(68, 9);
    Bytes point{0x01, 0xF4, 0x00, 0xFA};  // 500 and 250 thousandths
    // Five messages but four reports: the last item has kind 3 with 5 bytes where that kind's good
    // item has 4, and it is skipped without ending the exchange, since the status 0 behind it
    // still arrives.
    Script(0x113030, {},
           {Send(item(7, 1, rec)), Send(item(8, 2, point)), Send(item(9, 3, Be32(0x01020304))),
            Send(item(10, 3, Record(5, 1))), Send(LongCfgMessage(0))});
    const int32_t h = Start(0x113030, {}, &rep);
    ASSERT_GE(h, 0) << LastError();
    ASSERT_TRUE(rep.WaitFor(4));
    const auto all = rep.All();
    ASSERT_EQ(4u, all.size());
    // Each item: id, kind, data length and the data it points to, which the test reads during the call.
    const uint32_t wantKind[] = {1, 2, 3};
    // The lengths are those of the converted data, not of the wire: the point's two half-words are
    // 4 bytes when sent and 8 when reported.
    const uint32_t wantLen[] = {68, 8, 4};
    for (int i = 0; i < 3; ++i) {
        SCOPED_TRACE(i);
        ASSERT_EQ(80u, all[i].length);
        // Only the first three words are compared, in host order.
        uint32_t w[3];
        std::memcpy(w, all[i].buffer.data(), 12);
        EXPECT_EQ(uint32_t(7 + i), w[0]);
        EXPECT_EQ(wantKind[i], w[1]);
        EXPECT_EQ(wantLen[i], w[2]);
    }
    EXPECT_EQ('d', all[3].kind);
    EXPECT_EQ(0u, all[3].type);
    EXPECT_EQ(0u, StatusWord(all[3]));
    EXPECT_EQ(0, Close(h));
}

// Three commands that report records or values as type 2. They differ in what their plain statuses
// do: 1000 is reported as a word for the first two, while 0x113408 reports nothing for 1 and 3.
TEST_F(LongCfgCb, PtzLockStreamInfoAndValueReports)
{
    {
        Reports rep;
        const Bytes rec = Record(136, 4);
        Script(0x11305C, Record(72, 1), {Send(LongCfgMessage(1001, rec)), Send(LongCfgMessage(1000))});
        const int32_t h = Start(0x11305C, Record(72, 1), &rep);
        ASSERT_GE(h, 0) << LastError();
        ASSERT_TRUE(rep.WaitFor(2));
        EXPECT_EQ((Flat_t{{'d', 2, rec, 136}, {'d', 0, Word(1000), 4}}), Flat(rep.All()));
        EXPECT_EQ(0, Close(h));
    }
    {
        // The real stream-information converter.
        Reports rep;
        std::vector<Bytes> wire;
        Flat_t want;
        for (uint32_t i = 0; i < 3; ++i) {
            // Wire layout: the size 72 at 0, a 32-byte id at 4 and the channel at 36. The letter
            // at 11 follows the 7 characters of "stream-", giving ids that end in a, b and c with
            // channels 30, 31 and 32.
            Bytes w(72, 0);
            simdev::PutBe32(&w[0], 72);
            std::memcpy(&w[4], "stream-", 7);
            w[11] = uint8_t('a' + i);
            simdev::PutBe32(&w[36], 30 + i);
            wire.push_back(w);
            // The expected bytes come from a zeroed structure, because all 72 are compared,
            // including those that no field here sets.
            FLK_STREAM_INFO info{};
            info.dwSize = 72;
            std::memcpy(info.byID, &w[4], 32);
            info.dwChannel = 30 + i;
            Bytes api(72);
            std::memcpy(api.data(), &info, 72);
            want.emplace_back('d', 2, api, 72);
        }
        want.emplace_back('d', 0, Word(1000), 4);
        // Two records in one message and one in the next must give three separate reports in the
        // order sent.
        Script(0x11601E, {}, {Send(LongCfgRecords(1001, {wire[0], wire[1]})), Send(LongCfgRecords(1001, {wire[2]})),
                              Send(LongCfgMessage(1000))});
        const int32_t h = Start(0x11601E, {}, &rep);
        ASSERT_GE(h, 0) << LastError();
        ASSERT_TRUE(rep.WaitFor(4));
        EXPECT_EQ(want, Flat(rep.All()));
        EXPECT_EQ(0, Close(h));
    }
    {
        Reports rep;
        // The 1 and the 3 leave no trace in the reports, so the 77 is the first and only one.
        Script(0x113408, Record(68, 2),
               {Send(LongCfgMessage(1)), Send(LongCfgMessage(2, Be32(77))), Send(LongCfgMessage(3)),
                Send(LongCfgMessage(2, Be32(78)))});
        const int32_t h = Start(0x113408, Record(68, 2), &rep);
        ASSERT_GE(h, 0) << LastError();
        ASSERT_TRUE(rep.WaitFor(1));
        // Status 3 ends the exchange: the second value never comes.
        EXPECT_FALSE(rep.WaitFor(2, 1000));
        EXPECT_EQ((Flat_t{{'d', 2, Word(77), 4}}), Flat(rep.All()));
        EXPECT_EQ(0, Close(h));
    }
}

TEST_F(LongCfgCb, TheErrorListAndTheGopRecordWithItsDataBlock)
{
    {
        Reports rep;
        // The second word of the 1002 message is the number of codes, here 2, and the codes 30 and
        // 13 follow it. The final status 5 is not one of the command's known ones and is reported
        // as 1003.
        Script(0x113537, {},
               {Send(LongCfgMessage(1001)), Send(LongCfgMessage(1002, Cat({Be32(0), Be32(2), Be32(30), Be32(13)}))),
                Send(LongCfgMessage(1000)), Send(LongCfgMessage(5))});
        const int32_t h = Start(0x113537, {}, &rep);
        ASSERT_GE(h, 0) << LastError();
        ASSERT_TRUE(rep.WaitFor(4));
        // The list arrives in one type 0 buffer of 4 + 2 * 4 = 12 bytes: the status, then each
        // code already converted. A receiver has to use the length to tell it from a lone status
        // word.
        const Bytes list = Cat({Word(1002), Word(uint32_t(ConvertCommandStatusToErrorCode(30))),
                                Word(uint32_t(ConvertCommandStatusToErrorCode(13)))});
        EXPECT_EQ((Flat_t{{'d', 0, Word(1001), 4}, {'d', 0, list, 12}, {'d', 0, Word(1000), 4}, {'d', 0, Word(1003), 4}}),
                  Flat(rep.All()));
        EXPECT_EQ(0, Close(h));
    }
    {
        Reports rep;
        // The record's own head, and at +20 the length of the data behind it.
        Bytes record = Record(152, 6);
        simdev::PutBe32(&record[0], 152);
        simdev::PutBe32(&record[20], 5);
        const Bytes data{1, 2, 3, 4, 5};
        const Bytes body = Record(280, 8);
        // The device's 25, 27 and 26 come out as the status 1001, the record as type 2, and the
        // status 1000.
        Script(0x116315, body,
               {Send(LongCfgMessage(25)), Send(LongCfgMessage(27, Cat({record, data})), 1), Send(LongCfgMessage(26), 1)});
        const size_t acksBefore = FromClient().acks.size();
        const int32_t h = Start(0x116315, body, &rep);
        ASSERT_GE(h, 0) << LastError();
        ASSERT_TRUE(rep.WaitFor(3));
        const auto all = rep.All();
        ASSERT_EQ(3u, all.size());
        EXPECT_EQ(Word(1001), all[0].buffer);
        EXPECT_EQ(2u, all[1].type);
        EXPECT_EQ(152u, all[1].length);
        // The converted record up to its data pointer, the length at +16 in host order.
        const Bytes want = ConvertedBy(0x116315, record, 152);
        ASSERT_EQ(152u, want.size());
        uint32_t len = 0;
        // The length sits at +20 on the wire but at +16 once converted.
        std::memcpy(&len, &want[16], 4);
        EXPECT_EQ(5u, len);
        // The last 8 of the 152 bytes are the data pointer, an address that differs between the
        // two conversions, so the comparison stops at 144.
        EXPECT_EQ(Bytes(want.begin(), want.begin() + 144), Bytes(all[1].buffer.begin(), all[1].buffer.begin() + 144));
        EXPECT_EQ(Word(1000), all[2].buffer);
        EXPECT_TRUE(WaitState(h, kLongCfgStateFailed));
        std::vector<uint32_t> acks = WaitAcks(acksBefore + 2);
        // Only the last two are compared, and their order matters: 0x2000 comes before the closing
        // 0x2001.
        EXPECT_EQ((std::vector<uint32_t>{0x2000, 0x2001}), std::vector<uint32_t>(acks.end() - 2, acks.end()));
        EXPECT_EQ(0, Close(h));
    }
}

// These commands put the device's status in the report's type and send no buffer, unlike those
// that send a type 0 word. The 1002 after the 1000 shows that 1000 does not end the exchange.
TEST_F(LongCfgCb, StatusTypedReportsOfTheVehicleControlSets)
{
    for (uint32_t cmd : {0x113523u, 0x11352Cu}) {
        Reports rep;
        Script(cmd, {}, {Send(LongCfgMessage(1001)), Send(LongCfgMessage(1000)), Send(LongCfgMessage(1002))});
        const int32_t h = Start(cmd, {}, &rep);
        ASSERT_GE(h, 0) << LastError();
        ASSERT_TRUE(rep.WaitFor(3));
        EXPECT_EQ((Flat_t{{'d', 1001, {}, 0}, {'d', 1000, {}, 0}, {'d', 1002, {}, 0}}), Flat(rep.All()));
        EXPECT_EQ(0, Close(h));
    }
}

TEST_F(LongCfgCb, DeviceStatesGoToBothCallbacks)
{
    struct Case {
        uint32_t command;
        Bytes body;
        std::vector<uint32_t> statuses;
        std::vector<uint32_t> states;
    };
    // Each row pairs the statuses sent with the states expected. In the first, 602 gives 3 and
    // goes on, 603 gives 4 and ends, so the 600 is never reported. A repeated 702 is reported
    // twice, and the unknown 999 gives 2, just as 501 does.
    const Case cases[] = {
        {0x116015, Be32(3), {602, 603, 600}, {3, 4}},
        {0x116015, Be32(4), {604}, {5}},
        {0x116016, {}, {702, 702, 703}, {3, 3, 4}},
        {0x116016, {}, {700}, {1}},
        {0x116202, Record(72, 1), {502, 501}, {3, 2}},
        {0x116202, Record(72, 1), {500}, {1}},
        {0x116202, Record(72, 1), {999}, {2}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.command);
        std::vector<simdev::LongCfgStep> steps;
        for (uint32_t s : c.statuses) {
            steps.push_back(Send(LongCfgMessage(s)));
        }
        Script(c.command, c.body, steps);
        Reports rep;
        const int32_t h = StartState(c.command, c.body, &rep);
        ASSERT_GE(h, 0) << LastError();
        // The first wait collects the expected reports; the second must time out, which catches a
        // report that comes after the end.
        ASSERT_TRUE(rep.WaitFor(c.states.size()));
        // Every status but 3 ends the exchange: nothing after it is processed.
        EXPECT_FALSE(rep.WaitFor(c.states.size() + 1, 500));
        std::vector<uint32_t> got;
        for (const Report& r : rep.All()) {
            EXPECT_EQ('s', r.kind);
            EXPECT_EQ(h, r.handle);
            // The state callback carries the state in the type.
            got.push_back(r.type);
        }
        EXPECT_EQ(c.states, got);
        // The session's state word must agree with the last state reported.
        EXPECT_EQ(c.states.back(), StateOf(h));
        EXPECT_EQ(0, Close(h));
    }
}

TEST_F(LongCfgCb, RaidAndAlarmHostStateWords)
{
    // 0x116212: 1003..1008 go on, 1000 and 1009..1029 end, others are 1002.
    Script(0x116212, {}, {Send(LongCfgMessage(1005)), Send(LongCfgMessage(1012)), Send(LongCfgMessage(1004))});
    // Started without a report collector, so the state word is the only thing observed. The 1012
    // ends the exchange, and the 1004 sent after it must not replace it.
    int32_t h = Start(0x116212, {});
    ASSERT_GE(h, 0) << LastError();
    EXPECT_TRUE(WaitState(h, 1012));
    EXPECT_EQ(0, Close(h));
    // 1030 is the first value above the ending range.
    Script(0x116212, {}, {Send(LongCfgMessage(1030))});
    h = Start(0x116212, {});
    ASSERT_GE(h, 0) << LastError();
    EXPECT_TRUE(WaitState(h, 1002));
    EXPECT_EQ(0, Close(h));

    for (uint32_t cmd = 0x111084; cmd <= 0x111088; ++cmd) {
        SCOPED_TRACE(cmd);
        Reports rep;
        const Bytes body = Record(1548, cmd);
        // 100 and 7 are passed on as types and the exchange continues. The 500 carries an error
        // code in its body, which is missing from its report and shows up, converted, only in the
        // state word.
        Script(cmd, body, {Send(LongCfgMessage(100)), Send(LongCfgMessage(7)), Send(LongCfgMessage(500, Be32(30)))});
        h = Start(cmd, body, &rep);
        ASSERT_GE(h, 0) << LastError();
        ASSERT_TRUE(rep.WaitFor(3));
        EXPECT_EQ((Flat_t{{'d', 100, {}, 0}, {'d', 7, {}, 0}, {'d', 500, {}, 0}}), Flat(rep.All()));
        EXPECT_TRUE(WaitState(h, uint32_t(ConvertCommandStatusToErrorCode(30))));
        EXPECT_EQ(0, Close(h));
    }
}
