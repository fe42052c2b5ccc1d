// The push-mode requests against the simulated device: every body equals the
// description of push_request_vectors.py, written from the wire layout alone;
// the request identifier closes what it opened; the refusals send nothing.
#include "ExportTestSupport.h"
#include "FlkPushRequest.h"

using namespace exporttest;
using simdev::Bytes;

namespace {

// Set during initialization, before a fixture starts the SDK.
const bool kScaled = setenv("FARLINK_TIME_SCALE", "0.01", 1) == 0;

// The description's bodies for the request lines, one hex line each.
std::vector<std::string> Described(const std::string& lines)
{
    // Starts at -1, so a script that could not be run does not pass for a success. The output goes
    // into the failure message.
    int status = -1;
    const std::string out =
        RunCapture(std::string("python3 ") + SUITE_EXPORT_TEST_DIR + "/push_request_vectors.py", lines, &status);
    EXPECT_EQ(0, status) << out;
    std::vector<std::string> hex;
    std::istringstream in(out);
    // Gives one entry per output line. Callers assert the number of entries before they index
    // them, since a failed script may return fewer.
    for (std::string l; std::getline(in, l);) {
        hex.push_back(l);
    }
    return hex;
}

// Clears the record first, so the bytes behind the texts are zero. A text as long as its field
// would be left without a terminating zero.
void SetAddress(FLK_PUSH_ADDRESS* a, const char* v4, const char* v6 = "")
{
    std::memset(a, 0, sizeof *a);
    std::strncpy(a->sIpV4, v4, sizeof a->sIpV4);
    std::strncpy(a->sIpV6, v6, sizeof a->sIpV6);
}

class PushRequestExport : public Started {
protected:
    void SetUp() override
    {
        Started::SetUp();
        simdev::DeviceOptions o = Options(std::string("base cipher\n") + kAccount);
        o.tcp6 = false;
        m_dev.reset(new simdev::Device(o));
        // These commands are answered with a bare status. The query 0x111421 needs a reply body
        // and gets its own rule below; the tests add rules for the other commands they use.
        for (uint32_t c : {0x30000u, 0x30001u, 0x30101u, 0x30102u, 0x111030u, 0x111020u, 0x111424u, 0x111430u}) {
            m_dev->GetScript().Add(MakeRule("cmd=0x" + Hex4(c) + " status=1"));
        }
        // Where the device pushes: 10.9.8.7 and fe80::5, ports 6000 and 6001.
        Bytes reply(36, 0);
        // The IPv4 address is in bytes 0 to 3, the IPv6 address in 4 to 19 and the ports are
        // 16-bit words at 24 and 28. For fe80::5 that means FE 80 at 4 and the 5 in byte 19, its
        // last.
        reply[0] = 10, reply[1] = 9, reply[2] = 8, reply[3] = 7;
        reply[4] = 0xfe, reply[5] = 0x80, reply[19] = 5;
        simdev::PutBe16(&reply[24], 6000);
        simdev::PutBe16(&reply[28], 6001);
        m_dev->GetScript().Add(MakeRule("cmd=0x111421 status=1 body=" + Hex(reply.data(), reply.size())));
        m_user = FLK_Login_V30("127.0.0.2", m_dev->TcpPort(), kUser, kPassword, nullptr);
        ASSERT_GE(m_user, 0) << FLK_GetLastError();
    }
    void TearDown() override
    {
        EXPECT_EQ(TRUE, FLK_Logout(m_user));
        Started::TearDown();
    }
    // Prints without leading zeros, so 0x30000 gives 30000; callers add the 0x themselves. Eight
    // digits and the terminator fit the buffer.
    static std::string Hex4(uint32_t v)
    {
        char t[16];
        std::snprintf(t, sizeof t, "%X", v);
        return t;
    }
    // The newest request of the command as hex, in the form Described returns. It does not wait,
    // and an empty string stands for no request at all.
    std::string LastBody(uint32_t command)
    {
        std::vector<simdev::Request> r = RequestsFor(*m_dev, command);
        return r.empty() ? "" : Hex(r.back().body.data(), r.back().body.size());
    }
    std::unique_ptr<simdev::Device> m_dev;
    int32_t m_user = -1;
};

TEST_F(PushRequestExport, LiveViewPushAndQueryBodiesAndTheCloseByIdentifier)
{
    FLK_PUSH_PREVIEW_REQUEST r;
    std::memset(&r, 0, sizeof r);
    r.byLinkKind = 1;
    r.byStreamKind = 2;
    SetAddress(&r.struAddress, "192.168.1.20", "2001:db8::7");
    r.wPort = 554;
    r.wSecondPort = 8554;
    // Two different patterns, so that the bytes at 150 and 152 cannot be swapped unnoticed.
    r.byValue150 = 0x5A;
    r.byValue152 = 0xA5;
    FLK_PUSH_PREVIEW_RESULT result;
    std::memset(&result, 0, sizeof result);
    ASSERT_EQ(TRUE, FLK_PreviewRequest(m_user, 3, &r, &result)) << FLK_GetLastError();
    // Kept apart because `result` is passed to a later call again, while the close has to name the
    // stream opened here.
    const uint32_t pushed = result.dwRequestID;
    EXPECT_NE(0u, pushed);

    // The query mode turns the same record into a question: the call sends 0x111421 in place of
    // 0x30001 and fills the result with the addresses and ports of the reply.
    r.byQueryMode = 1;
    FLK_PUSH_PREVIEW_RESULT where;
    std::memset(&where, 0, sizeof where);
    ASSERT_EQ(TRUE, FLK_PreviewRequest(m_user, 4, &r, &where)) << FLK_GetLastError();
    EXPECT_STREQ("10.9.8.7", where.struAddress.sIpV4);
    EXPECT_STREQ("fe80::5", where.struAddress.sIpV6);
    EXPECT_EQ(6000, where.wPort);
    EXPECT_EQ(6001, where.wSecondPort);

    ASSERT_EQ(TRUE, FLK_ClosePreview(m_user, pushed));
    // 77 was not handed out by a request in this test. The close is sent with the number as given.
    ASSERT_EQ(TRUE, FLK_ClosePlayBack(m_user, 77));
    char lines[600];
    // The lines can be written only now, because the identifiers are chosen during the calls.
    std::snprintf(lines, sizeof lines,
                  "push channel=3 stream=2 b152=0xA5 b150=0x5A ip=192.168.1.20 ip6=2001:db8::7 port=554 port2=8554 "
                  "id=%u\nquery channel=4 stream=2 id=%u\nclose id=%u\nclose id=77\n",
                  pushed, where.dwRequestID, pushed);
    const std::vector<std::string> want = Described(lines);
    ASSERT_EQ(4u, want.size());
    EXPECT_EQ(want[0], LastBody(0x30001));
    EXPECT_EQ(want[1], LastBody(0x111421));
    EXPECT_EQ(want[2], LastBody(0x111424)) << "the identifier written into the result closes the stream";
    EXPECT_EQ(want[3], LastBody(0x111430));

    // Link kind 2 is refused after the body is built and before anything is sent.
    r.byQueryMode = 0;
    r.byLinkKind = 2;
    // Counts the requests of all commands, so a refusal that sent some other command would show as
    // well.
    const size_t before = m_dev->GetRecorder().Requests().size();
    EXPECT_EQ(FALSE, FLK_PreviewRequest(m_user, 3, &r, &result));
    EXPECT_EQ(17u, FLK_GetLastError());
    EXPECT_EQ(before, m_dev->GetRecorder().Requests().size());
    EXPECT_EQ(FALSE, FLK_PreviewRequest(m_user, 3, nullptr, &result));
    EXPECT_EQ(17u, FLK_GetLastError());
}

TEST_F(PushRequestExport, PlaybackVoiceAndAlarmBodiesWithTheAddressInItsWrittenOrder)
{
    struct Case {
        const char* ip;
        const char* name;  // by name when set, else by time
    };
    // The last octet 300 and the plain word are not valid IPv4 addresses. The requests must
    // succeed all the same, with the bytes that the description gives for such a text.
    const Case cases[] = {{"10.1.2.3", "ch01_20261216.mp4"}, {"10.1.2.300", "x"}, {"10.1.2.3", nullptr},
                          {"10.1.2.300", nullptr}, {"not-an-address", nullptr}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.ip);
        FLK_PUSH_PLAYBACK_REQUEST r;
        std::memset(&r, 0, sizeof r);
        SetAddress(&r.struAddress, c.ip);
        r.wPort = 9000;
        std::string line;
        // Kind 1 names a file and sends 0x30101; kind 2 gives channel and times and sends 0x30102.
        // Both share the union r.u, so only the member that fits byKind is filled.
        if (c.name != nullptr) {
            r.byKind = 1;
            std::strcpy(r.u.sFileName, c.name);
            line = std::string("byname name=") + c.name;
        } else {
            r.byKind = 2;
            r.u.struByTime.wChannel = 5;
            r.u.struByTime.struStart = {2026, 12, 16, 1, 2, 3};
            r.u.struByTime.struStop = {2026, 12, 16, 4, 5, 6};
            line = "bytime channel=5 start=2026,12,16,1,2,3 stop=2026,12,16,4,5,6";
        }
        ASSERT_EQ(TRUE, FLK_PlaybackRequest(m_user, &r)) << FLK_GetLastError();
        EXPECT_EQ(0u, FLK_GetLastError());
        // The call writes the identifier into the request itself, so the line is completed after
        // the call.
        line += std::string(" ip=") + c.ip + " port=9000 id=" + std::to_string(r.dwRequestID) + "\n";
        const std::vector<std::string> want = Described(line);
        ASSERT_EQ(1u, want.size());
        EXPECT_EQ(want[0], LastBody(c.name != nullptr ? 0x30101 : 0x30102));
    }
    FLK_PUSH_VOICE_REQUEST v;
    std::memset(&v, 0, sizeof v);
    v.byValue = 3;
    SetAddress(&v.struAddress, "172.16.0.9");
    v.wPort = 7000;
    ASSERT_EQ(TRUE, FLK_VoiceRequest(m_user, &v)) << FLK_GetLastError();
    FLK_PUSH_ALARM_REQUEST a;
    std::memset(&a, 0, sizeof a);
    SetAddress(&a.struAddress, "172.16.0.10");
    a.wPort = 7200;
    ASSERT_EQ(TRUE, FLK_AlarmSetupRequest(m_user, &a)) << FLK_GetLastError();
    // The device is of the new version: the newer commands.
    const std::vector<std::string> want = Described("voice value=3 ip=172.16.0.9 port=7000\n"
                                                    "alarm ip=172.16.0.10 port=7200\n");
    ASSERT_EQ(2u, want.size());
    EXPECT_EQ(want[0], LastBody(0x111030));
    EXPECT_EQ(want[1], LastBody(0x111020));

