// Audio upload and download against the simulated device on the scaled time
// base: the upload request from FFmpeg's WAVE files, the chunks one per device
// request, memory images, the device's ends and silence; downloads into a file
// (truncated, kept or removed as the start went) or a data callback.
#include <atomic>
#include <fstream>
#include <thread>
#include <iterator>
#include <mutex>
#include <string>
#include <unistd.h>

#include "JobTestSupport.h"
#include "module/audio/AudioUploadDownloadSession.h"

using namespace jobtest;
using simdev::Bytes;

namespace {

// Globals of one source file are initialised in the order they stand, so the time base is scaled
// before the SDK environment below is registered. SetUp fails a test at once if the scaling did
// not succeed.
const bool kScaled = ScaleTime();
::testing::Environment* const g_env = ::testing::AddGlobalTestEnvironment(new linktest::SdkEnvironment);

const std::string kWaves = std::string(SUITE_FIXTURE_DIR) + "/audio_wave/";

// A file that cannot be opened gives empty Bytes and no error, so a caller that depends on the
// content has to check the size, as the upload test does.
Bytes ReadFile(const std::string& path)
{
    std::ifstream f(path, std::ios::binary);
    return Bytes(std::istreambuf_iterator<char>(f), std::istreambuf_iterator<char>());
}
void WriteFile(const std::string& path, const Bytes& b)
{
    std::ofstream f(path, std::ios::binary | std::ios::trunc);
    f.write(reinterpret_cast<const char*>(b.data()), std::streamsize(b.size()));
}
bool Exists(const std::string& path) { return access(path.c_str(), F_OK) == 0; }

// Adding i >> 9 breaks the 256-byte period of i * 13, so neighbouring 512-byte blocks differ and a
// lost or repeated chunk shows in a comparison. With seed 4, b[0] is 4, b[1] is 17 and b[512] is
// 5, where the product alone would give 4 again.
Bytes Pattern(size_t n, uint8_t seed)
{
    Bytes b(n);
    for (size_t i = 0; i < n; ++i)
        b[i] = uint8_t(seed + i * 13 + (i >> 9));
    return b;
}

// The simulated device's side of an upload that ends well. The file's length stands at offset 32,
// the last four of the request's 36 bytes. Tests that need a failing device copy this and change
// endType, endAfter or silentAfter.
simdev::UploadSinkSpec AudioSink()
{
    simdev::UploadSinkSpec s;
    s.totalAt = 32;
    s.askType = 3;
    s.endType = 5;
    return s;
}

// One rule takes uploads of different index and format; the tests check those request bytes
// afterwards from the log. The log is shared, so it lives as long as the rule's sink holds it,
// even if the test has let go of its own pointer.
simdev::Rule UploadRule(std::shared_ptr<simdev::UploadLog> log, simdev::UploadSinkSpec spec = AudioSink())
{
    simdev::Rule r = simdev::AnyBodyJobRule(kAudioUploadCommand, {});
    r.bodySize = kAudioUploadRequestSize;
    r.content = simdev::ContentKind::Channel;
    r.channel = simdev::UploadSink(std::move(log), spec);
    return r;
}

// Big-endian, so index 9 gives 00 00 00 09. The same four bytes are the body a download rule is
// set up for and the expected start of an upload request.
Bytes IndexBody(uint32_t index)
{
    Bytes b(4);
    simdev::PutBe32(b.data(), index);
    return b;
}

// Collects a download through the data callback. The engine gets a bare pointer to this object, so
// it has to outlive the transfer: the tests call StopAudioOperate before it leaves scope, and read
// the fields without the lock after that.
struct Collected {
    std::mutex mu;
    Bytes data;
    std::vector<int32_t> users;
    std::vector<uint32_t> types;
    // Static, to fit the record's plain function pointer; pUserData comes back as self. Each call
    // adds one entry to users and types, so their size is the number of callbacks.
    static void On(int32_t user, uint32_t type, char* data, uint32_t length, void* self)
    {
        Collected* c = static_cast<Collected*>(self);
        std::lock_guard<std::mutex> g(c->mu);
        c->data.insert(c->data.end(), data, data + length);
        c->users.push_back(user);
        c->types.push_back(type);
    }
};

class AudioTransfer : public JobTest {
protected:
    void SetUp() override
    {
        ASSERT_TRUE(kScaled);
        JobTest::SetUp();
        E()->Init();
        // A writable array, not a pointer to a literal, because mkdtemp writes the chosen name
        // over the X characters.
        char dir[] = "/tmp/audio_transfer_XXXXXX";
        ASSERT_NE(mkdtemp(dir), nullptr);
        m_dir = dir;
    }
    void TearDown() override
    {
        // Google Test runs TearDown even when SetUp stopped at a failed ASSERT. If that was before
        // the folder was made, m_dir is empty and rm -rf has nothing to remove.
        std::system(("rm -rf " + m_dir).c_str());
        JobTest::TearDown();
    }
    // For queries and stops on a handle already given out; starts go through S().
    CAudioUploadDownloadEngine* E() { return GetAudioUploadDownloadEngineInstance(); }
    // The engine for a start: every start is preceded by Init, as the exports do.
    CAudioUploadDownloadEngine* S()
    {
        E()->Init();
        return E();
    }
    int32_t State(int32_t h)
    {
        // No test waits for -9, so a call that leaves the result unwritten cannot pass for a real
        // state. EXPECT is used because ASSERT cannot stand in a function that returns a value.
        int32_t s = -9;
        EXPECT_EQ(E()->GetAudioState(h, &s), 0);
        return s;
    }
    int32_t Progress(int32_t h)
    {
        int32_t p = -9;
        EXPECT_EQ(E()->GetAudioProgress(h, &p), 0);
        return p;
    }
    // Polls until the state matches. An end in a different state is not noticed early: waiting for
    // AUDIO_FINISHED on a failed transfer runs through the full time before it gives false.
    bool WaitState(int32_t h, int32_t state, int ms = 20000)
    {
        return usertest::WaitUntil([&] { return State(h) == state; }, ms);
    }
    int32_t ModuleLinks()
    {
        // Stays -1 if no total is written, which matches neither of the counts the tests expect, 0
        // and 1.
        int32_t n = -1;
        GetUserCtrl()->GetModuleSessionTotal(ModuleParams::AudioUploadDownload.id, &n);
        return n;
    }
    std::string m_dir;
};

TEST_F(AudioTransfer, UploadRequestComesFromTheWaveHeadAndTheFileGoesInDevicePacedChunks)
{
    // Request bytes 4 to 11: type, width code, channels, rate.
    const struct {
        const char* file;
        // For the first file, 7 is the type passed in, 2 is the code for 16 bits (0 for 24, 1 for
        // 8), 00 02 is two channels and 00 00 1F 40 is 8000 Hz, the numbers being big-endian.
        Bytes bytes4to11;
    } cases[] = {
        {"s16_2ch_8000.wav", {7, 2, 0x00, 0x02, 0x00, 0x00, 0x1F, 0x40}},
        {"s24_1ch_16000.wav", {7, 0, 0x00, 0x01, 0x00, 0x00, 0x3E, 0x80}},
        {"u8_1ch_11025.wav", {7, 1, 0x00, 0x01, 0x00, 0x00, 0x2B, 0x11}},
    };
    auto log = std::make_shared<simdev::UploadLog>();
    Script().Add(UploadRule(log));
    // Form 0 passes a path as an argument, form 1 a path in the record, form 2 the file's image in
    // memory. All three must put the same request and chunks on the wire.
    for (int form = 0; form < 3; ++form) {
        for (const auto& c : cases) {
            SCOPED_TRACE(std::string(c.file) + " form " + std::to_string(form));
            const std::string path = kWaves + c.file;
            const Bytes file = ReadFile(path);
            // More than 1024 bytes means at least two chunks, so the check of the full-size
            // prefixes below has something to look at. It also stops the test if the fixture is
            // missing.
            ASSERT_GT(file.size(), 1024u);
            FLK_AUDIO_UPLOAD_PARAM p = {};
            p.byOne = 1;
            p.byAudioIndex = 9;
            p.byType = 7;
            int32_t h = -1;
            // The log gathers the uploads of all nine rounds, so each round looks for exactly one
            // more record and takes the last.
            const size_t before = log->Count();
            if (form == 0) {
                ASSERT_EQ(S()->StartUploadAudio(m_user, 9, 7, path.c_str(), &h), 0) << GetLastErrorNumber();
            } else if (form == 1) {
                p.bySource = 1;
                std::snprintf(p.szFilePath, sizeof p.szFilePath, "%s", path.c_str());
                ASSERT_EQ(S()->StartUploadFile(m_user, &p, &h), 0) << GetLastErrorNumber();
            } else {
                p.bySource = 2;
                // The image is handed over by pointer; file stays in scope until after the stop,
                // so it is valid for the whole transfer.
                p.pMemory = const_cast<uint8_t*>(file.data());
                p.dwMemoryLength = uint32_t(file.size());
                ASSERT_EQ(S()->StartUploadFile(m_user, &p, &h), 0) << GetLastErrorNumber();
            }
            EXPECT_EQ(ModuleLinks(), 1);
            ASSERT_TRUE(WaitState(h, AUDIO_FINISHED));
            EXPECT_EQ(Progress(h), 100);
            const std::vector<simdev::UploadRecord> ups = log->Uploads();
            ASSERT_EQ(ups.size(), before + 1);
            const simdev::UploadRecord& u = ups.back();
            ASSERT_EQ(u.request.size(), 36u);
            EXPECT_EQ(Bytes(u.request.begin(), u.request.begin() + 4), IndexBody(9));
            EXPECT_EQ(Bytes(u.request.begin() + 4, u.request.begin() + 12), c.bytes4to11);
            EXPECT_EQ(Bytes(u.request.begin() + 12, u.request.begin() + 32), Bytes(20, 0));
            EXPECT_EQ(simdev::GetBe32(&u.request[32]), uint32_t(file.size()));
            EXPECT_FALSE(u.malformed);
            EXPECT_EQ(u.data, file);
            // Chunks carry 1024 bytes and the length prefix counts its own 4 bytes, hence 1028. A
            // file of 2500 bytes would give three chunks with prefixes 1028, 1028 and 456.
            // Subtracting 1 before the modulo makes a file of exact multiples end in 1028 rather
            // than 4.
            ASSERT_EQ(u.prefixes.size(), (file.size() + 1023) / 1024);
            for (size_t i = 0; i + 1 < u.prefixes.size(); ++i)
                EXPECT_EQ(u.prefixes[i], 1028u);
            EXPECT_EQ(u.prefixes.back(), uint32_t((file.size() - 1) % 1024 + 1 + 4));
            // A finished transfer keeps its link until it is stopped, so the count falls to 0 only
            // here.
            EXPECT_EQ(E()->StopAudioOperate(h), 0);
            EXPECT_EQ(ModuleLinks(), 0);
        }
    }
    EXPECT_TRUE(LinksBack());
}

// A refused start must return -1, set the error and overwrite the handle with -1. The counts at
// the end show that no upload reached the device and no link was left open.
TEST_F(AudioTransfer, BadStartsAreRefused)
{
    auto log = std::make_shared<simdev::UploadLog>();
    Script().Add(UploadRule(log));
    const Bytes image = ReadFile(kWaves + "s16_2ch_8000.wav");
    const struct {
        const char* what;
        uint8_t source, one;
        const void* memory;
        // Lengths 43 and 44 lie on either side of the smallest accepted WAVE head. The rows on
        // byOne and on the source use 44, so that the length is not what gets them refused.
        uint32_t length;
        const char* path;
        uint32_t error;
    } cases[] = {
        {"zero-length image", 2, 1, image.data(), 0, "", 17},
        {"null image", 2, 1, nullptr, 44, "", 17},
        {"image shorter than the WAVE head", 2, 1, image.data(), 43, "", 17},
        {"byte 5 not 1", 2, 0, image.data(), 44, "", 17},
        {"source 3", 3, 1, image.data(), 44, "", 17},
        {"missing file", 1, 1, nullptr, 0, "/nonexistent/audio.wav", 35},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        FLK_AUDIO_UPLOAD_PARAM p = {};
        p.bySource = c.source;
        p.byOne = c.one;
        p.pMemory = const_cast<void*>(c.memory);
        p.dwMemoryLength = c.length;
        std::snprintf(p.szFilePath, sizeof p.szFilePath, "%s", c.path);
        int32_t h = 5;
        EXPECT_EQ(S()->StartUploadFile(m_user, &p, &h), -1);
        EXPECT_EQ(GetLastErrorNumber(), c.error);
        EXPECT_EQ(h, -1);
    }
    int32_t h = 5;
    EXPECT_EQ(S()->StartUploadFile(m_user, nullptr, &h), -1);
    EXPECT_EQ(GetLastErrorNumber(), 17u);
    EXPECT_EQ(S()->StartUploadAudio(m_user, 1, 0, nullptr, &h), -1);
    EXPECT_EQ(GetLastErrorNumber(), 17u);
    EXPECT_EQ(S()->StartDownloadAudio(m_user, 1, nullptr, &h), -1);
    EXPECT_EQ(GetLastErrorNumber(), 17u);
    FLK_AUDIO_DOWNLOAD_PARAM d = {};
    d.byTarget = 2;
    EXPECT_EQ(S()->StartDownloadFile(m_user, &d, &h), -1);
    EXPECT_EQ(GetLastErrorNumber(), 17u);
    int32_t v = 0;
    // No start in this test succeeded, so 600 belongs to no transfer.
    EXPECT_EQ(E()->GetAudioState(600, &v), -1);
    EXPECT_EQ(GetLastErrorNumber(), 17u);
    EXPECT_EQ(E()->GetAudioProgress(3, nullptr), -1);
    EXPECT_EQ(GetLastErrorNumber(), 17u);
    EXPECT_EQ(log->Count(), 0u);
    EXPECT_EQ(ModuleLinks(), 0);
    EXPECT_TRUE(LinksBack());
}

TEST_F(AudioTransfer, DeviceEndsAndSilenceGiveStateThree)
{
    const Bytes image = ReadFile(kWaves + "s16_2ch_8000.wav");
    simdev::UploadSinkSpec failed = AudioSink();
    failed.endType = 4;
    failed.endAfter = 2;
    simdev::UploadSinkSpec odd = AudioSink();
    odd.endType = 9;
    odd.endAfter = 1;
    simdev::UploadSinkSpec silent = AudioSink();
    silent.silentAfter = 3;
    const struct {
        const char* what;
        simdev::UploadSinkSpec spec;
        size_t chunks;
        // Percent of the image sent, rounded down, so it depends on the fixture's size: for an
        // image of about 42000 bytes, 2048 bytes give 4, 1024 give 2 and 3072 give 7. Another wave
        // file needs new figures.
        int32_t progress;
    } cases[] = {
        {"type 4 after two chunks", failed, 2, 4},
        {"an unknown type", odd, 1, 2},
        {"silence after three chunks", silent, 3, 7},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        // Each case gets its own rule and log, so the last record read below belongs to this case
        // and no earlier device behaviour is left in the script.
        Script().Clear();
        auto log = std::make_shared<simdev::UploadLog>();
        Script().Add(UploadRule(log, c.spec));
        FLK_AUDIO_UPLOAD_PARAM p = {};
        p.bySource = 2;
        p.byOne = 1;
        p.pMemory = const_cast<uint8_t*>(image.data());
        p.dwMemoryLength = uint32_t(image.size());
        int32_t h = -1;
        ASSERT_EQ(S()->StartUploadFile(m_user, &p, &h), 0) << GetLastErrorNumber();
        ASSERT_TRUE(WaitState(h, AUDIO_FAILED));
        EXPECT_EQ(log->Uploads().back().prefixes.size(), c.chunks);
        // The thread counts a chunk once its send returned, which may come after the device's answer.
        EXPECT_TRUE(usertest::WaitUntil([&] { return Progress(h) == c.progress; }, 10000)) << Progress(h);
        EXPECT_EQ(E()->StopAudioOperate(h), 0);
    }
    // A download whose device says nothing after the reply.
    Script().Clear();
    // Announces 100 bytes but has none to send, so the start succeeds on the reply and the
    // transfer then fails for want of data.
    Script().Add(simdev::FileSourceRule(kAudioDownloadCommand, IndexBody(4), 100, {}, 1024, 20, 0));
    int32_t h = -1;
    ASSERT_EQ(S()->StartDownloadAudio(m_user, 4, (m_dir + "/silent.wav").c_str(), &h), 0) << GetLastErrorNumber();
    EXPECT_EQ(State(h), AUDIO_RUNNING);
    ASSERT_TRUE(WaitState(h, AUDIO_FAILED));
    EXPECT_EQ(E()->StopAudioOperate(h), 0);
    EXPECT_EQ(ModuleLinks(), 0);
    EXPECT_TRUE(LinksBack());
}

TEST_F(AudioTransfer, DownloadsEqualTheDevicesFile)
{
    const Bytes stored = ReadFile(kWaves + "s16_2ch_8000.wav");
    Script().Add(simdev::FileSourceRule(kAudioDownloadCommand, IndexBody(3), uint32_t(stored.size()), stored, 1000));
    const struct {
        const char* what;
        Bytes before;  // the file's content before the download; empty: no file
    } files[] = {
        {"new file", {}},
        {"longer file", Pattern(stored.size() + 5000, 1)},
        {"shorter file", Pattern(100, 2)},
    };
    for (const auto& f : files) {
        SCOPED_TRACE(f.what);
        const std::string path = m_dir + "/down.wav";
        // Removes the file of the previous round, so each case begins with just the content it
        // names. The result is ignored since the file may not exist.
        unlink(path.c_str());
        if (!f.before.empty())
            WriteFile(path, f.before);
        int32_t h = -1;
        ASSERT_EQ(S()->StartDownloadAudio(m_user, 3, path.c_str(), &h), 0) << GetLastErrorNumber();
        ASSERT_TRUE(WaitState(h, AUDIO_FINISHED));
        EXPECT_EQ(Progress(h), 100);
        EXPECT_EQ(ModuleLinks(), 1);
        EXPECT_EQ(E()->StopAudioOperate(h), 0);
        // The longer file would keep 5000 old bytes at its end if the download did not truncate
        // it.
        EXPECT_EQ(ReadFile(path), stored);
    }
    // The same into a data callback, through the record.
    Collected got;
    FLK_AUDIO_DOWNLOAD_PARAM d = {};
    d.byTarget = 2;
    d.byOne = 1;
    d.byAudioIndex = 3;
    d.fnDataCallBack = &Collected::On;
    d.pUserData = &got;
    int32_t h = -1;
    ASSERT_EQ(S()->StartDownloadFile(m_user, &d, &h), 0) << GetLastErrorNumber();
    ASSERT_TRUE(WaitState(h, AUDIO_FINISHED));
    EXPECT_EQ(E()->StopAudioOperate(h), 0);
    EXPECT_EQ(got.data, stored);
    // The device sends 1000 bytes at a time and each piece must arrive as one callback, the last
    // one holding the rest; the division rounds up for it.
    ASSERT_EQ(got.users.size(), (stored.size() + 999) / 1000);
    for (size_t i = 0; i < got.users.size(); ++i) {
        EXPECT_EQ(got.users[i], m_user);
        EXPECT_EQ(got.types[i], 0u);
    }
    EXPECT_EQ(ModuleLinks(), 0);
    EXPECT_TRUE(LinksBack());
}

// An announced length of 0 gives no base for a percentage, so progress stays 0 although the
// transfer finishes. The length does not limit the data either: all 3000 bytes must be in the
// file.
TEST_F(AudioTransfer, DownloadAnnouncingZeroReportsProgressZero)
{
    const Bytes stored = Pattern(3000, 4);
    Script().Add(simdev::FileSourceRule(kAudioDownloadCommand, IndexBody(6), 0, stored, 1024));
    int32_t h = -1;
    const std::string path = m_dir + "/zero.wav";
    ASSERT_EQ(S()->StartDownloadAudio(m_user, 6, path.c_str(), &h), 0) << GetLastErrorNumber();
    ASSERT_TRUE(WaitState(h, AUDIO_FINISHED));
    EXPECT_EQ(Progress(h), 0);
    EXPECT_EQ(E()->StopAudioOperate(h), 0);
    EXPECT_EQ(ReadFile(path), stored);
    EXPECT_TRUE(LinksBack());
}

// The device refuses the command, so the start fails after the path has been accepted. A file that
// was not there before must be gone again, while an existing one must keep its content, which also
// means it may not be truncated before the device agrees.
TEST_F(AudioTransfer, FailedDownloadStartRemovesOnlyTheFileItMade)
{
    Script().Add(simdev::RefuseRule(kAudioDownloadCommand, 23, -1));
    const std::string made = m_dir + "/made.wav";
    const std::string older = m_dir + "/older.wav";
    const Bytes kept = Pattern(5000, 3);
    WriteFile(older, kept);
    int32_t h = 5;
    EXPECT_EQ(S()->StartDownloadAudio(m_user, 1, made.c_str(), &h), -1);
    EXPECT_EQ(h, -1);
    EXPECT_FALSE(Exists(made));
    EXPECT_EQ(S()->StartDownloadAudio(m_user, 1, older.c_str(), &h), -1);
    EXPECT_EQ(ReadFile(older), kept);
    // A folder that does not exist cannot take the file.
    EXPECT_EQ(S()->StartDownloadAudio(m_user, 1, (m_dir + "/no/such.wav").c_str(), &h), -1);
    EXPECT_EQ(GetLastErrorNumber(), 35u);
    EXPECT_EQ(ModuleLinks(), 0);
    EXPECT_TRUE(LinksBack());
}

TEST_F(AudioTransfer, TransfersFromSeveralThreads)
{
    const Bytes image = ReadFile(kWaves + "u8_1ch_11025.wav");
    auto log = std::make_shared<simdev::UploadLog>();
    Script().Add(UploadRule(log));
    Script().Add(simdev::FileSourceRule(kAudioDownloadCommand, IndexBody(2), uint32_t(image.size()), image, 700));
    std::atomic<int> failures{0};
    std::vector<std::thread> threads;
    for (int t = 0; t < 4; ++t) {
        // t is captured by value because the loop changes it; the other captures are references to
        // locals that live until the joins below.
        threads.emplace_back([&, t] {
            for (int round = 0; round < 3; ++round) {
                int32_t h = -1;
                Collected got;
                // Gives two uploads and two downloads in each round, with every thread switching
                // kind from round to round: thread 0 does upload, download, upload.
                if ((t + round) % 2 == 0) {
                    FLK_AUDIO_UPLOAD_PARAM p = {};
                    p.bySource = 2;
                    p.byOne = 1;
                    p.pMemory = const_cast<uint8_t*>(image.data());
                    p.dwMemoryLength = uint32_t(image.size());
                    if (S()->StartUploadFile(m_user, &p, &h) != 0) {
                        ++failures;
                        continue;
                    }
                } else {
                    FLK_AUDIO_DOWNLOAD_PARAM d = {};
                    d.byTarget = 2;
                    d.byOne = 1;
                    d.byAudioIndex = 2;
                    d.fnDataCallBack = &Collected::On;
                    d.pUserData = &got;
                    if (S()->StartDownloadFile(m_user, &d, &h) != 0) {
                        ++failures;
                        continue;
                    }
                }
                // Half of them stopped while they run.
                if (round != 1 && !WaitState(h, AUDIO_FINISHED))
                    ++failures;
                // Round 1 gets here without waiting, so the stop may meet a running transfer. It
                // has to come before the end of the round, because got is destroyed there and the
                // callback writes to it.
                E()->StopAudioOperate(h);
            }
        });
    }
    for (std::thread& t : threads)
        t.join();
    EXPECT_EQ(failures.load(), 0);
    EXPECT_EQ(ModuleLinks(), 0);
    EXPECT_TRUE(LinksBack());
}

} // namespace
