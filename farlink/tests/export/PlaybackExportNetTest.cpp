// The playback, download and lock exports against the simulated device on
// 127.0.0.2: every start form with the request the device read, the argument
// rules before any traffic, downloads into files against the served bytes,
// the control codes as the device records them (and the codes the one-word
// form cannot serve), the locks against lock_export_vectors.py, the handle
// rules and the logouts.
#include <sys/stat.h>
#include <unistd.h>

#include <atomic>
#include <condition_variable>
#include <cstdlib>
#include <fstream>
#include <map>
#include <memory>
#include <mutex>

#include "ExportTestSupport.h"
#include "FlkPlayback.h"
#include "Objects.h"

using namespace exporttest;
using simdev::Append;
using simdev::Bytes;

namespace {

// Runs during static initialisation, before a test body can read the time scale. SetUp asserts on
// the flag, because the timeouts chosen in this file count on the factor 0.1.
const bool kScaled = setenv("FARLINK_TIME_SCALE", "0.1", 1) == 0;
// Ten scaled seconds: a playback that gets no data lives for three of them.
const uint32_t kVodRecvTimeout = 100000;
const FLK_DATETIME kStart{2026, 3, 14, 9, 26, 53};
const FLK_DATETIME kStop{2026, 3, 14, 10, 0, 0};
const char* const kFile = "ch01_0001.mp4";

Bytes Be32(uint32_t v)
{
    Bytes b;
    simdev::AppendBe32(b, v);
    return b;
}

// Six big-endian words, 24 bytes in all. The year 2026 goes as 000007ea and the month as 00000003,
// counted from 1.
Bytes TimeBytes(const FLK_DATETIME& t)
{
    Bytes b;
    for (uint32_t v : {t.dwYear, t.dwMonth, t.dwDay, t.dwHour, t.dwMinute, t.dwSecond}) {
        simdev::AppendBe32(b, v);
    }
    return b;
}

// The characters alone, with no length in front and no terminator; a case that needs either adds
// it with Cat.
Bytes Text(const std::string& s) { return Bytes(s.begin(), s.end()); }

Bytes Cat(std::initializer_list<Bytes> parts)
{
    Bytes out;
    for (const Bytes& p : parts) {
        Append(out, p);
    }
    return out;
}

Bytes ReadFile(const std::string& path)
{
    // A file that cannot be opened reads as empty, so a download that wrote nothing fails the
    // comparison instead of ending the test with an error.
    std::ifstream f(path, std::ios::binary);
    return Bytes((std::istreambuf_iterator<char>(f)), std::istreambuf_iterator<char>());
}

const uint32_t kNewVersion = 0x040028C1;

// A device of this version (0: the first login form's own); `openByNameEx` sets bit 0x02 of the capability
// byte at offset 60 of the login information (body byte 64 of the long form).
simdev::DeviceOptions DeviceOf(uint32_t version, bool openByNameEx)
{
    char text[160];
    std::snprintf(text, sizeof text, "base challenge\nversion 0x%08X\nbody-length 84\n%s", version,
                  openByNameEx ? "byte 64 2\n" : "");
    // Version 0 is a marker and not a number sent to the device: the text built above is thrown
    // away and the old login form is used, without a version line or the capability byte.
    if (version == 0) {
        // The first login form, whose devices are older than both version gates.
        std::snprintf(text, sizeof text, "base old\n");
    }
    simdev::DeviceOptions o = Options(text + std::string(kAccount));
    // The stress test keeps 64 playbacks open at once, each with a stream connection of its own,
    // so the device is given ample room.
    o.maxConnections = 1024;
    return o;
}

// Playback control commands that Open scripts as silent. A test that clears the script has to add
// them again if it sends controls or stops a session.
const uint32_t kSilent[] = {0x30103, 0x30104, 0x30105, 0x30107, 0x30108, 0x30109, 0x30120,
                            0x30122, 0x30125, 0x30126, 0x30127, 0x30128, 0x30129};

// The requests the device read after `from`, with this command.
std::vector<simdev::Request> Sent(simdev::Device& d, uint32_t command, size_t from = 0)
{
    std::vector<simdev::Request> out;
    for (const simdev::Request& r : d.GetRecorder().RequestsFrom(from)) {
        if (r.head.command == command) {
            out.push_back(r);
        }
    }
    return out;
}

// A control call may return before the device has read its command, so tests wait here before they
// look at a body. The count n covers only requests after `from`.
bool WaitSent(simdev::Device& d, uint32_t command, size_t n, size_t from)
{
    return WaitUntil([&] { return Sent(d, command, from).size() >= n; }, 20000);
}

// True once the device saw the connection of this request closed by the client.
bool WaitClosed(simdev::Device& d, uint64_t conn)
{
    // The end of a connection can be recorded under three names, depending on how it came about,
    // and each of them counts as closed.
    return WaitUntil(
        [&] {
            for (const simdev::ConnEvent& e : d.GetRecorder().Events()) {
                if (e.conn == conn && (e.what == "peer closed" || e.what == "closed" || e.what == "reset")) {
                    return true;
                }
            }
            return false;
        },
        20000);
}

// Keeps the devices and users that a test opens, and a directory for its downloads. Users are
// logged out while their devices still run; the devices and the directory go afterwards.
class PlaybackExport : public Started {
protected:
    void SetUp() override
    {
        ASSERT_TRUE(kScaled);
        Started::SetUp();
        FLK_SetRecvTimeOut(kVodRecvTimeout);
        // mkdtemp writes the name it chose over the six X characters, so this has to be a writable
        // array and not a pointer to a literal.
        char dir[] = "/tmp/flk-pbexp-XXXXXX";
        ASSERT_NE(mkdtemp(dir), nullptr);
        m_dir = dir;
    }
    void TearDown() override
    {
        // A test that logs a user out by itself puts -1 in that user's place, and a failed login
        // leaves a negative number there; both are passed over.
        for (int32_t& u : m_users) {
            if (u >= 0) {
                EXPECT_EQ(TRUE, FLK_Logout(u));
            }
        }
        m_devices.clear();
        std::string cmd = "rm -rf '" + m_dir + "'";
        EXPECT_EQ(std::system(cmd.c_str()), 0);
        Started::TearDown();
    }
    // A device with the control commands taken silently, and a user on it.
    simdev::Device& Open(uint32_t version, bool openByNameEx, int32_t* user)
    {
        // The devices sit behind pointers, so a reference returned earlier stays valid when a
        // second Open makes the vector grow.
        m_devices.push_back(std::make_unique<simdev::Device>(DeviceOf(version, openByNameEx)));
        simdev::Device& d = *m_devices.back();
        for (uint32_t c : kSilent) {
            d.GetScript().Add(simdev::SilentCommand(c));
        }
        *user = FLK_Login_V30("127.0.0.2", d.TcpPort(), kUser, kPassword, nullptr);
        // The function returns a reference, and a fatal assertion is possible only in a function
        // returning void. The tests therefore check the user number themselves before they go on.
        EXPECT_GE(*user, 0) << FLK_GetLastError();
        m_users.push_back(*user);
        return d;
    }
    std::string Path(const std::string& name) const { return m_dir + "/" + name; }

