// Every alarm kind and listener type whose converter is built, against the
// vectors an independent Python description of the records makes: the record
// delivered under its command equals the expected application record, the parts
// follow it in order with the record's pointers naming their copies, repeated
// listener records come one by one and a stub that does not fit is left.
#include <chrono>
#include <random>

#include "../base/LogCapture.h"
#include "AlarmTestSupport.h"
#include "AlarmVectors.h"
#include "module/alarm/AlarmSession.h"
#include "module/monitor/ListenSession.h"

using namespace alarmtest;
using simdev::Bytes;
using namespace alarmvec;

namespace {

::testing::Environment* const kEnv = ::testing::AddGlobalTestEnvironment(new AlarmEnvironment);

// Checks, while the block is valid, that each pointer names its part's copy;
// keeps the block with every pointer slot cleared.
class BlockCheck {
public:
    // The hook captures this object and keeps a reference to the expectation, so both must stay
    // where they are until the destructor runs. The tests clear the Collector before building a
    // check, which keeps entry i of the vectors below in step with alarm i.
    explicit BlockCheck(const Expected& e) : m_e(e)
    {
        Collector::Get().SetHook([this](const Alarm& a, uint8_t* buffer) {
            // The parts start where the first expected record ends. With a record of 100 bytes and
            // parts of 30 and 20, the block must be 150 bytes long and the two pointers must name
            // buffer + 100 and buffer + 130. The same total is asked of each delivery, so a case
            // with several records of one size has to come without parts.
            const size_t record = m_e.apis.front().size();
            size_t at = record;
            bool ok = a.record.size() == record + m_e.parts.size();
            for (const auto& p : m_e.pointers) {
                uint8_t* got = nullptr;
                // A slot that does not fit in the delivered record leaves got null, so the
                // comparison fails instead of reading past the block. The memcpy copes with a slot
                // at an unaligned offset.
                if (p.first + sizeof got <= a.record.size()) {
                    std::memcpy(&got, buffer + p.first, sizeof got);
                }
                // The offset moves on even after a mismatch, but ok stays false once it is lost,
                // so one wrong pointer marks the whole record.
                ok = ok && got == buffer + at;
                at += p.second;
            }
            m_pointersRight.push_back(ok);
            if (m_e.hasList) {
                // A list outside the block is valid only during the call.
                const uint8_t* list = nullptr;
                std::memcpy(&list, buffer + m_e.listSlot, sizeof list);
                // A null list counts as empty, which matches an expectation of no bytes and fails
                // against one that has some. The number of bytes copied comes from the
                // expectation, not from the record.
                const Bytes got = list == nullptr ? Bytes() : Bytes(list, list + m_e.list.size());
                m_lists.push_back(simdev::ToHex(got));
            }
        });
    }
    // The Collector outlives this object, so a hook left behind would write into a dead one at the
    // next delivery.
    ~BlockCheck() { Collector::Get().SetHook(nullptr); }
    std::vector<bool> m_pointersRight;
    std::vector<std::string> m_lists;

private:
    // A reference, not a copy: the Expected must be declared before the check, so that it is
    // destroyed after it.
    const Expected& m_e;
};

// Feeds finished messages straight into a channel session and a listener session, with no device
// or socket between. The outcome of each call is read back from the last error number and from the
// Collector.
class AlarmRecordVectors : public ::testing::Test {
protected:
    void SetUp() override
    {
        Collector::Get().Clear();
        USER_LOGIN_DATA d = usertest::MakeLoginData("127.0.0.2", 8123);
        // The user comes first because the session is initialised with its index.
        ASSERT_EQ(0, GetUserCtrl()->AddUser(&d, &m_user, 0));
        ASSERT_EQ(0, m_session.InitSession(4, m_user, 0x111020, -1));
        // The listener reports to the same Collector as the channel checks read, so CheckDelivered
        // serves both ways in.
        m_listener.SetParam("127.0.0.1", 7300, 0, &Collector::OnAlarm, &Collector::Get(), 0, 1, 0);
    }
    void TearDown() override
    {
        // The session ends before its user is logged out, the reverse of the order in SetUp.
        m_session.Fini();
        LogoutAll();
    }
    // A listener message: 7 head bytes with the type at 6, the prefix, the records.
    uint32_t Listen(uint8_t type, int prefixForm, const Bytes& records)
    {
        // The prefix takes 4 bytes for form 0 and 125 otherwise, so the records start at offset 11
        // or 132. A caller that picks the wrong form for a type shifts its records by 121 bytes.
        Bytes m(7, 0);
        m[6] = type;
        Bytes prefix(prefixForm == 0 ? 4 : 125, 0);
        simdev::Append(m, prefix);
        simdev::Append(m, records);
        XRT_ADDR_T peer;
        XRT_MakeAddrByString(XRT_AF_INET, "127.0.0.3", 40000, &peer);
        // Cleared first, so that the value returned belongs to this message alone: 0 means that
        // processing it set no error.
        SetLastErrorNumber(0);
        m_listener.ProcessListenAlarm(m.data(), uint32_t(m.size()), &peer, -1);
        return GetLastErrorNumber();
    }

