// The device jobs through the exports against the simulated device: disk
// format, upgrades and their routing by the stored kind, serial channels and
// block sends, file and audio transfers, backups against the bodies of an
// independent description, the mail test, the interrogation-room upload, what
// the SDK state counts, the logout's end of a user's jobs, and jobs of several
// users from several threads.
#include <sys/stat.h>
#include <unistd.h>

#include <atomic>
#include <cstdlib>
#include <fstream>
#include <iterator>
#include <memory>
#include <mutex>

#include "Channels.h"
#include "FlkDeviceJobs.h"
#include "FlkInquest.h"
#include "JobVectors.h"
#include "Jobs.h"
#include "Objects.h"
#include "Upgrade.h"
#include "ExportTestSupport.h"

using namespace exporttest;
using simdev::Bytes;
using simdev::JobStatusMessage;
using simdev::Step;

namespace {

// Namespace-scope initialisation runs before main, so the scale is in the environment before a
// test starts the library. The third argument overwrites a value inherited from the shell. setenv
// returns 0 on success, and SetUp refuses to run a test when this is false, because the timing
// checks count on the factor 0.1.
const bool kScaled = setenv("FARLINK_TIME_SCALE", "0.1", 1) == 0;

// The boundary between the two device generations in these tests. 0x0300209B, one below it, still
// gets the old session numbering and the upload command without a room; this value and later ones
// get the other form.
const uint32_t kVerMain = 0x0300209C;
const uint32_t kCmdFormat = 0x30C00;
const uint32_t kCmdUpgrade = 0x30B00;
const uint32_t kCmdAdapterUpgrade = 0x30B01;
const uint32_t kCmdAlarmProbe = 0x11124C;
const uint32_t kCmdAlarmUpgrade = 0x11124D;
const uint32_t kCmdSerialStart = 0x30600;
const uint32_t kCmdSerialBlock = 0x30601;
const uint32_t kCmdAlarmSerialStart = 0x30603;
const uint32_t kCmdEmail = 0x111081;
const uint32_t kCmdAudioUpload = 0x111249;
const uint32_t kCmdInquestUpload = 0x30D09;
const uint32_t kCmdInquestUploadRoom = 0x30D20;

// Gives the four bytes of a value in big-endian order, as the request bodies carry it: Word(2) is
// 00 00 00 02. Used both to match expected bodies and to compare parts of recorded ones.
Bytes Word(uint32_t v)
{
    Bytes b(4);
    simdev::PutBe32(b.data(), v);
    return b;
}

// Test content in which misplaced data shows. The term i * 13 repeats every 256 bytes, so i >> 9
// adds one more for each 512 bytes: with seed 3, byte 0 is 3, byte 1 is 16, and byte 512 is 4
// instead of 3 again. A block of 512 that is swapped or sent twice therefore changes the content.
Bytes Pattern(size_t n, uint8_t seed)
{
    Bytes b(n);
    for (size_t i = 0; i < n; ++i) {
        b[i] = uint8_t(seed + i * 13 + (i >> 9));
    }
    return b;
}

// A file that cannot be opened reads as empty rather than failing, so a test that needs a fixture
// checks the size or emptiness of the result first.
Bytes ReadAll(const std::string& path)
{
    std::ifstream f(path, std::ios::binary);
    return Bytes(std::istreambuf_iterator<char>(f), std::istreambuf_iterator<char>());
}

std::string FixtureDir()
{
    // The environment variable wins over the directory compiled in; a variable that is set but
    // empty counts as not set.
    const char* d = std::getenv("SUITE_FIXTURE_DIR");
    return d != nullptr && *d ? d : SUITE_FIXTURE_DIR;
}

// Devices before the main version number their sessions the old way.
std::string VersionProfile(uint32_t version)
{
    // snprintf cuts what does not fit without an error. The fixed text takes 46 characters, which
    // leaves 153 for kAccount; a longer account block would lose the end of the profile, starting
    // with the body length.
    char text[200];
    std::snprintf(text, sizeof text, "base cipher\n%sversion 0x%08X\nbody-length 80\n", kAccount, version);
    return std::string(text) + (version < 0x0300209C ? "session-mode old\nsession-first 0x10005\n" : "");
}

// The settings shared by the uploads that the device paces. Only totalAt differs between the
// commands: 36 for kCmdInquestUpload and for the type 3 upload, 60 for kCmdInquestUploadRoom.
simdev::UploadSinkSpec InquestSink(size_t totalAt)
{
    simdev::UploadSinkSpec s;
    s.totalAt = totalAt;
    s.askType = 24;
    s.endType = 1;
    s.askFirst = false;
    s.prefixCountsItself = false;
    s.maxChunk = 0x9000;
    return s;
}

// Starts from a job rule without steps and turns it into a channel, so that the maker, not a list
// of status messages, plays the device's side of the connection. A bodySize of -1 is the default;
// the audio upload passes 36.
simdev::Rule ChannelRule(uint32_t command, simdev::ChannelMaker maker, int64_t bodySize = -1)
{
    simdev::Rule r = simdev::AnyBodyJobRule(command, {});
    r.bodySize = bodySize;
    r.content = simdev::ContentKind::Channel;
    r.channel = std::move(maker);
    return r;
}

// Common ground of the job tests: a started library, a temporary directory for files, and on
// request one simulated device with one logged-in user. A test calls Open itself, so a test that
// needs several devices can leave it out and keep its own.
class JobsExport : public Started {
protected:
    void SetUp() override
    {
        ASSERT_TRUE(kScaled);
        Started::SetUp();
        // mkdtemp replaces the six X characters in place, so the template has to be a writable
        // array, and afterwards it holds the real name. On failure it returns null, m_dir stays
        // empty and the next check stops the test.
        char t[] = "/tmp/flkjobs-XXXXXX";
        m_dir = mkdtemp(t) != nullptr ? t : "";
        ASSERT_FALSE(m_dir.empty());
    }
    // Replaces the device of an earlier call, so a test that opens twice must log its user out
    // before the second call. The version picks the profile and with it the session numbering and
    // the commands the library uses.
    void Open(uint32_t version = kVerMain)
    {
        m_device.reset(new simdev::Device(Options(VersionProfile(version))));
        m_user = FLK_Login_V30("127.0.0.2", m_device->TcpPort(), kUser, kPassword, nullptr);
        ASSERT_GE(m_user, 0) << FLK_GetLastError();
    }
    void TearDown() override
    {
        // The logout comes before the device is destroyed, so that it still has a device to talk
        // to. A test that logs out by itself sets m_user to -1; otherwise this would be a second
        // logout of the same user and fail the test.
        if (m_user >= 0) {
            EXPECT_EQ(TRUE, FLK_Logout(m_user));
        }
        m_device.reset();
        int s = std::system(("rm -rf '" + m_dir + "'").c_str());
        (void)s;
        Started::TearDown();
    }
    simdev::Script& Script() { return m_device->GetScript(); }
    // Writes the content under the test's directory, replacing a file of that name. The stream is
    // closed when the function returns, so the bytes are in the file by the time the caller hands
    // the path to the library.
    std::string File(const std::string& name, const Bytes& content)
    {
        const std::string path = m_dir + "/" + name;
        std::ofstream f(path, std::ios::binary | std::ios::trunc);
        f.write(reinterpret_cast<const char*>(content.data()), std::streamsize(content.size()));
        return path;
    }
    // The body of the newest request with this command, as hex. When the device saw none, the
    // result is a readable marker, so the comparison fails with a clear text instead of touching
    // an empty vector.
    std::string LastBody(uint32_t command)
    {
        std::vector<simdev::Request> r = RequestsFor(*m_device, command);
        return r.empty() ? "<none>" : simdev::ToHex(r.back().body);
    }
    // Takes no user: the counters cover the jobs of all users in the process. The check is an
    // EXPECT because an ASSERT cannot be used in a function that returns a value.
    SDK_STATE State()
    {
        SDK_STATE s;
        EXPECT_EQ(TRUE, FLK_GetSDKState(&s));
        return s;
    }

