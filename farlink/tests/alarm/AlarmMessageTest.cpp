// Alarm messages handed straight to a session's decoder, as the link's worker
// thread hands them: the head of every delivery, the kinds with fixed records,
// the snapshot kind with its fragment assembly, the defend-device and V40 lists,
// the kinds with rules of their own, and a table of bad records, each dropped
// with its error. Expected records are written here from the record layouts,
// field by field, not taken from the converters.
#include <cmath>
#include <cstddef>

#include "../base/LogCapture.h"
#include "AlarmTestSupport.h"
#include "module/alarm/AlarmKindTable.h"
#include "module/monitor/ListenTypeTable.h"

using namespace alarmtest;
using simdev::Bytes;

namespace {

::testing::Environment* const kEnv = ::testing::AddGlobalTestEnvironment(new AlarmEnvironment);

// The 29 characters fit the 47 bytes copied into the login data, so the copy keeps its terminator
// and strncpy fills the rest with zeros.
const char* const kSerial = "SERIAL-OF-THE-TABLE-USER-0001";

// The writers here store in place and never grow the buffer, so the caller has to size it to hold
// the field first.
void Be32(Bytes& b, size_t at, uint32_t v) { simdev::PutBe32(&b[at], v); }
void Be16(Bytes& b, size_t at, uint16_t v) { simdev::PutBe16(&b[at], v); }
// Callers name the type because it sets the width written. A plain 8080 would be deduced as int
// and overwrite four bytes where the port has two. Going through memcpy keeps unaligned offsets
// legal.
template <typename T> void Host(Bytes& b, size_t at, T v) { std::memcpy(&b[at], &v, sizeof v); }
// Each byte is 7 above the one before, modulo 256, so Pattern(4, 0x20) is 20 27 2E 35. No value
// repeats within 256 bytes, which makes a field copied from the wrong offset show up in the
// comparison.
Bytes Pattern(size_t n, uint8_t seed)
{
    Bytes b(n);
    for (size_t i = 0; i < n; ++i) {
        b[i] = uint8_t(seed + i * 7);
    }
    return b;
}
// Overwrites bytes that must already exist; the target needs at least at + what.size() bytes.
void Put(Bytes& b, size_t at, const Bytes& what) { std::copy(what.begin(), what.end(), b.begin() + long(at)); }

// Gives each test its own login and an alarm session bound to it, with no network in between:
// tests build a message, pass it to Process and read the shared collector.
class AlarmMessages : public ::testing::Test {
protected:
    void SetUp() override
    {
        // The collector is one object for the whole program, so alarms from an earlier test would
        // otherwise be counted in this one.
        Collector::Get().Clear();
        USER_LOGIN_DATA d = usertest::MakeLoginData("127.0.0.2", 8123);
        std::strncpy(reinterpret_cast<char*>(d.struSummary.sSerialNumber), kSerial, 47);
        // The session needs the user number filled in here, so the login comes first. A failed
        // ASSERT in SetUp makes gtest skip the test body.
        ASSERT_EQ(0, GetUserCtrl()->AddUser(&d, &m_user, 0));
        ASSERT_EQ(0, m_session.InitSession(3, m_user, 0x111020, -1));
    }
    void TearDown() override
    {
        // Reverse order of SetUp: the session ends while the login it was opened on still exists.
        m_session.Fini();
        LogoutAll();
    }
    // The last error the decoder left, 0 when it set none.
    uint32_t Process(const Bytes& message)
    {
        // A good message leaves the last error alone, so without this reset a test would read the
        // error of the message before it.
        SetLastErrorNumber(0);
        // Tests look at the collector as soon as this returns, without waiting, so they depend on
        // the alarm being delivered inside the call.
        m_session.ProcessAlarm(message.data(), uint32_t(message.size()));
        return GetLastErrorNumber();
    }
    std::vector<Alarm> Delivered() { return Collector::Get().Alarms(0, 0); }

