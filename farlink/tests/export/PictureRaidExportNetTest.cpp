// Pictures, video effects and disk arrays through the exports against the
// simulated device: the picture upload's body and file, the record checks, the
// screen-picture value's byte order by version, the level tables, the list
// reads with their bounds, the array size's word order, the two forms of the
// extended virtual disk, and the fast configuration's name.
#include <cstdlib>
#include <fstream>
#include <memory>

#include "Channels.h"
#include "FlkPicUpload.h"
#include "FlkRaid.h"
#include "Jobs.h"
#include "ExportTestSupport.h"

using namespace exporttest;
using simdev::Bytes;

namespace {

// The variable is set while the program's statics are initialised, so it is in place before a test
// body runs, and it replaces a value that was already in the environment. SetUp asserts on the
// flag, so a failed setenv shows up there.
const bool kScaled = setenv("FARLINK_TIME_SCALE", "0.1", 1) == 0;

// Devices before the main version number their sessions the old way.
std::string VersionProfile(uint32_t version)
{
    char text[200];
    std::snprintf(text, sizeof text, "base cipher\n%sversion 0x%08X\nbody-length 80\n", kAccount, version);
    // The two session lines go only to versions below 0x0300209C: 0x0300209B gets them, while
    // 0x0300209C itself, the default of Open, does not.
    return std::string(text) + (version < 0x0300209C ? "session-mode old\nsession-first 0x10005\n" : "");
}

Bytes Pattern(size_t n, uint8_t seed)
{
    Bytes b(n);
    for (size_t i = 0; i < n; ++i) {
        // The low byte of i * 7 repeats after 256 bytes, so i >> 8 is added to make the blocks
        // differ. With seed 3, byte 0 is 3 and byte 256 is 3 + 1792 + 1, which is 4 in eight bits.
        // A block that lands in the wrong place therefore shows in the comparison.
        b[i] = uint8_t(seed + i * 7 + (i >> 8));
    }
    return b;
}

std::string HexOf(const Bytes& b) { return simdev::ToHex(b); }

// Holds one device and one user at a time. A test calls Open, adds its rules, makes the export
// calls and reads the recorded requests back. The rules have to be in the script before the call
// that needs them.
class DeviceExport : public Started {
protected:
    void SetUp() override
    {
        ASSERT_TRUE(kScaled);
        Started::SetUp();
    }
    void Open(uint32_t version = 0x0300209C)
    {
        // A test may call Open again for another version. The old user logs out while the old
        // device still runs; only then is the device replaced, and its script and recorded
        // requests go with it.
        if (m_user >= 0) {
            EXPECT_EQ(TRUE, FLK_Logout(m_user));
        }
        m_device.reset(new simdev::Device(Options(VersionProfile(version))));
        m_user = FLK_Login_V30("127.0.0.2", m_device->TcpPort(), kUser, kPassword, nullptr);
        // A fatal assertion here returns from Open but not from the test that called it. After a
        // failed login m_user is negative, so the logouts in Open and TearDown are skipped.
        ASSERT_GE(m_user, 0) << FLK_GetLastError();
    }
    void TearDown() override
    {
        if (m_user >= 0) {
            EXPECT_EQ(TRUE, FLK_Logout(m_user));
        }
        // The logout above needs a device that still answers, so the device goes after it and the
        // base fixture comes down last.
        m_device.reset();
        if (!m_file.empty()) {
            std::remove(m_file.c_str());
        }
        Started::TearDown();
    }
    void Rule(const std::string& text) { m_device->GetScript().Add(MakeRule(text)); }
    std::vector<simdev::Request> Sent(uint32_t command) { return RequestsFor(*m_device, command); }
    std::string LastBody(uint32_t command)
    {
        std::vector<simdev::Request> r = Sent(command);
        return r.empty() ? "<none>" : HexOf(r.back().body);
    }