    std::unique_ptr<simdev::Device> m_device;
    int32_t m_user = -1;
    std::string m_dir;
};

// The start value -9 is none of the values the tests expect, so an output that the library leaves
// unwritten is noticed.
struct Progress {
    int32_t disk = -9, percent = -9, state = -9;
};

Progress FormatProgress(int32_t h)
{
    Progress p;
    EXPECT_EQ(TRUE, FLK_GetFormatProgress(h, &p.disk, &p.percent, &p.state)) << FLK_GetLastError();
    return p;
}

TEST_F(JobsExport, AFormatReportsDiskAndProgressToItsEnd)
{
    Open();
    // The rule answers only a request whose body is disk number 2. The device then reports disk 1
    // at 30, disk 2 at 10, and the end with message 29, which carries no numbers. The final disk 2
    // therefore comes from the last 28 message, while the 100 percent comes from the end.
    Script().Add(simdev::JobRule(kCmdFormat, Word(2),
                                 {Step(0, JobStatusMessage(28, {1, 30})), Step(10, JobStatusMessage(28, {2, 10})),
                                  Step(10, JobStatusMessage(29))}));
    const int32_t h = FLK_FormatDisk(m_user, 2);
    ASSERT_GE(h, 0) << FLK_GetLastError();
    EXPECT_EQ(0u, FLK_GetLastError());
    EXPECT_EQ(1u, State().dwTotalFormatNum);
    ASSERT_TRUE(WaitUntil([&] { return FormatProgress(h).state == 1; }));
    const Progress p = FormatProgress(h);
    EXPECT_EQ(2, p.disk);
    EXPECT_EQ(100, p.percent);
    // All three outputs are required: a single null pointer is refused with 17 even though the
    // handle is valid.
    int32_t d = 0, q = 0;
    EXPECT_EQ(FALSE, FLK_GetFormatProgress(h, &d, &q, nullptr));
    EXPECT_EQ(17u, FLK_GetLastError());
    EXPECT_EQ(TRUE, FLK_CloseFormatHandle(h));
    EXPECT_EQ(0u, State().dwTotalFormatNum);
    // A handle closed or never opened is the engine's to refuse.
    EXPECT_EQ(FALSE, FLK_CloseFormatHandle(h));
    EXPECT_EQ(12u, FLK_GetLastError());
    EXPECT_EQ(FALSE, FLK_CloseFormatHandle(512));
    // A user that is not logged in never reaches the engine.
    EXPECT_EQ(-1, FLK_FormatDisk(m_user + 1, 2));
    EXPECT_TRUE(FLK_GetLastError() == 102u || FLK_GetLastError() == 47u) << FLK_GetLastError();
    // One request in total: the start for the user that is not logged in was refused before
    // anything was sent.
    EXPECT_EQ(1u, RequestsFor(*m_device, kCmdFormat).size());
}

// --- upgrades ---

simdev::UpgradeSpec Finishing()
{
    // finalStatus 1 makes the device end the upgrade, which the library reports as state 1. A
    // default UpgradeSpec, without it, serves the tests that need a session still open.
    simdev::UpgradeSpec spec;
    spec.finalStatus = 1;
    return spec;
}

// Hashes the local image in the same form as the receiver's sha256 text, so a test can prove that
// the bytes arrived unchanged and in order and not merely in the right number.
std::string Sha256(const Bytes& b)
{
    sha256_ctx c;
    sha256_init(&c);
    sha256_update(&c, b.size(), b.data());
    uint8_t d[SHA256_DIGEST_SIZE];
    sha256_digest(&c, sizeof d, d);
    return simdev::ToHex(d, sizeof d);
}

// For tests that start upgrades. FLK_Upgrade stores a kind that later calls on any upgrade handle
// are routed by, and this outlives the test and its user, so every test of this class ends by
// storing the plain kind again.
class UpgradeExport : public JobsExport {
protected:
    void TearDown() override
    {
        // Back to the plain kind for the next test: the kind is the process's.
        if (m_user >= 0 && m_device) {
            // The rules of the test go first: a leftover alarm-host or device-type rule could
            // answer the probe and store another kind. The real upgrade that follows, with the
            // probe refused, is what sets the kind back.
            Script().Clear();
            Script().Add(simdev::AlarmHostRule(false));
            Script().Add(simdev::UpgradeStartRule(kCmdUpgrade, Finishing()));
            const int32_t h = FLK_Upgrade(m_user, File("reset.bin", Pattern(100, 1)).c_str());
            if (h >= 0) {
                WaitUntil([&] { return FLK_GetUpgradeState(h) == 1; });
                FLK_CloseUpgradeHandle(h);
            }
        }
        JobsExport::TearDown();
    }
};

TEST_F(UpgradeExport, APlainImageGoesThroughThePlainEngineWhenTheProbeIsRefused)
{
    Open();
    // Routing starts with a probe of the device. With it refused the library falls back to
    // kCmdUpgrade, which the next rule serves; the single probe request is checked further down.
    Script().Add(simdev::AlarmHostRule(false));
    Script().Add(simdev::UpgradeStartRule(kCmdUpgrade, Finishing()));
    const Bytes image = Pattern(40000, 3);
    const int32_t h = FLK_Upgrade(m_user, File("plain.bin", image).c_str());
    ASSERT_GE(h, 0) << FLK_GetLastError();
    EXPECT_EQ(1u, State().dwTotalUpgradeNum);
    ASSERT_TRUE(WaitUntil([&] { return FLK_GetUpgradeState(h) == 1; })) << FLK_GetUpgradeState(h);
    EXPECT_EQ(100, FLK_GetUpgradeProgress(h));
    int32_t sub = 99;
    // A plain session has steps, so the result must not be -1. The null pointer on the next line
    // also gives -1, and error 17 is what marks that one as a refusal.
    EXPECT_NE(-1, FLK_GetUpgradeStep(h, &sub));
    EXPECT_EQ(-1, FLK_GetUpgradeStep(h, nullptr));
    EXPECT_EQ(17u, FLK_GetLastError());
    // The device's own record is the proof: one link, all 40000 bytes, and the same hash as the
    // local image. State 1 and 100 percent alone would only show what the library believes.
    const std::vector<simdev::UpgradeReceiver::Result> links = m_device->Upgrades();
    ASSERT_EQ(1u, links.size());
    EXPECT_EQ(image.size(), links[0].firmwareBytes);
    EXPECT_EQ(Sha256(image), links[0].sha256);
    EXPECT_EQ(1u, RequestsFor(*m_device, kCmdAlarmProbe).size());
    EXPECT_EQ(TRUE, FLK_CloseUpgradeHandle(h));
    EXPECT_EQ(0u, State().dwTotalUpgradeNum);
    EXPECT_EQ(FALSE, FLK_CloseUpgradeHandle(h));
}

TEST_F(UpgradeExport, AnAlarmHostWaitsFourSecondsAndRoutesTheFollowUpCalls)
{
    Open();
    Script().Add(simdev::AlarmHostRule(true));
    simdev::UpgradeSpec alarm = Finishing();
    alarm.alarmHost = true;
    Script().Add(simdev::UpgradeStartRule(kCmdAlarmUpgrade, alarm));
    // The adapter session gets a default spec, without the finishing status, because only its
    // start and its handle matter here.
    Script().Add(simdev::UpgradeStartRule(kCmdAdapterUpgrade, simdev::UpgradeSpec()));
    const Bytes image = Pattern(5000, 9);
    // The wait takes place inside FLK_Upgrade, before it returns a handle, so timing the call
    // alone is enough. steady_clock keeps the measure independent of changes to the system time.
    const auto before = std::chrono::steady_clock::now();
    const int32_t h = FLK_Upgrade(m_user, File("alarm.bin", image).c_str());
    const double waitedMs =
        std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - before).count();
    ASSERT_GE(h, 0) << FLK_GetLastError();
    // 4000 ms of device time at the tests' scale of 0.1.
    EXPECT_GE(waitedMs, 400.0);
    ASSERT_TRUE(WaitUntil([&] { return FLK_GetUpgradeState(h) == 1; })) << FLK_GetUpgradeState(h);
    const std::vector<simdev::UpgradeReceiver::Result> links = m_device->Upgrades();
    ASSERT_EQ(1u, links.size());
    EXPECT_EQ(0u, RequestsFor(*m_device, kCmdUpgrade).size());
    // No steps on an alarm host: -1 twice, and no failure (the error a failing
    // call left is cleared).
    FLK_GetUpgradeProgress(512);
    // Makes sure that an error is really set at this point. Without it, the 0 expected after
    // FLK_GetUpgradeStep could simply be left over from an earlier successful call.
    ASSERT_NE(0u, FLK_GetLastError());
    int32_t sub = 99;
    EXPECT_EQ(-1, FLK_GetUpgradeStep(h, &sub));
    EXPECT_EQ(-1, sub);
    EXPECT_EQ(0u, FLK_GetLastError());

