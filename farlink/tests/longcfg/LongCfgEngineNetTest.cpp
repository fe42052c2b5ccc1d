// Long configurations end to end against the simulated device: the request
// body the device read, the records in the ring, the callbacks' reports and
// the state word, and the acknowledgements the device received in order.
#include <atomic>

#include "LongCfgNetFixture.h"

using namespace longcfgtest;
using linktest::LastError;
using simdev::LongCfgMessage;
using simdev::LongCfgRecords;
using simdev::Send;

namespace {

::testing::Environment* const g_env = ::testing::AddGlobalTestEnvironment(new linktest::SdkEnvironment);

using LongCfg = LongCfgNet;


// One row per command: body is the length of the start condition, wire the size of a record in the
// device's message and api its size when read from the ring. For 0x11127D a 280-byte wire record
// comes out as 728 bytes, while a row such as 0x11128D keeps 72 on both sides.
struct ListRow {
    uint32_t command;
    size_t body;
    size_t wire;
    size_t api;
};

// The ring is what these tests look at and their records are random, so the
// commands whose real converters exist (the alarm-host ones) run with the
// copying stand-in while they last.
class AlarmHostStandIns {
public:
    // The registered pointer is read before it is replaced, since the registry then no longer
    // holds it and the slot has the one copy to put back.
    AlarmHostStandIns()
    {
        for (Slot& s : m_slots) {
            s.real = GetLongCfgConverter(s.id);
            SetLongCfgConverter(s.id, &CopyConverter);
        }
    }
    // Runs on a fatal ASSERT too, because that returns from the test body, so later tests in the
    // process get the real converters back.
    ~AlarmHostStandIns()
    {
        for (const Slot& s : m_slots) {
            SetLongCfgConverter(s.id, s.real);
        }
    }

private:
    struct Slot {
        LongCfgConv id;
        LONGCFG_RECORD_CONVERTER real;
    };
    Slot m_slots[4] = {{LongCfgConv::AlarmHostCfg16386, nullptr},
                       {LongCfgConv::AlarmHostCfg16388, nullptr},
                       {LongCfgConv::AlarmHostLongCfgItem2, nullptr},
                       {LongCfgConv::AlarmHostLongCfgItem, nullptr}};
};

} // namespace

// Each command gets three records, then 129, then two, then message 1000. Five records must come
// out: the message of 129 is dropped whole and gets no acknowledgement, but the exchange goes on
// after it.
TEST_F(LongCfg, ListCommandsFillTheRingSkipAnOversizedMessageAndEndWith8193)
{
    const AlarmHostStandIns standIns;
    const ListRow rows[] = {{0x11127D, 68, 280, 728}, {0x11127E, 68, 164, 612}, {0x11128D, 80, 72, 72},
                            {0x111290, 108, 84, 84},  {0x11152D, 0, 212, 212},  {0x113025, 76, 136, 136},
                            {0x113431, 152, 284, 284}, {0x115077, 0, 308, 1028}, {0x115109, 0, 292, 292},
                            {0x115114, 292, 72, 72}};
    uint32_t seed = 1;
    for (const ListRow& row : rows) {
        SCOPED_TRACE(row.command);
        const Bytes body = Record(row.body, seed);
        // The declarators are evaluated left to right, so in the first row the body uses seed 1
        // and the three record sets start at seeds 4, 7 and 136. Each step is the record count of
        // the set before it.
        const auto first = Records(3, row.wire, seed += 3), over = Records(129, row.wire, seed += 3),
                   second = Records(2, row.wire, seed += 129);
        // The trailing 1 stands on the three messages that the client acknowledges; the 129-record
        // message goes without it, as no acknowledgement follows.
        Script(row.command, body,
               {Send(LongCfgRecords(1001, first), 1), Send(LongCfgRecords(1001, over)),
                Send(LongCfgRecords(1001, second), 1), Send(LongCfgMessage(1000), 1)});
        // The recorder still holds the acknowledgements of the rows before. The count is taken
        // before the start, or a quick acknowledgement of this exchange could be counted as an old
        // one.
        const size_t acksBefore = FromClient().acks.size();
        const int32_t h = Start(row.command, body);
        ASSERT_GE(h, 0) << LastError();
        const Drained d = Drain(h, uint32_t(row.api));
        EXPECT_EQ(kLongCfgNextFinished, d.last);
        // The records in over are left out on purpose: one of them in the ring would make the
        // comparison fail.
        std::vector<Bytes> want;
        for (const auto* part : {&first, &second}) {
            for (const Bytes& w : *part) {
                want.push_back(ConvertedBy(row.command, w, row.api));
            }
        }
        EXPECT_EQ(want, d.records);
        // Waits for three more than before and cuts the old ones off. What remains is one 0x2000
        // for each message that was taken and 0x2001 for the end.
        std::vector<uint32_t> acks = WaitAcks(acksBefore + 3);
        acks.erase(acks.begin(), acks.begin() + long(acksBefore));
        EXPECT_EQ((std::vector<uint32_t>{0x2000, 0x2000, 0x2001}), acks);
        EXPECT_EQ(0u, StateOf(h));
        EXPECT_EQ(0, Close(h));
    }
}

