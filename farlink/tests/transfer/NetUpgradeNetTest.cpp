// Plain firmware upgrades (module 5) against the simulated device on the
// scaled time base: the prefix and the exact bytes, the result states, the
// start bodies of every type, time-outs, single-part package selection from
// the writer's files, and the push-mode resume rule.
#include "UpgradeTestSupport.h"
#include "base/baseengine/LinkRequestLoop.h"
#include "module/transfer/NetUpgradeSession.h"

using namespace upgradetest;

namespace {

// Drives whole upgrades through the engine's calls and compares what the simulated device received
// with what the handle reports; the later tests call the selection, resume and percentage rules
// directly, with no device. A device test scripts the answer to the start command, calls Start,
// waits for bytes or for a state, reads the received data through Link and gives the handle back
// with Close. m_user, m_dev and m_dir come from the shared fixture. The time scale is set during
// static initialisation, before the test environment is set up, and SetUp stops a device test if
// that failed.
const bool kScaled = setenv("FARLINK_TIME_SCALE", "0.1", 1) == 0;
::testing::Environment* const g_env = ::testing::AddGlobalTestEnvironment(new linktest::SdkEnvironment);

const uint32_t kCmdUpgrade = 0x30B00;

class NetUpgrade : public UpgradeFixture {
protected:
    void SetUp() override
    {
        ASSERT_TRUE(kScaled);
        UpgradeFixture::SetUp();
    }
    // Init comes before Upgrade, and a refused upgrade gives that Init back at once, so a test
    // owes a Close only after a return of 0. The last error is left for the test to read.
    int Start(const std::string& path, int32_t* h, uint32_t type = 0, const void* extra = nullptr,
              uint32_t extraSize = 0)
    {
        CNetUpgradeEngine::Init();
        const int rc = CNetUpgradeEngine::Upgrade(m_user, type, path.c_str(), h, extra, extraSize);
        if (rc != 0) {
            CNetUpgradeEngine::Fini();
        }
        return rc;
    }
    // The 99 shows up in a failure message when the engine wrote no state. A handle the engine
    // does not know fails the test here.
    int32_t State(int32_t h)
    {
        int32_t s = 99;
        EXPECT_EQ(CNetUpgradeEngine::GetUpgradeState(h, &s), 0);
        return s;
    }
    // Polls through State, so each round also checks that the handle is still known; it is no use
    // for a session that has been destroyed.
    bool WaitState(int32_t h, int32_t state, int ms = 30000)
    {
        return usertest::WaitUntil([&] { return State(h) == state; }, ms);
    }
    // The handle is closed while the engine is still initialised; Fini then pairs with the Init
    // made in Start.
    void Close(int32_t h)
    {
        EXPECT_EQ(CNetUpgradeEngine::CloseUpgradeHandle(h), 0);
        CNetUpgradeEngine::Fini();
    }
};

TEST_F(NetUpgrade, APlainImageArrivesWholeBehindItsPrefixInBothModes)
{
    // The sizes make several blocks and a short last one in each mode. With the 4-byte prefix,
    // mode 0 has 150005 bytes, which is four blocks of 36864 and 2549 more; mode 1 has 20004,
    // which is thirteen blocks of 1452 and 1128 more.
    for (uint32_t mode : {0u, 1u}) {
        SCOPED_TRACE(mode);
        m_dev->GetScript().Clear();
        GetGlobalCtrl()->SetNetworkEnvironment(mode);
        simdev::UpgradeSpec spec;
        spec.finalStatus = 1;
        m_dev->GetScript().Add(simdev::UpgradeStartRule(kCmdUpgrade, spec));
        const simdev::Bytes file = RandomBytes(mode ? 20000 : 150001, 7 + mode);
        int32_t h = -1;
        ASSERT_EQ(Start(Write("plain", file), &h), 0) << GetLastErrorNumber();
        ASSERT_TRUE(WaitState(h, UPGRADE_SUCCEEDED)) << State(h);
        // Each pass opens one link, so the mode also serves as the link's index: 0 in the first
        // pass, 1 in the second.
        const simdev::UpgradeReceiver::Result r = Link(mode);
        // The prefix counts its own four bytes: 150005 for a file of 150001.
        EXPECT_EQ(r.prefix, file.size() + 4);
        EXPECT_TRUE(r.prefixOk);
        EXPECT_EQ(r.firmwareBytes, file.size());
        EXPECT_EQ(r.sha256, Sha256(file));
        int32_t progress = -1;
        EXPECT_EQ(CNetUpgradeEngine::GetUpgradeProgress(h, &progress), 0);
        EXPECT_EQ(progress, 100);
        EXPECT_TRUE(LastBody(kCmdUpgrade).empty());
        Close(h);
    }
}

TEST_F(NetUpgrade, EachResultStatusHasItsState)
{
    // Success sets the progress to 100, while a failure keeps the last value the device reported,
    // here 60. Statuses 23 and 57 have no state of their own and share the general failure.
    const struct {
        uint32_t status;
        int32_t state;
        int32_t progress;
    } cases[] = {{1, UPGRADE_SUCCEEDED, 100},
                 {22, UPGRADE_FAILED_STATUS_22, 60},
                 {23, UPGRADE_FAILED, 60},
                 {38, UPGRADE_LANGUAGE_MISMATCH, 60},
                 {57, UPGRADE_FAILED, 60}};
    const simdev::Bytes file = RandomBytes(5000, 3);
    const std::string path = Write("status", file);
    size_t links = 0;
    for (const auto& c : cases) {
        SCOPED_TRACE(c.status);
        m_dev->GetScript().Clear();
        simdev::UpgradeSpec spec;
        // No finalStatus is set, so the upgrade stays running until the test itself sends the
        // result report.
        m_dev->GetScript().Add(simdev::UpgradeStartRule(kCmdUpgrade, spec));
        int32_t h = -1;
        ASSERT_EQ(Start(path, &h), 0);
        // The device must hold all 5004 bytes before any report goes out, so that each result
        // meets a finished transfer. The index picks this pass's link, as earlier ones stay in the
        // list.
        ASSERT_TRUE(WaitBytes(file.size() + 4, links));
        const uint64_t conn = Link(links).conn;
        ++links;
        ASSERT_TRUE(m_dev->Send(conn, simdev::UpgradeReport(24, 1, 10, 60)));
        // Seeing 60 here proves the running report was handled before the result follows; without
        // this wait the kept progress of the failing cases could not be told from one never set. p
        // starts at 0 in each round, so a failed call cannot pass for 60.
        ASSERT_TRUE(usertest::WaitUntil([&] {
            int32_t p = 0;
            CNetUpgradeEngine::GetUpgradeProgress(h, &p);
            return p == 60;
        }));
        EXPECT_EQ(State(h), UPGRADE_RUNNING);
        ASSERT_TRUE(m_dev->Send(conn, simdev::UpgradeReport(c.status)));
        ASSERT_TRUE(WaitState(h, c.state)) << State(h);
        // The result is final: a report after it changes nothing.
        m_dev->Send(conn, simdev::UpgradeReport(24, 1, 10, 70));
        int32_t progress = -1;
        EXPECT_EQ(CNetUpgradeEngine::GetUpgradeProgress(h, &progress), 0);
        EXPECT_EQ(progress, c.progress);
        EXPECT_EQ(State(h), c.state);
        Close(h);
    }
}

TEST_F(NetUpgrade, EveryTypeSendsItsStartBodyAndRefusesMissingExtraData)
{
    const simdev::Bytes file = RandomBytes(3000, 4);
    const std::string path = Write("typed", file);
    simdev::UpgradeSpec spec;
    spec.finalStatus = 1;
    for (uint32_t cmd : {0x30B01u, 0x30B02u, 0x210022u}) {
        m_dev->GetScript().Add(simdev::UpgradeStartRule(cmd, spec));
    }
    // The four bytes differ so that the order shows: the value goes out with its highest byte
    // first, as 1, 2, 3, 4.
    const uint32_t calibration = 0x01020304;
    uint8_t optical[24];
    const uint32_t size = 24;
    // The caller's structure starts with its own size in host byte order, whereas the wire carries
    // it as 0, 0, 0, 24.
    std::memcpy(optical, &size, 4);
    // Byte 23 gets 0xB7 rather than zero, so the body check notices if the reserved byte is copied
    // instead of cleared.
    for (int i = 4; i < 24; ++i) {
        optical[i] = uint8_t(0xA0 + i);
    }
    simdev::Bytes opticalWire = {0, 0, 0, 24};
    // Takes bytes 4 to 22, which are 19 bytes; with the four size bytes and the cleared last byte
    // the body is 24 long again.
    opticalWire.insert(opticalWire.end(), optical + 4, optical + 23);
    opticalWire.push_back(0);  // byte 23 is reserved
    const struct {
        uint32_t type;
        uint32_t command;
        const void* extra;
        uint32_t size;
        simdev::Bytes body;
    } cases[] = {{1, 0x30B01, nullptr, 0, {}},
                 {2, 0x30B02, &calibration, 4, {1, 2, 3, 4}},
                 {3, 0x210022, optical, 24, opticalWire}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.type);
        int32_t h = -1;
        ASSERT_EQ(Start(path, &h, c.type, c.extra, c.size), 0) << GetLastErrorNumber();
        ASSERT_TRUE(WaitState(h, UPGRADE_SUCCEEDED));
        EXPECT_EQ(simdev::ToHex(LastBody(c.command)), simdev::ToHex(c.body));
        Close(h);
    }
    EXPECT_EQ(m_dev->Upgrades().size(), 3u);
    for (const auto& r : m_dev->Upgrades()) {
        EXPECT_EQ(r.sha256, Sha256(file));
    }