    // The adapter form starts a plain session but leaves the kind: its
    // follow-up calls go to the alarm-host engine, which has no such handle
    // unless it is the same index.
    const int32_t a = FLK_AdapterUpgrade(m_user, File("adapter.bin", Pattern(3000, 4)).c_str());
    ASSERT_GE(a, 0) << FLK_GetLastError();
    // The upgrade request may arrive after the start has returned, so the test polls the device's
    // record instead of reading it once.
    EXPECT_TRUE(WaitUntil([&] { return RequestsFor(*m_device, kCmdAdapterUpgrade).size() == 1; }));
    EXPECT_EQ(1, FLK_GetUpgradeState(h));
    // h is closed before a is tried. The two engines hand out their own indexes, so a can have the
    // same value as h, and a call on a would then reach h's session and succeed.
    EXPECT_EQ(TRUE, FLK_CloseUpgradeHandle(h));
    // The plain session is still there but out of reach while the kind is 1.
    EXPECT_EQ(-1, FLK_GetUpgradeState(a));
    EXPECT_EQ(12u, FLK_GetLastError());
    EXPECT_EQ(FALSE, FLK_CloseUpgradeHandle(a));
    // The one upgrade left in the count is the adapter session: the refused close above did not
    // end it.
    EXPECT_EQ(1u, State().dwTotalUpgradeNum);
    // A plain FLK_Upgrade sets the kind back; the adapter session is then closed as a plain one.
    Script().Clear();
    Script().Add(simdev::AlarmHostRule(false));
    Script().Add(simdev::UpgradeStartRule(kCmdUpgrade, Finishing()));
    const int32_t p = FLK_Upgrade(m_user, File("plain.bin", Pattern(100, 2)).c_str());
    ASSERT_GE(p, 0) << FLK_GetLastError();
    EXPECT_TRUE(WaitUntil([&] { return FLK_GetUpgradeState(p) == 1; }));
    EXPECT_EQ(TRUE, FLK_CloseUpgradeHandle(p));
    EXPECT_EQ(TRUE, FLK_CloseUpgradeHandle(a));
}

TEST_F(UpgradeExport, AMultiDevicePackageTakesThePackageEngine)
{
    Open();
    Script().Add(simdev::DeviceTypeRule("TYPE7"));
    Script().Add(simdev::UpgradeStartRule(kCmdUpgrade, Finishing()));
    const std::string path = FixtureDir() + "/upgrade_packages/multi3.bin";
    // An empty result means the fixture was not found, and this stops the test with the path
    // before the upgrade could fail for a less obvious reason.
    ASSERT_FALSE(ReadAll(path).empty()) << path;
    const int32_t h = FLK_Upgrade(m_user, path.c_str());
    ASSERT_GE(h, 0) << FLK_GetLastError();
    // The package gets a longer limit than the default wait, since it takes more than one link to
    // the device; the test expects at least two below, where a plain image uses one.
    ASSERT_TRUE(WaitUntil([&] { return FLK_GetUpgradeState(h) == 1; }, 30000)) << FLK_GetUpgradeState(h);
    EXPECT_EQ(100, FLK_GetUpgradeProgress(h));
    int32_t sub = 99;
    EXPECT_GE(FLK_GetUpgradeStep(h, &sub), -1);
    // The package is chosen without asking the alarm-host question.
    EXPECT_EQ(0u, RequestsFor(*m_device, kCmdAlarmProbe).size());
    EXPECT_GE(m_device->Upgrades().size(), 2u);
    EXPECT_EQ(TRUE, FLK_CloseUpgradeHandle(h));
}

