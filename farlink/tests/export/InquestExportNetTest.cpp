// The interrogation-room one-shots against the simulated device: each row's
// command, request body and converted reply against inquest_export_vectors.py,
// the room-header and long forms by device version, the checks before any
// traffic, the device-version fallbacks, and the stream key.
#include <cstdlib>
#include <map>
#include <memory>
#include <set>

#include "FlkInquest.h"
#include "JobVectors.h"
#include "ExportTestSupport.h"

using namespace exporttest;

namespace {

// Runs the FLK_Inquest calls against a simulated device. A test opens a device of a chosen
// version, scripts its answer to a command with Rule, makes the call and then reads the device's
// recorded requests to see what was sent. The vector test does this for a whole table of cases,
// finding each call by name in Calls and passing it one common set of arguments. The time scale is
// set during static initialisation, ahead of any test, and SetUp stops a test if that failed.
const bool kScaled = setenv("FARLINK_TIME_SCALE", "0.1", 1) == 0;

// Devices before the main version number their sessions the old way.
std::string VersionProfile(uint32_t version)
{
    char text[200];
    std::snprintf(text, sizeof text, "base cipher\n%sversion 0x%08X\nbody-length 80\n", kAccount, version);
    // The boundary is exact: 0x0300209B gets the old session lines, 0x0300209C does not.
    return std::string(text) + (version < 0x0300209C ? "session-mode old\nsession-first 0x10005\n" : "");
}

// Holds the arguments of all the calls together, so that every row has one signature; a lambda
// picks out the ones its call takes. Results are raw bytes, and the rows returning a word cast out
// to a uint32_t pointer.
struct Args {
    int32_t user;
    uint8_t* room;
    uint8_t* record;
    uint32_t value;
    uint32_t value2;
    uint8_t* out;
};

using Call = std::function<int32_t(const Args&)>;

// The rows by the vectors' names; a getter's record is its output.
const std::map<std::string, Call>& Calls()
{
    // Built once, on first use. A new row also needs a vector case, because the vector test
    // compares the number of rows with the names it has seen.
    static const std::map<std::string, Call> calls = {
        {"GetCDRWScheme", [](const Args& a) { return FLK_InquestGetCDRWScheme(a.user, a.out); }},
        {"SetCDRWScheme", [](const Args& a) { return FLK_InquestSetCDRWScheme(a.user, a.record); }},
        {"DeleteFile", [](const Args& a) { return FLK_InquestDeleteFile(a.user, a.record); }},
        {"CDWByFile", [](const Args& a) { return FLK_InquestCDWByFile(a.user, a.record); }},
        {"GetCDWState", [](const Args& a) { return FLK_InquestGetCDWState(a.user, a.out); }},
        {"GetPIPStatus", [](const Args& a) { return FLK_InquestGetPIPStatus(a.user, a.out); }},
        {"SetPIPStatus", [](const Args& a) { return FLK_InquestSetPIPStatus(a.user, a.record); }},
        {"SetSecretKey", [](const Args& a) { return FLK_InquestSetSecretKey(a.user, a.record); }},
        {"GetSystemInfo", [](const Args& a) { return FLK_InquestGetSystemInfo(a.user, a.out); }},
        {"SetSystemInfo", [](const Args& a) { return FLK_InquestSetSystemInfo(a.user, a.record); }},
        {"DeleteFile_V30", [](const Args& a) { return FLK_InquestDeleteFile_V30(a.user, a.room, a.record); }},
        {"GetPIPStatus_V30", [](const Args& a) { return FLK_InquestGetPIPStatus_V30(a.user, a.room, a.out); }},
        {"SetPIPStatus_V30", [](const Args& a) { return FLK_InquestSetPIPStatus_V30(a.user, a.room, a.record); }},
        {"GetPIPStatus_V40", [](const Args& a) { return FLK_InquestGetPIPStatus_V40(a.user, a.room, a.out); }},
        {"SetPIPStatus_V40", [](const Args& a) { return FLK_InquestSetPIPStatus_V40(a.user, a.room, a.record); }},
        {"GetCDWState_V30", [](const Args& a) { return FLK_InquestGetCDWState_V30(a.user, a.room, a.out); }},
        {"StartCDW", [](const Args& a) { return FLK_InquestStartCDW(a.user, a.value); }},
        {"StopCDW", [](const Args& a) { return FLK_InquestStopCDW(a.user, a.value); }},
        {"StartCDW_V30", [](const Args& a) { return FLK_InquestStartCDW_V30(a.user, a.room, a.value); }},
        {"StopCDW_V30", [](const Args& a) { return FLK_InquestStopCDW_V30(a.user, a.room, a.value); }},
        {"StreamEncrypt", [](const Args& a) { return FLK_InquestStreamEncrypt(a.user, a.value, a.value2); }},
        {"GetEncryptState",
         [](const Args& a) { return FLK_InquestGetEncryptState(a.user, a.value, reinterpret_cast<uint32_t*>(a.out)); }},
        {"CheckSecretKey",
         [](const Args& a) { return FLK_InquestCheckSecretKey(a.user, reinterpret_cast<uint32_t*>(a.out)); }},
        {"SendMessage", [](const Args& a) { return FLK_InquestSendMessage(a.user, a.room, a.record); }},
        {"GetDeviceVersion", [](const Args& a) { return FLK_InquestGetDeviceVersion(a.user, a.out); }},
    };
    return calls;
}

// Keeps at most one device and one login at a time. Logout always comes before the device is
// destroyed, both when Open replaces it and in TearDown, so the logout still has its peer. The
// base fixture is taken down last.
class InquestExport : public Started {
protected:
    void SetUp() override
    {
        ASSERT_TRUE(kScaled);
        Started::SetUp();
    }
    // Can be called repeatedly in a test. Each call starts with a new device, so neither scripted
    // rules nor recorded requests carry over from the previous one.
    void Open(uint32_t version)
    {
        if (m_user >= 0) {
            EXPECT_EQ(TRUE, FLK_Logout(m_user));
        }
        m_device.reset(new simdev::Device(Options(VersionProfile(version))));
        m_user = FLK_Login_V30("127.0.0.2", m_device->TcpPort(), kUser, kPassword, nullptr);
        ASSERT_GE(m_user, 0) << FLK_GetLastError();
    }
    void TearDown() override
    {
        if (m_user >= 0) {
            EXPECT_EQ(TRUE, FLK_Logout(m_user));
        }
        m_device.reset();
        Started::TearDown();
    }
    // Rules add up until the script is cleared, which is why tests that change an answer clear it
    // first.
    void Rule(const std::string& text) { m_device->GetScript().Add(MakeRule(text)); }
    // Every command request the device saw after the login.
    size_t Commands()
    {
        size_t n = 0;
        for (const simdev::Request& r : m_device->GetRecorder().Requests()) {
            // Requests of other kinds are left out of the count.
            n += r.head.kind == simdev::HeadKind::Command ? 1 : 0;
        }
        return n;
    }