    std::unique_ptr<simdev::Device> m_device;
    int32_t m_user = -1;
    std::string m_file;
};

// --- video effect ---

TEST_F(DeviceExport, TheLevelsTravelAsTheDeviceBytesAndComeBack)
{
    Open();
    Rule("cmd=0x30008 status=1");
    // The body is the channel as a big-endian word and then one byte for each level. Levels 0, 5,
    // 10 and 11 become 00, 64, ff and ff, so 11 is held at the top value. The second call shows
    // that level 1 also becomes 00.
    ASSERT_EQ(TRUE, FLK_SetVideoEffect(m_user, 1, 0, 5, 10, 11)) << FLK_GetLastError();
    EXPECT_EQ("000000010064ffff", LastBody(0x30008));
    // Every level once: 1..10 and above.
    ASSERT_EQ(TRUE, FLK_SetVideoEffect(m_user, 2, 1, 6, 9, 200));
    EXPECT_EQ("000000020080e0ff", LastBody(0x30008));

    // The replies sit on the edges of the ranges. 0x19 and 0x31 both read as level 2 while 0x32 is
    // already 3, and 0xc0 and 0xdf both read as 8 while 0xe0 is 9. Reading thus accepts values
    // that setting does not produce.
    const struct {
        const char* reply;
        uint32_t levels[4];
    } rows[] = {
        {"00197fff", {1, 2, 5, 10}},
        {"3132a0df", {2, 3, 7, 8}},
        {"4b64c0e0", {4, 5, 8, 9}},
    };
    for (const auto& r : rows) {
        SCOPED_TRACE(r.reply);
        m_device->GetScript().Clear();
        Rule(std::string("cmd=0x30007 status=1 body=") + r.reply);
        // No level is 99, so an output the call left alone cannot pass for a result.
        uint32_t b = 99, c = 99, s = 99, h = 99;
        ASSERT_EQ(TRUE, FLK_GetVideoEffect(m_user, 4, &b, &c, &s, &h)) << FLK_GetLastError();
        EXPECT_EQ("00000004", LastBody(0x30007));
        EXPECT_EQ(r.levels[0], b);
        EXPECT_EQ(r.levels[1], c);
        EXPECT_EQ(r.levels[2], s);
        EXPECT_EQ(r.levels[3], h);
        // Missing outputs are skipped.
        uint32_t only = 0;
        ASSERT_EQ(TRUE, FLK_GetVideoEffect(m_user, 4, nullptr, nullptr, &only, nullptr));
        EXPECT_EQ(r.levels[2], only);
    }
    // One reply is a byte short and the other a byte long. Both are refused with 6, so the reply
    // must be exactly four bytes.
    for (const char* wrong : {"001900", "00197fff00"}) {
        SCOPED_TRACE(wrong);
        m_device->GetScript().Clear();
        Rule(std::string("cmd=0x30007 status=1 body=") + wrong);
        uint32_t b = 0;
        EXPECT_EQ(FALSE, FLK_GetVideoEffect(m_user, 4, &b, nullptr, nullptr, nullptr));
        EXPECT_EQ(6u, FLK_GetLastError());
    }
}

TEST_F(DeviceExport, TheLiveViewFormsAskTheLiveViewEngine)
{
    Open();
    uint32_t b = 0, c = 0, s = 0, h = 0;
    // This form refuses a null output, where FLK_GetVideoEffect skips it. No live view was started
    // in this test, yet the answer is 17 and not 12, so the outputs are checked before the handle.
    EXPECT_EQ(FALSE, FLK_ClientGetVideoEffect(0, &b, &c, nullptr, &h));
    EXPECT_EQ(17u, FLK_GetLastError());
    // No live view at the handle: the engine's answers.
    EXPECT_EQ(FALSE, FLK_ClientGetVideoEffect(3, &b, &c, &s, &h));
    EXPECT_EQ(12u, FLK_GetLastError());
    EXPECT_EQ(FALSE, FLK_ClientSetVideoEffect(3, 1, 2, 3, 4));
    EXPECT_EQ(12u, FLK_GetLastError());
    EXPECT_EQ(FALSE, FLK_ClientSetVideoEffect(-1, 1, 2, 3, 4));
    EXPECT_EQ(0u, Sent(0x30008).size());
}

// --- pictures ---

TEST_F(DeviceExport, APictureUploadSendsItsBodyAndThenTheFile)
{
    Open();
    auto log = std::make_shared<simdev::UploadLog>();
    simdev::UploadSinkSpec sink;
    // The sink takes the expected file length from byte 16 of the request, the same place where
    // the body below has it.
    sink.totalAt = 16;
    sink.askType = 24;
    sink.endType = 1;
    sink.askFirst = false;
    simdev::Rule r = simdev::AnyBodyJobRule(0x11131A, {});
    // The rule takes any content, but only a body of 80 bytes.
    r.bodySize = 80;
    r.content = simdev::ContentKind::Channel;
    r.channel = simdev::UploadSink(log, sink);
    m_device->GetScript().Add(r);
    const Bytes content = Pattern(2500, 3);
    // The process id keeps test programs that run side by side apart. The path is a member so that
    // TearDown removes the file even when an assertion ends the test early.
    m_file = "/tmp/flkpic-" + std::to_string(getpid()) + ".jpg";
    {
        // The inner block closes the stream, which flushes the content before the upload opens the
        // file.
        std::ofstream f(m_file, std::ios::binary);
        f.write(reinterpret_cast<const char*>(content.data()), std::streamsize(content.size()));
    }
    FLK_PICTURE_UPLOAD up;
    // Bytes of the record that are not set below stay 0xA5, while the expected body has zeros
    // there. The comparison therefore fails if the record is copied out as it stands.
    std::memset(&up, 0xA5, sizeof up);
    up.dwSize = 80;
    up.byValue4 = 4, up.byValue5 = 5, up.byValue8 = 8, up.byValue9 = 9;
    up.wValue12 = 0x1213, up.wValue14 = 0x1415;
    for (int i = 0; i < 32; ++i) {
        // All 32 bytes are letters, a to z and then a to f, with no terminator, so the upload has
        // to take the whole field and not stop at a zero.
        up.byName[i] = uint8_t('a' + i % 26);
    }
    up.dwValue48 = 0x48495051;
    const int32_t h = FLK_PicUpload(m_user, m_file.c_str(), &up);
    ASSERT_GE(h, 0) << FLK_GetLastError();
    ASSERT_TRUE(WaitUntil([&] { return FLK_GetPicUploadState(h) == 1; })) << FLK_GetPicUploadState(h);
    EXPECT_EQ(100, FLK_GetPicUploadProgress(h));
    // The body as the record says, with the file's length the session puts at 16.
    Bytes body(80, 0);
    // The length takes bytes 16 to 19, here 2500 as 000009c4. The name therefore follows at 20 to
    // 51 and the last word at 52. Numbers are big-endian.
    simdev::PutBe32(&body[0], 80);
    body[4] = 4, body[5] = 5, body[8] = 8, body[9] = 9;
    simdev::PutBe16(&body[12], 0x1213);
    simdev::PutBe16(&body[14], 0x1415);
    simdev::PutBe32(&body[16], uint32_t(content.size()));
    std::memcpy(&body[20], up.byName, 32);
    simdev::PutBe32(&body[52], 0x48495051);
    ASSERT_EQ(1u, log->Uploads().size());
    EXPECT_EQ(HexOf(body), HexOf(log->Uploads()[0].request));
    EXPECT_EQ(content, log->Uploads()[0].data);
    EXPECT_EQ(TRUE, FLK_CloseUploadHandle(h));

    up.dwSize = 79;
    EXPECT_EQ(-1, FLK_PicUpload(m_user, m_file.c_str(), &up));
    EXPECT_EQ(17u, FLK_GetLastError());
    FLK_PICTURE_PREVIEW preview = {};
    preview.dwSize = 52;
    EXPECT_EQ(-1, FLK_StartPicPreview(m_user, &preview, nullptr, nullptr));
    EXPECT_EQ(6u, FLK_GetLastError());
    FLK_DVCS_UPGRADE dvcs = {};
    // The same record with its size of 55 gives 6 from the start and 17 from the stop, so the two
    // calls do not share one error for it.
    dvcs.dwSize = 55;
    EXPECT_EQ(-1, FLK_StartUpgrade(m_user, &dvcs, nullptr, nullptr));
    EXPECT_EQ(6u, FLK_GetLastError());
    EXPECT_EQ(FALSE, FLK_StopUpgrade(m_user, &dvcs, 0));
    EXPECT_EQ(17u, FLK_GetLastError());
    FLK_PIC_VIEW_REQUEST view = {};
    view.dwSize = 181;
    EXPECT_EQ(FALSE, FLK_PicViewRequest(m_user, &view));
    EXPECT_EQ(6u, FLK_GetLastError());
    EXPECT_EQ(-1, FLK_StartNetworkFlowTest(m_user, nullptr, nullptr, nullptr));
    EXPECT_EQ(17u, FLK_GetLastError());
}

TEST_F(DeviceExport, TheScreenPictureValueFollowsTheVersionAndThePictureViewBodyHasItsAddress)
{
    // Older devices take the picture stream on a command of their own.
    const struct {
        uint32_t version;
        uint32_t command;
        // The old body is the value 3 in the client's little-endian order. The new one begins with
        // its own length, 0x38, which is 56: two words and 48 zero bytes, the 96 hex digits here.
        std::string body;
    } rows[] = {{0x04001000, 0x1119B0, "03000000"}, {0x040028C1, 0x1119D0, "0000003800000003" + std::string(96, '0')}};
    for (const auto& r : rows) {
        SCOPED_TRACE(r.version);
        Open(r.version);
        m_device->GetScript().Add(simdev::AnyBodyJobRule(r.command, {}));
        const int32_t h = FLK_StartScreenPic(m_user, 3, nullptr, nullptr);
        ASSERT_GE(h, 0) << FLK_GetLastError();
        // The old command's body is the value alone, as the client holds it.
        EXPECT_EQ(r.body, LastBody(r.command));
        EXPECT_EQ(TRUE, FLK_StopScreenPic(h));
    }
    // The device of the last row, version 0x040028C1, is still open, so the view request goes out
    // on 0x1119D0. The row's rule has to go first because it answers the same command as a job.
    m_device->GetScript().Clear();
    Rule("cmd=0x1119D0 status=1");
    FLK_PIC_VIEW_REQUEST view = {};
    view.dwSize = 180;
    std::strcpy(view.sIpV4, "10.1.2.3");
    view.wPort = 8000;
    view.byValue150 = 7;
    ASSERT_EQ(TRUE, FLK_PicViewRequest(m_user, &view)) << FLK_GetLastError();
    const std::string body = LastBody(0x1119D0);
    // 120 hex digits are 60 bytes, the 0x3c at the front of the body. The address text is packed
    // into four bytes after it. Digit 56 is byte 28, where port 8000 stands as 1f40 with the
    // single byte 7 behind it.
    ASSERT_EQ(120u, body.size());
    EXPECT_EQ("0000003c0a010203", body.substr(0, 16));
    EXPECT_EQ("1f4007", body.substr(56, 6));
}

// --- disk arrays ---

Bytes ListReply(uint32_t count, size_t entries, size_t entry)
{
    // The count and the number of entries are separate arguments, so a reply can claim more or
    // fewer entries than it carries.
    Bytes r(4 + entries * entry);
    simdev::PutBe32(r.data(), count);
    for (size_t i = 4; i < r.size(); ++i) {
        r[i] = uint8_t(i);
    }
    return r;
}

TEST_F(DeviceExport, AListReplyMustHoldExactlyItsCountAndFitTheList)
{
    Open();
    using Read = std::function<int32_t(uint32_t*)>;
    // The reads go through plain words so that one buffer with a fill pattern serves all three
    // list types.
    const Read pd = [&](uint32_t* o) { return FLK_GetPDList(m_user, reinterpret_cast<FLK_PD_LIST*>(o)); };
    const Read arrays = [&](uint32_t* o) { return FLK_GetArrayList(m_user, reinterpret_cast<FLK_ARRAY_LIST*>(o)); };
    const Read vd = [&](uint32_t* o) { return FLK_GetVDList(m_user, reinterpret_cast<FLK_VD_LIST*>(o)); };
    const struct {
        const char* what;
        uint32_t command;
        uint32_t count;
        size_t entries;
        size_t entry;
        Read call;
        bool ok;
    } rows[] = {
        {"three disks", 0x111123, 3, 3, 172, pd, true},
        {"count 2 for three disks", 0x111123, 2, 3, 172, pd, false},
        {"no disks", 0x111123, 0, 0, 172, pd, true},
        {"eight arrays", 0x111105, 8, 8, 192, arrays, true},
        {"128 virtual disks", 0x111114, 128, 128, 144, vd, true},
        {"129 virtual disks", 0x111114, 129, 129, 144, vd, false},
    };
    // 33800 bytes for the list and four words behind it. The last word lies in that margin, and
    // the refused rows check that it keeps its fill value.
    std::vector<uint32_t> out(33800 / 4 + 4);
    for (const auto& r : rows) {
        SCOPED_TRACE(r.what);
        m_device->GetScript().Clear();
        char rule[40];
        std::snprintf(rule, sizeof rule, "cmd=0x%X status=1 body=", r.command);
        Rule(rule + HexOf(ListReply(r.count, r.entries, r.entry)));
        std::fill(out.begin(), out.end(), 0xEEEEEEEEu);
        const int32_t rc = r.call(out.data());
        if (r.ok) {
            ASSERT_EQ(TRUE, rc) << FLK_GetLastError();
            // The second word of the list is the count. Of the first word the test asks only that
            // the call has written it.
            EXPECT_EQ(r.count, out[1]);
            EXPECT_NE(0xEEEEEEEEu, out[0]);
        } else {
            EXPECT_EQ(FALSE, rc);
            EXPECT_EQ(6u, FLK_GetLastError());
            // Nothing is written.
            EXPECT_EQ(0xEEEEEEEEu, out[0]);
            EXPECT_EQ(0xEEEEEEEEu, out[1]);
            EXPECT_EQ(0xEEEEEEEEu, out.back());
        }
    }
    EXPECT_EQ(FALSE, FLK_GetPDList(m_user, nullptr));
    EXPECT_EQ(17u, FLK_GetLastError());
}

TEST_F(DeviceExport, TheArraySizeSwapsItsWordsAndTheSpaceListTakesItsEntries)
{
    Open();
    Rule("cmd=0x111107 status=1 body=0000000100000002");
    uint8_t param[53] = {};
    uint32_t size[2] = {0, 0};
    ASSERT_EQ(TRUE, FLK_CalcArraySize(m_user, param, size)) << FLK_GetLastError();
    // The reply carries the words 1 and 2, and the caller gets 2 in size[0] and 1 in size[1].
    EXPECT_EQ(2u, size[0]);
    EXPECT_EQ(1u, size[1]);
    EXPECT_EQ(72u, Sent(0x111107).at(0).body.size());
    EXPECT_EQ(FALSE, FLK_CalcArraySize(m_user, param, nullptr));
    EXPECT_EQ(17u, FLK_GetLastError());

    Bytes space(4 + 2 * 16, 0);
    // The count is a single byte at the front of a four-byte head, followed by 16 bytes for each
    // entry.
    space[0] = 2;
    for (size_t i = 4; i < space.size(); ++i) {
        space[i] = uint8_t(i);
    }
    Rule("cmd=0x111116 status=1 body=" + HexOf(space));
    FLK_ARRAY_SPACE_ALLOC_INFO info;
    std::memset(&info, 0xEE, sizeof info);
    ASSERT_EQ(TRUE, FLK_GetArraySpaceAlloc(m_user, 9, &info)) << FLK_GetLastError();
    EXPECT_EQ("00000009", LastBody(0x111116));
    EXPECT_EQ(2, info.byArraySpaceNum);
    // The record was filled with 0xEE and the reply has two entries, so a zero in the third shows
    // that the call clears what it does not fill.
    EXPECT_EQ(0, info.struArraySpaceInfo[2][0]);
    m_device->GetScript().Clear();
    // Now the count says three while the bytes still hold two entries, and the reply is refused.
    space[0] = 3;
    Rule("cmd=0x111116 status=1 body=" + HexOf(space));
    EXPECT_EQ(FALSE, FLK_GetArraySpaceAlloc(m_user, 9, &info));
    EXPECT_EQ(6u, FLK_GetLastError());
}

TEST_F(DeviceExport, TheExtendedVirtualDiskHasTwoFormsAndTheOneShotsLeaveTheLastError)
{
    std::vector<uint8_t> ex(292, 0);
    for (size_t i = 0; i < ex.size(); ++i) {
        ex[i] = uint8_t(i);
    }
    ex[0] = 1, ex[1] = ex[2] = ex[3] = 0;  // the kind of the extended form
    const struct {
        // The two versions differ by one, which fixes the switch: up to 0x04012E04 the short body
        // of 44 bytes, from 0x04012E05 the long one of 292.
        uint32_t version;
        uint32_t command;
        size_t bytes;
    } rows[] = {{0x04012E04, 0x111111, 44}, {0x04012E05, 0x11621C, 292}};
    for (const auto& r : rows) {
        SCOPED_TRACE(r.version);
        Open(r.version);
        char rule[40];
        std::snprintf(rule, sizeof rule, "cmd=0x%X status=1", r.command);
        Rule(rule);
        ASSERT_EQ(TRUE, FLK_CreateVDEx(m_user, ex.data())) << FLK_GetLastError();
        ASSERT_EQ(1u, Sent(r.command).size());
        EXPECT_EQ(r.bytes, Sent(r.command)[0].body.size());
    }
    // The old form is the extended record's bytes 4..31 as the 28-byte parameter.
    Open(0x04012E04);
    Rule("cmd=0x111111 status=1");
    ASSERT_EQ(TRUE, FLK_CreateVDEx(m_user, ex.data()));
    const Bytes viaEx = Sent(0x111111).at(0).body;
    ASSERT_EQ(TRUE, FLK_CreateVD(m_user, &ex[4]));
    EXPECT_EQ(HexOf(viaEx), HexOf(Sent(0x111111).at(1).body));
    EXPECT_EQ(FALSE, FLK_CreateVDEx(m_user + 1, ex.data()));
    EXPECT_EQ(102u, FLK_GetLastError());

    // A one-shot's success keeps the error that was there.
    Rule("cmd=0x111112 status=1");
    // The refused call is there to leave 17 behind. The successful delete after it must not reset
    // it to 0.
    EXPECT_EQ(FALSE, FLK_SetSpareDisk(m_user, nullptr));
    EXPECT_EQ(17u, FLK_GetLastError());
    EXPECT_EQ(TRUE, FLK_DelVD(m_user, 5));
    EXPECT_EQ(17u, FLK_GetLastError());
    EXPECT_EQ("00000005", LastBody(0x111112));
}

TEST_F(DeviceExport, TheFastConfigurationSendsSixteenCharactersOfItsName)
{
    Open();
    // The device takes only the first sixteen characters as the body.
    const std::string first16 = "ABCDEFGHIJKLMNOP";
    // The rule is tied to these sixteen bytes, while the name passed below has twenty characters.
    m_device->GetScript().Add(simdev::JobRule(0x111106, Bytes(first16.begin(), first16.end()), {}));
    const int32_t h = FLK_RaidFastConfig(m_user, "ABCDEFGHIJKLMNOPQRST");
    ASSERT_GE(h, 0) << FLK_GetLastError();
    EXPECT_EQ(1u, Sent(0x111106).size());
    uint32_t progress = 99;
    EXPECT_EQ(TRUE, FLK_FastConfigProcess(h, &progress)) << FLK_GetLastError();
    EXPECT_EQ(FALSE, FLK_FastConfigProcess(h, nullptr));
    EXPECT_EQ(17u, FLK_GetLastError());
    EXPECT_EQ(TRUE, FLK_CloseFastConfig(h));
    EXPECT_EQ(-1, FLK_RaidFastConfig(m_user, nullptr));
    EXPECT_EQ(17u, FLK_GetLastError());
}

}  // namespace