// The commands differ in which message carries records (1000, 1001 or 27), which one ends the
// exchange (1000, 1002 or 26) and which state is left, yet each must finish with the same two
// acknowledgements.
TEST_F(LongCfg, OtherRingCommandsGiveTheirRecordsStatesAndEnds)
{
    // recs holds the records as the device sends them. wire is also the size asked of the ring, as
    // the records of these commands keep their size through conversion.
    struct Case {
        uint32_t command;
        size_t body, wire;
        std::vector<Bytes> recs;
        std::vector<simdev::LongCfgStep> steps;
        uint32_t state;
        bool finished;
        std::vector<uint32_t> acks;
    };
    auto recs = [](uint32_t n, size_t size, uint32_t seed) { return Records(n, size, seed); };
    // The diagnosis records pass the real converter's own head check.
    std::vector<Bytes> vqd = recs(2, 64, 40);
    // The first two bytes give 64 in big-endian order, which is the record's own size, and the
    // next two are zero.
    for (Bytes& b : vqd) {
        b[0] = 0;
        b[1] = 64;
        b[2] = 0;
        b[3] = 0;
    }
    std::vector<Case> cases;
    {
        auto r = recs(1, 124, 10);
        cases.push_back({0x30D2F, 24, 124, r, {Send(LongCfgRecords(1001, r), 1), Send(LongCfgMessage(1000), 1)},
                         1000, true, kTakenThenEnd()});
    }
    for (auto [cmd, size] : {std::pair<uint32_t, size_t>{0x116223, 84}, {0x116226, 644}}) {
        auto r = recs(2, size, 20);
        if (cmd == 0x116223) {
            // The recorder's control results pass their converter's head check.
            for (Bytes& b : r) {
                // Bytes 0 and 1 give the record size, 84, in big-endian order; the rest of the
                // record stays as generated.
                b[0] = 0;
                b[1] = 84;
            }
        }
        cases.push_back({cmd, 0, size, r, {Send(LongCfgRecords(1001, r), 1), Send(LongCfgMessage(1000), 1)}, 1000,
                         true, kTakenThenEnd()});
    }
    {
        auto r = recs(2, 148, 30);
        // Message 25 comes first and is not acknowledged, so the two acknowledgements belong to 27
        // with the records and to 26, the end.
        cases.push_back({0x116281, 36, 148, r,
                         {Send(LongCfgMessage(25)), Send(LongCfgRecords(27, r), 1), Send(LongCfgMessage(26), 1)}, 1000,
                         true, kTakenThenEnd()});
    }
    // The same message sequence as for 0x116281 leaves the failed state here, although the records
    // are delivered and the end is acknowledged in the same way.
    cases.push_back({0x116232, 4, 64, vqd,
                     {Send(LongCfgMessage(25)), Send(LongCfgRecords(27, vqd), 1), Send(LongCfgMessage(26), 1)},
                     kLongCfgStateFailed, true, kTakenThenEnd()});
    for (auto [cmd, size, body] : {std::tuple<uint32_t, size_t, size_t>{0x113534, 164, 36}, {0x11352D, 380, 200}}) {
        auto r = recs(2, size, 50);
        // Here 1000 carries the records and 1002 ends the exchange; for 0x30D2F, 1000 is the end.
        // The meaning of a message number depends on the command.
        cases.push_back({cmd, body, size, r, {Send(LongCfgRecords(1000, r), 1), Send(LongCfgMessage(1002), 1)},
                         kLongCfgStateFailed, true, kTakenThenEnd()});
    }
    for (const Case& c : cases) {
        SCOPED_TRACE(c.command);
        Bytes body = Record(c.body, 7);
        if (c.command == 0x116232) {
            body = Cat({Be32(0)});
        }
        Script(c.command, body, c.steps);
        const size_t acksBefore = FromClient().acks.size();
        const int32_t h = Start(c.command, body);
        ASSERT_GE(h, 0) << LastError();
        const Drained d = Drain(h, uint32_t(c.wire));
        EXPECT_EQ(c.finished ? kLongCfgNextFinished : kLongCfgNextNothing, d.last);
        std::vector<Bytes> want;
        for (const Bytes& w : c.recs) {
            Bytes api(c.wire, 0);
            // The expected record comes from the converter registered for this command, called on
            // a copy of the wire record. api starts zeroed, so bytes that the converter leaves
            // alone are expected as zero.
            if (c.command == 0x116232) {
                Bytes copy = w;
                ASSERT_EQ(0, GetLongCfgConverter(LongCfgConv::VQDDiagnoseAlarm)(WireSpan{copy.data(), copy.size()},
                                                                                 ApiSpan{api.data(), api.size()}));
            } else {
                api = ConvertedBy(c.command, w, c.wire);
            }
            want.push_back(api);
        }
        EXPECT_EQ(want, d.records);
        // The state is waited for, not read once, because the receive thread may set it after the
        // last record has been drained.
        EXPECT_TRUE(WaitState(h, c.state)) << StateOf(h);
        std::vector<uint32_t> acks = WaitAcks(acksBefore + c.acks.size());
        acks.erase(acks.begin(), acks.begin() + long(acksBefore));
        EXPECT_EQ(c.acks, acks);
        EXPECT_EQ(0, Close(h));
    }
}