    std::unique_ptr<simdev::Device> m_device;
    // Negative means no login, so Open and TearDown have nothing to log out.
    int32_t m_user = -1;
};

TEST_F(InquestExport, EveryRowSendsItsBodyAndConvertsItsReply)
{
    const std::vector<jobtest::VectorCase> cases = jobtest::LoadVectors("inquest_export.vec");
    // Without this check, an empty or badly cut vector file would let the loop pass with little or
    // nothing tested.
    ASSERT_GT(cases.size(), 40u);
    std::set<std::string> seen;
    uint32_t version = 0;
    for (const jobtest::VectorCase& c : cases) {
        SCOPED_TRACE(c.name);
        // Neighbouring cases of the same version share a login; a new device is opened only when
        // the version changes.
        if (c.Number("version") != version) {
            version = c.Number("version");
            Open(version);
        }
        const uint32_t command = c.Number("command");
        const std::string reply = c.Text("reply");
        char rule[64];
        std::snprintf(rule, sizeof rule, "cmd=0x%X status=1", command);
        // Removes the previous case's rule, which could otherwise answer this case if both use the
        // same command.
        m_device->GetScript().Clear();
        Rule(std::string(rule) + (reply.empty() ? "" : " body=" + reply));
        std::vector<uint8_t> record = c.Bytes("record");
        const std::vector<uint8_t> want = c.Bytes("want");
        // Sixteen bytes more than the expected reply, all 0xEE, serve as a guard area that is
        // checked after the call.
        std::vector<uint8_t> out(want.size() + 16, 0xEE);
        uint8_t room = uint8_t(c.Number("room"));
        const auto call = Calls().find(c.Text("export"));
        ASSERT_NE(call, Calls().end());
        seen.insert(call->first);
        // Cases sharing a device also share its recorder, so the check is for exactly one request
        // more than before, not for one in total.
        const size_t before = RequestsFor(*m_device, command).size();
        // A case without a record passes null; getters take their buffer from out instead.
        uint8_t* const in = record.empty() ? nullptr : record.data();
        const int32_t rc = call->second(Args{m_user, &room, in, c.Number("value"), c.Number("value2"), out.data()});
        ASSERT_EQ(TRUE, rc) << FLK_GetLastError();
        const std::vector<simdev::Request> sent = RequestsFor(*m_device, command);
        ASSERT_EQ(before + 1, sent.size());
        EXPECT_EQ(c.Text("body"), simdev::ToHex(sent.back().body));
        // The output is the converted reply, and nothing past it is touched.
        EXPECT_EQ(c.Text("want"), simdev::ToHex(simdev::Bytes(out.begin(), out.begin() + long(want.size()))));
        EXPECT_EQ(std::vector<uint8_t>(16, 0xEE), std::vector<uint8_t>(out.end() - 16, out.end()));
    }
    // Names missing from the table have already failed above, so equal sizes mean that every row
    // was used by at least one case.
    EXPECT_EQ(Calls().size(), seen.size());
}

TEST_F(InquestExport, TheLongPictureInPictureSendsSevenHundredSixtyEightBytes)
{
    Open(0x04012E05);
    Rule("cmd=0x30D2E status=1");
    std::vector<uint8_t> status(744, 0);
    // The size word is little-endian: 744 is 0x02E8, stored as E8 then 02.
    status[0] = 0xE8;  // 744, its own size word
    status[1] = 0x02;
    uint8_t room = 3;
    ASSERT_EQ(TRUE, FLK_InquestSetPIPStatus_V40(m_user, &room, status.data())) << FLK_GetLastError();
    ASSERT_EQ(1u, RequestsFor(*m_device, 0x30D2E).size());
    // The body is the 744-byte record plus 24 more bytes, and its first byte is the room number.
    EXPECT_EQ(768u, RequestsFor(*m_device, 0x30D2E)[0].body.size());
    EXPECT_EQ(3, RequestsFor(*m_device, 0x30D2E)[0].body[0]);
    // A long record whose size word is not 744 is the converter's to refuse, and nothing is sent.
    status[0] = 0xE9;
    EXPECT_EQ(FALSE, FLK_InquestSetPIPStatus_V40(m_user, &room, status.data()));
    EXPECT_EQ(17u, FLK_GetLastError());
    EXPECT_EQ(1u, RequestsFor(*m_device, 0x30D2E).size());
}

TEST_F(InquestExport, TheDeleteFormsFollowTheVersion)
{
    std::vector<uint8_t> list(812, 0);
    // A non-zero first byte makes the list count as filled; an all-zero list is refused before
    // sending, as a later test shows.
    list[0] = 1;
    uint8_t room = 2;
    // Two adjacent versions around the boundary. The newer one sends 836 bytes, the 812-byte list
    // plus 24, under its own command; the older one sends just 812.
    const struct {
        uint32_t version;
        uint32_t command;
        size_t bytes;
    } rows[] = {{0x0300209C, 0x30D22, 836}, {0x0300209B, 0x30D0A, 812}};
    for (const auto& r : rows) {
        SCOPED_TRACE(r.version);
        Open(r.version);
        char rule[40];
        std::snprintf(rule, sizeof rule, "cmd=0x%X status=1", r.command);
        Rule(rule);
        ASSERT_EQ(TRUE, FLK_InquestDeleteFile_V30(m_user, &room, list.data())) << FLK_GetLastError();
        ASSERT_EQ(1u, RequestsFor(*m_device, r.command).size());
        EXPECT_EQ(r.bytes, RequestsFor(*m_device, r.command)[0].body.size());
    }
}

TEST_F(InquestExport, TheDeviceVersionFallsBackToTheBurnSchemeAndThenToZero)
{
    Open(0x0300209C);
    // Starts from nines, so an expected 0.0 can only come from the call having written it.
    uint8_t version[4] = {9, 9, 9, 9};
    // Neither command known (status 13: not supported): 0.0, TRUE.
    Rule("cmd=0x30D28 status=13");
    Rule("cmd=0x20C00 status=13");
    ASSERT_EQ(TRUE, FLK_InquestGetDeviceVersion(m_user, version)) << FLK_GetLastError();
    EXPECT_EQ("00000000", Hex(version, 4));
    // The burn scheme known: 1.1.
    m_device->GetScript().Clear();
    Rule("cmd=0x30D28 status=13");
    // The body is given in hex, two digits a byte, so 736 zeros make a 368-byte reply.
    Rule("cmd=0x20C00 status=1 body=" + std::string(368 * 2, '0'));
    ASSERT_EQ(TRUE, FLK_InquestGetDeviceVersion(m_user, version)) << FLK_GetLastError();
    EXPECT_EQ("01010000", Hex(version, 4));
    // Another failure is a failure.
    m_device->GetScript().Clear();
    // Only status 13 leads to the fallback. Status 12 on the first command must end the call with
    // error 19, so the second command is not scripted here.
    Rule("cmd=0x30D28 status=12");
    EXPECT_EQ(FALSE, FLK_InquestGetDeviceVersion(m_user, version));
    EXPECT_EQ(19u, FLK_GetLastError());
}

TEST_F(InquestExport, NullRecordsAndEmptyListsAreRefusedBeforeAnyTraffic)
{
    Open(0x0300209C);
    // Taken after the login, so its own commands are already included. Equality at the end shows
    // that none of the refused calls reached the device.
    const size_t before = Commands();
    std::vector<uint8_t> empty(812, 0);
    std::vector<uint8_t> record(1024, 0);
    uint8_t room = 1;
    const struct {
        const char* what;
        std::function<int32_t()> call;
    } rows[] = {
        {"scheme", [&] { return FLK_InquestGetCDRWScheme(m_user, nullptr); }},
        {"empty delete list", [&] { return FLK_InquestDeleteFile(m_user, empty.data()); }},
        {"empty burn list", [&] { return FLK_InquestCDWByFile(m_user, empty.data()); }},
        {"delete without room", [&] { return FLK_InquestDeleteFile_V30(m_user, nullptr, record.data()); }},
        {"empty list with room", [&] { return FLK_InquestDeleteFile_V30(m_user, &room, empty.data()); }},
        {"check key", [&] { return FLK_InquestCheckSecretKey(m_user, nullptr); }},
        {"encrypt state", [&] { return FLK_InquestGetEncryptState(m_user, 1, nullptr); }},
        {"message", [&] { return FLK_InquestSendMessage(m_user, &room, nullptr); }},
        {"burn start without room", [&] { return FLK_InquestStartCDW_V30(m_user, nullptr, 1); }},
        {"long status", [&] { return FLK_InquestGetPIPStatus_V40(m_user, &room, nullptr); }},
        {"version", [&] { return FLK_InquestGetDeviceVersion(m_user, nullptr); }},
        {"stream key", [&] { return FLK_SetSDKSecretKey(m_user, nullptr); }},
    };
    for (const auto& r : rows) {
        SCOPED_TRACE(r.what);
        EXPECT_EQ(FALSE, r.call());
        EXPECT_EQ(17u, FLK_GetLastError());
    }
    // A handle that was not logged in gives 102 rather than 17, although the buffer itself is
    // valid.
    EXPECT_EQ(FALSE, FLK_InquestGetSystemInfo(m_user + 1, record.data()));
    EXPECT_EQ(102u, FLK_GetLastError());
    EXPECT_EQ(before, Commands());
}

TEST_F(InquestExport, TheStreamKeyIsStoredWithoutTouchingTheLastError)
{
    Open(0x0300209C);
    // Plants error 17 so that the next check means something: the successful call must leave it
    // standing rather than reset it to 0.
    EXPECT_EQ(FALSE, FLK_SetSDKSecretKey(m_user, nullptr));
    EXPECT_EQ(17u, FLK_GetLastError());
    EXPECT_EQ(TRUE, FLK_SetSDKSecretKey(m_user, "0123456789abcdef"));
    EXPECT_EQ(17u, FLK_GetLastError());
}

}  // namespace