    FLK_PUSH_PLAYBACK_REQUEST bad;
    std::memset(&bad, 0, sizeof bad);
    // Kinds 1 and 2 are used above; 3 is refused with 17.
    bad.byKind = 3;
    EXPECT_EQ(FALSE, FLK_PlaybackRequest(m_user, &bad));
    EXPECT_EQ(17u, FLK_GetLastError());
    // The user is checked first, as the frame does.
    const int32_t unused = m_user == 9 ? 10 : 9;
    EXPECT_EQ(FALSE, FLK_VoiceRequest(unused, &v));
    EXPECT_EQ(102u, FLK_GetLastError());
    EXPECT_EQ(FALSE, FLK_AlarmSetupRequest(2048, &a));
    EXPECT_EQ(17u, FLK_GetLastError());
    EXPECT_EQ(FALSE, FLK_AlarmSetupRequest(m_user, nullptr));
    EXPECT_EQ(17u, FLK_GetLastError());
}

// A list reply: its count word, then entries of 20 bytes (first word and the
// 16-bit word at 12 in network order), `sent` of them.
Bytes SmsReply(uint32_t count, uint32_t sent)
{
    // The head has 16 bytes with the count at offset 4. Count and entries are set separately so
    // that a reply can claim more than it holds: 10 claimed and 5 sent make 16 + 5 * 20 = 116
    // bytes.
    Bytes r(16, 0);
    simdev::PutBe32(&r[4], count);
    for (uint32_t i = 0; i < sent; ++i) {
        Bytes e(20, 0);
        simdev::PutBe32(&e[0], 1000 + i);
        e[4] = uint8_t(i);
        simdev::PutBe16(&e[12], uint16_t(0x0102 + i));
        simdev::Append(r, e);
    }
    return r;
}