    int32_t m_user = -1;
    CAlarmSession m_session;
    CListenSession m_listener;
};

// Compares what the Collector holds with the vector, and uses the verdicts the BlockCheck took
// while the blocks were valid. The ASSERTs leave this helper only; the calling loop goes on to its
// next case.
void CheckDelivered(const cfgtest::VectorCase& c, const Expected& e, const BlockCheck& check)
{
    // Asks without waiting, so it relies on the callback having run by the time the processing
    // call returned.
    std::vector<Alarm> got = Collector::Get().Alarms(0, 0);
    ASSERT_EQ(e.apis.size(), got.size()) << c.name;
    for (size_t i = 0; i < got.size(); ++i) {
        EXPECT_EQ(std::stoi(c.Text("command")), got[i].command) << c.name;
        Bytes expected = e.apis[i];
        // The parts are expected behind the first record alone; any further record must equal its
        // bare application form.
        if (i == 0) {
            simdev::Append(expected, e.parts);
        }
        // Addresses differ from run to run, so the pointer slots are blanked before the bytes are
        // compared. Whether the pointers were right is settled by the hook's verdict, checked
        // next.
        EXPECT_EQ(simdev::ToHex(expected), simdev::ToHex(Cleared(got[i].record, e))) << c.name << " record " << i;
        EXPECT_TRUE(check.m_pointersRight[i]) << c.name << " record " << i;
        if (e.hasList) {
            ASSERT_EQ(got.size(), check.m_lists.size()) << c.name;
            EXPECT_EQ(simdev::ToHex(e.list), check.m_lists[i]) << c.name << " list";
        }
    }
}

TEST_F(AlarmRecordVectors, ChannelKindsDeliverTheDescribedRecords)
{
    std::vector<cfgtest::VectorCase> cases = Cases("channel");
    // Without this an empty vector set would let the loop run zero times and the test pass with
    // nothing checked.
    ASSERT_FALSE(cases.empty()) << "no vectors";
    for (const cfgtest::VectorCase& c : cases) {
        Collector::Get().Clear();
        const Expected e = Expect(c);
        BlockCheck check(e);
        // The last error number keeps its value between calls, so a leftover from an earlier case
        // would be charged to this one.
        SetLastErrorNumber(0);
        const Bytes m = AlarmMessage(uint32_t(std::stoul(c.Text("kind"))), c.Bytes("wire"));
        m_session.ProcessAlarm(m.data(), uint32_t(m.size()));
        EXPECT_EQ(0u, GetLastErrorNumber()) << c.name;
        CheckDelivered(c, e, check);
    }
}

TEST_F(AlarmRecordVectors, ListenerTypesDeliverTheDescribedRecords)
{
    for (const char* road : {"listen", "own"}) {
        std::vector<cfgtest::VectorCase> cases = Cases(road);
        ASSERT_FALSE(cases.empty()) << road;
        for (const cfgtest::VectorCase& c : cases) {
            Collector::Get().Clear();
            const Expected e = Expect(c);
            BlockCheck check(e);
            const uint8_t type = uint8_t(std::stoul(c.Text("kind")));
            // Types 30, 31 and 140 to 143 carry the 4-byte prefix, the others the 125-byte one.
            // The mutation test repeats this list and the bad-record test has a shorter form of
            // it, so a change here has to be made there too.
            const int form = type == 30 || type == 31 || type == 140 || type == 141 || type == 142 || type == 143 ? 0 : 1;
            EXPECT_EQ(0u, Listen(type, form, c.Bytes("wire"))) << c.name;
            CheckDelivered(c, e, check);
        }
    }
}

// A snapshot record whose picture comes in three pieces and an end: delivered
// once, the pieces in order behind the record; with the second piece missing
// the third sets 11 and the end hands on the record alone, its length all ones.
TEST_F(AlarmRecordVectors, SnapshotPiecesOfTheDescriptionAssembleOrEndIncomplete)
{
    std::vector<cfgtest::VectorCase> cases = Cases("fragments");
    ASSERT_FALSE(cases.empty()) << "no vectors";
    // A piece has a 20-byte head, with its number at 0 and its data length at 4, and the picture
    // bytes follow. Numbers start at 1.
    auto piece = [](uint32_t number, const Bytes& data) {
        Bytes body(20, 0);
        simdev::PutBe32(&body[0], number);
        simdev::PutBe32(&body[4], uint32_t(data.size()));
        simdev::Append(body, data);
        return AlarmMessage(0x20001, body);
    };
    // Returns the error of this one message, which lets each step of the sequence be judged by
    // itself.
    auto process = [this](const Bytes& m) {
        SetLastErrorNumber(0);
        m_session.ProcessAlarm(m.data(), uint32_t(m.size()));
        return GetLastErrorNumber();
    };
    for (const cfgtest::VectorCase& c : cases) {
        const Expected e = Expect(c);
        const Bytes picture = e.parts;
        // Three bytes are the least that give three non-empty pieces: the cuts then fall at 1 and
        // 2.
        ASSERT_GE(picture.size(), 3u) << c.name;
        // A picture of 10 bytes is cut at 3 and 6, giving pieces of 3, 3 and 4 bytes; the last one
        // takes the remainder.
        const size_t cut1 = picture.size() / 3, cut2 = 2 * picture.size() / 3;
        const Bytes pieces[] = {Bytes(picture.begin(), picture.begin() + cut1),
                                Bytes(picture.begin() + cut1, picture.begin() + cut2),
                                Bytes(picture.begin() + cut2, picture.end())};
        {
            Collector::Get().Clear();
            // The inner block ends this check, and with it the hook, before the incomplete run
            // below, whose delivery has no picture behind it and would not fit the expected
            // layout.
            BlockCheck check(e);
            EXPECT_EQ(0u, process(AlarmMessage(23, c.Bytes("wire")))) << c.name;
            for (uint32_t i = 0; i < 3; ++i) {
                EXPECT_EQ(0u, process(piece(i + 1, pieces[i]))) << c.name << " piece " << i + 1;
            }
            // The pieces are only gathered so far. The record must be held back until the 0x20002
            // message ends the picture.
            EXPECT_TRUE(Collector::Get().Alarms(0, 0).empty()) << c.name;
            EXPECT_EQ(0u, process(AlarmMessage(0x20002, {}))) << c.name;
            CheckDelivered(c, e, check);
        }
        // Second run on the same session: it also shows that the finished picture before it left
        // nothing that disturbs a new one.
        Collector::Get().Clear();
        EXPECT_EQ(0u, process(AlarmMessage(23, c.Bytes("wire")))) << c.name;
        EXPECT_EQ(0u, process(piece(1, pieces[0]))) << c.name;
        // Number 3 directly after number 1 is the gap that has to be noticed, so the error is
        // expected here and not at the end message.
        EXPECT_EQ(11u, process(piece(3, pieces[2]))) << c.name;
        process(AlarmMessage(0x20002, {}));
        std::vector<Alarm> got = Collector::Get().Alarms(0, 0);
        ASSERT_EQ(1u, got.size()) << c.name;
        EXPECT_EQ(0x2800, got[0].command) << c.name;
        EXPECT_EQ(c.Text("short"), simdev::ToHex(got[0].record)) << c.name;
    }
}

// The longest defend-device list the channel takes, and one item more: dropped
// with its log line, and the channel still delivers.
TEST_F(AlarmRecordVectors, DefendDeviceListOneAboveTheLongestIsDropped)
{
    cfgtest::VectorCase longest;
    for (const cfgtest::VectorCase& c : Cases("channel")) {
        if (c.name == "channel-144-longest") {
            longest = c;
        }
    }
    // Fails here if the named case is not among the vectors, since longest would then still be an
    // empty case.
    ASSERT_TRUE(longest.Has("wire"));
    Bytes w = longest.Bytes("wire");
    // The list is a 32-byte head and 0xFFFE items of two bytes, 131100 bytes in all. This pins the
    // starting point, so that one item more really is item 65535.
    ASSERT_EQ(32u + 2 * 0xFFFE, w.size());
    // The word at 28 counts bytes, not items: 2 * 0xFFFF = 131070, which the log line then reports
    // as 65535 items.
    simdev::PutBe32(&w[28], 2 * 0xFFFF);
    // The extra item is really sent. Without these two bytes the message would also be shorter
    // than it says, and the drop could be put down to that instead of the count.
    w.push_back(0x12);
    w.push_back(0x34);
    flktest::LogCapture log;
    Collector::Get().Clear();
    Bytes m = AlarmMessage(144, w);
    m_session.ProcessAlarm(m.data(), uint32_t(m.size()));
    EXPECT_TRUE(Collector::Get().Alarms(0, 0).empty());
    EXPECT_NE(std::string::npos, log.Finish().find("ProcessDefendDevAlarm nNumber[65535] is too large."));
    // The unchanged longest list follows on the same session, showing both that the limit itself
    // is accepted and that the drop did not upset the channel.
    m = AlarmMessage(144, longest.Bytes("wire"));
    m_session.ProcessAlarm(m.data(), uint32_t(m.size()));
    EXPECT_EQ(1u, Collector::Get().Alarms(0, 0).size());
}

// The first case of a kind whose record has parts behind it (copied, or left
// in the message for kind 201) or a list beside it, or any case.
cfgtest::VectorCase FirstOf(const std::string& road, uint32_t kind, bool withParts)
{
    for (const cfgtest::VectorCase& c : Cases(road)) {
        // A list text that ends in a colon has no bytes after it and counts as no list.
        const bool list = c.Has("list") && c.Text("list").back() != ':';
        const bool parts = !c.Text("parts").empty() || list || ((kind == 201 || kind == 60) && !c.Text("loose").empty());
        if (std::stoul(c.Text("kind")) == kind && (!withParts || parts)) {
            return c;
        }
    }
    // Records the failure but does not stop the test; the empty case returned here is turned into
    // filler by Wire.
    ADD_FAILURE() << "no case of " << road << " " << kind;
    return cfgtest::VectorCase{};
}

Bytes Wire(const std::string& road, uint32_t kind, bool withParts = false)
{
    cfgtest::VectorCase c = FirstOf(road, kind, withParts);
    // With no vector to use, 4096 zero bytes stand in, so the fixed offsets edited by the helpers
    // below still lie inside the buffer while the failure already noted is reported.
    return c.Has("wire") ? c.Bytes("wire") : Bytes(4096, 0);
}
Bytes Cut(Bytes b, size_t n = 1)
{
    // Takes the bytes from the end, where the last part lies, and leaves the length words as they
    // were, so the message falls short of what it announces. The buffer must hold at least n
    // bytes, or the subtraction wraps.
    b.resize(b.size() - n);
    return b;
}
Bytes Be16At(Bytes b, size_t at, uint16_t v)
{
    // Works on its own copy and writes in network order, like the two helpers after it. None of
    // them checks the offset, so the caller must name one inside the record.
    simdev::PutBe16(&b[at], v);
    return b;
}
Bytes Be32At(Bytes b, size_t at, uint32_t v)
{
    simdev::PutBe32(&b[at], v);
    return b;
}
Bytes ByteAt(Bytes b, size_t at, uint8_t v)
{
    b[at] = v;
    return b;
}
// A versioned head: low 16 bits, version 0, high byte 0.
Bytes Total(Bytes b, uint16_t total)
{
    simdev::PutBe16(&b[0], total);
    // This clears the version byte, so a case that wants version 1 has to apply ByteAt to the
    // result of Total and not the other way round.
    b[2] = 0;
    b[3] = 0;
    return b;
}

// Records whose lengths, counts, size words or heads do not agree with what
// arrived: each is dropped with its error, and the next good record still comes.
TEST_F(AlarmRecordVectors, BadChannelRecordsAreDroppedWithTheirErrors)
{
    struct Case {
        const char* what;
        uint32_t kind;
        Bytes body;
        // The last error expected after the message; 0 marks a record that is dropped silently.
        uint32_t error;
    };
    // Mostly, 11 answers data that runs past the message, 6 a length or size word that does not
    // fit, and 17 a trailing text of 33 bytes. The length 0xFFFFFFF0 is there for sums done in 32
    // bits: adding 32 to it wraps to 16, which would look like a picture that fits.
    const Case cases[] = {
        {"rule alarm picture past the message", 120, Cut(Wire("channel", 120, true)), 11},
        {"second picture of 123 past the message", 123, Cut(Wire("channel", 123, true)), 11},
        {"snapshot alarm picture past the message", 170, Cut(Wire("channel", 170, true)), 11},
        {"signal lamp picture past the message", 178, Cut(Wire("channel", 178, true)), 11},
        {"heat map matrix past the message", 63, Cut(Wire("channel", 63, true)), 11},
        {"kind 201 picture past the message", 201, Cut(Wire("channel", 201, true)), 11},
        {"face snapshot picture past the message", 125, Cut(Wire("channel", 125, true)), 11},
        {"rule alarm 1115 picture past the message", 126, Cut(Wire("channel", 126, true)), 11},
        {"rule alarm 1113 picture past the message", 128, Cut(Wire("channel", 128, true)), 11},
        {"face snapshot size word off by one", 125, Be32At(Wire("channel", 125), 0, 141), 6},
        {"rule alarm 1113 size word off by one", 128, Be32At(Wire("channel", 128), 0, 1229), 6},
        {"rule alarm 1103 size word off by one", 103, Be32At(Wire("channel", 103), 0, 183), 6},
        {"rule alarm 1102 size word off by one", 102, Be32At(Wire("channel", 102), 0, 177), 6},
        {"auxiliary result of type 4", 108, ByteAt(Wire("channel", 108), 8, 4), 6},
        {"auxiliary result size word off by one", 108, Be32At(Wire("channel", 108), 0, 341), 6},
        {"V31 IP alarm cut short", 106, Cut(Wire("channel", 106)), 6},
        {"gate alarm total at its floor", 179, Total(Wire("channel", 179), 211), 6},
        {"face match second picture past the message", 127, Cut(Wire("channel", 127, true)), 11},
        {"face match size word off by one", 127, Be32At(Wire("channel", 127), 0, 333), 6},
        {"face match record missing", 127, Bytes(), 6},
        {"kind 180 length off by one", 180, Be16At(Wire("channel", 180), 0, 113), 6},
        {"rule alarm 1102 picture past the message", 102, Cut(Wire("channel", 102, true)), 11},
        {"rule events size word off by one", 124, Be32At(Wire("channel", 124), 0, 563), 6},
        {"rule entries size word off by one", 129, Be32At(Wire("channel", 129), 0, 1485), 6},
        {"picture length near 2^32", 123, Be32At(Wire("channel", 123, true), 96, 0xFFFFFFF0u), 11},
        {"rule alarm size word off by one", 120, Be32At(Wire("channel", 120), 0, 175), 6},
        {"snapshot alarm size word off by one", 170, Be32At(Wire("channel", 170, true), 0, 755), 6},
        {"signal lamp length off by one", 178, Be16At(Wire("channel", 178), 0, 197), 6},
        {"heat map total below its head", 63, Total(Wire("channel", 63), 191), 6},
        {"kind 201 length below its head", 201, Be16At(Wire("channel", 201), 0, 179), 6},
        {"kind 146 size word off by one", 146, Be32At(Wire("channel", 146), 0, 289), 6},
        {"kind 173 size word off by one", 173, Be32At(Wire("channel", 173), 0, 381), 6},
        {"kind 174 size word off by one", 174, Be32At(Wire("channel", 174), 0, 3713), 6},
        {"kind 138 size word off by one", 138, Be32At(Wire("channel", 138), 0, 95), 6},
        {"kind 139 length off by one", 139, Be16At(Wire("channel", 139), 0, 81), 6},
        {"kind 139 version byte 1", 139, ByteAt(Wire("channel", 139), 2, 1), 6},
        {"kind 154 length off by one", 154, Be16At(Wire("channel", 154), 0, 161), 6},
        {"cross line version byte 1", 181, ByteAt(Wire("channel", 181), 2, 1), 6},
        {"cross line length off by one", 181, Be16At(Wire("channel", 181), 0, 297), 6},
        {"kind 175 total at its floor", 175, Total(Wire("channel", 175), 71), 6},
        {"kind 176 total at its floor", 176, Total(Wire("channel", 176), 147), 6},
        {"kind 177 total below its floor", 177, Total(Wire("channel", 177), 143), 6},
        {"kind 177 record cut short", 177, Cut(Wire("channel", 177), 1), 6},
        {"position trailing text too long", 140, ByteAt(Wire("channel", 140), 47, 33), 17},
        {"position trailing text past the message", 140, ByteAt(Bytes(48, 0), 47, 5), 6},
        {"texted alarm trailing text too long", 142, ByteAt(Wire("channel", 142), 31, 33), 17},
        {"V30 text version 1 with a wrong length", 143,
         Be16At(ByteAt(Wire("channel", 143), 2, 1), 0, uint16_t(Wire("channel", 143).size() + 1)), 6},
        {"V30 record cut short", 104, Cut(Wire("channel", 104)), 6},
        {"kind 145 record cut short", 145, Cut(Wire("channel", 145)), 6},
        {"snapshot result picture past the message", 23, Cut(Wire("channel", 23, true)), 11},
        {"snapshot result size word off by one", 23, Be32At(Wire("channel", 23, true), 0, 221), 6},
        {"kind 137 size word off by one", 137, Be32At(Wire("channel", 137), 0, 173), 6},
        {"kind 137 record cut short", 137, Cut(Wire("channel", 137)), 6},
        {"kind 171 size word off by one", 171, Be32At(Wire("channel", 171), 0, 369), 6},
        // Only a 368-byte body is delivered; others go without a word.
        {"kind 171 a byte longer", 171, [] { Bytes b = Wire("channel", 171); b.push_back(0); return b; }(), 0},
        {"kind 171 a byte shorter", 171, Cut(Wire("channel", 171)), 0},
        {"defend-device list past the message", 144, Cut(Wire("channel", 144, true)), 11},
        {"V40 alarm list past the message", 147, Cut(Wire("channel", 147, true)), 11},
    };
    // A plain good record serves as the probe after each bad one.
    const Bytes good = Wire("channel", 154);
    for (const Case& c : cases) {
        Collector::Get().Clear();
        SetLastErrorNumber(0);
        const Bytes m = AlarmMessage(c.kind, c.body);
        m_session.ProcessAlarm(m.data(), uint32_t(m.size()));
        // Read before the probe is processed, so that the error seen is the bad record's own.
        EXPECT_EQ(c.error, GetLastErrorNumber()) << c.what;
        EXPECT_TRUE(Collector::Get().Alarms(0, 0).empty()) << c.what;
        const Bytes next = AlarmMessage(154, good);
        m_session.ProcessAlarm(next.data(), uint32_t(next.size()));
        // The Collector is not cleared in between, so exactly one alarm means that the bad record
        // gave nothing, even late, and that the session still works.
        EXPECT_EQ(1u, Collector::Get().Alarms(0, 0).size()) << c.what;
    }
}

TEST_F(AlarmRecordVectors, Kind139OfAnotherBlockKindGivesNothingAndNoError)
{
    Collector::Get().Clear();
    SetLastErrorNumber(0);
    // Byte 4 alone is changed. The length and version stay good, so neither of the size errors
    // tested above can be the reason that nothing arrives.
    const Bytes m = AlarmMessage(139, ByteAt(Wire("channel", 139), 4, 2));
    m_session.ProcessAlarm(m.data(), uint32_t(m.size()));
    EXPECT_EQ(0u, GetLastErrorNumber());
    EXPECT_TRUE(Collector::Get().Alarms(0, 0).empty());
}

Bytes DefendV40(uint32_t count, size_t itemsSent)
{
    Bytes w(32, 0);
    simdev::PutBe32(&w[0], 10);
    // Byte length of the list, two per item. The count announced and the items sent are separate
    // arguments so that they can disagree: DefendV40(5, 4) announces 10 bytes and brings 8.
    simdev::PutBe32(&w[28], count * 2);
    for (size_t i = 0; i < itemsSent; ++i) {
        // Each item is its own index as a big-endian 16-bit value, so a lost or swapped item shows
        // in the result.
        w.push_back(uint8_t(i >> 8));
        w.push_back(uint8_t(i));
    }
    return w;
}

Bytes InfoV40(uint32_t type, uint32_t count, size_t values)
{
    Bytes w(400, 0);
    simdev::PutBe32(&w[0], type);
    // Counts values of four bytes each behind the 400-byte head. InfoV40(1, 3, 2) announces 12
    // bytes and brings 8; a count of 0x40000000 makes 2^32 bytes, which is 0 in 32-bit arithmetic
    // and must still be refused.
    simdev::PutBe32(&w[12], count);
    for (size_t i = 0; i < values; ++i) {
        simdev::AppendBe32(w, uint32_t(i));
    }
    return w;
}

// An own-length record of the texted alarm: its length word, then version 0.
Bytes OwnRecord(uint16_t length, size_t size = 40)
{
    Bytes r(size, 0);
    simdev::PutBe16(&r[0], length);
    // Length of the text behind the 32 fixed bytes: 8 for the usual size of 40. It follows the
    // real size and not the length word, so a test can falsify the one without the other; the size
    // must be at least 32.
    r[31] = uint8_t(size - 32);
    return r;
}

TEST_F(AlarmRecordVectors, BadListenerRecordsAreDroppedWithTheirErrors)
{
    struct Case {
        const char* what;
        uint8_t type;
        Bytes records;
        uint32_t error;
        size_t delivered;  // records handed on before the bad one
    };
    Bytes twoGood = OwnRecord(40);
    simdev::Append(twoGood, OwnRecord(40));
    // A length of 0 would not move the walk forward, so it has to stop there. The good record
    // before it has already been handed on, hence one delivery together with error 11.
    Bytes thenZero = OwnRecord(40);
    simdev::Append(thenZero, OwnRecord(0));
    // Says 41 with just 40 bytes left, one byte past the end of the data.
    Bytes thenLong = OwnRecord(40);
    simdev::Append(thenLong, OwnRecord(41));
    // Type 144 and 147 cases lie about their counts, the own-length cases test the walk over
    // several records, and most others cut a part or falsify a size word. One entry is good
    // throughout and shows that two records in a message both arrive.
    const Case cases[] = {
        // The converter itself refuses data past what arrived, as a length error.
        {"type 141 data past the message", 141, Cut(Wire("listen", 141, true)), 6, 0},
        {"type 141 trailing text too long", 141, ByteAt(Wire("listen", 141), 75, 33), 17, 0},
        {"type 38 picture past the message", 38, Cut(Wire("listen", 38, true)), 11, 0},
        {"type 49 picture past the message", 49, Cut(Wire("listen", 49, true)), 11, 0},
        {"type 50 picture past the message", 50, Cut(Wire("listen", 50, true)), 11, 0},
        {"type 60 picture past the message", 60, Cut(Wire("listen", 60, true)), 11, 0},
        {"type 63 matrix past the message", 63, Cut(Wire("listen", 63, true)), 11, 0},
        {"type 178 picture past the message", 178, Cut(Wire("listen", 178, true)), 11, 0},
        {"type 144 count past the data", 144, DefendV40(5, 4), 11, 0},
        {"type 147 list past the data", 147, InfoV40(1, 3, 2), 11, 0},
        {"type 147 count near 2^32", 147, InfoV40(1, 0x40000000, 1), 11, 0},
        {"own length 0 ends the walk", 142, thenZero, 11, 1},
        {"own length past the data ends the walk", 142, thenLong, 11, 1},
        {"two good own-length records", 142, twoGood, 0, 2},
        {"type 155 version byte 1", 155, ByteAt(Wire("listen", 155), 2, 1), 6, 0},
        {"type 177 total below its floor", 177, Total(Wire("listen", 177), 143), 6, 0},
        {"type 62 version 0 saying more than its size", 62, Total(Wire("listen", 62), 417), 6, 0},
        {"type 62 version 1 saying only its size", 62, ByteAt(Total(Wire("listen", 62), 416), 2, 1), 6, 0},
        {"type 61 version 0 saying less than its size", 61, Total(Wire("listen", 61), 195), 6, 0},
        {"type 124 size word off by one", 48, Be32At(Wire("listen", 48), 0, 565), 6, 0},
        {"type 51 size word off by one", 51, Be32At(Wire("listen", 51), 0, 907), 6, 0},
        {"type 57 picture past the message", 57, Cut(Wire("listen", 57, true)), 11, 0},
        {"type 52 picture past the message", 52, Cut(Wire("listen", 52, true)), 11, 0},
        {"type 59 picture past the message", 59, Cut(Wire("listen", 59, true)), 11, 0},
        {"type 24 picture past the message", 24, Cut(Wire("listen", 24, true)), 11, 0},
        {"type 55 picture past the message", 55, Cut(Wire("listen", 55, true)), 11, 0},
        {"type 26 record cut short", 26, Cut(Wire("listen", 26)), 6, 0},
        {"type 53 picture past the message", 53, Cut(Wire("listen", 53, true)), 11, 0},
    };
    const Bytes good = Wire("listen", 154);
    for (const Case& c : cases) {
        Collector::Get().Clear();
        // The short prefix goes to types 140 to 143 and 31; type 30 has it as well but does not
        // occur in this table.
        EXPECT_EQ(c.error, Listen(c.type, (c.type >= 140 && c.type <= 143) || c.type == 31 ? 0 : 1, c.records)) << c.what;
        EXPECT_EQ(c.delivered, Collector::Get().Alarms(0, 0).size()) << c.what;
        EXPECT_EQ(0u, Listen(154, 1, good)) << c.what;
        // Counts on from the records delivered before the bad one, as the Collector is cleared
        // once per case.
        EXPECT_EQ(c.delivered + 1, Collector::Get().Alarms(0, 0).size()) << c.what;
    }
}

TEST_F(AlarmRecordVectors, ListenerListsArriveWithTheirRecords)
{
    // Type 144: the V40 defend-device record with its separate list; 147: the header and its list.
    Collector::Get().Clear();
    std::vector<uint32_t> items;
    // The V40 record holds a pointer to a list outside itself, so the items are copied out during
    // the call; the record kept by the Collector could no longer be followed to them.
    Collector::Get().SetHook([&](const Alarm& a, uint8_t* buffer) {
        if (a.command == 0x4009) {
            DEFEND_DEV_ALARM_V40 r;
            std::memcpy(&r, buffer, sizeof r);
            for (uint32_t i = 0; i < r.dwItemCount; ++i) {
                items.push_back(r.pItems[i]);
            }
        }
    });
    EXPECT_EQ(0u, Listen(144, 1, DefendV40(3, 3)));
    EXPECT_EQ(0u, Listen(147, 1, InfoV40(2, 2, 2)));
    // The hook writes to the local items, so it is removed before that vector goes out of scope.
    Collector::Get().SetHook(nullptr);
    std::vector<Alarm> got = Collector::Get().Alarms(0, 0);
    ASSERT_EQ(2u, got.size());
    EXPECT_EQ(0x4009, got[0].command);
    // The record is the structure alone: the list is not appended to it, unlike type 147 below.
    EXPECT_EQ(sizeof(DEFEND_DEV_ALARM_V40), got[0].record.size());
    // The 16-bit items of the wire arrive widened to 32 bits, in their order.
    EXPECT_EQ((std::vector<uint32_t>{0, 1, 2}), items);
    EXPECT_EQ(0x4007, got[1].command);
    // The 400-byte head on the wire becomes a 144-byte record with type 2 at 0 and count 2 at 12.
    // The values 0 and 1 follow it in little-endian order, 152 bytes in all.
    Bytes expected(144, 0);
    expected[0] = 2;
    expected[12] = 2;
    simdev::Append(expected, Bytes{0, 0, 0, 0, 1, 0, 0, 0});
    EXPECT_EQ(simdev::ToHex(expected), simdev::ToHex(got[1].record));
}

}  // namespace