    // Without the right extra data nothing starts and the last error stays.
    const struct {
        uint32_t type;
        const void* extra;
        uint32_t size;
    } refused[] = {{2, nullptr, 4}, {2, &calibration, 3}, {2, &calibration, 8}, {3, nullptr, 24}, {3, optical, 23}};
    const size_t links = RegisteredLinkCount();
    for (const auto& c : refused) {
        SCOPED_TRACE(testing::Message() << c.type << "/" << c.size);
        // An arbitrary marker: the refusal must not touch the last error, so a caller learns of it
        // only from the return value and from the handle, which turns from 5 to -1.
        SetLastErrorNumber(1234);
        int32_t h = 5;
        EXPECT_EQ(Start(path, &h, c.type, c.extra, c.size), -1);
        EXPECT_EQ(GetLastErrorNumber(), 1234u);
        EXPECT_EQ(h, -1);
    }
    EXPECT_EQ(RegisteredLinkCount(), links);
    EXPECT_EQ(m_dev->Upgrades().size(), 3u);
}

// Covers the two file errors, then a start the device turns down. No start rule is scripted, so
// the third call gets as far as the device but finds no acceptance there. A failed start must set
// the handle to -1 and leave the link count as it was.
TEST_F(NetUpgrade, FilesThatCannotBeSent)
{
    int32_t h = 5;
    EXPECT_EQ(Start(Write("empty", {}), &h), -1);
    EXPECT_EQ(GetLastErrorNumber(), 39u);
    EXPECT_EQ(Start(m_dir + "/missing", &h), -1);
    EXPECT_EQ(GetLastErrorNumber(), 35u);
    // The device refuses the start: no link stays.
    const size_t links = RegisteredLinkCount();
    EXPECT_EQ(Start(Write("refused", RandomBytes(100, 1)), &h), -1);
    EXPECT_EQ(h, -1);
    EXPECT_EQ(RegisteredLinkCount(), links);
    EXPECT_TRUE(m_dev->Upgrades().empty());
}