TEST_F(PushRequestExport, TheMessageListCopiesOnlyWhatFitsAndWhatCame)
{
    // The count 0x0CCCCCCD is 214748365, and times 20 it is 4294967300, which is 4 in 32 bits. A
    // 32-bit size check would let it through to a 400-byte buffer, so the case expects FALSE. A
    // count of 0 needs no room and succeeds with a single byte.
    struct Case {
        uint32_t count, sent, bufferSize;
        int32_t result;
    };
    // 10 entries are 200 bytes: a 200-byte buffer is too small, 201 takes them;
    // a count beyond the entries received copies nothing.
    const Case cases[] = {{10, 10, 200, FALSE}, {10, 10, 201, TRUE}, {10, 5, 400, FALSE},
                          {0x0CCCCCCD, 2, 400, FALSE}, {0, 0, 1, TRUE}};
    const std::vector<std::string> described = Described("smslist from=2026,12,1,0,0,0 to=2026,12,16,23,59,59\n");
    ASSERT_EQ(1u, described.size());
    const std::string smsListBody = described[0];
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << c.count << " " << c.sent << " " << c.bufferSize);
        // Removes the previous case's rule, so the reply of this case is the one that answers.
        m_dev->GetScript().Clear();
        const Bytes reply = SmsReply(c.count, c.sent);
        m_dev->GetScript().Add(MakeRule("cmd=0x111307 status=1 body=" + Hex(reply.data(), reply.size())));
        std::vector<uint8_t> entries(c.bufferSize, 0xEE);
        FLK_SMS_LIST list;
        std::memset(&list, 0, sizeof list);
        // The list only points at the test's buffer, which must live until the entries have been
        // compared.
        list.pEntries = entries.data();
        list.dwEntriesSize = c.bufferSize;
        FLK_SMS_TIME from = {2026, 12, 1, 0, 0, 0, 0}, to = {2026, 12, 16, 23, 59, 59, 0};
        EXPECT_EQ(c.result, FLK_GetSmsListInfo(m_user, &from, &to, &list));
        // The error stays 0 even when the result is FALSE, so the return value alone tells whether
        // entries were copied.
        EXPECT_EQ(0u, FLK_GetLastError());
        EXPECT_EQ(sizeof(FLK_SMS_LIST), list.dwSize);
        // The device's count is reported even when nothing is copied. A caller can size a second
        // attempt from it: 10 entries need 10 * 20 + 1 = 201 bytes.
        EXPECT_EQ(c.count, list.dwCount);
        EXPECT_EQ(smsListBody, LastBody(0x111307));
        if (c.result == TRUE) {
            // Reads the words in host order, so the swap is checked along with the copy. The byte
            // at 4 shows that each entry went to its own slot.
            for (uint32_t i = 0; i < c.count; ++i) {
                uint32_t first;
                uint16_t at12;
                std::memcpy(&first, &entries[20 * i], 4);
                std::memcpy(&at12, &entries[20 * i + 12], 2);
                EXPECT_EQ(1000 + i, first);
                EXPECT_EQ(0x0102 + i, at12);
                EXPECT_EQ(i, entries[20 * i + 4]);
            }
        } else {
            EXPECT_EQ(std::vector<uint8_t>(c.bufferSize, 0xEE), entries) << "nothing copied";
        }
    }
}