// Every kind and listener type the description holds, its record mutated (bytes,
// words set to lying lengths, the message cut) and fed through the sessions: the
// only outcomes are a delivery or a drop with one of the records' errors, and
// ASan sees no access outside the message.
TEST_F(AlarmRecordVectors, MutatedRecordsOfEveryKindStayInsideTheirMessages)
{
    // A fixed seed gives the same sequence of mutations on each run, so a failure can be repeated
    // as long as the deadline does not cut the runs short.
    std::mt19937 rng(2106);
    // One limit for both loops below. Once it has passed, the inner loops do no more runs, but the
    // outer one still walks the vectors and fills seen.
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(60);
    const uint32_t lies[] = {0, 1, 0xFFFFFFFFu, 0x7FFFFFFFu, 0xFFFFFFF0u, 32, 33, 100000};
    auto mutate = [&](Bytes w) {
        // One to four edits, about half of them aimed at the first 16 bytes, where many records
        // keep their size words. The empty check keeps the modulo from dividing by zero.
        for (int f = 1 + int(rng() % 4); f > 0 && !w.empty(); --f) {
            const size_t at = rng() % 2 == 0 ? rng() % std::min<size_t>(w.size(), 16) : rng() % w.size();
            if (rng() % 2 == 0 || at + 4 > w.size()) {
                w[at] = uint8_t(rng());
            } else {
                // Rounded down to a multiple of 4, so that the false value covers a whole aligned
                // word: offset 7 writes bytes 4 to 7. The test above has made sure that the word
                // ends inside the record.
                simdev::PutBe32(&w[at & ~size_t(3)], lies[rng() % 8]);
            }
        }
        // About a third of the records are also cut, to a length from 0 up to the full size.
        if (rng() % 3 == 0) {
            w.resize(rng() % (w.size() + 1));
        }
        return w;
    };
    // 0 covers both a delivery and a silent drop. 6, 11 and 17 are the errors of the tables above;
    // 12 is accepted here in addition.
    auto allowed = [](uint32_t e) { return e == 0 || e == 6 || e == 11 || e == 12 || e == 17; };
    std::map<std::string, bool> seen;
    size_t runs = 0;
    for (const char* road : {"channel", "listen", "own"}) {
        for (const cfgtest::VectorCase& c : Cases(road)) {
            // The way in is part of the key, so a number used both by the channel and by the
            // listener is tried in each. The first vector of a key is the seed and the rest are
            // skipped.
            const std::string key = std::string(road) + c.Text("kind");
            if (seen[key]) {
                continue;
            }
            seen[key] = true;
            const uint32_t kind = uint32_t(std::stoul(c.Text("kind")));
            const Bytes seed = c.Bytes("wire");
            for (int i = 0; i < 300 && std::chrono::steady_clock::now() < deadline; ++i, ++runs) {
                Collector::Get().Clear();
                const Bytes w = mutate(seed);
                uint32_t error;
                if (std::string(road) == "channel") {
                    SetLastErrorNumber(0);
                    const Bytes m = AlarmMessage(kind, w);
                    m_session.ProcessAlarm(m.data(), uint32_t(m.size()));
                    error = GetLastErrorNumber();
                } else {
                    const uint8_t type = uint8_t(kind);
                    const int form =
                        type == 30 || type == 31 || type == 140 || type == 141 || type == 142 || type == 143 ? 0 : 1;
                    error = Listen(type, form, w);
                }
                // Stops at the first unexpected error, naming the kind; a bad access is left to
                // the sanitizer to report.
                ASSERT_TRUE(allowed(error)) << key << " error " << error;
            }
        }
    }
    // The channel kinds the description does not hold, from records of their sizes.
    auto headed32 = [](size_t n) {
        Bytes r(n, 0x5A);
        // The true size goes into the first word, so the unmutated record passes a check of its
        // size word and the mutations can reach the code behind it.
        simdev::PutBe32(&r[0], uint32_t(n));
        return r;
    };
    auto headed16 = [](size_t n) {
        Bytes r(n, 0x5A);
        // The whole word is cleared before the 16-bit length is written, leaving the version byte
        // and the one after it 0. In the other order the length would be wiped out.
        simdev::PutBe32(&r[0], 0);
        simdev::PutBe16(&r[0], uint16_t(n));
        return r;
    };
    // The filler would read as huge part lengths, so these words are set: 10 at 44, 0 at 52 and 2
    // at each of the four others. They add up to 18 bytes, and 220 + 18 = 238 is the size the
    // record is given.
    Bytes plate = headed32(220);
    simdev::PutBe32(&plate[44], 10);
    simdev::PutBe32(&plate[52], 0);
    for (uint32_t at : {48u, 60u, 64u, 68u}) {
        simdev::PutBe32(&plate[at], 2);
    }
    plate.resize(238, 0x11);
    const std::pair<uint32_t, Bytes> more[] = {
        {20, Bytes(24, 0x21)}, {23, plate},          {65, headed32(100)},        {66, headed32(96)},
        {67, headed16(96)},    {131, headed32(80)},  {132, headed32(80)},        {133, headed32(80)},
        {134, headed32(104)},  {135, headed32(76)},  {136, headed32(76)},        {137, headed32(172)},
        {150, Bytes(28, 7)},   {151, headed32(104)}, {171, headed32(368)},       {172, headed16(64)},
        {144, DefendV40(3, 3)}, {147, InfoV40(1, 2, 8)},
    };
    for (const auto& m : more) {
        for (int i = 0; i < 300 && std::chrono::steady_clock::now() < deadline; ++i, ++runs) {
            Collector::Get().Clear();
            SetLastErrorNumber(0);
            const Bytes msg = AlarmMessage(m.first, mutate(m.second));
            m_session.ProcessAlarm(msg.data(), uint32_t(msg.size()));
            ASSERT_TRUE(allowed(GetLastErrorNumber())) << m.first << " error " << GetLastErrorNumber();
        }
    }
    // Guards against a description that lost its vectors: the test would otherwise pass on the
    // hand-made records alone.
    EXPECT_GT(seen.size(), 60u);
    EXPECT_GT(runs, 0u);
}