    std::string m_dir;
    std::vector<std::unique_ptr<simdev::Device>> m_devices;
    std::vector<int32_t> m_users;
};

FLK_PLAYCOND_V40 CondV40(const char* id, int32_t channel)
{
    FLK_PLAYCOND_V40 c;
    std::memset(&c, 0, sizeof c);
    // The identifier part carries a size word of its own, which is the 72 seen in the request
    // bodies below.
    c.struIDInfo.dwSize = sizeof c.struIDInfo;
    // Only the characters are copied. The zeros from the memset end the identifier, and an empty
    // one leaves the field all zero, which is how a test asks for a playback by channel alone.
    std::memcpy(c.struIDInfo.byID, id, std::strlen(id));
    // Channel -1 becomes 0xFFFFFFFF, the form in which it is expected in the request.
    c.struIDInfo.dwChannel = static_cast<uint32_t>(channel);
    c.struStartTime = kStart;
    c.struStopTime = kStop;
    return c;
}

FLK_PLAYCOND Cond(int32_t channel)
{
    FLK_PLAYCOND c;
    std::memset(&c, 0, sizeof c);
    c.lChannel = channel;
    c.struStartTime = kStart;
    c.struStopTime = kStop;
    return c;
}

// One way to start a session together with the exact request it must cause. The flag picks the
// stop call at the end, since a playback and a download are stopped by different exports.
struct StartCase {
    const char* what;
    std::function<int32_t(int32_t user, const std::string& dir)> start;
    uint32_t command;
    Bytes body;
    bool download;
};

TEST_F(PlaybackExport, EveryStartFormSendsItsRequestAndStops)
{
    int32_t userEx = -1;
    int32_t userOld = -1;
    // Two devices of the same version that differ only in the capability bit, so a difference
    // between their requests by name comes from that bit.
    simdev::Device& ex = Open(kNewVersion, true, &userEx);
    simdev::Device& plain = Open(kNewVersion, false, &userOld);
    ASSERT_GE(userEx, 0);
    ASSERT_GE(userOld, 0);
    simdev::Recording rec = simdev::MakeRecording(3000, 1);
    const Bytes name = Text(kFile);
    const Bytes times = Cat({TimeBytes(kStart), TimeBytes(kStop)});
    // Playback and download by time share command 0x30102 and differ in these eight bytes: the
    // second byte is 1 for a download and 0 for a playback.
    const Bytes playTail(8, 0);
    const Bytes downloadTail = {0, 1, 0, 0, 0, 0, 0, 0};
    Bytes id(32, 0);
    std::memcpy(id.data(), "cam-7", 5);
    // The record is static because the start functions capture nothing and could not use a local
    // one.
    static FLK_PLAYCOND_PCNVR pcnvr;
    std::memset(&pcnvr, 0, sizeof pcnvr);
    pcnvr.dwSize = sizeof pcnvr;
    std::snprintf(pcnvr.sIPv4, sizeof pcnvr.sIPv4, "%s", "10.1.2.3");
    pcnvr.wPort = 8000;
    pcnvr.lChannel = 4;
    pcnvr.struStartTime = kStart;
    pcnvr.struStopTime = kStop;
    // With the capability bit, a request by name is a length word, the name and one byte that is 0
    // for playback and 1 for download. For the 13 characters of kFile that makes 18 bytes. The
    // reverse form sends the name alone.
    const std::vector<StartCase> cases = {
        {"by name, capability bit set",
         [](int32_t u, const std::string&) { return FLK_PlayBackByName(u, kFile, 0); }, 0x11610A,
         Cat({Be32(13), name, {0}}), false},
        {"reverse by name", [](int32_t u, const std::string&) { return FLK_PlayBackReverseByName(u, kFile, 0); },
         0x30123, name, false},
        {"download by name, capability bit set",
         [](int32_t u, const std::string& dir) { return FLK_GetFileByName(u, kFile, (dir + "/a").c_str()); },
         0x11610A, Cat({Be32(13), name, {1}}), true},
        {"by time",
         [](int32_t u, const std::string&) {
             FLK_DATETIME a = kStart, b = kStop;
             return FLK_PlayBackByTime(u, 3, &a, &b, 0);
         },
         0x30102, Cat({Be32(3), times, playTail}), false},
        {"by time, start equal to stop",
         [](int32_t u, const std::string&) {
             // A range of no length is accepted; only a start after the stop is refused, as the
             // argument test shows.
             FLK_DATETIME a = kStart, b = kStart;
             return FLK_PlayBackByTime(u, 3, &a, &b, 0);
         },
         0x30102, Cat({Be32(3), TimeBytes(kStart), TimeBytes(kStart), playTail}), false},
        {"by time, extended form",
         [](int32_t u, const std::string&) {
             FLK_DATETIME a = kStart, b = kStop;
             // The last words, 7 and 8, travel at the end of the body, where the plain form has
             // its eight tail bytes.
             return FLK_PlayBackByTime_NEW(u, 2, &a, &b, 7, 8, 0);
         },
         0x3010C, Cat({Be32(2), times, Be32(7), Be32(8)}), false},
        {"reverse by time",
         [](int32_t u, const std::string&) {
             FLK_PLAYCOND c = Cond(3);
             return FLK_PlayBackReverseByTime_V40(u, 0, &c);
         },
         0x30124, Cat({Be32(3), times, playTail}), false},
        {"V40, empty identifier, channel 5",
         [](int32_t u, const std::string&) {
             // Without an identifier the V40 call falls back to the plain request by time, with
             // the same command and body as FLK_PlayBackByTime.
             FLK_PLAYCOND_V40 c = CondV40("", 5);
             return FLK_PlayBackByTime_V40(u, &c);
         },
         0x30102, Cat({Be32(5), times, playTail}), false},
        {"V40, an identifier",
         [](int32_t u, const std::string&) {
             // With an identifier the request has its own command and begins with its length: 4
             // bytes for that word, 72 for the identifier part, 48 for the two times and 32 zero
             // bytes make 156.
             FLK_PLAYCOND_V40 c = CondV40("cam-7", 5);
             return FLK_PlayBackByTime_V40(u, &c);
         },
         0x11601A, Cat({Be32(156), Be32(72), id, Be32(5), Bytes(32, 0), times, Bytes(32, 0)}), false},
        {"V40, an identifier and channel -1",
         [](int32_t u, const std::string&) {
             // Channel -1 is accepted here because the identifier names the source. Without one it
             // is refused with 17.
             FLK_PLAYCOND_V40 c = CondV40("cam-7", -1);
             return FLK_PlayBackByTime_V40(u, &c);
         },
         0x11601A, Cat({Be32(156), Be32(72), id, Be32(0xFFFFFFFF), Bytes(32, 0), times, Bytes(32, 0)}), false},
        {"PC-NVR", [](int32_t u, const std::string&) { return FLK_PlayBackByTime_PCNVR(u, &pcnvr); }, 0x116004,
         Cat({{10, 1, 2, 3}, Bytes(16, 0), Bytes(4, 0), {0x1F, 0x40, 0, 0}, Bytes(112, 0), Be32(4), times}), false},
        {"download by time",
         [](int32_t u, const std::string& dir) {
             FLK_DATETIME a = kStart, b = kStop;
             return FLK_GetFileByTime(u, 3, &a, &b, (dir + "/b").c_str());
         },
         0x30102, Cat({Be32(3), times, downloadTail}), true},
        {"download by time, V40",
         [](int32_t u, const std::string& dir) {
             FLK_PLAYCOND c = Cond(6);
             return FLK_GetFileByTime_V40(u, (dir + "/c").c_str(), &c);
         },
         0x30102, Cat({Be32(6), times, downloadTail}), true},
    };
    // For each case the script is rebuilt to accept only the expected body, the session is
    // started, its single request is compared, and the stop must close the stream connection.
    for (const StartCase& c : cases) {
        SCOPED_TRACE(c.what);
        // Clearing keeps the rule of the case before from answering, since several cases share a
        // command. It also drops the silent controls, which are added again below.
        ex.GetScript().Clear();
        const bool byName = c.command == 0x11610A || c.command == 0x30123;
        // The answer to a request by name carries the recording's header itself. The answer by
        // time is given only the number 40, the header's size: 3000 bytes of data and the header
        // make 3040.
        const Bytes answer = byName ? simdev::NameAnswer(3040, rec.header, 0) : simdev::TimeAnswer(3040, 40, 0);
        ex.GetScript().Add(simdev::PlaybackRule(c.command, c.body, answer));
        for (uint32_t s : kSilent) {
            ex.GetScript().Add(simdev::SilentCommand(s));
        }
        const size_t mark = ex.GetRecorder().RequestCount();
        const int32_t h = c.start(userEx, m_dir);
        ASSERT_GE(h, 0) << FLK_GetLastError();
        // Unlike the one-shot disk calls, which leave an old error standing, a successful start
        // sets the last error to 0.
        EXPECT_EQ(0u, FLK_GetLastError());
        std::vector<simdev::Request> sent = Sent(ex, c.command, mark);
        ASSERT_EQ(sent.size(), 1u);
        EXPECT_EQ(simdev::ToHex(sent[0].body), simdev::ToHex(c.body));
        if (c.download) {
            EXPECT_EQ(TRUE, FLK_StopGetFile(h)) << FLK_GetLastError();
        } else {
            EXPECT_EQ(TRUE, FLK_StopPlayBack(h)) << FLK_GetLastError();
        }
        EXPECT_TRUE(WaitClosed(ex, sent[0].conn)) << "the stream link closes with the stop";
        // This runs after downloads too: once the session is gone the handle gets 12 from the
        // playback stop, whichever export had opened it.
        EXPECT_EQ(FALSE, FLK_StopPlayBack(h)) << "the handle is closed";
        EXPECT_EQ(12u, FLK_GetLastError());
    }
    // Without the capability bit the short request by name, for playback and download alike.
    plain.GetScript().Add(simdev::PlaybackRule(0x30101, name, simdev::NameAnswer(3040, rec.header, 0)));
    const size_t mark = plain.GetRecorder().RequestCount();
    // Playback and download send the same bytes here, as the short request has no byte to tell
    // them apart.
    int32_t h = FLK_PlayBackByName(userOld, kFile, 0);
    ASSERT_GE(h, 0) << FLK_GetLastError();
    EXPECT_EQ(TRUE, FLK_StopPlayBack(h));
    h = FLK_GetFileByName(userOld, kFile, Path("d").c_str());
    ASSERT_GE(h, 0) << FLK_GetLastError();
    EXPECT_EQ(TRUE, FLK_StopGetFile(h));
    std::vector<simdev::Request> sent = Sent(plain, 0x30101, mark);
    ASSERT_EQ(sent.size(), 2u);
    EXPECT_EQ(simdev::ToHex(sent[0].body), simdev::ToHex(name));
    EXPECT_EQ(simdev::ToHex(sent[1].body), simdev::ToHex(name));
}

TEST_F(PlaybackExport, ArgumentsAreCheckedBeforeAnyTraffic)
{
    int32_t user = -1;
    simdev::Device& d = Open(kNewVersion, false, &user);
    ASSERT_GE(user, 0);
    simdev::Recording rec = simdev::MakeRecording(100, 2);
    // The empty body lets a rule take any request. If a refused start did get through, it would be
    // answered and then show in the request count.
    d.GetScript().Add(simdev::PlaybackRule(0x30101, {}, simdev::NameAnswer(140, rec.header, 0)));
    d.GetScript().Add(simdev::PlaybackRule(0x30102, {}, simdev::TimeAnswer(140, 40, 0)));
    // 99 characters is the longest device file name that the starts by name accept, so the two
    // names lie on either side of the limit.
    const std::string name99(99, 'n');
    const std::string name100(100, 'n');
    // The directory's length and the slash are taken off so that the whole path comes to 256. The
    // directory name has 21 characters, which leaves 234 for the file name, within the 255 that
    // the file system allows for one name.
    const std::string local256 = m_dir + "/" + std::string(256 - m_dir.size() - 1, 'l');
    const std::string local257 = local256 + "l";
    static FLK_DATETIME a, b, bad;
    a = kStop;
    b = kStart;  // start after stop
    bad = kStart;
    bad.dwMonth = 13;
    static FLK_DATETIME start = kStart, stop = kStop;
    static FLK_PLAYCOND_PCNVR pcnvr;
    std::memset(&pcnvr, 0, sizeof pcnvr);
    pcnvr.struStartTime = kStart;
    pcnvr.struStopTime = kStop;
    static FLK_PLAYCOND reversed;
    reversed = Cond(1);
    reversed.struStartTime = kStop;
    reversed.struStopTime = kStart;
    struct Refused {
        const char* what;
        std::function<int32_t()> call;
    };
    const std::vector<Refused> refused = {
        {"by name, 100 characters", [&] { return FLK_PlayBackByName(user, name100.c_str(), 0); }},
        {"by name, null", [&] { return FLK_PlayBackByName(user, nullptr, 0); }},
        {"reverse by name, 100 characters", [&] { return FLK_PlayBackReverseByName(user, name100.c_str(), 0); }},
        {"download, 100-character device name",
         [&] { return FLK_GetFileByName(user, name100.c_str(), Path("x").c_str()); }},
        {"download, 257-character local name", [&] { return FLK_GetFileByName(user, kFile, local257.c_str()); }},
        {"download, no local name", [&] { return FLK_GetFileByName(user, kFile, nullptr); }},
        {"by time, start after stop", [&] { return FLK_PlayBackByTime(user, 1, &a, &b, 0); }},
        {"by time, month 13", [&] { return FLK_PlayBackByTime(user, 1, &bad, &stop, 0); }},
        {"by time, null start", [&] { return FLK_PlayBackByTime(user, 1, nullptr, &stop, 0); }},
        {"extended form, start after stop", [&] { return FLK_PlayBackByTime_NEW(user, 1, &a, &b, 0, 0, 0); }},
        {"download by time, start after stop",
         [&] { return FLK_GetFileByTime(user, 1, &a, &b, Path("x").c_str()); }},
        {"download by time, 257-character local name",
         [&] { return FLK_GetFileByTime(user, 1, &start, &stop, local257.c_str()); }},
        {"reverse V40, null", [&] { return FLK_PlayBackReverseByTime_V40(user, 0, nullptr); }},
        {"reverse V40, start after stop", [&] { return FLK_PlayBackReverseByTime_V40(user, 0, &reversed); }},
        {"download V40, null", [&] { return FLK_GetFileByTime_V40(user, Path("x").c_str(), nullptr); }},
        {"download V40, no local name", [&] {
             FLK_PLAYCOND c = Cond(1);
             return FLK_GetFileByTime_V40(user, nullptr, &c);
         }},
        {"V40, null", [&] { return FLK_PlayBackByTime_V40(user, nullptr); }},
        {"V40, channel -1 without an identifier", [&] {
             // Neither a channel nor an identifier says what to play, so the call is refused.
             FLK_PLAYCOND_V40 c = CondV40("", -1);
             return FLK_PlayBackByTime_V40(user, &c);
         }},
        {"V40, start after stop", [&] {
             // An identifier is given here so that channel -1 is not the reason for the refusal
             // and the order of the times is what gets tested.
             FLK_PLAYCOND_V40 c = CondV40("cam", -1);
             c.struStartTime = kStop;
             c.struStopTime = kStart;
             return FLK_PlayBackByTime_V40(user, &c);
         }},
        {"PC-NVR, null", [&] { return FLK_PlayBackByTime_PCNVR(user, nullptr); }},
        {"PC-NVR, size word 320", [&] {
             // The size word has to match the record: 320 is refused here, and so is 0 in the next
             // case, so leaving it unset does not count as a default.
             pcnvr.dwSize = 320;
             return FLK_PlayBackByTime_PCNVR(user, &pcnvr);
         }},
        {"PC-NVR, size word 0", [&] {
             pcnvr.dwSize = 0;
             return FLK_PlayBackByTime_PCNVR(user, &pcnvr);
         }},
        {"PC-NVR, start after stop", [&] {
             // The cases share this record and run in order, so the size has to be put right
             // again; otherwise the 0 from the case before would cause the refusal.
             pcnvr.dwSize = sizeof pcnvr;
             pcnvr.struStartTime = kStop;
             pcnvr.struStopTime = kStart;
             return FLK_PlayBackByTime_PCNVR(user, &pcnvr);
         }},
    };
    // The mark is taken after the login, so that one comparison after the loop covers all the
    // refused calls together.
    const size_t mark = d.GetRecorder().RequestCount();
    for (const Refused& r : refused) {
        SCOPED_TRACE(r.what);
        EXPECT_EQ(-1, r.call());
        EXPECT_EQ(17u, FLK_GetLastError());
    }
    EXPECT_EQ(mark, d.GetRecorder().RequestCount()) << "a refused start reached the device";
    EXPECT_NE(0, access(local257.c_str(), F_OK)) << "no file for a refused download";

    // The limits themselves are accepted.
    int32_t h = FLK_PlayBackByName(user, name99.c_str(), 0);
    ASSERT_GE(h, 0) << FLK_GetLastError();
    EXPECT_EQ(TRUE, FLK_StopPlayBack(h));
    h = FLK_GetFileByName(user, kFile, local256.c_str());
    ASSERT_GE(h, 0) << FLK_GetLastError();
    EXPECT_EQ(TRUE, FLK_StopGetFile(h));
    struct stat st;
    // The file exists under its full 256 characters, so the name was not cut short on the way.
    EXPECT_EQ(0, stat(local256.c_str(), &st)) << "a local name of 256 characters";
    // A user that is not logged in is the user check's error, not 17.
    EXPECT_EQ(-1, FLK_PlayBackByName(user + 1, kFile, 0));
    EXPECT_NE(17u, FLK_GetLastError());
    EXPECT_NE(0u, FLK_GetLastError());
}

TEST_F(PlaybackExport, DownloadsWriteWhatTheDeviceServedAndReach100)
{
    int32_t user = -1;
    simdev::Device& d = Open(kNewVersion, false, &user);
    ASSERT_GE(user, 0);
    simdev::Recording rec = simdev::MakeRecording(300000, 3);
    // A finished download is the recording's header followed by its data, whichever way the header
    // reached the client.
    const Bytes expected = Cat({rec.header, rec.data});
    struct Case {
        const char* what;
        bool byName;
    };
    for (const Case& c : {Case{"by name", true}, Case{"by time", false}}) {
        SCOPED_TRACE(c.what);
        d.GetScript().Clear();
        for (uint32_t s : kSilent) {
            // 0x30103 is left out because it has to start the stream here: StreamOnStart answers
            // it with the messages built below.
            if (s != 0x30103) {
                d.GetScript().Add(simdev::SilentCommand(s));
            }
        }
        const uint32_t command = c.byName ? 0x30101 : 0x30102;
        const Bytes answer = c.byName ? simdev::NameAnswer(uint32_t(expected.size()), rec.header, 0)
                                      : simdev::TimeAnswer(expected.size(), 40, 0);
        // By name the header has already come with the answer, so the stream holds only data. By
        // time it has to come first on the stream, or the file would lack its beginning.
        Bytes messages = c.byName ? Bytes() : simdev::HeaderMessage(rec.header, 1, 2);
        Append(messages, simdev::DataMessages(rec.data, 8192, true));
        d.GetScript().Add(simdev::PlaybackRule(command, {}, answer));
        d.GetScript().Add(simdev::StreamOnStart(messages));
        const std::string path = Path(c.byName ? "byname" : "bytime");
        // An older, longer file is replaced.
        {
            std::ofstream old(path, std::ios::binary);
            // The old file is 1000 bytes longer than the new content, so writing over it without
            // cutting it off would leave a tail of letters that the comparison finds.
            old << std::string(expected.size() + 1000, 'o');
        }
        FLK_DATETIME a = kStart, b = kStop;
        const int32_t h =
            c.byName ? FLK_GetFileByName(user, kFile, path.c_str()) : FLK_GetFileByTime(user, 1, &a, &b, path.c_str());
        ASSERT_GE(h, 0) << FLK_GetLastError();
        uint32_t size = 0;
        // Starting a download only opens the session; code 1 makes the data flow. Its output is
        // the file size, which is compared only by name, where the answer to the request gives it.
        ASSERT_EQ(TRUE, FLK_PlayBackControl(h, 1, 0, &size)) << FLK_GetLastError();
        if (c.byName) {
            EXPECT_EQ(size, expected.size());
        }
        EXPECT_TRUE(WaitUntil([&] { return FLK_GetDownloadPos(h) == 100; }, 20000)) << FLK_GetDownloadPos(h);
        // The session is stopped before the file is read, so the comparison does not meet a file
        // that is still being written.
        EXPECT_EQ(TRUE, FLK_StopGetFile(h)) << FLK_GetLastError();
        // The contents are compared as a plain condition, so a failure prints the length read and
        // not 300000 bytes.
        EXPECT_TRUE(ReadFile(path) == expected) << ReadFile(path).size();
    }
}

TEST_F(PlaybackExport, ADownloadWhoseFileCannotBeWrittenIsStoppedAgain)
{
    int32_t user = -1;
    simdev::Device& d = Open(kNewVersion, false, &user);
    ASSERT_GE(user, 0);
    simdev::Recording rec = simdev::MakeRecording(100, 4);
    d.GetScript().Add(simdev::PlaybackRule(0x30101, {}, simdev::NameAnswer(140, rec.header, 0)));
    d.GetScript().Add(simdev::PlaybackRule(0x30102, {}, simdev::TimeAnswer(140, 40, 0)));
    // The parent directories do not exist, so creating the file fails although the name itself
    // passes the argument checks.
    const std::string unwritable = Path("no/such/dir/file");
    FLK_DATETIME a = kStart, b = kStop;
    FLK_PLAYCOND cond = Cond(2);
    struct Case {
        const char* what;
        uint32_t command;
        std::function<int32_t()> start;
    };
    const std::vector<Case> cases = {
        {"by name", 0x30101, [&] { return FLK_GetFileByName(user, kFile, unwritable.c_str()); }},
        {"by time", 0x30102, [&] { return FLK_GetFileByTime(user, 2, &a, &b, unwritable.c_str()); }},
        {"V40", 0x30102, [&] { return FLK_GetFileByTime_V40(user, unwritable.c_str(), &cond); }},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        const size_t mark = d.GetRecorder().RequestCount();
        EXPECT_EQ(-1, c.start());
        EXPECT_EQ(34u, FLK_GetLastError()) << "the file's error";
        // The request did reach the device, so the file is tried only after the session is open.
        // The failed start has to undo that session itself, because the caller gets -1 and has no
        // handle to stop.
        std::vector<simdev::Request> sent = Sent(d, c.command, mark);
        ASSERT_EQ(sent.size(), 1u);
        EXPECT_TRUE(WaitClosed(d, sent[0].conn)) << "the device sees the session stopped";
    }
    SDK_STATE s;
    ASSERT_EQ(TRUE, FLK_GetSDKState(&s));
    EXPECT_EQ(0u, s.dwTotalPlayBackNum) << "no session stays behind";
}

// What the data callbacks were given, in order of arrival.
struct Sink {
    std::mutex lock;
    std::condition_variable cv;
    Bytes header;
    Bytes data;
    static void V40(int32_t, uint32_t type, uint8_t* b, uint32_t n, void* user)
    {
        // The callback is a static function, and the pointer given at registration leads back to
        // the sink. Type 1 goes to the header and every other type to the data, so stream pieces
        // of other kinds would be counted as data.
        auto* s = static_cast<Sink*>(user);
        std::lock_guard<std::mutex> g(s->lock);
        (type == 1 ? s->header : s->data).insert((type == 1 ? s->header : s->data).end(), b, b + n);
        s->cv.notify_all();
    }
    bool WaitData(size_t n)
    {
        // The condition is tested under the same lock that the callback holds while it appends, so
        // data that arrives just before the wait is not overlooked.
        std::unique_lock<std::mutex> g(lock);
        return cv.wait_for(g, std::chrono::seconds(20), [&] { return data.size() >= n; });
    }
};

TEST_F(PlaybackExport, ControlCodesReachTheDeviceAndTheEngine)
{
    int32_t user = -1;
    simdev::Device& d = Open(kNewVersion, false, &user);
    ASSERT_GE(user, 0);
    simdev::Recording rec = simdev::MakeRecording(2000, 5);
    // The last two numbers, 11 and 22, are read back further down: code 17 gives 11 and code 16
    // gives 22.
    d.GetScript().Add(simdev::PlaybackRule(0x30101, {}, simdev::NameAnswer(2040, rec.header, 1, 11, 22)));
    const int32_t h = FLK_PlayBackByName(user, kFile, 0);
    ASSERT_GE(h, 0) << FLK_GetLastError();
    Sink sink;
    ASSERT_EQ(TRUE, FLK_SetPlayDataCallBack_V40(h, &Sink::V40, &sink));
    // No wait is needed. The header came with the answer to the request by name, and setting the
    // callback hands it over before the call returns.
    EXPECT_TRUE(sink.header == rec.header) << "the header at once";

    size_t mark = d.GetRecorder().RequestCount();
    uint32_t out = 0;
    // The 16 is an offset into the file and travels as the body of 0x30103, 00000010. The output
    // is the size of the whole file, 2040, and is not reduced by the offset.
    ASSERT_EQ(TRUE, FLK_PlayBackControl(h, 1, 16, &out)) << FLK_GetLastError();
    EXPECT_EQ(2040u, out) << "the file size";
    ASSERT_EQ(TRUE, FLK_PlayBackControl(h, 3, 0, nullptr));
    ASSERT_EQ(TRUE, FLK_PlayBackControl(h, 4, 0, nullptr));
    ASSERT_EQ(TRUE, FLK_PlayBackControl(h, 24, 0x0A0B0C0D, nullptr));
    ASSERT_EQ(TRUE, FLK_PlayBackControl(h, 12, 50, nullptr));
    ASSERT_TRUE(WaitSent(d, 0x30105, 1, mark));
    // 0x30108 has to arrive twice, although none of the codes above is used more than once. The
    // bodies are looked at only after both are in.
    ASSERT_TRUE(WaitSent(d, 0x30108, 2, mark));
    // The first request of each command since the mark is compared. The value of code 24 goes
    // through unchanged as a big-endian word, and position 50 is sent as 00000032.
    const struct {
        uint32_t command;
        const char* body;
    } want[] = {{0x30103, "00000010"}, {0x30107, "00000000"}, {0x30108, "00000000"},
                {0x30122, "0a0b0c0d"}, {0x30105, "00000032"}};
    for (const auto& w : want) {
        SCOPED_TRACE(w.command);
        std::vector<simdev::Request> got = Sent(d, w.command, mark);
        ASSERT_FALSE(got.empty());
        EXPECT_EQ(w.body, simdev::ToHex(got[0].body));
    }

    // Read-outs through the output pointer.
    const struct {
        uint32_t code;
        uint32_t value;
    } reads[] = {{23, 2040}, {16, 22}, {17, 11}};
    for (const auto& r : reads) {
        SCOPED_TRACE(r.code);
        // The start value is none of the expected answers, so a call that succeeds without writing
        // is noticed.
        uint32_t v = 0xDEADBEEF;
        EXPECT_EQ(TRUE, FLK_PlayBackControl(h, r.code, 0, &v)) << FLK_GetLastError();
        EXPECT_EQ(r.value, v);
    }
    // Code 13 and FLK_GetPlayBackPos must report the same position; which one it is does not
    // matter here.
    uint32_t pos = 999;
    EXPECT_EQ(TRUE, FLK_PlayBackControl(h, 13, 0, &pos));
    EXPECT_EQ(static_cast<int32_t>(pos), FLK_GetPlayBackPos(h));

    // Refusals, each with nothing sent to the device.
    mark = d.GetRecorder().RequestCount();
    // Two known words, so that a one-word call that treated the pointer as a longer record would
    // be found out by a change in either of them.
    uint32_t words[2] = {0x11111111, 0x22222222};
    FLK_DATETIME t = kStart;
    const struct {
        const char* what;
        std::function<int32_t()> call;
        uint32_t error;
    } refused[] = {
        {"position 101", [&] { return FLK_PlayBackControl(h, 12, 101, nullptr); }, 17},
        {"code 19", [&] { return FLK_PlayBackControl(h, 19, 0, nullptr); }, 23},
        {"code 21", [&] { return FLK_PlayBackControl(h, 21, 0, nullptr); }, 23},
        {"code 28", [&] { return FLK_PlayBackControl(h, 28, 0, nullptr); }, 23},
        {"code 0", [&] { return FLK_PlayBackControl(h, 0, 0, nullptr); }, 23},
        {"code 36", [&] { return FLK_PlayBackControl(h, 36, 0, nullptr); }, 23},
        {"V40 volume without input", [&] { return FLK_PlayBackControl_V40(h, 11, nullptr, 0, nullptr, 0); }, 17},
        {"V40 position without input", [&] { return FLK_PlayBackControl_V40(h, 12, nullptr, 0, nullptr, 0); }, 17},
        {"V40 B frames without input", [&] { return FLK_PlayBackControl_V40(h, 20, nullptr, 0, nullptr, 0); }, 17},
        {"V40 control value without input",
         [&] { return FLK_PlayBackControl_V40(h, 24, nullptr, 0, nullptr, 0); }, 17},
        {"V40 seek without a time", [&] { return FLK_PlayBackControl_V40(h, 26, nullptr, 0, nullptr, 0); }, 17},
        {"B frames 3", [&] { return FLK_PlayBackControl(h, 20, 3, nullptr); }, 17},
        {"one word: seek by time", [&] { return FLK_PlayBackControl(h, 26, 0, words); }, 17},
        {"one word: total length", [&] { return FLK_PlayBackControl(h, 27, 0, words); }, 17},
        {"one word: transcoding", [&] { return FLK_PlayBackControl(h, 33, 0, words); }, 17},
        {"one word: draw-frame start", [&] { return FLK_PlayBackControl(h, 34, 0, words); }, 17},
        {"one word: draw-frame stop", [&] { return FLK_PlayBackControl(h, 35, 0, words); }, 17},
        {"forward on a forward playback, one word", [&] { return FLK_PlayBackControl(h, 29, 0, words); }, 12},
        {"forward on a forward playback, V40", [&] { return FLK_PlayBackControl_V40(h, 29, &t, 24, nullptr, 0); },
         12},
    };
    for (const auto& r : refused) {
        SCOPED_TRACE(r.what);
        EXPECT_EQ(FALSE, r.call());
        EXPECT_EQ(r.error, FLK_GetLastError());
    }
    EXPECT_EQ(0x11111111u, words[0]) << "nothing written through the one-word form";
    EXPECT_EQ(0x22222222u, words[1]);
    // 0x30120 belongs to the seek by time and 0x30125 to the change to forward; neither of them
    // nor the other four may have been sent by a refused call.
    for (uint32_t c : {0x30120u, 0x30125u, 0x30126u, 0x30127u, 0x30128u, 0x30129u}) {
        EXPECT_TRUE(Sent(d, c, mark).empty()) << std::hex << c;
    }

    // The same codes with records through the full form.
    EXPECT_EQ(TRUE, FLK_PlayBackControl(h, 25, 0, nullptr));
    EXPECT_EQ(0u, FLK_GetLastError());
    mark = d.GetRecorder().RequestCount();
    ASSERT_EQ(TRUE, FLK_PlayBackControl_V40(h, 26, &t, sizeof t, nullptr, 0)) << FLK_GetLastError();
    ASSERT_TRUE(WaitSent(d, 0x30120, 1, mark));
    // The seek sends the time as six big-endian words, the same 24 bytes that the start requests
    // use for one time.
    EXPECT_EQ(simdev::ToHex(TimeBytes(kStart)), simdev::ToHex(Sent(d, 0x30120, mark)[0].body));
    // Code 27 writes two words, which is why the one-word form refuses it. The second word shows
    // that the full eight bytes were written.
    uint32_t total[2] = {0xDEADBEEF, 0xDEADBEEF};
    ASSERT_EQ(TRUE, FLK_PlayBackControl_V40(h, 27, nullptr, 0, total, sizeof total)) << FLK_GetLastError();
    EXPECT_NE(0xDEADBEEFu, total[1]) << "eight bytes written";
    // Code 2 stops the stream on the device side; the session stays until its stop.
    mark = d.GetRecorder().RequestCount();
    ASSERT_EQ(TRUE, FLK_PlayBackControl(h, 2, 0, nullptr)) << FLK_GetLastError();
    ASSERT_TRUE(WaitSent(d, 0x30104, 1, mark));
    EXPECT_EQ("00000000", simdev::ToHex(Sent(d, 0x30104, mark)[0].body));
    // The handle is still valid after code 2, so this stop succeeds; the session and its
    // connection end only here.
    EXPECT_EQ(TRUE, FLK_StopPlayBack(h));
}

TEST_F(PlaybackExport, DirectionChangesTakeTheirTimeOnlyFromTheFullForm)
{
    int32_t user = -1;
    simdev::Device& d = Open(kNewVersion, false, &user);
    ASSERT_GE(user, 0);
    simdev::Recording rec = simdev::MakeRecording(1000, 6);
    // The playback starts in reverse, so that a change to forward is a real change; on a forward
    // playback the same code is refused with 12.
    d.GetScript().Add(simdev::PlaybackRule(0x30123, {}, simdev::NameAnswer(1040, rec.header, 0)));
    const int32_t h = FLK_PlayBackReverseByName(user, kFile, 0);
    ASSERT_GE(h, 0) << FLK_GetLastError();
    const size_t mark = d.GetRecorder().RequestCount();
    // Without a player the time must come with the call; the one-word form
    // has none to give, and its word is not read as one (ASan would say so).
    EXPECT_EQ(FALSE, FLK_PlayBackControl(h, 29, 0, nullptr));
    EXPECT_EQ(17u, FLK_GetLastError());
    EXPECT_TRUE(Sent(d, 0x30125, mark).empty());
    FLK_DATETIME t = kStart;
    ASSERT_EQ(TRUE, FLK_PlayBackControl_V40(h, 29, &t, sizeof t, nullptr, 0)) << FLK_GetLastError();
    ASSERT_TRUE(WaitSent(d, 0x30125, 1, mark));
    // The first call changed the direction, so the same call now meets a playback that is already
    // going forward. The state is thus kept in the session and updated by the control.
    EXPECT_EQ(FALSE, FLK_PlayBackControl_V40(h, 29, &t, sizeof t, nullptr, 0));
    EXPECT_EQ(12u, FLK_GetLastError()) << "forward is in force now";
    EXPECT_EQ(TRUE, FLK_StopPlayBack(h));
}

TEST_F(PlaybackExport, OlderDevicesRefuseTheTimeSeekAndAnOffset)
{
    int32_t user = -1;
    // Version 0 selects the old login form, which puts the device below the versions that know a
    // seek by time and a start at an offset.
    simdev::Device& d = Open(0, false, &user);
    ASSERT_GE(user, 0);
    simdev::Recording rec = simdev::MakeRecording(1000, 7);
    d.GetScript().Add(simdev::PlaybackRule(0x30101, {}, simdev::NameAnswer(1040, rec.header, 0)));
    const int32_t h = FLK_PlayBackByName(user, kFile, 0);
    ASSERT_GE(h, 0) << FLK_GetLastError();
    FLK_DATETIME t = kStart;
    EXPECT_EQ(FALSE, FLK_PlayBackControl_V40(h, 26, &t, sizeof t, nullptr, 0));
    EXPECT_EQ(23u, FLK_GetLastError());
    // Offset 10 is refused, while offset 0 below starts the stream, so it is the offset and not
    // code 1 that these devices lack.
    EXPECT_EQ(FALSE, FLK_PlayBackControl(h, 1, 10, nullptr));
    EXPECT_EQ(23u, FLK_GetLastError()) << "an offset below 0x0300209C";
    EXPECT_EQ(TRUE, FLK_PlayBackControl(h, 1, 0, nullptr));
    EXPECT_EQ(TRUE, FLK_StopPlayBack(h));
}

TEST_F(PlaybackExport, HandlesOutsideTheTableOrClosedAreRefused)
{
    int32_t user = -1;
    simdev::Device& d = Open(kNewVersion, false, &user);
    ASSERT_GE(user, 0);
    simdev::Recording rec = simdev::MakeRecording(100, 8);
    d.GetScript().Add(simdev::PlaybackRule(0x30101, {}, simdev::NameAnswer(140, rec.header, 0)));
    const int32_t closed = FLK_PlayBackByName(user, kFile, 0);
    ASSERT_GE(closed, 0);
    // With no session at all the engine is not in use and answers 12 to any
    // handle: one stays open while the others are tried.
    const int32_t open = FLK_PlayBackByName(user, kFile, 0);
    ASSERT_GE(open, 0);
    // The slot of this session is free again while the engine stays in use through the other one,
    // so its handle must give 12.
    ASSERT_EQ(TRUE, FLK_StopPlayBack(closed));
    // -1 and 512 lie just outside the table, whose handles run from 0 to 511, and give 17. A
    // handle inside the table without a session gives 12.
    const struct {
        int32_t handle;
        uint32_t error;
    } handles[] = {{-1, 17}, {512, 17}, {closed, 12}};
    for (const auto& c : handles) {
        SCOPED_TRACE(c.handle);
        FLK_DATETIME t;
        FLK_RECORD_LABEL label = {};
        uint8_t id[64];
        const struct {
            const char* what;
            std::function<int64_t()> call;
            // Some exports report failure as FALSE and some as -1, so each row names its own. The
            // wide type lets calls with different return types share one table.
            int64_t failure;
        } rows[] = {
            {"stop", [&] { return FLK_StopPlayBack(c.handle); }, FALSE},
            {"stop download", [&] { return FLK_StopGetFile(c.handle); }, FALSE},
            {"position", [&] { return FLK_GetPlayBackPos(c.handle); }, -1},
            {"download position", [&] { return FLK_GetDownloadPos(c.handle); }, -1},
            {"player index", [&] { return FLK_GetPlayBackPlayerIndex(c.handle); }, -1},
            {"control", [&] { return FLK_PlayBackControl(c.handle, 3, 0, nullptr); }, FALSE},
            {"save", [&] { return FLK_PlayBackSaveData(c.handle, Path("s").c_str()); }, FALSE},
            {"OSD time", [&] { return FLK_GetPlayBackOsdTime(c.handle, &t); }, FALSE},
            {"refresh", [&] { return FLK_RefreshPlay(c.handle); }, FALSE},
            {"label", [&] { return FLK_InsertRecordLabel(c.handle, &label, id); }, FALSE},
        };
        for (const auto& r : rows) {
            SCOPED_TRACE(r.what);
            EXPECT_EQ(r.failure, r.call());
            EXPECT_EQ(c.error, FLK_GetLastError());
        }
    }
    EXPECT_EQ(TRUE, FLK_StopPlayBack(open));
}

// The expected V40 body has 548 bytes: the name from byte 0, the record's word in big-endian order
// at byte 32 and zeros elsewhere. The name has to fit in the first 32 bytes, or the word would
// overwrite its end.
Bytes LockV40Body(const char* name, uint32_t word)
{
    Bytes b(548, 0);
    std::memcpy(b.data(), name, std::strlen(name));
    b[32] = uint8_t(word >> 24);
    b[33] = uint8_t(word >> 16);
    b[34] = uint8_t(word >> 8);
    b[35] = uint8_t(word);
    return b;
}

TEST_F(PlaybackExport, LocksByNameSendTheirBodies)
{
    int32_t user = -1;
    simdev::Device& d = Open(kNewVersion, false, &user);
    ASSERT_GE(user, 0);
    for (uint32_t c : {0x30112u, 0x30113u}) {
        simdev::Rule r;
        r.command = c;
        // The rule does not look at the session number, so a lock is answered whichever user
        // number the login gave.
        r.anySession = true;
        r.reply = simdev::ReplySpec::Status(1);
        d.GetScript().Add(r);
    }
    // The locks accept one character more than the starts by name: 100 passes here, where
    // FLK_PlayBackByName stops at 99.
    const std::string name100(100, 'k');
    const std::string name101(101, 'k');
    static FLK_LOCK_BY_NAME lock;
    std::memset(&lock, 0, sizeof lock);
    std::memcpy(lock.sFileName, kFile, std::strlen(kFile));
    lock.dwValue = 0x01020304;
    const struct {
        const char* what;
        // For the V40 form the flag picks the command: 7 locks with 0x30112, so it need not be 1,
        // and 0 unlocks with 0x30113. The body is the same in both directions.
        std::function<int32_t()> call;
        uint32_t command;
        Bytes body;  // empty: refused with 17
    } cases[] = {
        {"lock", [&] { return FLK_LockFileByName(user, kFile); }, 0x30112, Text(kFile)},
        {"unlock", [&] { return FLK_UnlockFileByName(user, kFile); }, 0x30113, Text(kFile)},
        {"lock, 100 characters", [&] { return FLK_LockFileByName(user, name100.c_str()); }, 0x30112, Text(name100)},
        {"lock, 101 characters", [&] { return FLK_LockFileByName(user, name101.c_str()); }, 0x30112, {}},
        {"unlock, 101 characters", [&] { return FLK_UnlockFileByName(user, name101.c_str()); }, 0x30113, {}},
        {"V40 lock", [&] { return FLK_LockFileByNameV40(user, 7, &lock); }, 0x30112, LockV40Body(kFile, 0x01020304)},
        {"V40 unlock", [&] { return FLK_LockFileByNameV40(user, 0, &lock); }, 0x30113,
         LockV40Body(kFile, 0x01020304)},
        {"V40 without a record", [&] { return FLK_LockFileByNameV40(user, 1, nullptr); }, 0x30112, {}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        const size_t mark = d.GetRecorder().RequestCount();
        if (c.body.empty()) {
            // An empty body in the table cannot be a real expectation, because the accepted cases
            // send at least a name. It can therefore mark the refused ones.
            EXPECT_EQ(FALSE, c.call());
            EXPECT_EQ(17u, FLK_GetLastError());
            EXPECT_TRUE(Sent(d, c.command, mark).empty());
            continue;
        }
        EXPECT_EQ(TRUE, c.call()) << FLK_GetLastError();
        EXPECT_EQ(0u, FLK_GetLastError());
        std::vector<simdev::Request> sent = Sent(d, c.command, mark);
        ASSERT_EQ(sent.size(), 1u);
        EXPECT_EQ(simdev::ToHex(c.body), simdev::ToHex(sent[0].body));
    }
}

}  // namespace

namespace {

TEST_F(PlaybackExport, TheSecondLogoutClosesTheUsersPlaybacksAndTheFirstLeavesThem)
{
    simdev::Recording rec = simdev::MakeRecording(100, 9);
    struct Case {
        const char* what;
        // Both logouts have the same signature, so the case carries the function itself and the
        // rest of the test is shared up to the check of what became of the sessions.
        int32_t (*logout)(int32_t);
        bool closes;
    };
    for (const Case& c : {Case{"FLK_Logout_V30", &FLK_Logout_V30, true}, Case{"FLK_Logout", &FLK_Logout, false}}) {
        SCOPED_TRACE(c.what);
        int32_t user = -1;
        simdev::Device& d = Open(kNewVersion, false, &user);
        ASSERT_GE(user, 0);
        d.GetScript().Add(simdev::PlaybackRule(0x30101, {}, simdev::NameAnswer(140, rec.header, 0)));
        const size_t mark = d.GetRecorder().RequestCount();
        const int32_t a = FLK_PlayBackByName(user, kFile, 0);
        const int32_t b = FLK_GetFileByName(user, kFile, Path(std::string("logout-") + c.what).c_str());
        ASSERT_GE(a, 0) << FLK_GetLastError();
        ASSERT_GE(b, 0) << FLK_GetLastError();
        SDK_STATE s;
        ASSERT_EQ(TRUE, FLK_GetSDKState(&s));
        // The download counts as a playback in the state, so the two sessions make 2.
        EXPECT_EQ(2u, s.dwTotalPlayBackNum);
        std::vector<simdev::Request> opens = Sent(d, 0x30101, mark);
        ASSERT_EQ(opens.size(), 2u);
        ASSERT_EQ(TRUE, c.logout(user));
        // The user is gone, and TearDown expects every logout it makes to succeed, so this entry
        // is taken out of its list.
        m_users.back() = -1;
        if (c.closes) {
            for (const simdev::Request& r : opens) {
                // The connections were noted before the logout, since the handles no longer lead
                // to them afterwards.
                EXPECT_TRUE(WaitClosed(d, r.conn));
            }
            EXPECT_EQ(FALSE, FLK_StopPlayBack(a));
            EXPECT_EQ(12u, FLK_GetLastError());
            EXPECT_EQ(-1, FLK_GetDownloadPos(b));
            EXPECT_EQ(12u, FLK_GetLastError());
            ASSERT_EQ(TRUE, FLK_GetSDKState(&s));
            EXPECT_EQ(0u, s.dwTotalPlayBackNum);
        } else {
            // After FLK_Logout the position can still be read and both handles can still be
            // stopped, so the sessions outlive the user and have to be stopped by the caller.
            EXPECT_GE(FLK_GetPlayBackPos(a), 0) << FLK_GetLastError();
            EXPECT_EQ(TRUE, FLK_StopPlayBack(a)) << FLK_GetLastError();
            EXPECT_EQ(TRUE, FLK_StopGetFile(b)) << FLK_GetLastError();
        }
    }
}

}  // namespace

namespace {

// One case of lock_export_vectors.py: hex values by key.
struct LockVec {
    std::string name;
    std::map<std::string, std::string> values;
    Bytes Get(const std::string& k) const
    {
        // at() throws when the case has no such key, so an incomplete case ends the test with an
        // error and is not taken for empty data.
        const std::string& h = values.at(k);
        Bytes out(h.size() / 2);
        for (size_t i = 0; i < out.size(); ++i) {
            // Two digits make one byte, so "0a0b" becomes the bytes 10 and 11. An odd digit at the
            // end would be dropped by the division above.
            out[i] = uint8_t(std::strtoul(h.substr(2 * i, 2).c_str(), nullptr, 16));
        }
        return out;
    }
    // Base 0 lets the file write numbers in either form: 0x30112 is read as hexadecimal and 7 as
    // decimal.
    uint32_t Number(const std::string& k) const { return uint32_t(std::strtoul(values.at(k).c_str(), nullptr, 0)); }
};

std::vector<LockVec> LoadLockVectors()
{
    std::ifstream in(std::string(std::getenv("SUITE_FIXTURE_DIR")) + "/lock_export.vec");
    std::vector<LockVec> out;
    std::string line;
    LockVec cur;
    // Each line is a key, a space and a value. "case" begins a new set under its name, "end"
    // stores it, and any other key is added to the current one. Lines after the last "end" are
    // dropped. A file that cannot be opened gives an empty list, which the caller's check of the
    // count catches.
    while (std::getline(in, line)) {
        const size_t sp = line.find(' ');
        const std::string key = line.substr(0, sp);
        const std::string val = sp == std::string::npos ? "" : line.substr(sp + 1);
        if (key == "case") {
            cur = LockVec{val, {}};
        } else if (key == "end") {
            out.push_back(cur);
        } else {
            cur.values[key] = val;
        }
    }
    return out;
}

// A rule that answers the command with status 1 and the given bytes for any session. An empty
// reply means success with nothing behind it.
simdev::Rule Answer(uint32_t command, const Bytes& reply)
{
    simdev::Rule r;
    r.command = command;
    r.anySession = true;
    r.reply = simdev::ReplySpec::Status(1, reply);
    return r;
}

TEST_F(PlaybackExport, EveryLockExportSendsTheDescribedBodyAndGivesTheDescribedRange)
{
    int32_t user = -1;
    simdev::Device& d = Open(kNewVersion, false, &user);
    ASSERT_GE(user, 0);
    const std::vector<LockVec> vecs = LoadLockVectors();
    ASSERT_EQ(vecs.size(), 8u) << "the description's cases";
    for (const LockVec& v : vecs) {
        SCOPED_TRACE(v.name);
        const uint32_t command = v.Number("command");
        d.GetScript().Clear();
        d.GetScript().Add(Answer(command, v.values.count("reply") != 0 ? v.Get("reply") : Bytes{}));
        const size_t mark = d.GetRecorder().RequestCount();
        FLK_LOCK_TIME_RANGE range;
        // The fill shows up in the comparison of the whole range if the export leaves a field
        // unwritten. The size word is set afterwards because the exports check it.
        std::memset(&range, 0xA5, sizeof range);
        range.dwSize = sizeof range;
        int32_t result = FALSE;
        // The part of the case name before the first underscore picks the export to call, and the
        // command then picks lock or unlock. A name of an unknown kind is treated as a stream
        // lock.
        const std::string kind = v.name.substr(0, v.name.find('_'));
        if (kind == "byname") {
            const Bytes n = v.Get("name");
            const std::string text(n.begin(), n.end());
            result = command == 0x30112 ? FLK_LockFileByName(user, text.c_str()) : FLK_UnlockFileByName(user, text.c_str());
        } else if (kind == "v40") {
            FLK_LOCK_BY_NAME record;
            const Bytes r = v.Get("record");
            // The bytes are copied over the record as a whole, so the sizes have to agree first; a
            // difference means that the description and the structure have drifted apart.
            ASSERT_EQ(r.size(), sizeof record);
            std::memcpy(&record, r.data(), sizeof record);
            result = FLK_LockFileByNameV40(user, int32_t(v.Number("flag")), &record);
        } else if (kind == "bytime") {
            FLK_LOCK_BY_TIME_COND cond;
            const Bytes c = v.Get("cond");
            ASSERT_EQ(c.size(), sizeof cond);
            std::memcpy(&cond, c.data(), sizeof cond);
            result = command == 0x30114 ? FLK_LockFileByTime(user, &cond, &range) : FLK_UnlockFileByTime(user, &cond, &range);
        } else {
            FLK_LOCK_STREAM_BY_TIME_COND cond;
            const Bytes c = v.Get("cond");
            ASSERT_EQ(c.size(), sizeof cond);
            std::memcpy(&cond, c.data(), sizeof cond);
            result = command == 0x30118 ? FLK_LockStreamFileByTime(user, &cond, &range)
                                        : FLK_UnlockStreamFileByTime(user, &cond, &range);
        }
        EXPECT_EQ(TRUE, result) << FLK_GetLastError();
        std::vector<simdev::Request> sent = Sent(d, command, mark);
        ASSERT_EQ(sent.size(), 1u);
        EXPECT_EQ(v.values.at("body"), simdev::ToHex(sent[0].body));
        if (v.values.count("result") != 0) {
            // Every byte of the range is compared, its size word and padding included.
            EXPECT_EQ(v.values.at("result"), simdev::ToHex(Bytes(reinterpret_cast<uint8_t*>(&range),
                                                                  reinterpret_cast<uint8_t*>(&range) + sizeof range)));
        } else {
            EXPECT_EQ(0u, FLK_GetLastError());
        }
    }
}

TEST_F(PlaybackExport, TheByTimeLocksCheckTheirSizeWordsAndTheAnswer)
{
    int32_t user = -1;
    simdev::Device& d = Open(kNewVersion, false, &user);
    ASSERT_GE(user, 0);
    // This answer is good in status but holds 40 bytes. It is kept for the call after the loop,
    // when the size words are right and only the length of the answer can fail.
    d.GetScript().Add(Answer(0x30114, Bytes(40, 0)));  // short of the 72-byte range
    d.GetScript().Add(Answer(0x30118, Bytes(72, 0)));
    FLK_LOCK_BY_TIME_COND cond = {};
    FLK_LOCK_STREAM_BY_TIME_COND streamCond = {};
    FLK_LOCK_TIME_RANGE range = {};
    const size_t mark = d.GetRecorder().RequestCount();
    // The accepted sizes are 76 for the condition, 144 for the stream condition and 72 for the
    // range. A row sets one size wrong or takes one pointer away and keeps the others right.
    const struct {
        const char* what;
        uint32_t condSize;
        uint32_t rangeSize;
        bool stream;
        bool nullCond;
        bool nullRange;
    } refused[] = {
        {"condition size 72", 72, 72, false, false, false},
        {"condition size 0", 0, 72, false, false, false},
        {"range size 76", 76, 76, false, false, false},
        {"no condition", 76, 72, false, true, false},
        {"no range", 76, 72, false, false, true},
        {"stream condition size 76", 76, 72, true, false, false},
        {"stream range size 0", 144, 0, true, false, false},
        {"no stream condition", 144, 72, true, true, false},
    };
    for (const auto& r : refused) {
        SCOPED_TRACE(r.what);
        // Both conditions get the row's size, but the flag passes only one of them on, so the
        // other's value has no effect.
        cond.dwSize = r.condSize;
        streamCond.dwSize = r.condSize;
        range.dwSize = r.rangeSize;
        FLK_LOCK_TIME_RANGE* out = r.nullRange ? nullptr : &range;
        const int32_t result =
            r.stream ? FLK_LockStreamFileByTime(user, r.nullCond ? nullptr : &streamCond, out)
                     : FLK_UnlockFileByTime(user, r.nullCond ? nullptr : &cond, out);
        EXPECT_EQ(FALSE, result);
        EXPECT_EQ(17u, FLK_GetLastError());
    }
    EXPECT_EQ(mark, d.GetRecorder().RequestCount()) << "a refused lock reached the device";
    cond.dwSize = sizeof cond;
    range.dwSize = sizeof range;
    // The size words now pass, so the request goes out, and the 40 bytes that come back are too
    // few for the 72 of the range.
    EXPECT_EQ(FALSE, FLK_LockFileByTime(user, &cond, &range));
    EXPECT_EQ(6u, FLK_GetLastError()) << "an answer shorter than the range";
    EXPECT_EQ(FALSE, FLK_LockFileByTime(user + 1, &cond, &range));
    EXPECT_NE(17u, FLK_GetLastError()) << "the user check comes first";
}

}  // namespace

namespace {

// One playback of the stress run: its callbacks count, and any that comes
// after its stop returned is a fault.
struct Watched {
    // The flag is set only after the stop has returned, so `late` counts callbacks that began
    // after that moment. One still running inside the stop is not counted, which makes the check
    // strict about the promise and nothing more.
    std::atomic<bool> stopped{false};
    std::atomic<uint32_t> calls{0};
    std::atomic<uint32_t> late{0};
    static void V40(int32_t, uint32_t, uint8_t*, uint32_t, void* user)
    {
        auto* w = static_cast<Watched*>(user);
        // The flag is read first, on entry, so a late callback is counted as late as well as in
        // the total.
        if (w->stopped.load()) {
            w->late.fetch_add(1);
        }
        w->calls.fetch_add(1);
    }
};

TEST_F(PlaybackExport, EightThreadsStartAndStopPlaybacksWhileCallbacksRun)
{
    int32_t user = -1;
    simdev::Device& d = Open(kNewVersion, false, &user);
    ASSERT_GE(user, 0);
    simdev::Recording rec = simdev::MakeRecording(400000, 10);
    // The silent rules from Open include 0x30103, which must start the stream here. The script is
    // emptied, the stream rule goes in first and the silent ones are added after it.
    d.GetScript().Clear();
    d.GetScript().Add(simdev::PlaybackRule(0x30101, {}, simdev::NameAnswer(400040, rec.header, 0)));
    // Slow enough that every stop comes while data still flows.
    d.GetScript().Add(simdev::StreamOnStart(simdev::DataMessages(rec.data, 4000, true), 200000));
    for (uint32_t c : kSilent) {
        d.GetScript().Add(simdev::SilentCommand(c));
    }
    const int kThreads = 8;
    const int kPerThread = 8;
    const int kRounds = 3;
    // The count is kept across the rounds, so a failure in the first round makes the later rounds
    // report it again.
    std::atomic<int> failures{0};
    for (int round = 0; round < kRounds; ++round) {
        SCOPED_TRACE(round);
        std::vector<std::unique_ptr<Watched>> watched;
        for (int i = 0; i < kThreads * kPerThread; ++i) {
            // Each object is allocated on its own, since its atomics cannot be moved and the
            // callbacks keep its address. All of them live until the end of the round, after the
            // playbacks have been stopped.
            watched.push_back(std::make_unique<Watched>());
        }
        std::vector<int32_t> handles(kThreads * kPerThread, -1);
        std::vector<std::thread> threads;
        for (int t = 0; t < kThreads; ++t) {
            threads.emplace_back([&, t] {
                for (int k = 0; k < kPerThread; ++k) {
                    // Each thread writes its own eight slots, thread 2 those from 16 to 23, so the
                    // handles need no lock. The join below makes them visible to the threads that
                    // stop the playbacks.
                    const int i = t * kPerThread + k;
                    const int32_t h = FLK_PlayBackByName(user, kFile, 0);
                    // The three calls run in order and stop at the first that fails. The callback
                    // is set before code 1 starts the stream, so that it sees the data from the
                    // beginning.
                    if (h < 0 || FLK_SetPlayDataCallBack_V40(h, &Watched::V40, watched[i].get()) != TRUE ||
                        FLK_PlayBackControl(h, 1, 0, nullptr) != TRUE) {
                        failures.fetch_add(1);
                    }
                    // A negative handle is stored too, and the second half skips it.
                    handles[i] = h;
                }
            });
        }
        for (std::thread& t : threads) {
            t.join();
        }
        threads.clear();
        // Each thread stops another thread's playbacks once their data flows.
        for (int t = 0; t < kThreads; ++t) {
            threads.emplace_back([&, t] {
                // Thread 7 takes the playbacks of thread 0, so each group is stopped by exactly
                // one thread, and by another than the one that started it.
                const int other = (t + 1) % kThreads;
                for (int k = 0; k < kPerThread; ++k) {
                    const int i = other * kPerThread + k;
                    if (handles[i] < 0) {
                        continue;
                    }
                    // Three callbacks show that the stream is running, so the stop has to hold off
                    // a thread that is busy delivering.
                    WaitUntil([&] { return watched[i]->calls.load() >= 3; }, 20000);
                    if (FLK_StopPlayBack(handles[i]) != TRUE) {
                        failures.fetch_add(1);
                    }
                    watched[i]->stopped.store(true);
                }
            });
        }
        for (std::thread& t : threads) {
            t.join();
        }
        EXPECT_EQ(0, failures.load());
        // Give a late callback the time to show itself.
        std::this_thread::sleep_for(std::chrono::milliseconds(200));
        for (size_t i = 0; i < watched.size(); ++i) {
            // The wait above only gives up after its time limit and does not fail by itself; this
            // check reports a playback that got too little data.
            EXPECT_GE(watched[i]->calls.load(), 3u) << i;
            EXPECT_EQ(0u, watched[i]->late.load()) << "a callback after the stop returned, playback " << i;
        }
        SDK_STATE s;
        ASSERT_EQ(TRUE, FLK_GetSDKState(&s));
        // Nothing may be left over between rounds, or a slow leak of sessions would pass unnoticed
        // until the table is full.
        EXPECT_EQ(0u, s.dwTotalPlayBackNum);
    }
}

}  // namespace