TEST_F(UpgradeExport, TheStartsRefuseBadArgumentsAndAFailingProbe)
{
    Open();
    const std::string file = File("x.bin", Pattern(10, 1));
    uint8_t optical[24] = {24};
    // Each row breaks one argument and leaves the others usable, so the expected error belongs to
    // that argument: 17 for a missing file or parameter, 102 for a user that is not logged in.
    const struct {
        const char* what;
        std::function<int32_t()> call;
        uint32_t error;
    } rows[] = {
        {"no file", [&] { return FLK_Upgrade(m_user, nullptr); }, 17},
        {"adapter without file", [&] { return FLK_AdapterUpgrade(m_user, nullptr); }, 17},
        {"calibration without file", [&] { return FLK_VcalibUpgrade(m_user, 1, nullptr); }, 17},
        {"optical without parameter", [&] { return FLK_OpticalUpgrade(m_user, file.c_str(), nullptr); }, 17},
        {"optical without file", [&] { return FLK_OpticalUpgrade(m_user, nullptr, optical); }, 17},
        {"a user not logged in", [&] { return FLK_Upgrade(m_user + 3, file.c_str()); }, 102},
    };
    for (const auto& r : rows) {
        SCOPED_TRACE(r.what);
        EXPECT_EQ(-1, r.call());
        EXPECT_EQ(r.error, FLK_GetLastError());
    }
    // The probe failing otherwise than "not supported" ends the call with its error.
    Script().Add(simdev::RefuseRule(kCmdAlarmProbe, 12));
    // The rule refuses the probe with 12 and the caller sees 19, so the code is translated on its
    // way out. No upgrade command may follow, which the request count below confirms.
    EXPECT_EQ(-1, FLK_Upgrade(m_user, file.c_str()));
    EXPECT_EQ(19u, FLK_GetLastError());
    EXPECT_EQ(0u, RequestsFor(*m_device, kCmdUpgrade).size());

    // The setting takes 0 and 1, and 2 is refused with 17. The successful calls clear that error
    // again, which the last check relies on.
    EXPECT_EQ(FALSE, FLK_SetNetworkEnvironment(2));
    EXPECT_EQ(17u, FLK_GetLastError());
    EXPECT_EQ(TRUE, FLK_SetNetworkEnvironment(1));
    EXPECT_EQ(TRUE, FLK_SetNetworkEnvironment(0));
    EXPECT_EQ(0u, FLK_GetLastError());
}

// --- serial channels ---

struct SerialSink {
    // Guards the members below: the callbacks append while the test thread polls Size. The sink is
    // handed to the library as a plain pointer, so it must live until its channel is stopped.
    std::mutex lock;
    Bytes data;
    std::vector<int32_t> handles;
    std::vector<int32_t> ports;
    static void OnData(int32_t h, char* p, uint32_t n, void* self)
    {
        SerialSink* s = static_cast<SerialSink*>(self);
        std::lock_guard<std::mutex> g(s->lock);
        s->handles.push_back(h);
        s->data.insert(s->data.end(), p, p + n);
    }
    // The alarm-host form of the callback also names the port the data came from, which is kept so
    // that the test can compare it with the port it sent to.
    static void OnAlarmHost(int32_t h, int32_t port, int32_t, char* p, uint32_t n, void* self)
    {
        SerialSink* s = static_cast<SerialSink*>(self);
        std::lock_guard<std::mutex> g(s->lock);
        s->handles.push_back(h);
        s->ports.push_back(port);
        s->data.insert(s->data.end(), p, p + n);
    }
    size_t Size()
    {
        std::lock_guard<std::mutex> g(lock);
        return data.size();
    }
};

TEST_F(JobsExport, SerialDataGoesBothWaysAndEitherStopClosesAnyChannel)
{
    Open();
    auto log = std::make_shared<simdev::SerialLog>();
    Script().Add(ChannelRule(kCmdSerialStart, simdev::SerialEcho(log, simdev::SerialForm::Plain)));
    Script().Add(ChannelRule(kCmdAlarmSerialStart, simdev::SerialEcho(log, simdev::SerialForm::AlarmHost)));
    SerialSink plain;
    const int32_t h = FLK_SerialStart(m_user, 2, &SerialSink::OnData, &plain);
    ASSERT_GE(h, 0) << FLK_GetLastError();
    // The start request opens with the serial number passed to FLK_SerialStart as a big-endian
    // word: 2 becomes 00000002. The channel for the data itself is given later, with each send.
    EXPECT_EQ("00000002", LastBody(kCmdSerialStart).substr(0, 8));
    EXPECT_EQ(1u, State().dwTotalSerialNum);
    Bytes data = Pattern(300, 5);
    EXPECT_EQ(TRUE, FLK_SerialSend(h, 3, reinterpret_cast<char*>(data.data()), uint32_t(data.size())));
    // The echo returns through the callback on its own time, so the test waits for all 300 bytes
    // before it compares them; they may come in several calls.
    ASSERT_TRUE(WaitUntil([&] { return plain.Size() == data.size(); })) << plain.Size();
    EXPECT_EQ(data, plain.data);
    EXPECT_EQ(h, plain.handles.front());
    const std::vector<simdev::SerialPacket> packets = log->Packets();
    ASSERT_EQ(1u, packets.size());
    EXPECT_EQ(3u, packets[0].channel);
    EXPECT_EQ(data, packets[0].payload);

    EXPECT_EQ(-1, FLK_AlarmHostSerialStart(m_user, 3, &SerialSink::OnAlarmHost, nullptr));
    EXPECT_EQ(17u, FLK_GetLastError());
    // The refused start sent nothing: the argument check comes before any request.
    EXPECT_EQ(0u, RequestsFor(*m_device, kCmdAlarmSerialStart).size());
    SerialSink host;
    const int32_t a = FLK_AlarmHostSerialStart(m_user, 1, &SerialSink::OnAlarmHost, &host);
    ASSERT_GE(a, 0) << FLK_GetLastError();
    Bytes more = Pattern(40, 9);
    EXPECT_EQ(TRUE, FLK_AlarmHostSerialSend(a, 6, reinterpret_cast<char*>(more.data()), uint32_t(more.size())));
    ASSERT_TRUE(WaitUntil([&] { return host.Size() == more.size(); })) << host.Size();
    EXPECT_EQ(more, host.data);
    EXPECT_EQ(6, host.ports.front());
    // Plain and alarm-host channels share one counter, so the two open channels read as 2.
    EXPECT_EQ(2u, State().dwTotalSerialNum);

    // Each stop closes the other start's channel.
    EXPECT_EQ(TRUE, FLK_AlarmHostSerialStop(h));
    EXPECT_EQ(TRUE, FLK_SerialStop(a));
    EXPECT_EQ(0u, State().dwTotalSerialNum);
    EXPECT_EQ(FALSE, FLK_SerialSend(h, 3, reinterpret_cast<char*>(data.data()), 4));
    EXPECT_EQ(12u, FLK_GetLastError());
}

TEST_F(JobsExport, ABlockSendCarriesAtMost1016Bytes)
{
    Open();
    simdev::Rule any = simdev::AnyBodyJobRule(kCmdSerialBlock, {});
    Script().Add(any);
    Bytes data = Pattern(1017, 3);
    char* p = reinterpret_cast<char*>(data.data());
    EXPECT_EQ(TRUE, FLK_SendTo232Port(m_user, p, 1016));
    std::vector<simdev::Request> sent = RequestsFor(*m_device, kCmdSerialBlock);
    ASSERT_EQ(1u, sent.size());
    // 1024 bytes are the 8-byte header and the full 1016 bytes of data. The header is two
    // big-endian words; FLK_SendTo232Port fills them with 1 and 0, while FLK_SendToSerialPort puts
    // its own two arguments there, 2 and 7 below.
    ASSERT_EQ(1024u, sent[0].body.size());
    EXPECT_EQ("0000000100000000", simdev::ToHex(Bytes(sent[0].body.begin(), sent[0].body.begin() + 8)));
    EXPECT_EQ(Bytes(data.begin(), data.begin() + 1016), Bytes(sent[0].body.begin() + 8, sent[0].body.end()));
    EXPECT_EQ(FALSE, FLK_SendTo232Port(m_user, p, 1017));
    EXPECT_EQ(17u, FLK_GetLastError());
    EXPECT_EQ(FALSE, FLK_SendToSerialPort(m_user, 2, 7, nullptr, 4));
    EXPECT_EQ(17u, FLK_GetLastError());
    EXPECT_EQ(TRUE, FLK_SendToSerialPort(m_user, 2, 7, p, 5));
    sent = RequestsFor(*m_device, kCmdSerialBlock);
    // Two requests in all: the send of 1017 bytes and the one with a null pointer were refused
    // without traffic.
    ASSERT_EQ(2u, sent.size());
    EXPECT_EQ("0000000200000007" + simdev::ToHex(Bytes(data.begin(), data.begin() + 5)), simdev::ToHex(sent[1].body));
    EXPECT_EQ(-1, FLK_StartT1Test(m_user, nullptr));
    EXPECT_EQ(17u, FLK_GetLastError());
}