TEST_F(LongCfg, HeatMapEntriesCarryTheirDataBehindTheHead)
{
    // Builds a 156-byte head with the data length written big-endian at +20, and the data itself
    // as a separate piece.
    auto entry = [](uint32_t seed, uint32_t dataLen) {
        Bytes head = Record(156, seed);
        simdev::PutBe32(&head[20], dataLen);
        Bytes data = Record(dataLen, seed + 100);
        return std::make_pair(head, data);
    };
    const auto a = entry(1, 10), b = entry(2, 0), c = entry(3, 300);
    // The count of 3 is given explicitly because five pieces make up three entries; b has length 0
    // and so no data piece.
    Bytes msg = LongCfgRecords(1001, {a.first, a.second, b.first, c.first, c.second}, 3);
    Script(0x113429, Record(152, 5), {Send(msg, 1), Send(LongCfgMessage(1000), 1), Send(LongCfgMessage(1002))});
    const int32_t h = Start(0x113429, Record(152, 5));
    ASSERT_GE(h, 0) << LastError();
    // In the API form the length at +20 is in host order, the pointer-sized field at +24 is zero
    // and the data follows the head. The entries are therefore 166, 156 and 456 bytes long.
    for (const auto* e : {&a, &b, &c}) {
        Bytes want(e->first);
        const uint32_t len = uint32_t(e->second.size());
        std::memcpy(&want[20], &len, 4);
        std::memset(&want[24], 0, sizeof(void*));
        want.insert(want.end(), e->second.begin(), e->second.end());
        // The ring keeps no record boundaries, so each ask must have the exact length of the next
        // entry, and only one record is drained at that size.
        const Drained d = Drain(h, uint32_t(want.size()), 1);
        ASSERT_EQ(1u, d.records.size());
        EXPECT_EQ(want, d.records[0]);
    }
    // 1000 finishes with state 1002 and the exchange goes on: the next 1002 gives 1003.
    EXPECT_TRUE(WaitState(h, 1003));
    // Two acknowledgements, for the entries and for 1000; the 1002 that follows adds none.
    EXPECT_EQ(kTakenThenEnd(), WaitAcks(2));
    EXPECT_EQ(kLongCfgNextFinished, Drain(h, 156).last);
}