TEST_F(NetUpgrade, ADeviceThatKeepsForgettingTheLoginEndsTheStart)
{
    // Every start is answered with 30 although each re-login succeeds.
    simdev::Rule forgotten;
    forgotten.command = kCmdUpgrade;
    forgotten.reply = simdev::ReplySpec::Status(30);
    m_dev->GetScript().Add(forgotten);
    int32_t h = 5;
    EXPECT_EQ(Start(Write("forgotten", RandomBytes(100, 2)), &h), -1);
    EXPECT_EQ(h, -1);
    // Two starts or more show that the engine logs in again and retries; the upper bound is the
    // first start plus kMaxRelogonsPerAttempt repeats, so a device that never recovers cannot hold
    // the caller in a loop.
    const size_t starts = CountRequests(kCmdUpgrade);
    EXPECT_GE(starts, 2u);
    EXPECT_LE(starts, 1u + kMaxRelogonsPerAttempt);
    EXPECT_TRUE(m_dev->Upgrades().empty());
}

// The device stays silent after taking the file, so the only thing that can end the upgrade is the
// count of receive time-outs. The report in the middle tells a count that starts anew from one
// that runs on.
TEST_F(NetUpgrade, SixTimeOutsGiveNetworkFailureAndAReportResetsTheCount)
{
    simdev::UpgradeSpec spec;
    m_dev->GetScript().Add(simdev::UpgradeStartRule(kCmdUpgrade, spec));
    const simdev::Bytes file = RandomBytes(2000, 5);
    int32_t h = -1;
    ASSERT_EQ(Start(Write("silent", file), &h), 0);
    // The clock starts only once all 2004 bytes have arrived, so sending time is not counted as
    // silence.
    ASSERT_TRUE(WaitBytes(file.size() + 4));
    const auto begun = std::chrono::steady_clock::now();
    // Four receive time-outs (500 ms each on this time base), then a report.
    std::this_thread::sleep_for(std::chrono::milliseconds(2000));
    EXPECT_EQ(State(h), UPGRADE_RUNNING);
    ASSERT_TRUE(m_dev->Send(Link().conn, simdev::UpgradeReport(24, 1, 0, 30)));
    const auto reported = std::chrono::steady_clock::now();
    ASSERT_TRUE(WaitState(h, UPGRADE_NETWORK_FAILURE, 60000)) << State(h);
    const auto ms = [](std::chrono::steady_clock::duration d) {
        return std::chrono::duration<double, std::milli>(d).count();
    };
    const auto now = std::chrono::steady_clock::now();
    // Six whole time-outs after the report, so at least ten after the file went.
    EXPECT_GE(ms(now - reported), 6 * 500 * 0.9);
    EXPECT_GE(ms(now - begun), 2000 + 6 * 500 * 0.9);
    Close(h);
}