// Collects what the T1 test callback delivers. A call with a null data pointer carries no bytes
// but marks the end of the test, so the two cases are counted apart.
struct T1Calls {
    std::mutex lock;
    Bytes data;
    int ends = 0;
    static void On(int32_t, int32_t, uint8_t* p, uint32_t n, void* self)
    {
        T1Calls* c = static_cast<T1Calls*>(self);
        std::lock_guard<std::mutex> g(c->lock);
        if (p == nullptr) {
            ++c->ends;
        } else {
            c->data.insert(c->data.end(), p, p + n);
        }
    }
};

TEST_F(JobsExport, TheT1TestDeliversItsDataAndEnds)
{
    Open();
    const Bytes payload = Pattern(700, 8);
    // Message 0 carries the 700 bytes and message 2 ends the test. The callback must therefore see
    // exactly the payload and then a single end.
    Script().Add(simdev::JobRule(0x118000, {},
                                 {Step(0, simdev::T1TestMessage(0, payload)), Step(0, simdev::T1TestMessage(2))}));
    T1Calls calls;
    FLK_T1TEST_PARAM param;
    std::memset(&param, 0, sizeof param);
    param.fnCallback = &T1Calls::On;
    param.pUserData = &calls;
    const int32_t h = FLK_StartT1Test(m_user, &param);
    ASSERT_GE(h, 0) << FLK_GetLastError();
    int32_t status = 0;
    // 1: finished.
    ASSERT_TRUE(WaitUntil([&] { return FLK_GetT1TestStatus(h, &status) == TRUE && status == 1; })) << status;
    {
        std::lock_guard<std::mutex> g(calls.lock);
        EXPECT_EQ(payload, calls.data);
        EXPECT_EQ(1, calls.ends);
    }
    // The handle survives the end of the test and stays readable until this stop; after it the
    // status call is refused with 12.
    EXPECT_EQ(TRUE, FLK_StopTT1Test(h));
    EXPECT_EQ(FALSE, FLK_GetT1TestStatus(h, &status));
    EXPECT_EQ(12u, FLK_GetLastError());
}

// --- transfers ---

TEST_F(JobsExport, AnAudioUploadSendsTheFileAndADownloadFileWritesWhatTheDeviceHeld)
{
    Open();
    auto log = std::make_shared<simdev::UploadLog>();
    // The request body is 36 bytes long and the total sits at offset 32, as its last four bytes.
    // The rule insists on that size, so a body of another length is not served.
    simdev::UploadSinkSpec sink;
    sink.totalAt = 32;
    sink.askType = 3;
    sink.endType = 5;
    Script().Add(ChannelRule(kCmdAudioUpload, simdev::UploadSink(log, sink), 36));
    const std::string wave = FixtureDir() + "/audio_wave/s16_2ch_8000.wav";
    const Bytes file = ReadAll(wave);
    ASSERT_GT(file.size(), 1024u) << wave;
    EXPECT_EQ(-1, FLK_StartUploadAudio(m_user, 9, 7, nullptr));
    EXPECT_EQ(17u, FLK_GetLastError());
    // The file is missing here too, but the result is 102 and not 17: the user is checked before
    // the file name.
    EXPECT_EQ(-1, FLK_StartUploadAudio(m_user + 1, 9, 7, nullptr));
    EXPECT_EQ(102u, FLK_GetLastError());
    const int32_t h = FLK_StartUploadAudio(m_user, 9, 7, wave.c_str());
    ASSERT_GE(h, 0) << FLK_GetLastError();
    ASSERT_TRUE(WaitUntil([&] { return FLK_GetUploadFileState(h) == 1; })) << FLK_GetUploadFileState(h);
    EXPECT_EQ(100, FLK_GetAudioProgress(h));
    const std::vector<simdev::UploadRecord> ups = log->Uploads();
    ASSERT_EQ(1u, ups.size());
    EXPECT_EQ(file, ups[0].data);
    ASSERT_EQ(36u, ups[0].request.size());
    EXPECT_EQ(Word(9), Bytes(ups[0].request.begin(), ups[0].request.begin() + 4));
    EXPECT_EQ(TRUE, FLK_StopAudioOperate(h));
    // FLK_StopAudioOperate has already released the handle, so the general stop finds nothing. The
    // audio and the file calls work on the same upload handles.
    EXPECT_EQ(-1, FLK_StopUploadFile(h));

    const Bytes stored = Pattern(5000, 11);
    // The rule expects the body 00 00 00 03, which is the byAudioIndex of the parameter set below,
    // so the download only runs if the index reaches the device.
    Script().Add(simdev::FileSourceRule(0x11124A, Word(3), uint32_t(stored.size()), stored, 1000));
    FLK_AUDIO_DOWNLOAD_PARAM d = {};
    d.dwSize = sizeof d;
    d.byTarget = 1;
    d.byOne = 1;
    d.byAudioIndex = 3;
    const std::string out = m_dir + "/audio.out";
    std::snprintf(d.szFilePath, sizeof d.szFilePath, "%s", out.c_str());
    const int32_t g = FLK_StartDownloadFile(m_user, &d);
    ASSERT_GE(g, 0) << FLK_GetLastError();
    ASSERT_TRUE(WaitUntil([&] { return FLK_GetDownloadFileState(g) == 1; })) << FLK_GetDownloadFileState(g);
    EXPECT_EQ(100, FLK_GetDownloadFileProgress(g));
    EXPECT_EQ(TRUE, FLK_StopDownloadFile(g));
    // The file is compared after the stop, once the session has let go of it, and not as soon as
    // the state reads 1.
    EXPECT_EQ(stored, ReadAll(out));
}

