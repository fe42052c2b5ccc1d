// Firmware packages from the Python writer: the reader's checks and log lines,
// the device-type rule, and the package upgrade (module 28) against the
// simulated device: the chosen parts, each on its own link behind its own
// prefix, the overall progress and state, and a device that stops taking links.
#include "../base/LogCapture.h"
#include "UpgradeTestSupport.h"
#include "module/transfer/UnPackUpgradeSession.h"
#include "module/transfer/UnpackUpgradeFile.h"

using namespace upgradetest;

namespace {

// Checks how a package is read, which of its parts fit the device, and how the engine sends those
// parts one after another. The writer's manifest is the reference throughout: it lists the
// expected offset and length of each part and, for damaged packages, the expected log text.
// Upgrade tests go through Start, the reports sent by the simulated device, and Close; reader
// tests use CUnpackUpgradeFile alone with a device type set by hand. The engine opens a probe link
// before the part links, so part i is found at link i + 1.
const bool kScaled = setenv("FARLINK_TIME_SCALE", "0.1", 1) == 0;
::testing::Environment* const g_env = ::testing::AddGlobalTestEnvironment(new linktest::SdkEnvironment);

const uint32_t kCmdUpgrade = 0x30B00;

std::string Path(const std::string& name) { return PackageDir() + "/" + name; }

class PackageUpgrade : public UpgradeFixture {
protected:
    void SetUp() override
    {
        ASSERT_TRUE(kScaled);
        UpgradeFixture::SetUp();
        // The device type has to be scripted before Start, since the parts are chosen by it. An
        // empty manifest stops the test here, as the loops over it would otherwise pass without
        // checking anything.
        m_dev->GetScript().Add(simdev::DeviceTypeRule("TYPE7"));
        m_manifest = Manifest();
        ASSERT_FALSE(m_manifest.empty()) << PackageDir();
    }
    // As the engine is initialised for each upgrade, a refusal undoes that at once; Close does so
    // for an upgrade that began.
    int Start(const std::string& path, int32_t* h)
    {
        CUnpackUpgradeEngine::Init();
        const int rc = CUnpackUpgradeEngine::Upgrade(m_user, path.c_str(), h);
        if (rc != 0) {
            CUnpackUpgradeEngine::Fini();
        }
        return rc;
    }
    int32_t State(int32_t h)
    {
        int32_t s = 99;
        EXPECT_EQ(CUnpackUpgradeEngine::GetUpgradeState(h, &s), 0);
        return s;
    }
    int32_t Progress(int32_t h)
    {
        int32_t p = -1;
        EXPECT_EQ(CUnpackUpgradeEngine::GetUpgradeProgress(h, &p), 0);
        return p;
    }
    void Close(int32_t h)
    {
        EXPECT_EQ(CUnpackUpgradeEngine::CloseUpgradeHandle(h), 0);
        CUnpackUpgradeEngine::Fini();
    }
    std::map<std::string, PackageFile> m_manifest;
};

TEST_F(PackageUpgrade, TheFittingPartsGoInOrderEachOnItsOwnLink)
{
    simdev::UpgradeSpec spec;
    spec.finalStatus = 1;
    m_dev->GetScript().Add(simdev::UpgradeStartRule(kCmdUpgrade, spec));
    const simdev::Bytes all = ReadAll(Path("multi3.bin"));
    const auto& parts = m_manifest["multi3.bin"].parts;
    // The manifest names only the parts that should go to a TYPE7 device, so two parts and the
    // probe make the three links expected below.
    ASSERT_EQ(parts.size(), 2u);
    int32_t h = -1;
    ASSERT_EQ(Start(Path("multi3.bin"), &h), 0) << GetLastErrorNumber();
    ASSERT_TRUE(usertest::WaitUntil([&] { return State(h) == UPGRADE_SUCCEEDED; }, 30000)) << State(h);
    EXPECT_EQ(Progress(h), 100);
    // The probe link first, then one link per part.
    const std::vector<simdev::UpgradeReceiver::Result> links = m_dev->Upgrades();
    ASSERT_EQ(links.size(), 3u);
    EXPECT_EQ(links[0].firmwareBytes, 0u);
    for (size_t i = 0; i < parts.size(); ++i) {
        SCOPED_TRACE(i);
        const auto& r = links[i + 1];
        EXPECT_NE(r.conn, links[0].conn);
        EXPECT_EQ(r.prefix, parts[i].second + 4);
        EXPECT_EQ(r.sha256, Sha256(all.data() + parts[i].first, parts[i].second));
    }
    EXPECT_NE(links[1].conn, links[2].conn);
    EXPECT_EQ(simdev::ToHex(LastBody(0x113028)), "01000000");
    Close(h);
}

// Each of the two parts is worth half of the overall progress. The test sends the reports itself
// so that it can look at the values between them.
TEST_F(PackageUpgrade, ProgressAcrossPartsAndTheLastPartsState)
{
    simdev::UpgradeSpec spec;
    m_dev->GetScript().Add(simdev::UpgradeStartRule(kCmdUpgrade, spec));
    const auto& parts = m_manifest["multi3.bin"].parts;
    int32_t h = -1;
    ASSERT_EQ(Start(Path("multi3.bin"), &h), 0);
    // Index 1 is the first part's link, because the probe holds index 0.
    ASSERT_TRUE(WaitBytes(parts[0].second + 4, 1));
    const uint64_t first = Link(1).conn;
    ASSERT_TRUE(m_dev->Send(first, simdev::UpgradeReport(24, 3, 0, 40)));
    // 40 percent of the first half is 20. In the second part the first half is complete, so the
    // same report gives 50 + 20 = 70.
    ASSERT_TRUE(usertest::WaitUntil([&] { return Progress(h) == 20; }));
    EXPECT_EQ(State(h), UPGRADE_RUNNING);
    // The second part's link is expected only after this success report; until then the overall
    // state stays at running.
    ASSERT_TRUE(m_dev->Send(first, simdev::UpgradeReport(1)));
    ASSERT_TRUE(WaitBytes(parts[1].second + 4, 2));
    ASSERT_TRUE(m_dev->Send(Link(2).conn, simdev::UpgradeReport(24, 3, 0, 40)));
    ASSERT_TRUE(usertest::WaitUntil([&] { return Progress(h) == 70; }));
    EXPECT_EQ(State(h), UPGRADE_RUNNING);
    int32_t step = -1, sub = -1;
    EXPECT_EQ(CUnpackUpgradeEngine::GetUpgradeStep(h, &step, &sub), 0);
    EXPECT_EQ(step, 2);
    EXPECT_EQ(sub, 100);
    // The first part succeeded, the second fails: the state is the second's.
    ASSERT_TRUE(m_dev->Send(Link(2).conn, simdev::UpgradeReport(22)));
    ASSERT_TRUE(usertest::WaitUntil([&] { return State(h) == UPGRADE_FAILED_STATUS_22; })) << State(h);
    // The overall progress goes to 100 at the end even though the last part failed, so it says
    // that the work is over, not that it succeeded.
    EXPECT_EQ(Progress(h), 100);
    Close(h);
}

TEST_F(PackageUpgrade, ADeviceThatStopsTakingLinksEndsTheUpgrade)
{
    // The probe link is taken, then every part link is refused.
    simdev::UpgradeSpec spec;
    simdev::Rule probe = simdev::UpgradeStartRule(kCmdUpgrade, spec);
    // The rule answers a single request, which the probe uses up; later starts find no rule.
    probe.uses = 1;
    m_dev->GetScript().Add(probe);
    int32_t h = -1;
    ASSERT_EQ(Start(Path("multi3.bin"), &h), 0);
    ASSERT_TRUE(usertest::WaitUntil([&] { return State(h) == UPGRADE_NETWORK_FAILURE; }, 30000)) << State(h);
    EXPECT_EQ(Progress(h), 100);
    // One accepted probe and three refused attempts, after which the upgrade ends by itself.
    EXPECT_EQ(CountRequests(kCmdUpgrade), 1u + 3u);
    Close(h);
}

TEST_F(PackageUpgrade, RefusedPackagesLogTheirFaultAndSendNothing)
{
    size_t checked = 0;
    for (const auto& [name, p] : m_manifest) {
        // Packages marked ok are left to other tests; of the rest, only those marked bad are
        // expected to log a fault.
        if (p.kind == "ok") {
            continue;
        }
        SCOPED_TRACE(name);
        std::string log;
        {
            flktest::LogCapture capture;
            CUnpackUpgradeFile reader;
            EXPECT_EQ(reader.OpenPackage(m_user, Path(name).c_str()), -1);
            log = capture.Finish();
        }
        if (p.kind == "bad") {
            EXPECT_NE(log.find(p.log), std::string::npos) << log;
            EXPECT_NE(log.find("error to exit"), std::string::npos) << log;
        } else {
            // A single-part package that fits is still no multi-part package.
            EXPECT_EQ(log.find("error to exit"), std::string::npos) << log;
        }
        int32_t h = 5;
        SetLastErrorNumber(0);
        EXPECT_EQ(Start(Path(name), &h), -1);
        EXPECT_EQ(GetLastErrorNumber(), 39u);
        EXPECT_EQ(h, -1);
        ++checked;
    }
    // Keeps the test from passing on a manifest that has lost its faulty packages.
    EXPECT_GE(checked, 15u);
    EXPECT_TRUE(m_dev->Upgrades().empty());
    // The refusal comes before the probe link, so the device does not see a single start.
    EXPECT_EQ(CountRequests(kCmdUpgrade), 0u);
}

TEST(PackageReader, TheDeviceTypeIsAPrefixOfTheName)
{
    CUnpackUpgradeFile r;
    r.SetDeviceType("TYPE7");
    const struct {
        const char* name;
        uint32_t length;
        // A fit is 0 and a mismatch -1. The name may go on after the device type, but it may not
        // be shorter or differ in case. The length limits the name: with 4, TYPE7B counts as TYPE
        // and no longer fits. A null name fits.
        int fits;
    } cases[] = {{"TYPE7", 20, 0},  {"TYPE7B", 20, 0}, {"TYPE", 20, -1}, {"TYPE8", 20, -1},
                 {"", 20, 0},       {nullptr, 20, 0},  {"type7", 20, -1}, {"TYPE7B", 4, -1}};
    for (const auto& c : cases) {
        EXPECT_EQ(r.MatchDeviceType(c.name, c.length), c.fits) << (c.name ? c.name : "null") << "/" << c.length;
    }
    // A 20-character name has no terminator; only its 20 bytes count.
    char full[24];
    // Fills all 24 bytes so that no terminator follows the name; reading on for one would run past
    // the array.
    std::memset(full, 'Q', sizeof full);
    std::memcpy(full, "TYPE7", 5);
    EXPECT_EQ(r.MatchDeviceType(full, 20), 0);
    r.SetDeviceType("");
    EXPECT_EQ(r.MatchDeviceType("ANYTHING", 20), 0);
}

TEST(PackageReader, NamesChooseTheirParts)
{
    CUnpackUpgradeFile r;
    r.SetDeviceType("TYPE7");
    XRT_FILE_T f = XRT_OpenFile(Path("names.bin").c_str(), XRT_FILE_READ, 0);
    ASSERT_NE(f, XRT_INVALID_FILE);
    ASSERT_EQ(r.ParseOpenedPackage(f), 0);
    XRT_CloseFile(f);
    // Copied rather than bound by reference, because the map may be a temporary that is gone after
    // this statement.
    const auto parts = Manifest()["names.bin"].parts;
    ASSERT_EQ(r.GetPartCount(), int32_t(parts.size()));
    uint32_t offsets[kPackMaxParts], lengths[kPackMaxParts];
    r.GetPartTable(offsets, lengths);
    for (size_t i = 0; i < parts.size(); ++i) {
        EXPECT_EQ(offsets[i], parts[i].first) << i;
        EXPECT_EQ(lengths[i], parts[i].second) << i;
    }
}

TEST(PackageReader, DescrambleAndByteSum)
{
    const uint8_t key[4] = {1, 2, 4, 8};
    // Zero input makes the output show the key bytes as they are applied.
    uint8_t in[10] = {};
    uint8_t out[10];
    ASSERT_EQ(CUnpackUpgradeFile::Descramble(key, 4, in, out, 10, 0), 0);
    // The key index moves on by one more after every 4 bytes.
    const uint8_t expected[10] = {1, 2, 4, 8, 2, 4, 8, 1, 4, 8};
    EXPECT_EQ(std::memcmp(out, expected, 10), 0);
    // A second pass restores the input, and it may work in place.
    EXPECT_EQ(CUnpackUpgradeFile::Descramble(key, 4, out, out, 10, 0), 0);
    EXPECT_EQ(std::memcmp(out, in, 10), 0);
    // A start position equal to the length leaves nothing to do and is refused.
    EXPECT_EQ(CUnpackUpgradeFile::Descramble(key, 4, in, out, 10, 10), -1);
    EXPECT_EQ(CUnpackUpgradeFile::Descramble(nullptr, 4, in, out, 10, 0), -1);
    uint32_t sum = 0;
    const uint8_t bytes[3] = {0xFF, 0xFF, 0x02};
    EXPECT_EQ(CUnpackUpgradeFile::ByteSum(bytes, 3, &sum), 0);
    // 255 + 255 + 2 = 512, so the sum is not cut to one byte.
    EXPECT_EQ(sum, 0x200u);
    EXPECT_EQ(CUnpackUpgradeFile::ByteSum(bytes, 0, &sum), -1);
}

TEST(PackageReader, TheKeyIsTheOneTheDeviceAndTheWriterShare)
{
    const uint8_t* key = simdev::DefaultProtocolValues().packageKey;
    uint8_t zeros[64] = {};
    uint8_t out[64];
    ASSERT_EQ(CUnpackUpgradeFile::DescramblePackage(zeros, out, sizeof out, 0), 0);
    // 64 bytes cover four turns of the 16-byte key, enough to see the shift grow: p = 16 uses key
    // byte 1 and p = 63 uses 66 % 16 = 2.
    for (uint32_t p = 0; p < sizeof out; ++p) {
        ASSERT_EQ(out[p], key[(p + p / 16) % 16]) << p;
    }
}

TEST(PackageProgress, SharesOfTheParts)
{
    // The arguments are the number of parts, the parts already finished and the current part's
    // percentage: (1 * 100 + 40) / 2 = 70.
    EXPECT_EQ(PackageProgress(2, 1, 40), 70);
    EXPECT_EQ(PackageProgress(2, 0, 40), 20);
    EXPECT_EQ(PackageProgress(2, 2, 0), 100);
    EXPECT_EQ(PackageProgress(3, 1, 40), 46);  // 33.3 * 0.4 + 33.3, cut
    // With no parts there is nothing to divide by, and the percentage is passed through.
    EXPECT_EQ(PackageProgress(0, 0, 35), 35);
}

}  // namespace