TEST_F(NetUpgrade, OnlyTheMatchingSinglePartPackageIsSent)
{
    std::map<std::string, PackageFile> m = Manifest();
    ASSERT_FALSE(m.empty()) << PackageDir();
    // The device answers with these three identifiers, and the session sends the part of
    // singles3.bin that carries them. plain.bin has no such parts, so its manifest entry stands
    // for the image as a whole.
    m_dev->GetScript().Add(simdev::PackageIdsRule(0x11, 0x22, 0x33));
    simdev::UpgradeSpec spec;
    spec.finalStatus = 1;
    m_dev->GetScript().Add(simdev::UpgradeStartRule(kCmdUpgrade, spec));
    size_t links = 0;
    for (const char* name : {"singles3.bin", "plain.bin"}) {
        SCOPED_TRACE(name);
        const std::string path = PackageDir() + "/" + name;
        const simdev::Bytes all = ReadAll(path);
        const auto part = m[name].parts.at(0);
        int32_t h = -1;
        ASSERT_EQ(Start(path, &h), 0);
        ASSERT_TRUE(WaitState(h, UPGRADE_SUCCEEDED)) << State(h);
        const simdev::UpgradeReceiver::Result r = Link(links++);
        // The prefix covers the chosen part, not the file: 50152 + 4 for singles3.bin.
        EXPECT_EQ(r.prefix, part.second + 4);
        EXPECT_EQ(r.sha256, Sha256(all.data() + part.first, part.second));
        Close(h);
    }
    // A head above 1 MiB: nothing is sent and the upgrade fails.
    int32_t h = -1;
    // The start itself succeeds, because the package is examined only after the link is open. That
    // is why the device lists one more link, yet one without a prefix or firmware bytes.
    ASSERT_EQ(Start(PackageDir() + "/bighead.bin", &h), 0);
    ASSERT_TRUE(WaitState(h, UPGRADE_FAILED));
    EXPECT_EQ(m_dev->Upgrades().size(), links + 1);
    EXPECT_EQ(Link(links).firmwareBytes, 0u);
    EXPECT_FALSE(Link(links).prefixSeen);
    Close(h);
    // One request per upgrade, the failed one included.
    EXPECT_EQ(CountRequests(0x111163), 3u);
}