TEST_F(JobsExport, UploadTypesAndDownloadNamesAreCheckedAndADownloadEndsInStateOne)
{
    Open();
    const std::string file = File("up.bin", Pattern(3000, 2));
    uint8_t out[64];
    // Types 0 and 2 are refused outright. Type 4 needs somewhere to put its answer, so both a null
    // buffer and a buffer of size 0 are turned down.
    const struct {
        const char* what;
        uint32_t type;
        void* out;
        uint32_t outSize;
    } refused[] = {
        {"type 2", 2, out, sizeof out},
        {"type 4 without output", 4, nullptr, 0},
        {"type 4 with no room", 4, out, 0},
        {"type 0", 0, out, sizeof out},
    };
    for (const auto& r : refused) {
        SCOPED_TRACE(r.what);
        EXPECT_EQ(-1, FLK_UploadFile_V40(m_user, r.type, nullptr, 0, file.c_str(), r.out, r.outSize));
        EXPECT_EQ(17u, FLK_GetLastError());
    }
    // The short form has no output arguments at all, so type 4, which needs them, cannot be
    // started through it.
    EXPECT_EQ(-1, FLK_UploadFile(m_user, 4, nullptr, 0, file.c_str()));
    EXPECT_EQ(17u, FLK_GetLastError());
    // A user that fails its check is reported as 17 too.
    EXPECT_EQ(-1, FLK_UploadFile(m_user + 1, 1, nullptr, 0, file.c_str()));
    EXPECT_EQ(17u, FLK_GetLastError());
    EXPECT_EQ(0u, State().dwTotalInquestUploadNum);

    // Type 3 with its command; the device paces it to the end.
    auto log = std::make_shared<simdev::UploadLog>();
    Script().Add(ChannelRule(0x111961, simdev::UploadSink(log, InquestSink(36))));
    const int32_t u = FLK_UploadFile(m_user, 3, nullptr, 0, file.c_str());
    ASSERT_GE(u, 0) << FLK_GetLastError();
    uint32_t progress = 0;
    ASSERT_TRUE(WaitUntil([&] { return FLK_GetUploadState(u, &progress) == 1; }));
    EXPECT_EQ(100u, progress);
    EXPECT_EQ(Pattern(3000, 2), log->Uploads().at(0).data);
    EXPECT_EQ(TRUE, FLK_UploadClose(u));

    // One character over the limit of 256; the name is refused before a file is created or a
    // request is sent.
    const std::string longName(257, 'n');
    EXPECT_EQ(-1, FLK_StartDownload(m_user, 2, nullptr, 0, longName.c_str()));
    EXPECT_EQ(17u, FLK_GetLastError());
    const simdev::DownloadObject o = simdev::MakeDownloadObject(2, 30000, 0x77);
    Script().Add(simdev::DownloadRule(o));
    // Reads the first word of the expected body as a host value and passes that to the start. The
    // library has to encode it again, so the comparison of the sent body with o.body checks the
    // byte order.
    uint32_t word = simdev::GetBe32(o.body.data());
    // 256 characters are allowed: a path of exactly that length.
    std::string path = m_dir + "/";
    // Fills the path up to exactly 256 characters. The directory and the slash take 20, so the
    // file name gets 236, which stays under the usual limit of 255 for a single name.
    path += std::string(256 - path.size(), 'd');
    const int32_t d = FLK_StartDownload(m_user, 2, &word, 4, path.c_str());
    ASSERT_GE(d, 0) << FLK_GetLastError();
    // The session keeps its last message's state; with all the bytes it reads as finished.
    ASSERT_TRUE(WaitUntil([&] { return FLK_GetDownloadState(d, &progress) == 1; }));
    EXPECT_EQ(100u, progress);
    EXPECT_EQ(simdev::ToHex(o.body), LastBody(o.command));
    EXPECT_EQ(TRUE, FLK_StopDownload(d));
    EXPECT_EQ(o.content, ReadAll(path));

    // All the bytes and then a message the session does not know: state 4 at
    // the engine, reported as finished.
    Script().Clear();
    // The complete content followed by one unknown message. Only because nothing is missing does
    // the download count as finished; the file must still equal the content.
    Bytes messages = simdev::DataMessages(o.content, 4096, false);
    simdev::Append(messages, simdev::StreamMessage(57));
    Script().Add(simdev::DownloadRule(o, 0, messages));
    const std::string second = m_dir + "/second";
    const int32_t e = FLK_StartDownload(m_user, 2, &word, 4, second.c_str());
    ASSERT_GE(e, 0) << FLK_GetLastError();
    ASSERT_TRUE(WaitUntil([&] { return FLK_GetDownloadState(e, &progress) == 1; }));
    EXPECT_EQ(100u, progress);
    EXPECT_EQ(TRUE, FLK_StopDownload(e));
    EXPECT_EQ(o.content, ReadAll(second));
}

// --- backups, the mail test and the interrogation-room upload ---

const uint32_t kBackupCommand[6] = {0, 0x1110E0, 0x1110E1, 0x1110E2, 0x30D2C, 0x116118};

TEST_F(JobsExport, EachBackupKindSendsTheBodyOfTheIndependentDescription)
{
    Open();
    // Each case holds a record, the body expected for it and the time zone it was made for. The
    // loop feeds the record to an export and lets the device judge the resulting body.
    const std::vector<jobtest::VectorCase> cases = jobtest::LoadVectors("backup_vectors/backup.vec");
    ASSERT_FALSE(cases.empty());
    size_t started = 0;
    for (const jobtest::VectorCase& c : cases) {
        SCOPED_TRACE(c.name);
        // The zone applies to this case alone and must be set before the start, because the body
        // is built during that call.
        jobtest::ZoneScope zone(c.Text("tz"));
        const uint32_t kind = c.Number("type");
        Bytes cond = c.Bytes("cond");
        Script().Clear();
        // The rule matches only the body from the description. A body that differs by a byte gets
        // no such answer, state 100 does not come, and the wait below fails under the case's name.
        Script().Add(simdev::JobRule(kBackupCommand[kind], c.Bytes("body"), {Step(0, JobStatusMessage(100))}));
        // The kind's own export where the record suits it, else FLK_Backup.
        uint32_t resume = 0;
        std::memcpy(&resume, cond.data(), 4);
        int32_t h = -1;
        // Kind 2 changes between its own export and FLK_Backup by the parity of started, so both
        // ways get used as the cases go by. Kind 4 has its own export only for resume values 1 and
        // 2; other records go through FLK_Backup.
        if (kind == 1) {
            h = FLK_BackupByName(m_user, cond.data());
        } else if (kind == 2 && started % 2 == 0) {
            h = FLK_BackupByTime(m_user, cond.data());
        } else if (kind == 3) {
            h = FLK_BackupPicture(m_user, cond.data());
        } else if (kind == 4 && (resume == 1 || resume == 2)) {
            h = FLK_InquestResumeEvent(m_user, cond.data());
        } else {
            h = FLK_Backup(m_user, kind, cond.data(), uint32_t(cond.size()));
        }
        ASSERT_GE(h, 0) << FLK_GetLastError();
        ++started;
        uint32_t state = 0;
        ASSERT_TRUE(WaitUntil([&] { return FLK_GetBackupProgress(h, &state) == TRUE && state == 100; })) << state;
        // The job has already reached 100 and still counts: only the close, not the end of the
        // work, takes it out of the SDK state.
        EXPECT_EQ(1u, State().dwBackupNum);
        EXPECT_EQ(TRUE, kind == 4 ? FLK_InquestStopResume(h) : FLK_StopBackup(h));
        EXPECT_EQ(0u, State().dwBackupNum);
    }
    // Guards against a vector file that has shrunk, with which the loop would pass after checking
    // hardly anything.
    EXPECT_GE(started, 10u);
}

