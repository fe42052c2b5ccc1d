// The device tool commands and the remote-control entry against the simulated
// device on 127.0.0.2: every one-shot command's request, the snapshot into a
// file (a JPEG made by FFmpeg, read back by ffprobe), the file errors, the
// alarm-output bit maps, the configuration file's size query, the picture
// upload's length, and the fixed answers before and after the start.
#include <signal.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdlib>
#include <fstream>
#include <iterator>
#include <memory>

#include "ExportTestSupport.h"
#include "FlkTools.h"

using namespace exporttest;

namespace {

// Static initialisation sets the variable before main, so it is in the environment before any test
// calls the library. The last argument, 1, replaces a value the caller's shell may have exported.
const bool kScaled = setenv("FARLINK_TIME_SCALE", "0.01", 1) == 0;

// Gives a 32-bit value as the device sees it, most significant byte first, in the lower-case
// digits of Hex: Word(2024) is "000007e8". The expected bodies below are joined from these words.
std::string Word(uint32_t v)
{
    uint8_t b[4] = {uint8_t(v >> 24), uint8_t(v >> 16), uint8_t(v >> 8), uint8_t(v)};
    return Hex(b, 4);
}

// Binary mode keeps the bytes as they are. A file that cannot be opened gives an empty string,
// just like an empty file, so a test that cares about presence has to ask Exists.
std::string ReadFile(const std::string& path)
{
    std::ifstream in(path, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

// True for an entry of any kind, a folder too. Any failure of stat counts as absent.
bool Exists(const std::string& path)
{
    struct stat st;
    return ::stat(path.c_str(), &st) == 0;
}

// A folder of the test's own, removed with what is in it.
struct TempDir {
    std::string path;
    TempDir()
    {
        // mkdtemp writes the final name over the X's, so the template must be a writable array and
        // not a literal. When it fails, path stays empty and a test can check for that.
        char t[] = "/tmp/flktools-XXXXXX";
        path = mkdtemp(t) != nullptr ? t : "";
    }
    ~TempDir()
    {
        // An empty path means that no folder was made, so there is nothing to remove.
        if (!path.empty()) {
            // The files a test leaves behind go with the folder. A failed removal does not fail
            // the test.
            int s = std::system(("rm -rf '" + path + "'").c_str());
            (void)s;
        }
    }
};

// Fixture for one device and one login. A test calls Open with a device profile, scripts the
// device's answers with Rule, calls exports with m_user, and then compares what the device
// recorded through Sent and LastBody. Rules can be added at any time after Open, since the script
// belongs to the running device.
class ToolsExport : public Started {
protected:
    void Open(const std::string& profile)
    {
        // The device has to exist before the login, which takes its port from it.
        m_device.reset(new simdev::Device(ProfileOptions(profile)));
        m_user = FLK_Login_V30("127.0.0.2", m_device->TcpPort(), kUser, kPassword, nullptr);
        // A failed assertion leaves Open only, not the test that called it; m_user is then
        // negative and TearDown skips the logout.
        ASSERT_GE(m_user, 0) << FLK_GetLastError();
    }
    void TearDown() override
    {
        // The logout comes first, while the device is still there to talk to; then the device
        // goes, and the base class finishes last.
        if (m_user >= 0) {
            EXPECT_EQ(TRUE, FLK_Logout(m_user));
        }
        m_device.reset();
        Started::TearDown();
    }
    void Rule(const std::string& text) { m_device->GetScript().Add(MakeRule(text)); }
    std::vector<simdev::Request> Sent(uint32_t command) { return RequestsFor(*m_device, command); }
    std::string LastBody(uint32_t command)
    {
        std::vector<simdev::Request> r = Sent(command);
        return r.empty() ? "<none>" : Hex(r.back().body.data(), r.back().body.size());
    }

    std::unique_ptr<simdev::Device> m_device;
    // Stays -1 until a login succeeds, so TearDown can tell whether there is one to close.
    int32_t m_user = -1;
};

// Works from a table: each row scripts a plain success for its command, makes the call, and
// expects exactly one more request with that command and exactly that body.
TEST_F(ToolsExport, EachOneShotCommandSendsItsRequest)
{
    Open("challenge");
    // The two times are three seconds apart across the leap day, 29 February to 1 March 2024, so
    // every field except the year differs between them and a swapped pair or a wrong field order
    // shows in the body.
    FLK_TIME from = {2024, 2, 29, 23, 59, 58};
    FLK_TIME to = {2024, 3, 1, 0, 0, 1};
    FLK_MANUAL_RECORD manual;
    // The unset members go out as zeros in the expected body, so the structure must be cleared
    // before the few fields are filled.
    std::memset(&manual, 0, sizeof manual);
    // 72 is the size of the stream part on the wire: 4 bytes of size, 32 of identifier, 4 of
    // channel and 32 of zeros.
    manual.struStreamInfo.dwSize = 72;
    std::memcpy(manual.struStreamInfo.byID, "stream-A", 8);
    manual.struStreamInfo.dwChannel = 3;
    manual.lRecordType = 2;
    // The identifier field is 32 bytes: the 8 characters of "stream-A" as 16 digits, then 24 zero
    // bytes as 48 digits.
    const std::string id = "73747265616d2d41" + std::string(48, '0');
    struct Row {
        const char* name;
        std::function<int32_t(int32_t)> call;
        uint32_t command;
        std::string body;
    };
    // Some commands do not follow the order of their control codes: 7 gives 0x30306 but 8 gives
    // 0x30305, and 18 gives 0x30308 but 19 gives 0x30307. The manual record's body is the 72-byte
    // stream part, the record type and 32 zero bytes, 108 in all; the stop sends the stream part
    // alone.
    const Row rows[] = {
        {"reboot", [](int32_t u) { return FLK_RebootDVR(u); }, 0x30900, ""},
        {"shut down", [](int32_t u) { return FLK_ShutDownDVR(u); }, 0x30A00, ""},
        {"alarm out", [](int32_t u) { return FLK_SetAlarmOut(u, 2, 1); }, 0x30401, Word(2) + Word(1)},
        {"start record", [](int32_t u) { return FLK_StartDVRRecord(u, 4, 7); }, 0x30D00, Word(4) + Word(7)},
        {"stop record", [](int32_t u) { return FLK_StopDVRRecord(u, 4); }, 0x30D01, Word(4)},
        {"click key", [](int32_t u) { return FLK_ClickKey(u, 0x1234); }, 0x3030C, Word(0x1234)},
        {"lock panel", [](int32_t u) { return FLK_LockPanel(u); }, 0x111060, ""},
        {"unlock panel", [](int32_t u) { return FLK_UnLockPanel(u); }, 0x111061, ""},
        {"start panel key", [](int32_t u) { return FLK_StartPanelKey(u); }, 0x90005, ""},
        {"stop panel key", [](int32_t u) { return FLK_StopPanelKey(u); }, 0x90006, ""},
        {"door bell", [](int32_t u) { return FLK_DoorBellControl(u); }, 0x90300, ""},
        {"restore", [](int32_t u) { return FLK_RestoreConfig(u); }, 0x30700, ""},
        {"save", [](int32_t u) { return FLK_SaveConfig(u); }, 0x30800, ""},
        {"preview", [](int32_t u) { return FLK_Preview(u, 9); }, 0x30300, Word(9)},
        {"preview one", [](int32_t u) { return FLK_PreviewOne(u, 10); }, 0x3030D, Word(10)},
        {"play by name", [](int32_t u) { return FLK_PlayBackByNameLocDisplay(u, "ch01_0001"); }, 0x30301,
         "636830315f30303031"},
        {"play by time", [&](int32_t u) { return FLK_PlayBackByTimeLocDisplay(u, 5, &from, &to); }, 0x30301,
         Word(5) + Word(2024) + Word(2) + Word(29) + Word(23) + Word(59) + Word(58) + Word(2024) + Word(3) + Word(1) +
             Word(0) + Word(0) + Word(1)},
        {"stop local play", [](int32_t u) { return FLK_StopLocDisplayPlay(u); }, 0x3030B, ""},
        {"play control 5", [](int32_t u) { return FLK_PlayControlLocDisplay(u, 5); }, 0x30303, ""},
        {"play control 6", [](int32_t u) { return FLK_PlayControlLocDisplay(u, 6); }, 0x30304, ""},
        {"play control 7", [](int32_t u) { return FLK_PlayControlLocDisplay(u, 7); }, 0x30306, ""},
        {"play control 8", [](int32_t u) { return FLK_PlayControlLocDisplay(u, 8); }, 0x30305, ""},
        {"play control 18", [](int32_t u) { return FLK_PlayControlLocDisplay(u, 18); }, 0x30308, ""},
        {"play control 19", [](int32_t u) { return FLK_PlayControlLocDisplay(u, 19); }, 0x30307, ""},
        {"shutter", [](int32_t u) { return FLK_ShutterCompensation(u); }, 0x111210, ""},
        {"focus", [](int32_t u) { return FLK_FocusOnePush(u, 6); }, 0x113003, Word(6)},
        {"reset lens", [](int32_t u) { return FLK_ResetLens(u, 6); }, 0x113004, Word(6)},
        {"manual record", [&](int32_t u) { return FLK_StartManualRecord(u, &manual); }, 0x11601C,
         Word(72) + id + Word(3) + std::string(64, '0') + Word(2) + std::string(64, '0')},
        {"stop manual record", [&](int32_t u) { return FLK_StopManualRecord(u, &manual.struStreamInfo); }, 0x11601D,
         Word(72) + id + Word(3) + std::string(64, '0')},
        {"clear historic data", [](int32_t u) { return FLK_ClearHistoricData(u, 8); }, 0x140005, Word(8)},
        {"alive", [](int32_t u) { return FLK_TestDVRAlive(u); }, 0x10200, ""},
        {"alive by remote control", [](int32_t u) { return FLK_RemoteControl(u, 20005, nullptr, 0); }, 0x10200, ""},
    };
    for (const Row& r : rows) {
        SCOPED_TRACE(r.name);
        char rule[48];
        std::snprintf(rule, sizeof rule, "cmd=0x%x status=1", r.command);
        Rule(rule);
        // Two rows share 0x30301 and two share 0x10200, so the count is compared with the one just
        // before the call and not with 1.
        size_t before = Sent(r.command).size();
        EXPECT_EQ(TRUE, r.call(m_user)) << FLK_GetLastError();
        // A successful call also sets the last error to 0.
        EXPECT_EQ(0u, FLK_GetLastError());
        EXPECT_EQ(before + 1, Sent(r.command).size());
        EXPECT_EQ(r.body, LastBody(r.command));
    }
    // The remote control's alive check sends nothing but the keep-alive.
    size_t all = m_device->GetRecorder().Requests().size();
    EXPECT_EQ(TRUE, FLK_RemoteControl(m_user, 20005, nullptr, 0));
    // This counts requests of every command, so an extra one under another number would show here,
    // where the table's per-command count could not see it.
    EXPECT_EQ(all + 1, m_device->GetRecorder().Requests().size());
}

// Each call must fail on its arguments or its local file before anything goes out. The device's
// total request count, taken after the login and again at the end, proves it for all rows
// together.
TEST_F(ToolsExport, RefusalsSendNothing)
{
    Open("challenge");
    size_t before = m_device->GetRecorder().Requests().size();
    FLK_TIME good = {2024, 1, 1, 0, 0, 0};
    // 30 February has fields that each look in range, so only a check against the month's length
    // refuses it.
    FLK_TIME bad = {2024, 2, 30, 0, 0, 0};
    FLK_TIME earlier = {2023, 12, 31, 0, 0, 0};
    uint8_t buf[128] = {0};
    uint32_t n = 0;
    // The failure value is a column because the BMP calls fail with -1 and the others with FALSE.
    struct Row {
        const char* name;
        std::function<int32_t()> call;
        int32_t failure;
        uint32_t error;
    };
    // In the custom row, 0xFFFFFFFC + 4 is 2^32, which wraps to 0 in 32 bits; the call must refuse
    // it before reading input, as buf holds only 128 bytes. The missing configuration file gives
    // 35, not 17. The BMP call gives 23 for good arguments but 17 for a bad time or name, so the
    // argument check comes first.
    const Row rows[] = {
        {"play control 9", [&] { return FLK_PlayControlLocDisplay(m_user, 9); }, FALSE, 17},
        {"play by name, no name", [&] { return FLK_PlayBackByNameLocDisplay(m_user, nullptr); }, FALSE, 17},
        {"play by time, stop before start", [&] { return FLK_PlayBackByTimeLocDisplay(m_user, 1, &good, &earlier); },
         FALSE, 17},
        {"play by time, a day that is not", [&] { return FLK_PlayBackByTimeLocDisplay(m_user, 1, &bad, &good); }, FALSE,
         17},
        {"manual record, none", [&] { return FLK_StartManualRecord(m_user, nullptr); }, FALSE, 17},
        {"stop manual record, none", [&] { return FLK_StopManualRecord(m_user, nullptr); }, FALSE, 17},
        {"alarm out, no array", [&] { return FLK_GetAlarmOut(m_user, nullptr); }, FALSE, 17},
        {"alarm out V30, no array", [&] { return FLK_GetAlarmOut_V30(m_user, nullptr); }, FALSE, 17},
        {"snapshot, no parameter", [&] { return FLK_CaptureJPEGPicture(m_user, 1, nullptr, "/tmp/x.jpg"); }, FALSE, 17},
        {"snapshot into a buffer of 0", [&] {
             // The picture parameter is present here, so the buffer size of 0 is the only reason
             // left for the refusal.
             FLK_JPEGPARA p = {0, 0};
             return FLK_CaptureJPEGPicture_NEW(m_user, 1, &p, reinterpret_cast<char*>(buf), 0, &n);
         }, FALSE, 17},
        {"custom, size + 4 beyond 32 bits",
         [&] { return FLK_CustomConfig(m_user, 1, buf, 0xFFFFFFFC, buf, sizeof buf, &n); }, FALSE, 17},
        {"custom, no output", [&] { return FLK_CustomConfig(m_user, 1, buf, 4, nullptr, sizeof buf, &n); }, FALSE, 17},
        {"config file, null buffer with a size",
         [&] { return FLK_GetConfigFile_V30(m_user, nullptr, 100, &n); }, FALSE, 17},
        {"config file, no size out",
         [&] { return FLK_GetConfigFile_V30(m_user, reinterpret_cast<char*>(buf), 100, nullptr); }, FALSE, 17},
        {"config file EX, no buffer", [&] { return FLK_GetConfigFile_EX(m_user, nullptr, 100); }, FALSE, 17},
        {"set config file EX, size 0",
         [&] { return FLK_SetConfigFile_EX(m_user, reinterpret_cast<char*>(buf), 0); }, FALSE, 17},
        {"set config file, missing", [&] { return FLK_SetConfigFile(m_user, "/nonexistent/flk.cfg"); }, FALSE, 35},
        {"picture upload, no data", [&] { return FLQ_SendPicture(m_user, 1, nullptr, 2, 2); }, FALSE, 17},
        {"remote control, unknown", [&] { return FLK_RemoteControl(m_user, 0x7FFF0002, buf, 4); }, FALSE, 17},
        {"BMP by time", [&] { return FLK_GetBMPByTime(m_user, 1, &good, "/tmp/x.bmp"); }, -1, 23},
        {"BMP by time, bad time", [&] { return FLK_GetBMPByTime(m_user, 1, &bad, "/tmp/x.bmp"); }, -1, 17},
        {"BMP by time, no name", [&] { return FLK_GetBMPByTime(m_user, 1, &good, nullptr); }, -1, 17},
    };
    for (const Row& r : rows) {
        SCOPED_TRACE(r.name);
        EXPECT_EQ(r.failure, r.call());
        EXPECT_EQ(r.error, FLK_GetLastError());
    }
    EXPECT_EQ(before, m_device->GetRecorder().Requests().size());
}

// One scripted picture serves four cases in turn: saved to a file, copied into a buffer, a file
// that cannot be created, and a write that breaks off half way.
TEST_F(ToolsExport, TheSnapshotIsWrittenWholeOrNotAtAll)
{
    Open("challenge");
    TempDir dir;
    ASSERT_FALSE(dir.path.empty());
    const std::string made = dir.path + "/made.jpg";
    int status = -1;
    // FFmpeg draws a single 64 by 48 frame. Its messages are captured with the output, and status
    // carries its exit result, so a machine without the tool fails at the next assertion.
    RunCapture("ffmpeg -v error -f lavfi -i testsrc=size=64x48:rate=1 -frames:v 1 -y '" + made + "' 2>&1", "", &status);
    ASSERT_EQ(0, status);
    const std::string jpeg = ReadFile(made);
    ASSERT_GT(jpeg.size(), 200u);
    // The device replies with the whole JPEG as its body, byte for byte.
    Rule("cmd=0x30009 status=1 body=" + Hex(jpeg.data(), jpeg.size()));

    // Both members are 16 bits wide and follow the channel word. The bytes 01 and 02 differ, so a
    // swapped byte order would show in the expected "01020003".
    FLK_JPEGPARA para = {0x0102, 0x0003};
    const std::string got = dir.path + "/got.jpg";
    ASSERT_EQ(TRUE, FLK_CaptureJPEGPicture(m_user, 7, &para, got.c_str())) << FLK_GetLastError();
    EXPECT_EQ(0u, FLK_GetLastError());
    EXPECT_EQ(Word(7) + "01020003", LastBody(0x30009));
    // Comparing inside EXPECT_TRUE keeps the binary picture out of the failure message.
    EXPECT_TRUE(ReadFile(got) == jpeg) << "the file differs from the device's picture";
    // The entries are printed as one line without a section name. Error text is merged into the
    // output, so any complaint from ffprobe also breaks the comparison below.
    std::string probe = RunCapture("ffprobe -v error -show_entries stream=codec_name,width,height -of csv=p=0 '" + got +
                                       "' 2>&1",
                                   "", &status);
    EXPECT_EQ(0, status);
    EXPECT_EQ("mjpeg,64,48\n", probe);

    // Into a buffer: the same bytes and their length.
    std::vector<char> buf(jpeg.size() + 10);
    uint32_t n = 0;
    // The buffer is 10 bytes larger than the picture, so n must be the picture's length and not
    // the buffer's.
    ASSERT_EQ(TRUE, FLK_CaptureJPEGPicture_NEW(m_user, 7, &para, buf.data(), uint32_t(buf.size()), &n));
    EXPECT_EQ(jpeg.size(), n);
    EXPECT_EQ(jpeg, std::string(buf.data(), n));

    // A folder that does not exist: 34 and no file.
    const std::string nowhere = dir.path + "/missing/got.jpg";
    EXPECT_EQ(FALSE, FLK_CaptureJPEGPicture(m_user, 7, &para, nowhere.c_str()));
    EXPECT_EQ(34u, FLK_GetLastError());
    EXPECT_FALSE(Exists(nowhere));

    // A file size limit below the picture: the write fails, 77, and the part
    // written is removed. The limit and the signal are put back at once.
    const std::string limited = dir.path + "/limited.jpg";
    rlimit saved;
    // The limit holds for the whole process, so the old one is kept to be put back.
    ASSERT_EQ(0, getrlimit(RLIMIT_FSIZE, &saved));
    struct sigaction ignore = {}, old = {};
    // By default SIGXFSZ ends the process. Once it is ignored, the write returns an error instead,
    // which is the path under test.
    ignore.sa_handler = SIG_IGN;
    ASSERT_EQ(0, sigaction(SIGXFSZ, &ignore, &old));
    rlimit small = saved;
    // Only the soft limit is lowered. The hard limit stays, so the process may raise the soft one
    // again. Half the picture lets the write begin and then fail.
    small.rlim_cur = jpeg.size() / 2;
    ASSERT_EQ(0, setrlimit(RLIMIT_FSIZE, &small));
    int32_t r = FLK_CaptureJPEGPicture(m_user, 7, &para, limited.c_str());
    // The result and the error are held in variables so that the limit and the signal are restored
    // before any check can report.
    uint32_t error = FLK_GetLastError();
    setrlimit(RLIMIT_FSIZE, &saved);
    sigaction(SIGXFSZ, &old, nullptr);
    EXPECT_EQ(FALSE, r);
    EXPECT_EQ(77u, error);
    EXPECT_FALSE(Exists(limited));
}

// The newer query returns 96 outputs as 16 bytes of bits and the older one returns four as a
// single word; in both, the caller gets one byte of 0 or 1 for each output.
TEST_F(ToolsExport, AlarmOutputsMapBitsToBytes)
{
    Open("challenge");
    // Bits 0, 9, 23 and 95 of the 16-byte reply.
    Rule("cmd=0x111010 status=1 body=01028000000000000000008000000000");
    uint8_t state[96];
    // The fill shows that the zeros are written as well: an output left alone would still read
    // 0xEE.
    std::memset(state, 0xEE, sizeof state);
    ASSERT_EQ(TRUE, FLK_GetAlarmOut_V30(m_user, state)) << FLK_GetLastError();
    for (int i = 0; i < 96; ++i) {
        // Bits count from the lowest of each byte: byte 1 holds 0x02, so output 1 * 8 + 1 = 9 is
        // on, and byte 11 holds 0x80, so output 11 * 8 + 7 = 95 is on.
        EXPECT_EQ(i == 0 || i == 9 || i == 23 || i == 95 ? 1 : 0, state[i]) << i;
    }
    // The reply word 0x0a has bits 1 and 3 set, which gives the bytes 00 01 00 01.
    Rule("cmd=0x30402 status=1 body=0000000a");
    uint8_t four[4];
    ASSERT_EQ(TRUE, FLK_GetAlarmOut(m_user, four));
    EXPECT_EQ("00010001", Hex(four, 4));
}

// With the "old" profile the V30 call falls back to the four-output command: the word 5 has bits 0
// and 2 set and gives 01 00 01 00.
TEST_F(ToolsExport, OlderDevicesGiveFourAlarmOutputs)
{
    Open("old");
    Rule("cmd=0x30402 status=1 body=00000005");
    uint8_t state[96];
    std::memset(state, 0xEE, sizeof state);
    ASSERT_EQ(TRUE, FLK_GetAlarmOut_V30(m_user, state)) << FLK_GetLastError();
    EXPECT_EQ("01000100", Hex(state, 4));
    // Only the first four bytes are written, so a caller must not read the other 92 as outputs
    // that are off.
    EXPECT_EQ(std::vector<uint8_t>(92, 0xEE), std::vector<uint8_t>(state + 4, state + 96));
    // The choice is made without trying the newer command first.
    EXPECT_TRUE(Sent(0x111010).empty());
}

TEST_F(ToolsExport, ConfigurationFileSizeQueryTransferAndCustomCommand)
{
    Open("challenge");
    // The file is 19 bytes, 0x01 to 0x13. The length is no multiple of 4, so padding or rounding
    // would show.
    const std::string file = "0102030405060708090a0b0c0d0e0f10111213";
    Rule("cmd=0x20a00 status=1 body=" + file);
    uint32_t n = 0;
    // A null buffer with size 0 asks for the length only. A null buffer with any other size is an
    // error, as RefusalsSendNothing shows with 100.
    ASSERT_EQ(TRUE, FLK_GetConfigFile_V30(m_user, nullptr, 0, &n)) << FLK_GetLastError();
    EXPECT_EQ(19u, n);
    std::vector<char> buf(19);
    // Cleared so that the 19 checked below has to come from the second call.
    n = 0;
    // A buffer of exactly the file's length is enough.
    ASSERT_EQ(TRUE, FLK_GetConfigFile_V30(m_user, buf.data(), 19, &n));
    EXPECT_EQ(19u, n);
    EXPECT_EQ(file, Hex(buf.data(), n));
    TempDir dir;
    const std::string path = dir.path + "/device.cfg";
    ASSERT_EQ(TRUE, FLK_GetConfigFile(m_user, path.c_str()));
    std::string saved = ReadFile(path);
    EXPECT_EQ(file, Hex(saved.data(), saved.size()));
    // The missing folder gives 34, the same error as for a snapshot.
    EXPECT_EQ(FALSE, FLK_GetConfigFile(m_user, (dir.path + "/none/device.cfg").c_str()));
    EXPECT_EQ(34u, FLK_GetLastError());

    // The custom command: its word, then the input; the reply into the output.
    Rule("cmd=0x215000 status=1 body=cafe");
    uint8_t in[3] = {7, 8, 9};
    uint8_t out[8] = {0};
    // The command number travels as the first word of the body, so 3 bytes of input make a 7-byte
    // request. n reports the 2 bytes received, not the 8 the output could hold.
    ASSERT_EQ(TRUE, FLK_CustomConfig(m_user, 0x11223344, in, 3, out, sizeof out, &n)) << FLK_GetLastError();
    EXPECT_EQ(2u, n);
    EXPECT_EQ("cafe", Hex(out, 2));
    EXPECT_EQ("11223344070809", LastBody(0x215000));

    // The historic data count from bytes 4..7 of the reply.
    Rule("cmd=0x140003 status=1 body=00000000000001f4" + std::string(32, '0'));
    FLK_HISTORICDATA_INFO info;
    // The reply's first word is 0 and the structure starts as 0xEE, so the 24 expected in dwSize
    // must be set by the library. The count is 0x1f4, which is 500.
    std::memset(&info, 0xEE, sizeof info);
    ASSERT_EQ(TRUE, FLK_GetHistoricDataInfo(m_user, 2, &info));
    EXPECT_EQ(24u, info.dwSize);
    EXPECT_EQ(500u, info.dwCount);
    EXPECT_EQ(Word(2), LastBody(0x140003));
}

// The caller passes 2 and 2 but no byte count. The fourth word of the body is the length the
// library works out, 12, or three bytes for each of the 2 by 2, so the data must hold that many.
TEST_F(ToolsExport, PictureUploadLength)
{
    Open("challenge");
    Rule("cmd=0x140008 status=1");
    const uint8_t data[12] = {1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12};
    ASSERT_EQ(TRUE, FLQ_SendPicture(m_user, 1, data, 2, 2)) << FLK_GetLastError();
    EXPECT_EQ(Word(1) + Word(2) + Word(2) + Word(12) + "0102030405060708090a0b0c", LastBody(0x140008));
}

// Uses no fixture, because the first round needs the library not started. Round 0 asks before the
// start and round 1 after FLK_Init; the return values stay the same and only the errors differ.
TEST(ToolsFixedAnswers, BeforeAndAfterTheStart)
{
    for (int round = 0; round < 2; ++round) {
        SCOPED_TRACE(round);
        if (round == 0) {
            EXPECT_EQ(FALSE, FLK_Cleanup());  // not started: the last error is 3
        } else {
            ASSERT_EQ(TRUE, FLK_Init());
        }
        // Taken after the failed cleanup or the start, so both rounds compare with a known last
        // error.
        const uint32_t before = FLK_GetLastError();
        EXPECT_EQ(FALSE, FLK_CommandDevice(0, 1, nullptr, 0));
        EXPECT_EQ(before, FLK_GetLastError()) << "no error set";
        // Accepts the paths in both rounds and leaves the last error as it was, even before the
        // start.
        EXPECT_EQ(TRUE, FLK_SetSimAbilityPath("a", "b"));
        EXPECT_EQ(before, FLK_GetLastError());
        FLK_TIME t = {2024, 1, 1, 0, 0, 0};
        EXPECT_EQ(-1, FLK_GetBMPByTime(0, 1, &t, "x.bmp"));
        // The start check comes before the answer 23, so round 0 gives 3.
        EXPECT_EQ(round == 0 ? 3u : 23u, FLK_GetLastError());
        // A bad time or no file name: 17 once started, the start check's 3 before.
        FLK_TIME month13 = {2024, 13, 1, 0, 0, 0};
        struct Bad {
            const char* name;
            FLK_TIME* time;
            const char* file;
        };
        for (const Bad& b : {Bad{"no time", nullptr, "x.bmp"}, Bad{"month 13", &month13, "x.bmp"},
                             Bad{"no file name", &t, nullptr}}) {
            SCOPED_TRACE(b.name);
            EXPECT_EQ(-1, FLK_GetBMPByTime(0, 1, b.time, b.file));
            EXPECT_EQ(round == 0 ? 3u : 17u, FLK_GetLastError());
        }
        if (round == 1) {
            // Leaves the library stopped again for whatever runs next in the process.
            EXPECT_EQ(TRUE, FLK_Cleanup());
        }
    }
}

}  // namespace