// Unlike the list commands, which skip a message of 129 records and go on, this command stops
// there. The valid record in the second message shows that: it must not turn up in the ring.
TEST_F(LongCfg, ANasDirectoryMessageOf129RecordsEndsTheExchange)
{
    Script(0x116281, Record(36, 1),
           {Send(LongCfgRecords(27, Records(129, 148, 1))), Send(LongCfgRecords(27, Records(1, 148, 300)))});
    const int32_t h = Start(0x116281, Record(36, 1));
    ASSERT_GE(h, 0) << LastError();
    // Nothing is taken, nothing acknowledged; the second message is never processed.
    const Drained d = Drain(h, 148, 0, 1500);
    EXPECT_TRUE(d.records.empty());
    EXPECT_EQ(0u, StateOf(h));
    EXPECT_TRUE(FromClient().acks.empty());
    EXPECT_EQ(0, Close(h));
    // This single 0x2001 is sent by the close, since none had arrived before it.
    EXPECT_EQ((std::vector<uint32_t>{0x2001}), WaitAcks(1));
}

// The ring holds 2 x 72 = 144 bytes and the ask is for 216. The call itself succeeds, and the code
// tells whether more may come or the exchange has finished.
TEST_F(LongCfg, ALongerAskThanTheRingHoldsLeavesTheRingAsItWas)
{
    const AlarmHostStandIns standIns;
    const auto r = Records(2, 72, 3);
    for (bool finished : {false, true}) {
        SCOPED_TRACE(finished);
        std::vector<simdev::LongCfgStep> steps{Send(LongCfgRecords(1001, r), 1)};
        if (finished) {
            steps.push_back(Send(LongCfgMessage(1000), 1));
        }
        Script(0x11128D, Record(80, 1), steps);
        const size_t acksBefore = FromClient().acks.size();
        const int32_t h = Start(0x11128D, Record(80, 1));
        ASSERT_GE(h, 0) << LastError();
        // A message is acknowledged after its records are in the ring, so this wait makes sure
        // that both records, and the end where there is one, are in place before the ask.
        WaitAcks(acksBefore + (finished ? 2 : 1));
        Bytes big(3 * 72, 0xCD);
        int32_t code = 0;
        ASSERT_EQ(0, m_engine->GetNextRemoteConfig(h, big.data(), uint32_t(big.size()), &code));
        EXPECT_EQ(finished ? kLongCfgNextFinished : kLongCfgNextNothing, code);
        // The fill pattern must be intact, so not even the 144 bytes that were there may be copied
        // out.
        EXPECT_EQ(Bytes(3 * 72, 0xCD), big);
        // Asks of the right size still return both records in order, which shows that the refused
        // ask did not move the read position.
        const Drained d = Drain(h, 72, 2);
        EXPECT_EQ((std::vector<Bytes>{Converted(r[0], 72), Converted(r[1], 72)}), d.records);
        EXPECT_EQ(0, Close(h));
    }
}