TEST_F(JobsExport, BackupChecksComeBeforeAnyTraffic)
{
    Open();
    // The record for kind 2 is 120 bytes; the extra byte lets the test offer a wrong size of 121
    // from the same buffer. The start time lies at offset 4 and the end time at 28, each as six
    // words of 4 bytes.
    std::vector<uint8_t> byTime(121, 0);
    const uint32_t start[6] = {2024, 5, 6, 7, 8, 9};
    const uint32_t endEarly[6] = {2024, 5, 6, 7, 8, 8};
    std::memcpy(&byTime[4], start, 24);
    std::memcpy(&byTime[28], endEarly, 24);
    std::vector<uint8_t> resume(364, 0);
    // The rows run in order and share the buffers. The one for resume kind 3 changes the record
    // for good, so the call with the wrong user further down still carries kind 3.
    const struct {
        const char* what;
        std::function<int32_t()> call;
    } rows[] = {
        {"kind 2 with 121 bytes", [&] { return FLK_Backup(m_user, 2, byTime.data(), 121); }},
        {"kind 6", [&] { return FLK_Backup(m_user, 6, byTime.data(), 120); }},
        {"no record", [&] { return FLK_Backup(m_user, 1, nullptr, 3832); }},
        {"the end a second before the start", [&] { return FLK_BackupByTime(m_user, byTime.data()); }},
        {"resume kind 0", [&] { return FLK_InquestResumeEvent(m_user, resume.data()); }},
        {"resume kind 3", [&] { resume[0] = 3; return FLK_InquestResumeEvent(m_user, resume.data()); }},
        {"no record by name", [&] { return FLK_BackupByName(m_user, nullptr); }},
    };
    for (const auto& r : rows) {
        SCOPED_TRACE(r.what);
        EXPECT_EQ(-1, r.call());
        EXPECT_EQ(17u, FLK_GetLastError());
    }
    // The resume kind is checked before the user, the record before the user.
    EXPECT_EQ(-1, FLK_InquestResumeEvent(m_user + 1, resume.data()));
    EXPECT_EQ(17u, FLK_GetLastError());
    EXPECT_EQ(-1, FLK_Backup(m_user + 1, 1, nullptr, 3832));
    EXPECT_EQ(17u, FLK_GetLastError());
    // The size, unlike a missing record, is checked after the user: the same 121 bytes gave 17 for
    // the valid user in the table and give 102 here.
    EXPECT_EQ(-1, FLK_Backup(m_user + 1, 2, byTime.data(), 121));
    EXPECT_EQ(102u, FLK_GetLastError());
    // Equal times are accepted.
    std::memcpy(&byTime[28], start, 24);
    Script().Add(simdev::AnyBodyJobRule(0x1110E1, {}));
    const int32_t h = FLK_Backup(m_user, 2, byTime.data(), 120);
    ASSERT_GE(h, 0) << FLK_GetLastError();
    EXPECT_EQ(TRUE, FLK_StopBackup(h));
    EXPECT_EQ(1u, RequestsFor(*m_device, 0x1110E1).size());
    // None of the refused calls reached the device, whichever kind they asked for; the single
    // 0x1110E1 above is the accepted backup.
    for (uint32_t command : {0x1110E0u, 0x1110E2u, 0x30D2Cu, 0x116118u}) {
        EXPECT_EQ(0u, RequestsFor(*m_device, command).size());
    }
    uint32_t state = 0;
    // The handle is already closed, yet the null pointer gives 17 and not 12, so the output is
    // checked before the handle.
    EXPECT_EQ(FALSE, FLK_GetBackupProgress(h, nullptr));
    EXPECT_EQ(17u, FLK_GetLastError());
    EXPECT_EQ(FALSE, FLK_GetBackupProgress(h, &state));
    EXPECT_EQ(12u, FLK_GetLastError());
}

TEST_F(JobsExport, TheMailTestRunsToItsEnd)
{
    Open();
    Script().Add(simdev::JobRule(kCmdEmail, {}, {Step(0, JobStatusMessage(20)), Step(10, JobStatusMessage(100))}));
    const int32_t h = FLK_StartEmailTest(m_user);
    ASSERT_GE(h, 0) << FLK_GetLastError();
    EXPECT_EQ(1u, State().dwEmailTestNum);
    uint32_t state = 0;
    ASSERT_TRUE(WaitUntil([&] { return FLK_GetEmailTestProgress(h, &state) == TRUE && state == 100; })) << state;
    EXPECT_EQ(FALSE, FLK_GetEmailTestProgress(h, nullptr));
    EXPECT_EQ(17u, FLK_GetLastError());
    EXPECT_EQ(TRUE, FLK_StopEmailTest(h));
    EXPECT_EQ(0u, State().dwEmailTestNum);
    EXPECT_EQ(-1, FLK_StartEmailTest(m_user + 1));
    EXPECT_EQ(102u, FLK_GetLastError());
}

TEST_F(JobsExport, TheInquestUploadUsesTheRoomCommandFromTheMainVersion)
{
    const Bytes content = Pattern(70000, 4);
    // The versions on either side of the boundary. The lower one must use the command without a
    // room and a total at offset 36, the other one the room command with the total at 60; only the
    // matching rule exists each time.
    for (uint32_t version : {0x0300209Bu, kVerMain}) {
        SCOPED_TRACE(version);
        Open(version);
        const std::string path = File("room.bin", content);
        auto log = std::make_shared<simdev::UploadLog>();
        const bool room = version >= kVerMain;
        Script().Add(ChannelRule(room ? kCmdInquestUploadRoom : kCmdInquestUpload,
                                 simdev::UploadSink(log, InquestSink(room ? 60 : 36))));
        const uint8_t roomNumber = 2;
        const int32_t h = FLK_InquestUploadFile_V30(m_user, const_cast<uint8_t*>(&roomNumber), path.c_str());
        ASSERT_GE(h, 0) << FLK_GetLastError();
        EXPECT_EQ(1u, State().dwTotalInquestUploadNum);
        uint32_t progress = 0;
        ASSERT_TRUE(WaitUntil([&] { return FLK_InquestGetUploadState(h, &progress) == 1; }));
        EXPECT_EQ(100u, progress);
        ASSERT_EQ(1u, log->Uploads().size());
        EXPECT_EQ(content, log->Uploads()[0].data);
        // Only the room command carries the room number, as the first byte of its request, so
        // there is nothing to compare for the lower version.
        if (room) {
            EXPECT_EQ(roomNumber, log->Uploads()[0].request.at(0));
        }
        EXPECT_EQ(-1, FLK_InquestGetUploadState(h, nullptr));
        EXPECT_EQ(TRUE, FLK_InquestUploadClose(h));
        EXPECT_EQ(0u, State().dwTotalInquestUploadNum);
        // The user is logged out while its device still exists, since the next Open replaces the
        // device. The -1 keeps TearDown from logging out a second time after the last round.
        EXPECT_EQ(TRUE, FLK_Logout(m_user));
        m_user = -1;
    }
}

// --- a user's jobs at logout, and several users at once ---