TEST_F(NetUpgrade, AConnectBackForAnotherUserDestroysTheSession)
{
    simdev::UpgradeSpec spec;
    m_dev->GetScript().Add(simdev::UpgradeStartRule(kCmdUpgrade, spec));
    int32_t h = -1;
    ASSERT_EQ(Start(Write("push", RandomBytes(200000, 6)), &h), 0);
    // One byte is enough to know that the send thread is at work; most of the 200004 bytes are
    // still to go when the connect-back arrives.
    ASSERT_TRUE(WaitBytes(1));
    uint32_t at = 99;
    // The wrong user costs more than an error return: the session behind h is destroyed. From here
    // on the handle is unknown, so reading its state gives error 12 and closing it fails as well.
    EXPECT_EQ(CNetUpgradeEngine::Upgrade3GStart(m_user + 1, h, -1, &at), -1);
    int32_t state = 0;
    EXPECT_EQ(CNetUpgradeEngine::GetUpgradeState(h, &state), -1);
    EXPECT_EQ(GetLastErrorNumber(), 12u);
    EXPECT_EQ(CNetUpgradeEngine::CloseUpgradeHandle(h), -1);
    // The send thread went with the session: its link is closed.
    EXPECT_TRUE(usertest::WaitUntil([&] {
        for (const auto& e : m_dev->GetRecorder().Events()) {
            if (e.conn == Link().conn && (e.what == "peer closed" || e.what == "closed")) {
                return true;
            }
        }
        return false;
    }));
}

// Closes the handle at different points of a running transfer, twenty times over, to catch a close
// that hangs, fails or leaves a link behind. The continue report after every 36864 bytes keeps
// blocks coming without the pacing wait, and 4 MiB is far more than is sent before the close.
TEST_F(NetUpgrade, ClosesWhileBlocksFlow)
{
    simdev::UpgradeSpec spec;
    spec.reportStatus = 66;
    spec.reportEvery = 36864;
    m_dev->GetScript().Add(simdev::UpgradeStartRule(kCmdUpgrade, spec));
    const std::string path = Write("closed", RandomBytes(4 << 20, 12));
    const size_t links = RegisteredLinkCount();
    for (int i = 0; i < 20; ++i) {
        int32_t h = -1;
        ASSERT_EQ(Start(path, &h), 0) << i << " error " << GetLastErrorNumber();
        // The close falls in the first to the fourth block in turn: for i = 3 it waits for 110593
        // bytes, the first byte after three whole blocks.
        ASSERT_TRUE(WaitBytes(uint64_t(i % 4) * 36864 + 1, size_t(i)));
        // -5 marks a result that the closing thread has not written; the join makes the value
        // final before it is checked.
        std::atomic<int> rc{-5};
        std::thread closer([&] { rc = CNetUpgradeEngine::CloseUpgradeHandle(h); });
        closer.join();
        CNetUpgradeEngine::Fini();
        ASSERT_EQ(rc.load(), 0) << i;
    }
    // Links may be given up a little after the close has returned, so the count is polled rather
    // than read once.
    EXPECT_TRUE(usertest::WaitUntil([&] { return RegisteredLinkCount() <= links; }, 10000));
}

// The selection over a file, without a device.
TEST(SelectUpgradePackage, RowsOfSinglePartPackages)
{
    std::map<std::string, PackageFile> m = Manifest();
    // The three packages lie end to end: 0 + 30108 = 30108, then 30108 + 50152 = 80260, and 80260
    // + 20108 = 100368, the size of the file.
    const struct {
        const char* name;
        uint32_t ids[3];
        int rc;
        uint32_t error;
        uint32_t offset;
        uint32_t length;
    } cases[] = {
        {"singles3.bin", {0x11, 0x22, 0x33}, 0, 0, 30108, 50152},
        {"singles3.bin", {1, 2, 3}, 0, 0, 0, 30108},
        {"singles3.bin", {7, 8, 9}, 0, 0, 80260, 20108},
        {"singles3.bin", {7, 8, 10}, 0, 0, 0, 100368},  // none matches: the whole file
        {"singles3.bin", {0, 0, 0}, 0, 0, 0, 100368},   // no second identifier: no walk
        {"plain.bin", {1, 2, 3}, 0, 0, 0, 100000},
        {"bighead.bin", {1, 2, 3}, -1, 39, 0, 0},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(testing::Message() << c.name << " " << c.ids[0]);
        XRT_FILE_T f = XRT_OpenFile((PackageDir() + "/" + c.name).c_str(), XRT_FILE_READ, 0);
        ASSERT_NE(f, XRT_INVALID_FILE);
        XRT_FINFO_T info;
        ASSERT_EQ(XRT_FileStat(f, &info), 0);
        // Starting at 1 proves that a selected offset of 0 was really written.
        uint32_t offset = 1, length = 1;
        SetLastErrorNumber(0);
        EXPECT_EQ(CNetUpgradeSession::SelectUpgradePackage(f, uint32_t(info.ullSize), c.ids, &offset, &length), c.rc);
        EXPECT_EQ(GetLastErrorNumber(), c.error);
        if (c.rc == 0) {
            EXPECT_EQ(offset, c.offset);
            EXPECT_EQ(length, c.length);
        }
        XRT_CloseFile(f);
    }
    // Ties the fixed numbers above to the writer's manifest, so a changed package layout shows up
    // here as the cause.
    EXPECT_EQ(m["singles3.bin"].parts.at(0), std::make_pair(30108u, 50152u));
}