    int32_t m_user = -1;
    CAlarmSession m_session;
};

TEST_F(AlarmMessages, HeadAndAlarmerNameTheLoginAndNoSocketPeer)
{
    Bytes rec(24, 0);
    EXPECT_EQ(0u, Process(AlarmMessage(20, rec)));
    ASSERT_EQ(1u, Delivered().size());
    // Left unset on purpose of the checks below: the empty socket address and port have to be
    // written by FormatMsgHeader, not inherited from a cleared struct.
    ALARM_MSG_HEAD head;
    m_session.FormatMsgHeader(&head, 0x1100);
    EXPECT_EQ(0x1100, head.lCommand);
    EXPECT_EQ(m_user, head.lUserID);
    EXPECT_STREQ("127.0.0.2", head.sDeviceIP);
    EXPECT_EQ(8123, head.wDevicePort);
    EXPECT_EQ(0, head.sSocketIP[0]);
    EXPECT_EQ(0, head.wSocketPort);
    // Copied out because Delivered() returns a temporary vector that is gone at the end of the
    // statement.
    const ALARMER_INFO a = Delivered()[0].alarmer;
    EXPECT_EQ(1, a.byUserIDValid);
    EXPECT_EQ(m_user, a.lUserID);
    EXPECT_EQ(1, a.bySerialValid);
    EXPECT_STREQ(kSerial, reinterpret_cast<const char*>(a.sSerialNumber));
    EXPECT_EQ(0, a.byVersionValid);
    EXPECT_EQ(0, a.byDeviceNameValid);
    EXPECT_EQ(0, a.byMacAddrValid);
    EXPECT_EQ(1, a.byLinkPortValid);
    EXPECT_EQ(8123, a.wLinkPort);
    EXPECT_EQ(1, a.byDeviceIPValid);
    EXPECT_STREQ("127.0.0.2", a.sDeviceIP);
    EXPECT_EQ(0, a.bySocketIPValid);
    EXPECT_EQ(0, a.sSocketIP[0]);
    EXPECT_EQ(0, a.byIpProtocol);
    // Every byte outside the filled fields is zero.
    ALARMER_INFO expected;
    // The comparison below is bytewise, so padding and the unused tail of each text field have to
    // be zero here as well.
    std::memset(&expected, 0, sizeof expected);
    expected.byUserIDValid = 1;
    expected.bySerialValid = 1;
    expected.byLinkPortValid = 1;
    expected.byDeviceIPValid = 1;
    expected.lUserID = m_user;
    std::strncpy(reinterpret_cast<char*>(expected.sSerialNumber), kSerial, 47);
    expected.wLinkPort = 8123;
    std::strcpy(expected.sDeviceIP, "127.0.0.2");
    EXPECT_EQ(0, std::memcmp(&expected, &a, sizeof a));
}

// The older alarm record: six words into the type, the input number and four flag arrays.
Bytes AlarmInfoWire(uint32_t type, uint32_t input, uint32_t a, uint32_t b, uint32_t c, uint32_t d)
{
    Bytes w(24);
    Be32(w, 0, type);
    Be32(w, 4, input);
    Be32(w, 8, a);
    Be32(w, 12, b);
    Be32(w, 16, c);
    Be32(w, 20, d);
    return w;
}
// Builds the record expected from AlarmInfoWire: each mask bit becomes a 32-bit word of 0 or 1,
// lowest bit first. With a = 0xA the words at +8 are 0, 1, 0, 1; with b = 0x8001 just the first
// and last of its sixteen words are 1.
Bytes AlarmInfoApi(uint32_t type, uint32_t number, uint32_t a, uint32_t b, uint32_t c, uint32_t d)
{
    // 8 bytes for type and number, 4 words for the first mask and 16 words for each of the other
    // three: 8 + 16 + 3 * 64 = 216.
    Bytes r(216, 0);
    Host<uint32_t>(r, 0, type);
    Host<uint32_t>(r, 4, number);
    for (int i = 0; i < 4; ++i) {
        Host<uint32_t>(r, 8 + 4 * i, (a >> i) & 1);
    }
    for (int i = 0; i < 16; ++i) {
        Host<uint32_t>(r, 24 + 4 * i, (b >> i) & 1);
        Host<uint32_t>(r, 88 + 4 * i, (c >> i) & 1);
        Host<uint32_t>(r, 152 + 4 * i, (d >> i) & 1);
    }
    return r;
}

// Each case pairs a wire record with the application record it must become. Nearly all fields hold
// distinct values, so a swapped, shifted or unconverted field changes the hex text compared at the
// end.
TEST_F(AlarmMessages, FixedKindsDeliverTheirRecordsUnderTheirCommands)
{
    struct Case {
        const char* what;
        uint32_t kind;
        Bytes wire;
        int32_t command;
        Bytes expected;
    };
    std::vector<Case> cases;
    // For type 3 the input word is a bit mask and the record gets the bit's index: 0x100 has bit 8
    // set, so the number is 8.
    cases.push_back({"input bit 8", 20, AlarmInfoWire(3, 0x100, 0xA, 0x8001, 2, 0xFFFF), 0x1100,
                     AlarmInfoApi(3, 8, 0xA, 0x8001, 2, 0xFFFF)});
    cases.push_back({"type 9 keeps the input word", 20, AlarmInfoWire(9, 0x12345678, 0, 0, 0, 0), 0x1100,
                     AlarmInfoApi(9, 0x12345678, 0, 0, 0, 0)});
    // A mask with no bit set is still delivered, with number 0.
    cases.push_back({"no input bit", 20, AlarmInfoWire(1, 0, 0, 0, 0, 0), 0x1100, AlarmInfoApi(1, 0, 0, 0, 0, 0)});
    {
        Bytes w(80, 0);
        Be32(w, 0, 80);
        Be32(w, 4, 0xCAFE0001);
        Put(w, 8, Pattern(32, 1));
        Put(w, 40, Bytes{1, 2, 3, 4});
        // A signed count of thousandths: -2500 becomes -2.5. Read as unsigned it would come out
        // above four million. -2.5 is exact in binary, so the bytes can be compared.
        Be32(w, 44, uint32_t(-2500));
        Bytes r(80, 0);
        Host<uint32_t>(r, 0, 80);
        Host<uint32_t>(r, 4, 0xCAFE0001);
        Put(r, 8, Pattern(32, 1));
        Put(r, 40, Bytes{1, 2, 3, 4});
        Host<float>(r, 44, -2.5f);
        cases.push_back({"sensor 131", 131, w, 0x1120, r});
        // Both kinds share one layout; only the command tells the application which one arrived.
        cases.push_back({"sensor 132", 132, w, 0x1121, r});
    }
    {
        Bytes w(172, 0);
        Be32(w, 0, 172);
        // The record has no place for this word, so every later field lands 4 bytes lower than on
        // the wire: +8 goes to +4, +44 to +40, +100 to +96. That is also why 172 bytes become 168.
        Be32(w, 4, 0x55AA55AA);  // not converted
        Put(w, 8, Bytes{9, 8, 7, 6});
        Put(w, 12, Pattern(32, 3));
        Put(w, 44, Pattern(16, 50));
        Put(w, 60, Pattern(8, 90));
        Put(w, 68, Pattern(32, 100));
        Put(w, 100, Pattern(10, 140));
        Bytes r(168, 0);
        Host<uint32_t>(r, 0, 168);
        Put(r, 4, Bytes{9, 8, 7, 6});
        Put(r, 8, Pattern(32, 3));
        Bytes p44 = Pattern(16, 50);
        // The 16 bytes from wire +44 are two groups of a big-endian word and six plain bytes. The
        // first word arrives as 50, 57, which is 0x3239, and must be stored in host order while
        // the six bytes stay as they are.
        Host<uint16_t>(r, 40, uint16_t(p44[0] << 8 | p44[1]));
        Put(r, 42, Bytes(p44.begin() + 2, p44.begin() + 8));
        Host<uint16_t>(r, 48, uint16_t(p44[8] << 8 | p44[9]));
        Put(r, 50, Bytes(p44.begin() + 10, p44.end()));
        Put(r, 56, Pattern(6, 90));
        Bytes p8 = Pattern(8, 90);
        r[62] = p8[6];
        r[63] = p8[7];
        Put(r, 64, Pattern(32, 100));
        Bytes p100 = Pattern(10, 140);
        // Ten wire bytes alternate between words and byte pairs, so just the pairs at 0, 4 and 8
        // change byte order.
        Host<uint16_t>(r, 96, uint16_t(p100[0] << 8 | p100[1]));
        r[98] = p100[2];
        r[99] = p100[3];
        Host<uint16_t>(r, 100, uint16_t(p100[4] << 8 | p100[5]));
        r[102] = p100[6];
        r[103] = p100[7];
        Host<uint16_t>(r, 104, uint16_t(p100[8] << 8 | p100[9]));
        cases.push_back({"kind 137", 137, w, 0x1127, r});
    }
    {
        Bytes w(368, 0);
        Be32(w, 0, 368);
        Put(w, 4, Pattern(96, 11));
        Put(w, 100, Bytes{1, 2, 3});
        Be32(w, 104, 0x01020304);
        for (int i = 0; i < 7; ++i) {
            // Seven words fill +108 to +121; the two bytes before the 32-bit value at +124 are a
            // gap that stays zero.
            Be16(w, 108 + 2 * i, uint16_t(1000 + i));
        }
        Be32(w, 124, 77);
        Bytes r(368, 0);
        Host<uint32_t>(r, 0, 368);
        Put(r, 4, Pattern(96, 11));
        Put(r, 100, Bytes{1, 2, 3});
        Host<uint32_t>(r, 104, 0x01020304);
        for (int i = 0; i < 7; ++i) {
            Host<uint16_t>(r, 108 + 2 * i, uint16_t(1000 + i));
        }
        Host<uint32_t>(r, 124, 77);
        for (int e = 0; e < 6; ++e) {
            // Six entries of 36 bytes run from +128 to +344; the last 24 bytes of the record stay
            // zero on both sides.
            size_t at = 128 + 36 * e;
            w[at] = uint8_t(e + 1);
            Be16(w, at + 4, uint16_t(e * 3));
            Be16(w, at + 6, uint16_t(e * 5));
            Be16(w, at + 8, uint16_t(e * 7));
            // The wire has a two-byte word at +14, but the record has a four-byte float starting
            // at +12. For the first entry 125 becomes 12.5.
            Be16(w, at + 14, uint16_t(125 + e));
            Be16(w, at + 16, uint16_t(e * 11));
            Be16(w, at + 18, uint16_t(e * 13));
            r[at] = uint8_t(e + 1);
            Host<uint16_t>(r, at + 4, uint16_t(e * 3));
            Host<uint16_t>(r, at + 6, uint16_t(e * 5));
            Host<uint16_t>(r, at + 8, uint16_t(e * 7));
            // Tenths: the word times the single-precision 0.1 (129 lies a bit above 12.9f).
            Host<float>(r, at + 12, float((long double)(125 + e) * (long double)0.1f));
            Host<uint16_t>(r, at + 16, uint16_t(e * 11));
            Host<uint16_t>(r, at + 18, uint16_t(e * 13));
        }
        cases.push_back({"kind 171 at 368 bytes", 171, w, 0x3051, r});
    }
    {
        Bytes w(28, 0);
        Be32(w, 0, 28);
        Put(w, 4, Bytes{4, 5, 6, 7});
        Be16(w, 8, 0x1122);
        Be16(w, 10, 0x3344);
        Put(w, 12, Pattern(16, 200));
        Bytes r(28, 0);
        Host<uint32_t>(r, 0, 28);
        Put(r, 4, Bytes{4, 5, 6, 7});
        Host<uint16_t>(r, 8, 0x1122);
        Host<uint16_t>(r, 10, 0x3344);
        Put(r, 12, Pattern(16, 200));
        cases.push_back({"kind 150", 150, w, 0x5000, r});
    }
    {
        Bytes w(64, 0);
        // The wire size is 16 bits wide while the record's is 32. The byte at +2 has to stay 0:
        // BadRecordsAreDroppedWithTheirErrors sets it to 1 and expects a refusal.
        Be16(w, 0, 64);
        Be32(w, 4, 1);
        Be32(w, 8, 2);
        for (int i = 0; i < 6; ++i) {
            Be32(w, 12 + 4 * i, uint32_t(10 + i));
        }
        w[36] = 0x5A;
        Bytes r(64, 0);
        Host<uint32_t>(r, 0, 64);
        Host<uint32_t>(r, 4, 1);
        Host<uint32_t>(r, 8, 2);
        for (int i = 0; i < 6; ++i) {
            Host<uint32_t>(r, 12 + 4 * i, uint32_t(10 + i));
        }
        r[36] = 0x5A;
        cases.push_back({"kind 172", 172, w, 0x6000, r});
    }
    {
        // The device address block: an IPv4 word holding a host-order integer, IPv6, port, two bytes.
        Bytes w(96, 0);
        Be32(w, 0, 96);
        // The octets arrive last first, so 3, 2, 1, 10 has to be shown as 10.1.2.3.
        Put(w, 4, Bytes{3, 2, 1, 10});
        // The IPv6 address takes +8 to +23; with only its last byte set it must be written in the
        // short form ::1.
        w[23] = 1;
        Be16(w, 28, 8080);
        w[30] = 0xAA;
        w[31] = 0xBB;
        Bytes r(216, 0);
        Host<uint32_t>(r, 0, 216);
        Put(r, 4, Bytes{'1', '0', '.', '1', '.', '2', '.', '3'});
        Put(r, 20, Bytes{':', ':', '1'});
        Host<uint16_t>(r, 148, 8080);
        r[150] = 0xAA;
        r[151] = 0xBB;
        cases.push_back({"kind 66", 66, w, 0x1151, r});
        Bytes b = w;
        Be32(b, 0, 0);
        // Both calls are needed: the 32-bit 96 leaves bytes 00 00 00 60, so the word is cleared
        // before 00 60 goes into its first half.
        Be16(b, 0, 96);
        cases.push_back({"kind 67, a 16-bit length", 67, b, 0x1152, r});
    }
    for (const Case& c : cases) {
        Collector::Get().Clear();
        EXPECT_EQ(0u, Process(AlarmMessage(c.kind, c.wire))) << c.what;
        std::vector<Alarm> got = Delivered();
        // Has to be an ASSERT, because the next lines read got[0].
        ASSERT_EQ(1u, got.size()) << c.what;
        EXPECT_EQ(c.command, got[0].command) << c.what;
        EXPECT_EQ(simdev::ToHex(c.expected), simdev::ToHex(got[0].record)) << c.what;
    }
}

// Separates kinds dropped without a word, such as 2 and 107, from those that leave a log line,
// such as 155 and a 171 of the wrong length.
TEST_F(AlarmMessages, KindsThatProduceNothing)
{
    // Starts before the first message so that the log lines of all five are caught.
    flktest::LogCapture log;
    Bytes rec(24, 0);
    // The alarm length counts an 8-byte head as well, so 367 + 8 = 375. The size word says the
    // correct 368 in both records, which leaves the length as the only thing wrong with them.
    Bytes k171(367, 0);  // alarm length 375
    simdev::PutBe32(&k171[0], 368);
    Bytes k171Long(369, 0);  // alarm length 377
    simdev::PutBe32(&k171Long[0], 368);
    Process(AlarmMessage(2, {}));
    Process(AlarmMessage(107, rec));
    Process(AlarmMessage(155, rec));
    Process(AlarmMessage(171, k171));
    Process(AlarmMessage(171, k171Long));
    EXPECT_TRUE(Delivered().empty());
    std::string text = log.Finish();
    EXPECT_NE(std::string::npos, text.find("[3] Unknown alarm type[155]!"));
    EXPECT_EQ(std::string::npos, text.find("Unknown alarm type[107]"));
    EXPECT_EQ(std::string::npos, text.find("status:2\n")) << "kind 2 is not logged";
    EXPECT_NE(std::string::npos, text.find("alarm length:377, status:171"));
}

// The snapshot record: 220 bytes with the picture lengths at +44, +48, +52 and +60..+68.
struct Snap {
    // The lengths a, b, d, e and f are of pictures sent right behind the record in the same
    // message. The length c is the total of a picture that follows in separate fragment messages.
    uint32_t a = 0, b = 0, c = 0, d = 0, e = 0, f = 0;
    Bytes Wire() const
    {
        Bytes w(220, 0);
        Be32(w, 0, 220);
        w[4] = 1;
        w[5] = 7;
        Be16(w, 6, 0x1234);
        Be32(w, 8, 0xA1B2C3D4);
        Put(w, 12, Pattern(32, 5));
        Be32(w, 44, a);
        Be32(w, 48, b);
        Be32(w, 52, c);
        // Four plain bytes stand between the third and fourth length, so the lengths are not one
        // continuous array.
        Put(w, 56, Bytes{0x56, 0x57, 0x58, 0x59});
        Be32(w, 60, d);
        Be32(w, 64, e);
        Be32(w, 68, f);
        Put(w, 92, Bytes{1, 2, 3, 4, 5});
        Be16(w, 132, 500);
        Be16(w, 134, 250);
        Be16(w, 136, 1000);
        Be16(w, 138, 125);
        Put(w, 140, Pattern(16, 60));
        Put(w, 156, Pattern(16, 80));
        Be32(w, 172, 0x0BADF00D);
        Put(w, 176, Bytes{0x76, 0x77, 0x78});
        Be16(w, 180, 0x1801);
        Be16(w, 182, 0x1802);
        w[184] = 0x84;
        Put(w, 188, Pattern(16, 120));
        return w;
    }
    // The application record with its pointers cleared (they name the caller's copies).
    SNAP_PLATE_RESULT Api(uint32_t cOut) const
    {
        SNAP_PLATE_RESULT r;
        // Clears the padding and the picture pointers too, since RecordBytes later takes the
        // struct byte for byte.
        std::memset(&r, 0, sizeof r);
        r.dwSize = sizeof r;
        r.byResultKind = 1;
        r.byValue5 = 7;
        r.wValue6 = 0x1234;
        r.dwValue8 = 0xA1B2C3D4;
        Bytes p = Pattern(32, 5);
        std::memcpy(r.byBytes12, p.data(), 32);
        r.dwPicLenA = a;
        r.dwPicLenB = b;
        // Passed in because it can differ from what was sent: an assembled picture keeps its
        // total, an incomplete one is reported as 0xFFFFFFFF.
        r.dwPicLenC = cOut;
        r.byBytes56[0] = 0x56;
        r.byBytes56[1] = 0x57;
        r.byBytes56[2] = 0x58;
        r.byBytes56[3] = 0x59;
        r.dwPicLenD = d;
        r.dwPicLenE = e;
        r.dwPicLenF = f;
        for (int i = 0; i < 5; ++i) {
            r.byBytes92[i] = uint8_t(i + 1);
        }
        // The wire words are thousandths, so 500, 250, 1000 and 125 give values that binary floats
        // hold exactly. Four 2-byte words become four 4-byte floats, which moves the later fields
        // 8 bytes on: wire +140 fills byBytes148.
        r.fRect[0] = 0.5f;
        r.fRect[1] = 0.25f;
        r.fRect[2] = 1.0f;
        r.fRect[3] = 0.125f;
        p = Pattern(16, 60);
        std::memcpy(r.byBytes148, p.data(), 16);
        p = Pattern(16, 80);
        std::memcpy(r.byBytes164, p.data(), 16);
        r.dwValue180 = 0x0BADF00D;
        r.byBytes184[0] = 0x76;
        r.byBytes184[1] = 0x77;
        r.byBytes184[2] = 0x78;
        r.wValue188 = 0x1801;
        r.wValue190 = 0x1802;
        r.byValue192 = 0x84;
        p = Pattern(16, 120);
        std::memcpy(r.byBytes196, p.data(), 16);
        return r;
    }
};

// Pointer values change from run to run, so they are nulled to make the record comparable. The
// struct is copied out and back because the byte buffer need not be aligned for it; picture bytes
// after the struct are kept.
Bytes WithoutPointers(Bytes record)
{
    SNAP_PLATE_RESULT r;
    EXPECT_GE(record.size(), sizeof r);
    std::memcpy(&r, record.data(), sizeof r);
    r.pPicA = r.pPicB = r.pPicD = r.pPicE = r.pPicF = nullptr;
    std::memcpy(record.data(), &r, sizeof r);
    return record;
}
Bytes RecordBytes(const SNAP_PLATE_RESULT& r)
{
    return Bytes(reinterpret_cast<const uint8_t*>(&r), reinterpret_cast<const uint8_t*>(&r) + sizeof r);
}

// Builds a fragment message: a 20-byte head with the number at +0 and the data length at +4, then
// the data. lengthWord goes on to AlarmMessage to state a false alarm length; the true one for
// three data bytes is 8 + 20 + 3 = 31.
Bytes Fragment(uint32_t number, const Bytes& data, int64_t lengthWord = -1)
{
    Bytes body(20, 0);
    Be32(body, 0, number);
    Be32(body, 4, uint32_t(data.size()));
    simdev::Append(body, data);
    return AlarmMessage(0x20001, body, lengthWord);
}

TEST_F(AlarmMessages, SnapshotWholeDeliversRecordAndPicturesInOrder)
{
    Snap s;
    s.b = 3;
    s.d = 2;
    s.f = 1;
    Bytes body = s.Wire();
    // Six bytes shared out by length in field order: b takes 0 to 2, d takes 3 and 4, f takes 5.
    Bytes pics = Pattern(6, 0xC0);
    simdev::Append(body, pics);
    // Pictures named by the record point at the received bytes during the call.
    std::vector<bool> pointsRight;
    // The pointers can be checked only in here, while the delivered buffer is in use. A picture of
    // length 0 must have a null pointer, as a and e do.
    Collector::Get().SetHook([&](const Alarm&, uint8_t* buffer) {
        SNAP_PLATE_RESULT r;
        std::memcpy(&r, buffer, sizeof r);
        pointsRight.push_back(r.pPicA == nullptr && r.pPicB != nullptr && std::memcmp(r.pPicB, pics.data(), 3) == 0 &&
                              r.pPicD != nullptr && std::memcmp(r.pPicD, pics.data() + 3, 2) == 0 &&
                              r.pPicE == nullptr && r.pPicF != nullptr && r.pPicF[0] == pics[5]);
    });
    EXPECT_EQ(0u, Process(AlarmMessage(23, body)));
    // The hook refers to local variables of this test, so it has to be removed before they go out
    // of scope.
    Collector::Get().SetHook(nullptr);
    std::vector<Alarm> got = Delivered();
    ASSERT_EQ(1u, got.size());
    EXPECT_EQ(0x2800, got[0].command);
    Bytes expected = RecordBytes(s.Api(0));
    // The application gets one block: the record, then the pictures in the order they came.
    simdev::Append(expected, pics);
    EXPECT_EQ(simdev::ToHex(expected), simdev::ToHex(WithoutPointers(got[0].record)));
    ASSERT_EQ(1u, pointsRight.size());
    EXPECT_TRUE(pointsRight[0]);
}

// A total of 0 has nothing to wait for, and 0xA00000 (10,485,760 bytes) does not start an assembly
// either. The record comes at once with the announced total left in it and no picture bytes behind
// it.
TEST_F(AlarmMessages, SnapshotWithoutFragmentsIsDeliveredAtOnce)
{
    for (uint32_t total : {0u, 0xA00000u}) {
        Collector::Get().Clear();
        Snap s;
        s.c = total;
        EXPECT_EQ(0u, Process(AlarmMessage(23, s.Wire()))) << total;
        std::vector<Alarm> got = Delivered();
        ASSERT_EQ(1u, got.size()) << total;
        EXPECT_EQ(simdev::ToHex(RecordBytes(s.Api(total))), simdev::ToHex(WithoutPointers(got[0].record))) << total;
    }
}

TEST_F(AlarmMessages, SnapshotFragmentsAssembleInOrder)
{
    Snap s;
    // Equals the 3 + 4 + 2 bytes of the fragments below; numbering starts at 1.
    s.c = 9;
    Bytes p1 = Pattern(3, 0x10), p2 = Pattern(4, 0x20), p3 = Pattern(2, 0x30);
    EXPECT_EQ(0u, Process(AlarmMessage(23, s.Wire())));
    EXPECT_EQ(0u, Process(Fragment(1, p1)));
    EXPECT_EQ(0u, Process(Fragment(2, p2)));
    EXPECT_EQ(0u, Process(Fragment(3, p3)));
    // All nine bytes are in by now, yet delivery waits for the end message, not for the total
    // being reached.
    EXPECT_TRUE(Delivered().empty());
    EXPECT_EQ(0u, Process(AlarmMessage(0x20002, {})));
    std::vector<Alarm> got = Delivered();
    ASSERT_EQ(1u, got.size());
    Bytes expected = RecordBytes(s.Api(9));
    simdev::Append(expected, p1);
    simdev::Append(expected, p2);
    simdev::Append(expected, p3);
    EXPECT_EQ(simdev::ToHex(expected), simdev::ToHex(WithoutPointers(got[0].record)));
    // A second end delivers nothing: the assembly is gone.
    Process(AlarmMessage(0x20002, {}));
    EXPECT_EQ(1u, Delivered().size());
}

// A broken assembly is not dropped. The end message still delivers the record, without picture
// bytes and with 0xFFFFFFFF as the fragment picture's length.
TEST_F(AlarmMessages, SnapshotWithAMissingOrOverlongFragmentEndsIncomplete)
{
    struct Case {
        const char* what;
        uint32_t total;
        std::vector<Bytes> fragments;  // each with its number in order 1, 2, ...
        std::vector<uint32_t> numbers;
        std::vector<uint32_t> errors;
    };
    // Error 11 comes at the fragment that breaks the rule: number 3 when 2 is due, or 5 bytes for
    // a total of 4. In the last case 2 + 3 bytes overflow, and fragment 3 is then refused although
    // 2 + 2 would have fitted.
    const Case cases[] = {
        {"fragment 2 missing", 9, {Pattern(3, 1), Pattern(2, 3)}, {1, 3}, {0, 11}},
        {"past the announced total", 4, {Pattern(5, 1)}, {1}, {11}},
        {"a later fragment after the overflow", 4, {Pattern(2, 1), Pattern(3, 1), Pattern(2, 1)}, {1, 2, 3}, {0, 11, 11}},
    };
    for (const Case& c : cases) {
        Collector::Get().Clear();
        Snap s;
        s.c = c.total;
        EXPECT_EQ(0u, Process(AlarmMessage(23, s.Wire()))) << c.what;
        for (size_t i = 0; i < c.fragments.size(); ++i) {
            EXPECT_EQ(c.errors[i], Process(Fragment(c.numbers[i], c.fragments[i]))) << c.what << " " << i;
        }
        // The end message itself reports no error; the length in the record is what tells the
        // application.
        EXPECT_EQ(0u, Process(AlarmMessage(0x20002, {}))) << c.what;
        std::vector<Alarm> got = Delivered();
        ASSERT_EQ(1u, got.size()) << c.what;
        EXPECT_EQ(simdev::ToHex(RecordBytes(s.Api(0xFFFFFFFF))), simdev::ToHex(WithoutPointers(got[0].record)))
            << c.what;
    }
}

TEST_F(AlarmMessages, FragmentsAfterAResetAreWrittenInsideTheAssembly)
{
    // After a mismatch the expected number is 0 again; a fragment 0 that fits is
    // taken from the start of the picture, not after what came before the reset.
    Snap s;
    s.c = 9;
    EXPECT_EQ(0u, Process(AlarmMessage(23, s.Wire())));
    EXPECT_EQ(0u, Process(Fragment(1, Pattern(8, 0x10))));
    EXPECT_EQ(11u, Process(Fragment(5, Pattern(1, 0x20))));
    // Nine bytes fit only at offset 0. Written after the eight already taken they would end at 17,
    // past the total of 9.
    Bytes whole = Pattern(9, 0x40);
    EXPECT_EQ(0u, Process(Fragment(0, whole)));
    EXPECT_EQ(0u, Process(AlarmMessage(0x20002, {})));
    std::vector<Alarm> got = Delivered();
    ASSERT_EQ(1u, got.size());
    Bytes expected = RecordBytes(s.Api(9));
    simdev::Append(expected, whole);
    EXPECT_EQ(simdev::ToHex(expected), simdev::ToHex(WithoutPointers(got[0].record)));
}

// Builds a 32-byte head and a list of 16-bit items, each holding its own index. With withItems
// false the list is announced but left out, which gives a record that claims more than it carries.
Bytes DefendWire(uint32_t type, uint32_t count, bool withItems = true)
{
    Bytes w(32, 0);
    Be32(w, 0, type);
    for (int i = 0; i < 6; ++i) {
        Be32(w, 4 + 4 * i, uint32_t(0x100 + i));
    }
    // The head carries the list's length in bytes, so three items are sent as 6.
    Be32(w, 28, count * 2);
    if (withItems) {
        for (uint32_t i = 0; i < count; ++i) {
            w.push_back(uint8_t(i >> 8));
            w.push_back(uint8_t(i));
        }
    }
    return w;
}

// The limit is tried from both sides: 0xFFFE (65534) items are delivered, 0xFFFF (65535) are
// dropped with a log line.
TEST_F(AlarmMessages, DefendDeviceListsUpToTheirLimit)
{
    flktest::LogCapture log;
    std::vector<uint32_t> seen;
    std::vector<bool> listRight;
    Collector::Get().SetHook([&](const Alarm& a, uint8_t* buffer) {
        DEFEND_DEV_ALARM r;
        std::memcpy(&r, buffer, sizeof r);
        seen.push_back(r.dwItemCount);
        // The delivered block is the struct alone; the items are reached through pItems, which is
        // why they are checked during the call.
        bool ok = a.record.size() == sizeof r;
        for (uint32_t i = 0; ok && i < r.dwItemCount; ++i) {
            // The items must already be in host order. An item count of 0 has to come with a null
            // list pointer.
            ok = r.pItems[i] == uint16_t(i);
        }
        listRight.push_back(ok && (r.dwItemCount != 0 || r.pItems == nullptr));
    });
    Process(AlarmMessage(144, DefendWire(5, 0)));
    Process(AlarmMessage(144, DefendWire(5, 3)));
    Process(AlarmMessage(144, DefendWire(5, 0xFFFE)));
    Process(AlarmMessage(144, DefendWire(5, 0xFFFF)));
    Collector::Get().SetHook(nullptr);
    std::vector<uint32_t> expected = {0, 3, 0xFFFE};
    EXPECT_EQ(expected, seen);
    EXPECT_EQ(std::vector<bool>(3, true), listRight);
    std::vector<Alarm> got = Delivered();
    ASSERT_EQ(3u, got.size());
    EXPECT_EQ(0x4004, got[0].command);
    DEFEND_DEV_ALARM r;
    std::memcpy(&r, got[1].record.data(), sizeof r);
    EXPECT_EQ(5u, r.dwAlarmType);
    EXPECT_EQ(0x105u, r.dwWords[5]);
    EXPECT_NE(std::string::npos, log.Finish().find("ProcessDefendDevAlarm nNumber[65535] is too large."));
}

// Builds a 400-byte head with three count words at +12, +16 and +20, then the 32-bit values 1000,
// 1001 and so on. The number of values is separate from the counts so that a test can make them
// disagree.
Bytes InfoV40Wire(uint32_t type, uint32_t c12, uint32_t c16, uint32_t c20, size_t values)
{
    Bytes w(400, 0);
    Be32(w, 0, type);
    Be16(w, 4, 2026);
    Put(w, 6, Bytes{12, 16, 13, 14, 15, 0});
    Be32(w, 12, c12);
    Be32(w, 16, c16);
    Be32(w, 20, c20);
    for (size_t i = 0; i < values; ++i) {
        simdev::AppendBe32(w, uint32_t(1000 + i));
    }
    return w;
}

// The alarm type decides which words count list values. For type 0 the second and third do, 2 + 3
// = 5, and the first, 9, is only passed on. Types 1 and 13 use the first word alone. Types 8 and
// 11 have no list, so their count words are delivered as 0.
TEST_F(AlarmMessages, InfoV40ListsByType)
{
    struct Case {
        uint32_t type;
        uint32_t c12, c16, c20;
        size_t values;      // sent
        size_t delivered;   // values in the block
    };
    const Case cases[] = {
        {0, 9, 2, 3, 5, 5}, {1, 4, 0, 0, 4, 4}, {13, 2, 0, 0, 2, 2}, {8, 7, 7, 7, 0, 0}, {11, 3, 0, 0, 0, 0},
    };
    for (const Case& c : cases) {
        Collector::Get().Clear();
        EXPECT_EQ(0u, Process(AlarmMessage(147, InfoV40Wire(c.type, c.c12, c.c16, c.c20, c.values)))) << c.type;
        std::vector<Alarm> got = Delivered();
        ASSERT_EQ(1u, got.size()) << c.type;
        EXPECT_EQ(0x4007, got[0].command);
        // The fixed part is 144 bytes where the wire head has 400; the list values follow it in
        // host order.
        Bytes expected(144, 0);
        Host<uint32_t>(expected, 0, c.type);
        Host<uint16_t>(expected, 4, 2026);
        Put(expected, 6, Bytes{12, 16, 13, 14, 15, 0});
        // For the types outside this set the word at +12 stays 0 even when the device sent one, as
        // with the 7 of type 8 and the 3 of type 11.
        bool listed = c.type == 0 || (c.type >= 1 && c.type <= 6) || c.type == 9 || c.type == 10 || c.type == 13;
        if (listed) {
            Host<uint32_t>(expected, 12, c.c12);
        }
        if (c.type == 0) {
            Host<uint32_t>(expected, 16, c.c16);
            Host<uint32_t>(expected, 20, c.c20);
        }
        for (size_t i = 0; i < c.delivered; ++i) {
            expected.resize(expected.size() + 4);
            Host<uint32_t>(expected, expected.size() - 4, uint32_t(1000 + i));
        }
        EXPECT_EQ(simdev::ToHex(expected), simdev::ToHex(got[0].record)) << c.type;
    }
}

// Records whose lengths, counts or size words do not agree with the bytes that
// arrived: each is dropped with its error, and the next good alarm still comes.
TEST_F(AlarmMessages, BadRecordsAreDroppedWithTheirErrors)
{
    Snap pics;
    pics.b = 100;  // announced, not sent
    Snap whole;
    // The good alarm sent after each bad one, completed by its two picture bytes.
    whole.b = 2;
    Bytes wholeBody = whole.Wire();
    simdev::Append(wholeBody, Bytes(2, 1));
    Bytes wrongSize = whole.Wire();
    Be32(wrongSize, 0, 221);
    simdev::Append(wrongSize, Bytes(2, 1));
    Bytes k137 = Bytes(172, 0);
    Be32(k137, 0, 171);
    Bytes k137Short(171, 0);
    Be32(k137Short, 0, 172);
    Bytes sensor(80, 0);
    Be32(sensor, 0, 81);
    Bytes vqd(64, 0);
    Be16(vqd, 0, 64);
    vqd[2] = 1;
    Snap both;
    both.a = 1;
    both.c = 1;
    Bytes bothBody = both.Wire();
    // Supplies the one byte that length a announces, so the refusal can only come from a and c
    // being set together.
    bothBody.push_back(0);
    Bytes longFragment = Fragment(1, Pattern(3, 0));
    struct Case {
        const char* what;
        Bytes message;
        // Error 6 answers a wrong size word, and error 11 a length or count that does not fit the
        // data. For a record cut short it depends on the kind: snapshots and fragments give 11,
        // while 137, 144 and 147 give 6.
        uint32_t error;
    };
    // A 24-byte record has the alarm length 32, so 33 is too long, and 7 does not even cover the
    // 8-byte head. The first V40 case wants 3 + 3 values and gets 5. In the second, 0x40000000
    // values of 4 bytes make 2^32, which is 0 in 32 bits, so the check must not be fooled by the
    // wrapped product.
    const Case cases[] = {
        {"alarm length above the received length", AlarmMessage(20, Bytes(24, 0), 33), 11},
        {"alarm length below its head", AlarmMessage(20, Bytes(24, 0), 7), 11},
        {"pictures past the message", AlarmMessage(23, [&] { Bytes b = pics.Wire(); b.push_back(0); return b; }()), 11},
        {"snapshot size word off by one", AlarmMessage(23, wrongSize), 6},
        {"snapshot record cut short", AlarmMessage(23, Bytes(219, 0)), 11},
        {"snapshot with both picture forms", AlarmMessage(23, bothBody), 11},
        {"fragment length word off by one", Fragment(1, Pattern(3, 0), 32), 11},
        {"fragment head cut short", AlarmMessage(0x20001, Bytes(19, 0)), 11},
        {"kind 137 size word off by one", AlarmMessage(137, k137), 6},
        {"kind 137 record cut short", AlarmMessage(137, k137Short), 6},
        {"sensor size word off by one", AlarmMessage(131, sensor), 6},
        {"diagnosis version byte 1", AlarmMessage(172, vqd), 6},
        {"defend-device count past the data", AlarmMessage(144, DefendWire(5, 4, false)), 11},
        {"defend-device head cut short", AlarmMessage(144, Bytes(31, 0)), 6},
        {"V40 lists past the data", AlarmMessage(147, InfoV40Wire(0, 0, 3, 3, 5)), 11},
        {"V40 list count near 2^32", AlarmMessage(147, InfoV40Wire(1, 0x40000000, 0, 0, 1)), 11},
        {"V40 head cut short", AlarmMessage(147, Bytes(399, 0)), 6},
        {"kind 151 size word off by one", AlarmMessage(151, [] { Bytes b(104, 0); Be32(b, 0, 103); return b; }()), 6},
        {"kind 171 size word off by one", AlarmMessage(171, [] { Bytes b(368, 0); Be32(b, 0, 367); return b; }()), 6},
    };
    for (const Case& c : cases) {
        Collector::Get().Clear();
        EXPECT_EQ(c.error, Process(c.message)) << c.what;
        EXPECT_TRUE(Delivered().empty()) << c.what;
        // Shows that the bad record left nothing behind in the session, such as a half-open
        // assembly, that would spoil the next alarm.
        EXPECT_EQ(0u, Process(AlarmMessage(23, wholeBody))) << c.what;
        EXPECT_EQ(1u, Delivered().size()) << c.what;
    }
    (void)longFragment;
}

TEST_F(AlarmMessages, EveryKindOfTheTableIsHandled)
{
    // Kinds whose converters are not built yet are refused with 23, never delivered
    // half-converted; every other kind of the table is served.
    uint32_t n = 0;
    const ALARM_KIND_ROW* rows = AlarmKindRows(&n);
    // Without this an empty table would let the loop pass without checking anything.
    ASSERT_GT(n, 50u);
    for (uint32_t i = 0; i < n; ++i) {
        const ALARM_KIND_ROW& r = rows[i];
        Collector::Get().Clear();
        uint32_t error = Process(AlarmMessage(r.kind, Bytes(16, 0)));
        // A Fixed row with no converter counts as not built too. For the other rows only the
        // delivery is checked, not the error.
        if (r.handler == AlarmHandler::NotBuilt || (r.handler == AlarmHandler::Fixed && r.convert == nullptr)) {
            EXPECT_EQ(23u, error) << r.kind;
        }
        // The test makes no claim about delivery for kinds 20, 23 and 144.
        EXPECT_TRUE(Delivered().empty() || r.kind == 20 || r.kind == 23 || r.kind == 144) << r.kind;
    }
}

// The dispatch table of the alarm records as the record Parts give it: alarm kind,
// listen message, message code and, for the records without pointers, the
// application record's size (records with pointers take their natural layout).
TEST_F(AlarmMessages, TheDispatchTableIsThePartsTable)
{
    struct Row {
        // A -1 means the row has no entry on that side, and only the other table is looked up.
        // Kind 20 stands twice because listen messages 2 and 3 both carry its command.
        int kind, listen;
        // An apiSize of 0 leaves the size unchecked.
        uint32_t code, apiSize;
    } rows[] = {
        {20, 2, 0x1100, 216},
        {20, 3, 0x1100, 216},
        {104, 18, 0x4000, 268},
        {105, 26, 0x4001, 12448},
        {106, 27, 0x4002, 14496},
        {110, 128, 0x1104, 156},
        {130, 129, 0x1105, 676},
        {140, 140, 0x1202, 76},
        {142, 142, 0x1200, 252},
        {143, 143, 0x1201, 304},
        {144, -1, 0x4004, 0},
        {-1, 144, 0x4009, 0},
        {145, 145, 0x4005, 376},
        {146, 146, 0x4006, 408},
        {147, 147, 0x4007, 0},
        {150, -1, 0x5000, 28},
        {151, -1, 0x5001, 104},
        {-1, 30, 0x2810, 88},
        {-1, 141, 0x2900, 0},
        {102, 24, 0x1102, 0},
        {103, 25, 0x1103, 344},
        {120, 50, 0x1110, 0},
        {121, 51, 0x1111, 1124},
        {128, 57, 0x1113, 0},
        {129, 58, 0x1114, 1700},
        {126, 59, 0x1115, 0},
        {201, 60, 0x1116, 304},
        {124, 48, 0x1107, 684},
        {23, -1, 0x2800, 0},
        {123, 49, 0x1106, 0},
        {125, 52, 0x1112, 0},
        {127, 53, 0x2902, 0},
        {170, 38, 0x3050, 0},
        {171, 39, 0x3051, 368},
        {178, 178, 0x3080, 0},
        {63, 63, 0x4008, 0},
        {131, 32, 0x1120, 80},
        {132, 33, 0x1121, 80},
        {133, 34, 0x1122, 80},
        {134, 35, 0x1123, 44},
        {135, 36, 0x1125, 76},
        {136, 37, 0x1126, 76},
        {137, 137, 0x1127, 168},
        {138, 138, 0x1128, 96},
        {139, 130, 0x1129, 80},
        {154, 154, 0x1130, 280},
        {181, 155, 0x1131, 416},
        {65, 65, 0x1150, 220},
        {66, 66, 0x1151, 216},
        {67, 67, 0x1152, 216},
        {172, 172, 0x6000, 64},
        {173, -1, 0x3057, 388},
        // Listen messages 40 and 41 as the listen session's table gives them (the record
        // table names 40 for kind 174's record).
        {-1, 40, 0x3057, 388},
        {174, 41, 0x4500, 3712},
        {175, 175, 0x3058, 72},
        {176, 176, 0x3059, 148},
        {177, 177, 0x3060, 144},
        {-1, 62, 0x3054, 416},
        {-1, 61, 0x3055, 196},
        {108, 31, 0x2820, 340},
        {179, 179, 0x3061, 212},
        {180, 80, 0x4520, 112},
    };
    for (const Row& r : rows) {
        // Adds the row's two numbers to failures below, which would otherwise all point at the
        // same few lines.
        SCOPED_TRACE(testing::Message() << "kind " << r.kind << " listen " << r.listen);
        if (r.kind >= 0) {
            const ALARM_KIND_ROW* k = FindAlarmKind(uint32_t(r.kind));
            // Stops the whole test, not just this row, because k is read next.
            ASSERT_NE(nullptr, k);
            EXPECT_EQ(r.code, k->command);
            EXPECT_NE(AlarmHandler::NotBuilt, k->handler);
            if (r.apiSize != 0) {
                EXPECT_EQ(r.apiSize, k->recordSize);
            }
        }
        if (r.listen >= 0) {
            const LISTEN_TYPE_ROW* l = FindListenType(uint8_t(r.listen));
            ASSERT_NE(nullptr, l);
            EXPECT_EQ(r.code, l->command);
            EXPECT_NE(ListenLayout::NotBuilt, l->layout);
            if (r.apiSize != 0) {
                EXPECT_EQ(r.apiSize, l->recordSize);
            }
        }
    }
    // Kind 107 (listen message 28) is dropped.
    const ALARM_KIND_ROW* k107 = FindAlarmKind(107);
    // Matches KindsThatProduceNothing, where a message of this kind is neither delivered nor
    // logged as unknown.
    ASSERT_NE(nullptr, k107);
    EXPECT_EQ(AlarmHandler::Dropped, k107->handler);
}

TEST_F(AlarmMessages, RuleEventsOfAnotherSizeLogTheVersionMismatch)
{
    flktest::LogCapture log;
    // The size word and the bytes sent agree at 565, so the refusal comes from the size itself not
    // being one the decoder takes for kind 124.
    Bytes w(565, 0);
    simdev::PutBe32(&w[0], 565);
    EXPECT_EQ(6u, Process(AlarmMessage(124, w)));
    EXPECT_TRUE(Delivered().empty());
    EXPECT_NE(std::string::npos, log.Finish().find("FLK_VERSIONNOMATCH"));
}

}  // namespace