TEST_F(PushRequestExport, DialParametersRoundTripAndTheMessageCommands)
{
    Bytes wire(292, 0);
    // The pattern gives neighbouring bytes different values, so a misplaced field shows. The
    // length word and bytes 2 and 3 are set by hand afterwards.
    for (size_t i = 3; i < wire.size(); ++i) {
        wire[i] = uint8_t(i * 7 + 1);
    }
    simdev::PutBe16(&wire[0], 292);
    wire[2] = 1;
    wire[3] = 0;  // no field of the record
    // The two address blocks hold real addresses, so that both directions are exact.
    const uint8_t a1[20] = {10, 0, 0, 1, 0x20, 0x01, 0x0d, 0xb8, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0x11};
    const uint8_t a2[20] = {192, 168, 0, 2, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0};
    std::memcpy(&wire[148], a1, 20);
    std::memcpy(&wire[172], a2, 20);
    // The blocks end at 148 + 20 = 168 and 172 + 20 = 192. The four bytes behind each are zeroed
    // in place of the pattern, as the round trip below compares all 292 bytes.
    std::memset(&wire[168], 0, 4);
    std::memset(&wire[192], 0, 4);
    m_dev->GetScript().Add(MakeRule("cmd=0x111302 status=1 body=" + Hex(wire.data(), wire.size())));
    m_dev->GetScript().Add(MakeRule("cmd=0x111303 status=1"));
    char selector[] = "AB";
    FLK_DIAL_PARAM dial;
    std::memset(&dial, 0, sizeof dial);
    ASSERT_EQ(TRUE, FLK_GetDialParam(m_user, selector, &dial)) << FLK_GetLastError();
    std::vector<std::string> want = Described("dialget selector=4142\ndialapi wire=" + Hex(wire.data(), wire.size()) + "\n");
    ASSERT_EQ(2u, want.size());
    EXPECT_EQ(want[0], LastBody(0x111302));
    // Compares the whole record, bytes between the fields included, which is why it was cleared
    // before the call.
    EXPECT_EQ(want[1], Hex(&dial, sizeof dial)) << "the reply in the application's form";
    EXPECT_EQ(532u, dial.dwSize);
    EXPECT_STREQ("10.0.0.1", dial.struAddress148.sIpV4);
    EXPECT_STREQ("2001:db8::11", dial.struAddress148.sIpV6);
    EXPECT_STREQ("192.168.0.2", dial.struAddress292.sIpV4);
    // The words arrive in network order: wire[18] is 18 * 7 + 1 = 127 and wire[19] is 134, so the
    // value is 0x7F86.
    EXPECT_EQ(uint16_t(wire[18] << 8 | wire[19]), dial.wValue18);
    EXPECT_EQ(uint16_t(wire[196] << 8 | wire[197]), dial.wValue436);
    ASSERT_EQ(TRUE, FLK_SetDialParam(m_user, selector, &dial)) << FLK_GetLastError();
    want = Described("dialset selector=4142 api=" + Hex(&dial, sizeof dial) + "\n");
    ASSERT_EQ(1u, want.size());
    EXPECT_EQ(want[0], LastBody(0x111303));
    // The two selector bytes are padded with zeros to 8, then the record follows unchanged: 8 +
    // 292 = 300 bytes.
    EXPECT_EQ("4142000000000000" + Hex(wire.data(), wire.size()), LastBody(0x111303)) << "the round trip";
    // One less than the 532 the read filled in, so the setter insists on the exact size.
    dial.dwSize = 531;
    EXPECT_EQ(FALSE, FLK_SetDialParam(m_user, selector, &dial));
    EXPECT_EQ(17u, FLK_GetLastError());
    // A reply that says it is of the new form but is not 292 bytes long.
    m_dev->GetScript().Clear();
    // The length word now reads 0x0120, which is 288, while the body still has 292 bytes. The
    // mismatch gives error 6.
    wire[1] = 0x20;
    m_dev->GetScript().Add(MakeRule("cmd=0x111302 status=1 body=" + Hex(wire.data(), wire.size())));
    EXPECT_EQ(FALSE, FLK_GetDialParam(m_user, selector, &dial));
    EXPECT_EQ(6u, FLK_GetLastError());

    // The reply is 4 + 32 + 140 = 176 bytes: four in front, the header from 4 and the text from
    // 36. The repeating letters show a shift between them.
    Bytes content(176, 0);
    for (size_t i = 0; i < content.size(); ++i) {
        content[i] = uint8_t('A' + i % 26);
    }
    m_dev->GetScript().Add(MakeRule("cmd=0x111309 status=1 body=" + Hex(content.data(), content.size())));
    m_dev->GetScript().Add(MakeRule("cmd=0x111308 status=1"));
    m_dev->GetScript().Add(MakeRule("cmd=0x11130C status=1"));
    FLK_SMS_CONTENT got;
    ASSERT_EQ(TRUE, FLK_GetSmsContent(m_user, 7, &got)) << FLK_GetLastError();
    EXPECT_EQ(Hex(&content[4], 32), Hex(got.sHeader, 32));
    EXPECT_EQ(Hex(&content[36], 140), Hex(got.sText, 140));
    // Sends back the record just read, so header and text pass through both directions.
    ASSERT_EQ(TRUE, FLK_SendSms(m_user, &got));
    FLK_SPRING_JPEG jpeg = {0x0102, 0x0304, 5, {6, 7, 8, 9, 10, 11, 12, 13, 14, 15}, 16};
    ASSERT_EQ(TRUE, FLK_SpringJPEGPicture(m_user, 2, &jpeg));
    // The description gets the raw bytes of the records as they lie in memory and works out the
    // wire form itself.
    want = Described("smsindex index=7\nsms record=" + Hex(&got, sizeof got) + "\njpeg channel=2 record=" +
                     Hex(&jpeg, sizeof jpeg) + "\n");
    ASSERT_EQ(3u, want.size());
    EXPECT_EQ(want[0], LastBody(0x111309));
    EXPECT_EQ(want[1], LastBody(0x111308));
    EXPECT_EQ(want[2], LastBody(0x11130C));
}

TEST_F(PushRequestExport, ThePushModeSettingKeepsItsFirstTwoBytes)
{
    FLK_PUSH_MODE_PARAM p;
    // Fills the bytes that the test does not set with 0xFF, to show that values there do not make
    // the call fail.
    std::memset(&p, 0xFF, sizeof p);
    p.byRecordMode = 1;
    p.byAlarmMode = 2;
    EXPECT_EQ(TRUE, FLK_SetPushModeParam(&p));
    EXPECT_EQ(0u, FLK_GetLastError());
    EXPECT_EQ(FALSE, FLK_SetPushModeParam(nullptr));
    EXPECT_EQ(17u, FLK_GetLastError());
}

}  // namespace