TEST_F(JobsExport, TheLogoutClosesTheUsersJobs)
{
    Open();
    // Every job here is scripted not to finish: the format gets no message 29, the mail test stays
    // at 20, the backup gets no status at all, and the upgrade has no finishing status. What the
    // logout finds is therefore still running.
    Script().Add(simdev::AnyBodyJobRule(kCmdFormat, {Step(0, JobStatusMessage(28, {1, 5}))}));
    Script().Add(simdev::AnyBodyJobRule(kCmdEmail, {Step(0, JobStatusMessage(20))}));
    Script().Add(simdev::AnyBodyJobRule(0x1110E0, {}));
    Script().Add(ChannelRule(kCmdSerialStart, simdev::SerialEcho(std::make_shared<simdev::SerialLog>(),
                                                                 simdev::SerialForm::Plain)));
    simdev::UpgradeSpec quiet;
    Script().Add(simdev::AlarmHostRule(false));
    Script().Add(simdev::UpgradeStartRule(kCmdUpgrade, quiet));
    auto log = std::make_shared<simdev::UploadLog>();
    simdev::UploadSinkSpec silent = InquestSink(60);
    // The device falls silent from the start of the upload, so even this file of 99 bytes cannot
    // complete before the logout.
    silent.silentAfter = 0;
    Script().Add(ChannelRule(kCmdInquestUploadRoom, simdev::UploadSink(log, silent)));
    std::vector<uint8_t> byName(3832, 0);
    const uint8_t room = 1;
    const int32_t format = FLK_FormatDisk(m_user, 1);
    const int32_t email = FLK_StartEmailTest(m_user);
    const int32_t backup = FLK_BackupByName(m_user, byName.data());
    const int32_t serial = FLK_SerialStart(m_user, 1, nullptr, nullptr);
    const int32_t upgrade = FLK_Upgrade(m_user, File("u.bin", Pattern(200000, 1)).c_str());
    const std::string inquestFile = File("i.bin", Pattern(99, 1));
    const int32_t upload = FLK_InquestUploadFile_V30(m_user, const_cast<uint8_t*>(&room), inquestFile.c_str());
    // All starts are checked together; one that failed would leave its counter at 0 and make the
    // checks below misleading.
    for (int32_t h : {format, email, backup, serial, upgrade, upload}) {
        ASSERT_GE(h, 0) << FLK_GetLastError();
    }
    const SDK_STATE s = State();
    EXPECT_EQ(1u, s.dwTotalFormatNum);
    EXPECT_EQ(1u, s.dwEmailTestNum);
    EXPECT_EQ(1u, s.dwBackupNum);
    EXPECT_EQ(1u, s.dwTotalSerialNum);
    EXPECT_EQ(1u, s.dwTotalUpgradeNum);
    EXPECT_EQ(1u, s.dwTotalInquestUploadNum);
    EXPECT_EQ(TRUE, FLK_Logout_V30(m_user));
    m_user = -1;
    const SDK_STATE after = State();
    // The counters are unsigned, so the sum is 0 only when each of them is: one job left open by
    // the logout is enough to fail.
    EXPECT_EQ(0u, after.dwTotalFormatNum + after.dwEmailTestNum + after.dwBackupNum + after.dwTotalSerialNum +
                      after.dwTotalUpgradeNum + after.dwTotalInquestUploadNum);
    int32_t d, p, st;
    // The handles end with the user. A query gives 12, the same as for a handle that was closed by
    // hand.
    EXPECT_EQ(FALSE, FLK_GetFormatProgress(format, &d, &p, &st));
    EXPECT_EQ(12u, FLK_GetLastError());
    EXPECT_EQ(FALSE, FLK_StopEmailTest(email));
    EXPECT_EQ(FALSE, FLK_SerialStop(serial));
}

TEST_F(JobsExport, JobsOfSeveralUsersRunFromSeveralThreads)
{
    const int kUsers = 3;
    const int kRounds = 4;
    // Each user has its own device. Open is not called, so m_user stays -1 and the fixture's
    // TearDown leaves the logout of these users to the test.
    std::vector<std::unique_ptr<simdev::Device>> devices;
    std::vector<int32_t> users;
    for (int i = 0; i < kUsers; ++i) {
        devices.emplace_back(new simdev::Device(Options(VersionProfile(kVerMain))));
        simdev::Script& s = devices.back()->GetScript();
        s.Add(simdev::AnyBodyJobRule(kCmdFormat,
                                     {Step(0, JobStatusMessage(28, {1, 50})), Step(5, JobStatusMessage(29))}));
        s.Add(simdev::JobRule(kCmdEmail, {}, {Step(5, JobStatusMessage(100))}));
        s.Add(ChannelRule(kCmdSerialStart, simdev::SerialEcho(std::make_shared<simdev::SerialLog>(),
                                                              simdev::SerialForm::Plain)));
        users.push_back(FLK_Login_V30("127.0.0.2", devices.back()->TcpPort(), kUser, kPassword, nullptr));
        ASSERT_GE(users.back(), 0) << FLK_GetLastError();
    }
    // The threads only count what goes wrong; the main thread checks the sum after they have all
    // been joined.
    std::atomic<int> failures{0};
    std::vector<std::thread> threads;
    // Two threads for each user: with 3 users, threads 0 and 3 both work on user 0. Jobs thus run
    // side by side within one user as well as across users, 24 rounds in all.
    for (int t = 0; t < kUsers * 2; ++t) {
        threads.emplace_back([&, t] {
            const int32_t user = users[size_t(t % kUsers)];
            for (int r = 0; r < kRounds; ++r) {
                const int32_t f = FLK_FormatDisk(user, t);
                const int32_t e = FLK_StartEmailTest(user);
                // A new sink for each round. FLK_SerialStop at the end of the round must come
                // before the sink goes out of scope, because the callback writes into it until
                // then.
                SerialSink sink;
                const int32_t s = FLK_SerialStart(user, 1, &SerialSink::OnData, &sink);
                if (f < 0 || e < 0 || s < 0) {
                    ++failures;
                    continue;
                }
                // Fifteen characters and the terminating zero make 16 bytes, all of which are
                // sent, so the echo is complete when the sink holds sizeof data.
                char data[16] = "0123456789abcde";
                FLK_SerialSend(s, 1, data, sizeof data);
                WaitUntil([&] {
                    int32_t d, p, st = 0;
                    uint32_t m = 0;
                    FLK_GetFormatProgress(f, &d, &p, &st);
                    FLK_GetEmailTestProgress(e, &m);
                    return st == 1 && m == 100 && sink.Size() == sizeof data;
                });
                failures += FLK_CloseFormatHandle(f) == TRUE ? 0 : 1;
                failures += FLK_StopEmailTest(e) == TRUE ? 0 : 1;
                failures += FLK_SerialStop(s) == TRUE ? 0 : 1;
            }
        });
    }
    for (std::thread& t : threads) {
        t.join();
    }
    EXPECT_EQ(0, failures.load());
    // The users are still logged in here, so the zeros come from the threads' own closes and not
    // from a logout that cleans up.
    const SDK_STATE s = State();
    EXPECT_EQ(0u, s.dwTotalFormatNum + s.dwEmailTestNum + s.dwTotalSerialNum);
    for (int32_t u : users) {
        EXPECT_EQ(TRUE, FLK_Logout(u));
    }
}

}  // namespace