TEST(ResumeOffset, TheDeviceHeadDecidesWhereTheTransferGoesOn)
{
    char path[] = "/tmp/flk-resume-XXXXXX";
    const int fd = mkstemp(path);
    ASSERT_GE(fd, 0);
    const simdev::Bytes file = RandomBytes(10000, 9);
    ASSERT_EQ(write(fd, file.data(), file.size()), ssize_t(file.size()));
    close(fd);
    XRT_FILE_T f = XRT_OpenFile(path, XRT_FILE_READ, 0);
    const simdev::Bytes head(file.begin(), file.begin() + 2048);
    simdev::Bytes other = head;
    // Only the last of the 2048 bytes differs, so a comparison that stops early would wrongly
    // continue at 6000.
    other[2047] ^= 1;
    const simdev::Bytes whole = simdev::ResumeAnswer(6000, head);
    // The answer still announces a head of 2048 bytes but holds 1000 bytes in all. That counts as
    // no match, not as an error: the transfer begins again at 0.
    const simdev::Bytes cut(whole.begin(), whole.begin() + 1000);
    const struct {
        const char* what;
        simdev::Bytes reply;
        int rc;
        uint32_t continueAt;
    } cases[] = {
        {"an equal head", simdev::ResumeAnswer(6000, head), 0, 6000},
        {"a different head", simdev::ResumeAnswer(6000, other), 0, 0},
        {"no head", simdev::ResumeAnswer(6000, {}), 0, 6000},
        {"nothing to continue", simdev::ResumeAnswer(0, other), 0, 0},
        {"a head cut short", cut, 0, 0},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        // Begins at 77 so that a result of 0 must have been written by the call.
        uint32_t at = 77;
        EXPECT_EQ(CNetUpgradeSession::ResumeOffset(f, c.reply.data(), uint32_t(c.reply.size()), &at), c.rc);
        EXPECT_EQ(at, c.continueAt);
    }
    simdev::Bytes tooLong = simdev::ResumeAnswer(6000, head);
    // The head length is a big-endian 16-bit number at byte 4. 2048 is the largest accepted; one
    // more fails with error 11 instead of restarting at 0.
    simdev::PutBe16(&tooLong[4], 2049);
    uint32_t at = 0;
    SetLastErrorNumber(0);
    EXPECT_EQ(CNetUpgradeSession::ResumeOffset(f, tooLong.data(), uint32_t(tooLong.size()), &at), -1);
    EXPECT_EQ(GetLastErrorNumber(), 11u);
    XRT_CloseFile(f);
    unlink(path);
}

TEST(UpgradeSubProgress, WholePercentWithoutOverflow)
{
    EXPECT_EQ(UpgradeSubProgress(0, 1000), 0u);
    EXPECT_EQ(UpgradeSubProgress(999, 1000), 99u);
    EXPECT_EQ(UpgradeSubProgress(1000, 1000), 100u);
    // The product with 100 does not fit in 32 bits. Cut to 32 bits, 0x80000000 * 100 would be 0
    // and give 0 percent instead of 50.
    EXPECT_EQ(UpgradeSubProgress(0xFFFFFFFEu, 0xFFFFFFFFu), 99u);
    EXPECT_EQ(UpgradeSubProgress(0x80000000u, 0xFFFFFFFFu), 50u);
    // A total of zero counts as complete, which also avoids a division by zero.
    EXPECT_EQ(UpgradeSubProgress(5, 0), 100u);
}

}  // namespace
