// Remote playback against the simulated device on loopback, without a player
// (window 0), on the scaled time base: every start form with its body as the
// device read it, save files and data callbacks against the served bytes,
// progress through the ends a device brings about, each control command's
// bytes as the device recorded them, bad input, and stops while data flows.
#include <sys/stat.h>

#include <atomic>
#include <fstream>
#include <functional>
#include <set>
#include <thread>

#include "LinkTestSupport.h"
#include "Objects.h"
#include "Playback.h"
#include "UserTableTestSupport.h"
#include "module/messcallback/MsgCallBack.h"
#include "module/vod/VodEngine.h"

using namespace linktest;
using simdev::Append;
using simdev::Bytes;

namespace {

// Variables of one file are initialised in the order they stand, so the environment variable is
// set before the SDK environment below is constructed. The last argument of setenv makes it
// replace a value from the shell, and SetUp fails every test if the call did not succeed.
const bool kScaled = setenv("FARLINK_TIME_SCALE", "0.1", 1) == 0;
::testing::Environment* const g_env = ::testing::AddGlobalTestEnvironment(new SdkEnvironment);

// The two versions lie on either side of the checks made here. kNewVersion logs in by challenge
// and is above 0x0300209C, from which a start offset is accepted. kOldFormVersion is the last one
// that logs in by the old form, and it lies below that limit.
const uint32_t kNewVersion = 0x040028C1;
const uint32_t kOldFormVersion = 0x02011A0D;
// TearDown puts this value back whatever a test has set, so a test may change the receive time-out
// without passing it on to the next one.
const uint32_t kDefaultRecvTimeout = 5000;
// The expected bodies below spell these times out, and the group recording starts at kStart. Tests
// add two and three seconds to it directly; 53 + 3 = 56 needs no carry into the minute, which a
// later second could.
const FLK_TIME kStart{2026, 3, 14, 9, 26, 53};
const FLK_TIME kStop{2026, 3, 14, 10, 0, 0};

// A file that cannot be opened gives an empty result, the same as an empty file. Comparing with a
// header or a whole recording therefore fails on a missing file too.
Bytes ReadFile(const std::string& path)
{
    std::ifstream f(path, std::ios::binary);
    return Bytes((std::istreambuf_iterator<char>(f)), std::istreambuf_iterator<char>());
}

Bytes Be32(uint32_t v)
{
    Bytes b;
    simdev::AppendBe32(b, v);
    return b;
}

// Six big-endian words, 24 bytes in all: kStart begins 00 00 07 EA for 2026, then 00 00 00 03 for
// March.
Bytes TimeBytes(const FLK_TIME& t)
{
    Bytes b;
    for (uint32_t v : {t.dwYear, t.dwMonth, t.dwDay, t.dwHour, t.dwMinute, t.dwSecond}) {
        simdev::AppendBe32(b, v);
    }
    return b;
}

// Mind the two ways of writing a part. A braced {0} is one zero byte, while Bytes(16, 0) is
// sixteen of them; expected bodies below use both.
Bytes Cat(std::initializer_list<Bytes> parts)
{
    Bytes out;
    for (const Bytes& p : parts) {
        Append(out, p);
    }
    return out;
}

// The request starts zeroed, so whatever a test does not set goes out as zero, and the expected
// bodies count on that. A name too long for the field is cut and still terminated.
VOD_REQUEST ByName(int32_t user, uint32_t type, uint32_t command, const char* name)
{
    VOD_REQUEST r{};
    r.dwType = type;
    r.dwCommand = command;
    r.lUserID = user;
    std::snprintf(r.struTarget.szFileName, sizeof r.struTarget.szFileName, "%s", name);
    return r;
}

// The span is always kStart to kStop, so an expected body can be written with TimeBytes of the
// two. Forms that need more, such as type 5 or the PC-NVR one, set the extra fields on the
// returned copy.
VOD_REQUEST ByTime(int32_t user, uint32_t type, uint32_t command, int32_t channel)
{
    VOD_REQUEST r{};
    r.dwType = type;
    r.dwCommand = command;
    r.lUserID = user;
    r.struTarget.struTime.lChannel = channel;
    r.struTarget.struTime.struStart = kStart;
    r.struTarget.struTime.struStop = kStop;
    return r;
}

// What the data callbacks were given: each call in order, 'v' for the V40
// form and 'p' for the plain one; the bytes of each form.
struct DataSink {
    // Guards all the fields below, since the callbacks run while the test thread waits or
    // compares.
    std::mutex lock;
    std::condition_variable cv;
    Bytes header;     // the last header, either form
    Bytes data;       // the plain form's data
    Bytes v40Data;
    std::vector<std::pair<char, uint32_t>> calls;

    // Both callback forms end here. Type 1 is the header and replaces the one held; everything
    // else is appended to the data of its own form. The bytes are copied before returning, so
    // nothing refers to the caller's buffer afterwards.
    void Take(char form, uint32_t type, const uint8_t* b, uint32_t n)
    {
        std::lock_guard<std::mutex> g(lock);
        calls.push_back({form, n});
        if (type == 1) {
            header.assign(b, b + n);
        } else {
            Bytes& d = form == 'p' ? data : v40Data;
            d.insert(d.end(), b, b + n);
        }
        cv.notify_all();
    }
    // The plain form carries its user value as an integer and the V40 form as a pointer. Both are
    // the address of the same sink, so one list of calls shows how the two forms interleave.
    static void Plain(int32_t, uint32_t type, uint8_t* b, uint32_t n, uintptr_t user)
    {
        reinterpret_cast<DataSink*>(user)->Take('p', type, b, n);
    }
    static void V40(int32_t, uint32_t type, uint8_t* b, uint32_t n, void* user)
    {
        static_cast<DataSink*>(user)->Take('v', type, b, n);
    }
    // The plain form's data, which each piece reaches last.
    bool WaitData(size_t n, int ms = 20000)
    {
        // Only the plain form's bytes are counted. With both callbacks registered, the V40 data is
        // complete as well once this returns true. The limit is real time, not the scaled time
        // base.
        std::unique_lock<std::mutex> g(lock);
        return cv.wait_for(g, std::chrono::milliseconds(ms), [&] { return data.size() >= n; });
    }
};

// Collects the exception reports of every test in one growing list that is not cleared between
// them. A test therefore takes Count() first and compares with that, never with an absolute
// number.
struct Exceptions {
    std::mutex lock;
    std::condition_variable cv;
    std::vector<std::pair<uint32_t, uint32_t>> list;  // type, error

    static int32_t Callback(uint32_t type, int32_t, int32_t, void* user)
    {
        auto* e = static_cast<Exceptions*>(user);
        std::lock_guard<std::mutex> g(e->lock);
        // The error number is not among the callback's arguments, so it has to be read while the
        // callback is still running.
        e->list.push_back({type, GetLastErrorNumber()});
        e->cv.notify_all();
        return 0;
    }
    // Here n is the length of the whole list, not the number of new reports: to wait for one more,
    // pass the earlier Count() plus 1.
    bool Wait(size_t n, int ms = 20000)
    {
        std::unique_lock<std::mutex> g(lock);
        return cv.wait_for(g, std::chrono::milliseconds(ms), [&] { return list.size() >= n; });
    }
    size_t Count()
    {
        std::lock_guard<std::mutex> g(lock);
        return list.size();
    }
};

// Each test gets its own simulated device, logged-in user and temporary directory, while the
// exception collector is shared. The helpers start playbacks, poll their position and pick
// requests out of the device's recorder. A test usually notes RequestCount() as a mark before it
// acts and passes the mark on, so that earlier traffic stays out of the comparison.
class Vod : public ::testing::Test {
protected:
    void SetUp() override
    {
        // The lower bounds on elapsed time in the tests are worked out with the factor 0.1, so
        // nothing here makes sense without the scale.
        ASSERT_TRUE(kScaled);
        m_engine = GetNetVODEngineInstance();
        ASSERT_EQ(m_engine->Init(), 0);
        // A quiet stream ends a playback after the wait time; the tests that
        // do not ask for that get a long one (12 time-outs).
        ASSERT_EQ(0, GetGlobalCtrl()->SetRecvTimeOut(20000));
        ASSERT_EQ(0, MsgCallBack_SetExceptionCallBack_V30(0, 0, &Exceptions::Callback, &m_exceptions));
        // mkdtemp writes the chosen name over the X characters, so this has to be a writable array
        // and not a pointer to a literal.
        char dir[] = "/tmp/flk-vod-XXXXXX";
        ASSERT_NE(mkdtemp(dir), nullptr);
        m_dir = dir;
        // An ASSERT inside Open leaves only Open. As the last step of SetUp this is enough, since
        // gtest skips the test body after a fatal failure in SetUp.
        Open(kNewVersion);
    }
    void TearDown() override
    {
        // The callback is taken out before Close, so that the user's log-out and the end of the
        // device add no new reports to the shared collector.
        MsgCallBack_SetExceptionCallBack_V30(0, 0, nullptr, nullptr);
        GetGlobalCtrl()->SetRecvTimeOut(kDefaultRecvTimeout);
        Close();
        std::string cmd = "rm -rf '" + m_dir + "'";
        ASSERT_EQ(std::system(cmd.c_str()), 0);
    }
    void Open(uint32_t version)
    {
        // The first login form stops at its own version; newer devices log in by challenge.
        char v[64];
        std::snprintf(v, sizeof v, "version 0x%08X\n", version);
        // The simulated device is configured by text lines. 0x040028C1 gives "base challenge"
        // followed by its version line; kOldFormVersion itself is not greater than the limit and
        // gives "base old" without one. The account line matching LoginUser's name and password
        // follows in either case.
        const std::string form = version > kOldFormVersion ? "base challenge\n" + std::string(v) : "base old\n";
        simdev::DeviceOptions o = logintest::Options(form + usertest::kAccount);
        // Every playback opens connections of its own beside the login, and one test starts 200
        // playbacks on a single device, so the limit is set far above what they need.
        o.maxConnections = 4096;
        m_dev = std::make_unique<simdev::Device>(o);
        m_user = usertest::LoginUser("127.0.0.2", m_dev->TcpPort());
        ASSERT_GE(m_user, 0);
        // The control, keep-alive and label commands the tests send are recorded but get no
        // answer. These rules live in the script, so a test that calls Clear() loses them and has
        // to add again the ones it still needs.
        for (uint32_t c : {0x30104u, 0x30105u, 0x30107u, 0x30108u, 0x30109u, 0x30120u, 0x30122u, 0x30125u, 0x30126u,
                           0x30127u, 0x30128u, 0x30129u, 0x111156u}) {
            m_dev->GetScript().Add(simdev::SilentCommand(c));
        }
    }
    // Can be called twice: the user ID is reset to -1 and resetting an empty pointer does nothing.
    // Tests use this to swap devices with Close and Open and leave the last one to TearDown. The
    // user goes first, while the device is still there to be talked to.
    void Close()
    {
        if (m_user >= 0) {
            GetUserCtrl()->DelUser(m_user);
            m_user = -1;
        }
        m_dev.reset();
    }
    int Start(const VOD_REQUEST& r, int32_t* h)
    {
        // SetUp has already called Init and checked it; this further call before each start means
        // Init has to stand being repeated. The handle is set to -1 after it so that a failed
        // start cannot leave the previous handle in place.
        m_engine->Init();
        *h = -1;
        return m_engine->PlayBackStart(&r, h);
    }
    uint32_t Pos(int32_t h)
    {
        // No test expects 999, so a GetPlayPos that fails without writing cannot satisfy a wait by
        // accident. The tests see 0 to 100 as a percentage and 200 after an abnormal end.
        uint32_t p = 999;
        EXPECT_EQ(m_engine->GetPlayPos(h, &p), 0);
        return p;
    }
    bool WaitPos(int32_t h, uint32_t want, int ms = 20000)
    {
        // Polls for an exact match, so it suits a value the session stays at, such as 100, 0 or
        // 200 at its end. A percentage that is only passed through may fall between two polls.
        return usertest::WaitUntil([&] { return Pos(h) == want; }, ms);
    }
    // The requests the device read with this command, in order.
    std::vector<simdev::Request> Sent(uint32_t command, size_t from = 0)
    {
        // The start index counts all requests the device has read, not only those with this
        // command, so it has to come from RequestCount().
        std::vector<simdev::Request> out;
        for (const simdev::Request& r : m_dev->GetRecorder().RequestsFrom(from)) {
            if (r.head.command == command) {
                out.push_back(r);
            }
        }
        return out;
    }
    std::vector<std::pair<uint32_t, std::string>> ControlsFrom(size_t from)
    {
        std::vector<std::pair<uint32_t, std::string>> out;
        for (const simdev::Request& r : m_dev->GetRecorder().RequestsFrom(from)) {
            // Keeps the commands 0x30100 to 0x301FF: 0x30122 masked with 0xFFFF00 is 0x30100,
            // while 0x111156 gives 0x111100 and is dropped. The keep-alive 0x30109 is left out
            // because it comes by the clock and would land anywhere in the list. The start command
            // 0x30101 is in the range too, so the mark must be taken after the start.
            if ((r.head.command & 0xFFFF00) == 0x30100 && r.head.command != 0x30109) {
                out.push_back({r.head.command, simdev::ToHex(r.body)});
            }
        }
        return out;
    }
    bool WaitCommand(uint32_t command, size_t n = 1, size_t from = 0)
    {
        // Satisfied by n or more requests. A request being sent does not mean the device has
        // recorded it yet, which is why tests wait here before they compare lists.
        return usertest::WaitUntil([&] { return Sent(command, from).size() >= n; }, 20000);
    }
    std::string Path(const char* name) const { return m_dir + "/" + name; }

    CNetVODEngine* m_engine = nullptr;
    std::unique_ptr<simdev::Device> m_dev;
    int32_t m_user = -1;
    std::string m_dir;
    // Reports come on the callback pool's threads and may come after a test
    // ended: the collector outlives every test.
    static Exceptions& Collector()
    {
        // Allocated and never freed, so no destructor runs at process exit while a pool thread
        // might still be reporting.
        static Exceptions* const e = new Exceptions;
        return *e;
    }
    Exceptions& m_exceptions = Collector();
};

// Thirteen bytes without a terminator, which is the count that stands in front of the name in the
// length-prefixed form.
const Bytes kName = {'c', 'h', '0', '1', '_', '0', '0', '0', '1', '.', 'm', 'p', '4'};

// Each case pairs a request with the exact body the device must read. The device sends its stream
// along with the answer to the start command, so the position reaches its final value without a
// PlayStart.
TEST_F(Vod, EveryStartFormSendsItsBody)
{
    simdev::Recording rec = simdev::MakeRecording(3000, 1);
    const Bytes byTimeTail = {0, 0, 0, 0, 0, 0, 0, 0};  // condition bytes, download byte, condition word
    struct Case {
        const char* what;
        VOD_REQUEST request;
        Bytes body;
        uint32_t finalPos;
    };
    std::vector<Case> cases;
    // Command 0x11610A sends a length word, the name and a final byte that is 0 for playback and 1
    // for download; 0x30101 and the reverse 0x30123 send the bare name.
    cases.push_back({"by name, capability bit set", ByName(m_user, 1, 0x11610A, "ch01_0001.mp4"),
                     Cat({Be32(13), kName, {0}}), 100});
    cases.push_back({"by name, older device", ByName(m_user, 1, 0x30101, "ch01_0001.mp4"), kName, 100});
    cases.push_back({"download by name", ByName(m_user, 3, 0x11610A, "ch01_0001.mp4"), Cat({Be32(13), kName, {1}}), 100});
    cases.push_back({"reverse by name", ByName(m_user, 1, 0x30123, "ch01_0001.mp4"), kName, 0});
    cases.push_back({"by time", ByTime(m_user, 2, 0x30102, 3), Cat({Be32(3), TimeBytes(kStart), TimeBytes(kStop), byTimeTail}), 100});
    cases.push_back({"reverse by time", ByTime(m_user, 2, 0x30124, 3), Cat({Be32(3), TimeBytes(kStart), TimeBytes(kStop), byTimeTail}), 0});
    // Differs from the type 2 body under the same command only in the second byte of the tail,
    // which is 1 for a download.
    cases.push_back({"download by time", ByTime(m_user, 4, 0x30102, 3),
                     Cat({Be32(3), TimeBytes(kStart), TimeBytes(kStop), {0, 1, 0, 0, 0, 0, 0, 0}}), 100});
    {
        // Type 5 has no eight-byte tail; its two extra words follow the times instead, giving 4 +
        // 24 + 24 + 8 = 60 bytes.
        VOD_REQUEST r = ByTime(m_user, 5, 0x3010C, 2);
        r.struTarget.struTime.dwWordA = 7;
        r.struTarget.struTime.dwWordB = 8;
        cases.push_back({"type 5", r, Cat({Be32(2), TimeBytes(kStart), TimeBytes(kStop), Be32(7), Be32(8)}), 100});
    }
    {
        // A block of 140 bytes goes in front of the usual channel and times: the address as four
        // bytes, 20 zeros, the port, and 112 more zeros. Port 8000 is 0x1F40, sent as 1F 40 and
        // padded with two zeros to four bytes.
        VOD_REQUEST r = ByTime(m_user, 2, 0x116004, 4);
        std::snprintf(r.szPcNvrAddr, 16, "%s", "10.1.2.3");
        r.wPcNvrPort = 8000;
        cases.push_back({"PC-NVR", r,
                         Cat({{10, 1, 2, 3}, Bytes(16, 0), Bytes(4, 0), {0x1F, 0x40, 0, 0}, Bytes(112, 0), Be32(4),
                              TimeBytes(kStart), TimeBytes(kStop)}),
                         100});
    }
    // The V40 condition as its export fills the request: an empty identifier with channel 5 plays by time.
    cases.push_back({"V40, empty identifier, channel 5", ByTime(m_user, 2, 0x30102, 5),
                     Cat({Be32(5), TimeBytes(kStart), TimeBytes(kStop), byTimeTail}), 100});
    {
        // Both length words count themselves. The inner one covers itself, the 32-byte identifier,
        // the channel and 32 zeros: 4 + 32 + 4 + 32 = 72. The outer one adds its own 4 bytes, two
        // times of 24 and 32 zeros: 4 + 72 + 48 + 32 = 156.
        VOD_REQUEST r{};
        r.dwType = 6;
        r.dwCommand = 0x11601A;
        r.lUserID = m_user;
        VOD_TARGET_BY_STREAM& s = r.struTarget.struStream;
        std::memcpy(s.struStream.byID, "cam-7", 5);
        s.struStream.dwChannel = 5;
        s.struStart = kStart;
        s.struStop = kStop;
        Bytes id(32, 0);
        std::memcpy(id.data(), "cam-7", 5);
        cases.push_back({"V40, non-empty identifier", r,
                         Cat({Be32(156), Be32(72), id, Be32(5), Bytes(32, 0), TimeBytes(kStart), TimeBytes(kStop),
                              Bytes(32, 0)}),
                         100 /* no progress source: 0 while it runs, 100 once message 21 ends it */});
    }
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        // Several cases share a command, 0x30102 for instance, so the previous case's rule has to
        // go. This removes the silent rules from Open too, and the loop further down adds back the
        // ones needed here.
        m_dev->GetScript().Clear();
        const bool byName = VodIsByName(c.request.dwType);
        // By name, the stream header travels inside the answer. By time, the answer only announces
        // sizes and the header comes as a message ahead of the data.
        const Bytes answer = byName ? simdev::NameAnswer(3000, rec.header, 0) : simdev::TimeAnswer(3000, 40, 0);
        Bytes messages = byName ? Bytes() : simdev::HeaderMessage(rec.header, 1, 2);
        // The final true appends message 21, the device's end of the recording. It is what takes
        // the position to 100, or to 0 in reverse, whatever the byte count says.
        Append(messages, simdev::DataMessages(rec.data, 1000, true));
        m_dev->GetScript().Add(simdev::PlaybackRule(c.request.dwCommand, c.body, answer, messages));
        for (uint32_t cmd : {0x30104u, 0x30107u, 0x30108u, 0x30109u}) {
            m_dev->GetScript().Add(simdev::SilentCommand(cmd));
        }
        const size_t mark = m_dev->GetRecorder().RequestCount();
        int32_t h = -1;
        ASSERT_EQ(Start(c.request, &h), 0) << GetLastErrorNumber();
        // No wait is needed: the start returned only after the device's answer, so the request is
        // already recorded. Exactly one is expected, so a repeated start request would show as
        // well.
        std::vector<simdev::Request> sent = Sent(c.request.dwCommand, mark);
        ASSERT_EQ(sent.size(), 1u);
        EXPECT_EQ(simdev::ToHex(sent[0].body), simdev::ToHex(c.body));
        EXPECT_TRUE(WaitPos(h, c.finalPos)) << Pos(h);
        EXPECT_EQ(m_engine->StopPlayBack(h), 0);
    }
}

// Here the data is held back until PlayStart, so the save file is open before the first byte
// arrives. By name the header is already known and is written when the file is opened; by time it
// comes with the stream. Both must give the same file.
TEST_F(Vod, DownloadsByNameAndByTimeWriteTheHeaderThenTheData)
{
    simdev::Recording rec = simdev::MakeRecording(300000, 2);
    const Bytes expected = Cat({rec.header, rec.data});
    for (uint32_t type : {3u, 4u}) {
        SCOPED_TRACE(type);
        // The fixture's device is replaced for each type, so each round starts with a fresh script
        // and recorder.
        Close();
        Open(kNewVersion);
        const bool byName = type == 3;
        VOD_REQUEST r = byName ? ByName(m_user, 3, 0x30101, "ch01_0001.mp4") : ByTime(m_user, 4, 0x30102, 1);
        const Bytes answer = byName ? simdev::NameAnswer(uint32_t(expected.size()), rec.header, 0)
                                    : simdev::TimeAnswer(expected.size(), 40, 0);
        Bytes messages = byName ? Bytes() : simdev::HeaderMessage(rec.header, 1, 2);
        Append(messages, simdev::DataMessages(rec.data, 8192, true));
        m_dev->GetScript().Add(simdev::PlaybackRule(r.dwCommand, {}, answer));
        m_dev->GetScript().Add(simdev::StreamOnStart(messages));
        int32_t h = -1;
        ASSERT_EQ(Start(r, &h), 0);
        // As the download exports do: the save file, then the start.
        const std::string path = Path(byName ? "byname" : "bytime");
        ASSERT_EQ(m_engine->PlayBackSaveData(h, path.c_str()), 0);
        uint32_t size = 0;
        ASSERT_EQ(m_engine->PlayStart(h, 0, &size), 0);
        if (byName) {
            EXPECT_EQ(size, expected.size());
        }
        ASSERT_TRUE(WaitPos(h, 100));
        // The file is read back only after the save and the playback have both been stopped, so
        // nothing can still be on its way to it.
        EXPECT_EQ(m_engine->StopPlayBackSave(h), 0);
        EXPECT_EQ(m_engine->StopPlayBack(h), 0);
        EXPECT_TRUE(ReadFile(path) == expected);
    }
}

// No PlayStart is sent, so a save file can hold nothing but the header from the answer. The two
// halves differ in type: stopping a save that was never begun fails for both, but a download (type
// 3) keeps the last error while a playback (type 1) sets 12.
TEST_F(Vod, SaveFilesStartWithTheHeaderAndFailWhereTheyMust)
{
    simdev::Recording rec = simdev::MakeRecording(100, 3);
    m_dev->GetScript().Add(simdev::PlaybackRule(0x30101, {}, simdev::NameAnswer(140, rec.header, 0)));
    int32_t h = -1;
    ASSERT_EQ(Start(ByName(m_user, 3, 0x30101, "a"), &h), 0);
    // An arbitrary marker that the failing call must not overwrite.
    SetLastErrorNumber(55);
    EXPECT_EQ(m_engine->StopPlayBackSave(h), -1);
    EXPECT_EQ(GetLastErrorNumber(), 55u) << "a download without a file leaves the last error";
    ASSERT_EQ(m_engine->PlayBackSaveData(h, Path("one").c_str()), 0);
    // A second save file replaces the first without an explicit stop. The first must be left with
    // its header complete, and one StopPlayBackSave then ends the second.
    ASSERT_EQ(m_engine->PlayBackSaveData(h, Path("two").c_str()), 0);
    EXPECT_EQ(m_engine->StopPlayBackSave(h), 0);
    EXPECT_TRUE(ReadFile(Path("one")) == rec.header);
    EXPECT_TRUE(ReadFile(Path("two")) == rec.header);
    SetLastErrorNumber(0);
    EXPECT_EQ(m_engine->PlayBackSaveData(h, Path("no/such/dir").c_str()), -1);
    EXPECT_EQ(GetLastErrorNumber(), 34u);
    EXPECT_EQ(m_engine->StopPlayBack(h), 0);

    ASSERT_EQ(Start(ByName(m_user, 1, 0x30101, "a"), &h), 0);
    SetLastErrorNumber(0);
    EXPECT_EQ(m_engine->StopPlayBackSave(h), -1);
    EXPECT_EQ(GetLastErrorNumber(), 12u) << "a playback without a file";
    EXPECT_EQ(m_engine->StopPlayBack(h), 0);
}

TEST_F(Vod, DataCallbacksGetTheHeaderAtOnceAndPiecesV40First)
{
    simdev::Recording rec = simdev::MakeRecording(600000, 4);
    m_dev->GetScript().Add(simdev::PlaybackRule(0x30101, {}, simdev::NameAnswer(600040, rec.header, 0)));
    // One message of 600,000 bytes: three pieces.
    m_dev->GetScript().Add(simdev::StreamOnStart(simdev::DataMessages(rec.data, 600000, false)));
    int32_t h = -1;
    ASSERT_EQ(Start(ByName(m_user, 1, 0x30101, "a"), &h), 0);
    // The session keeps the sink's address, so the playback has to be stopped before the sink goes
    // out of scope. This relies on no callback coming after StopPlayBack has returned.
    DataSink sink;
    // The header is compared right after this call without any waiting, so it has to be delivered
    // before the registration returns.
    ASSERT_EQ(m_engine->SetPlayDataCallBack_V40(h, &DataSink::V40, &sink), 0);
    EXPECT_TRUE(sink.header == rec.header) << "registered after the header: it comes at once";
    ASSERT_EQ(m_engine->SetPlayDataCallBack(h, &DataSink::Plain, reinterpret_cast<uintptr_t>(&sink)), 0);
    ASSERT_EQ(m_engine->PlayStart(h, 0, nullptr), 0);
    ASSERT_TRUE(sink.WaitData(rec.data.size()));
    EXPECT_TRUE(sink.data == rec.data);
    EXPECT_TRUE(sink.v40Data == rec.data);
    std::vector<std::pair<char, uint32_t>> calls;
    {
        std::lock_guard<std::mutex> g(sink.lock);
        calls = sink.calls;
    }
    // The message is cut at 261,120 bytes: 261,120 + 261,120 + 77,760 = 600,000. Each piece goes
    // to the V40 callback and then to the plain one before the next piece begins. The two 40-byte
    // entries are the headers given at registration.
    const std::vector<std::pair<char, uint32_t>> want = {
        {'v', 40}, {'p', 40}, {'v', 261120}, {'p', 261120}, {'v', 261120}, {'p', 261120}, {'v', 77760}, {'p', 77760}};
    EXPECT_EQ(calls, want);
    EXPECT_EQ(m_engine->StopPlayBack(h), 0);
}

// The first case is pure arithmetic, 500,000 of 1,000,000 bytes being 50 percent. With the same
// bytes, message 21 overrides the count and gives 100, or 0 in reverse. Message 32 is an abnormal
// end: position 200 and a 0x8010 report with error 28. With a size of 50, the position stays at 0
// although 30 bytes have come.
TEST_F(Vod, ProgressThroughTheEnds)
{
    simdev::Recording rec = simdev::MakeRecording(500000, 5);
    struct Case {
        const char* what;
        uint32_t command;
        uint32_t size;
        Bytes messages;
        uint32_t pos;
        uint32_t exception;  // error of 0x8010, 0 none
    };
    const std::vector<Case> cases = {
        {"1,000,000 bytes at 500,000", 0x30101, 1000000, simdev::DataMessages(rec.data, 10000, false), 50, 0},
        {"message 21 without a player", 0x30101, 1000000, simdev::DataMessages(rec.data, 10000, true), 100, 0},
        {"message 21 in reverse", 0x30123, 1000000, simdev::DataMessages(rec.data, 10000, true), 0, 0},
        {"message 32", 0x30101, 1000000, simdev::StreamMessage(32), 200, 28},
        {"a size of 50", 0x30101, 50, simdev::DataMessages(Bytes(rec.data.begin(), rec.data.begin() + 30), 10, false), 0, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        m_dev->GetScript().Clear();
        m_dev->GetScript().Add(simdev::PlaybackRule(c.command, {}, simdev::NameAnswer(c.size, rec.header, 0)));
        m_dev->GetScript().Add(simdev::StreamOnStart(c.messages));
        for (uint32_t cmd : {0x30109u}) {
            m_dev->GetScript().Add(simdev::SilentCommand(cmd));
        }
        // Taken before the start, because the device may bring the end about as soon as the stream
        // begins.
        const size_t before = m_exceptions.Count();
        int32_t h = -1;
        ASSERT_EQ(Start(ByName(m_user, 1, c.command, "a"), &h), 0);
        ASSERT_EQ(m_engine->PlayStart(h, 0, nullptr), 0);
        EXPECT_TRUE(WaitPos(h, c.pos)) << Pos(h);
        if (c.exception != 0) {
            ASSERT_TRUE(m_exceptions.Wait(before + 1));
            std::lock_guard<std::mutex> g(m_exceptions.lock);
            EXPECT_EQ(m_exceptions.list.back(), std::make_pair(0x8010u, c.exception));
        }
        EXPECT_EQ(m_engine->StopPlayBack(h), 0);
        // Counted after the stop, so it also shows that StopPlayBack adds no report of its own and
        // that an abnormal end is reported once, not repeatedly.
        EXPECT_EQ(m_exceptions.Count(), before + (c.exception != 0 ? 1 : 0));
    }
}

TEST_F(Vod, ASilentDeviceEndsAfterThreeTenSecondTimeOuts)
{
    // Undoes the 20,000 ms of SetUp. The default of 5,000 ms gives a limit of three time-outs
    // where SetUp's value gives twelve, four times the wait.
    ASSERT_EQ(0, GetGlobalCtrl()->SetRecvTimeOut(kDefaultRecvTimeout));
    m_dev->GetScript().Add(simdev::PlaybackRule(0x30102, {}, simdev::TimeAnswer(1000, 40, 0)));
    int32_t h = -1;
    const auto begun = std::chrono::steady_clock::now();
    ASSERT_EQ(Start(ByTime(m_user, 2, 0x30102, 1), &h), 0);
    const size_t before = m_exceptions.Count();
    ASSERT_TRUE(m_exceptions.Wait(before + 1, 60000));
    const double tookMs = std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - begun).count();
    // Three time-outs of 10,000 ms at scale 0.1 are 3,000 ms; the factor 0.9 allows for timer
    // inaccuracy, so at least 2,700 ms must pass. Only the lower bound is tight, since a loaded
    // machine may take longer.
    EXPECT_GE(tookMs, 3 * 10000 * 0.1 * 0.9);
    {
        std::lock_guard<std::mutex> g(m_exceptions.lock);
        EXPECT_EQ(m_exceptions.list.back().first, 0x8010u);
    }
    EXPECT_EQ(Pos(h), 200u);
    EXPECT_EQ(m_engine->StopPlayBack(h), 0);
}

// A receive time-out of 2 s makes the limit one ten-second time-out, and five
// for a type-5 playback.
TEST_F(Vod, ATypeFivePlaybackWaitsFiveTimesAsLong)
{
    ASSERT_EQ(0, GetGlobalCtrl()->SetRecvTimeOut(2000));
    struct Case {
        uint32_t type, command, timeOuts;
    };
    // At this setting type 2 must last at least 1 x 10,000 x 0.1 x 0.9 = 900 ms and type 5 at
    // least 4,500 ms.
    for (const Case& c : {Case{2, 0x30102, 1}, Case{5, 0x3010C, 5}}) {
        SCOPED_TRACE(c.type);
        m_dev->GetScript().Clear();
        m_dev->GetScript().Add(simdev::PlaybackRule(c.command, {}, simdev::TimeAnswer(1000, 40, 0)));
        m_dev->GetScript().Add(simdev::SilentCommand(0x30109));
        const size_t before = m_exceptions.Count();
        int32_t h = -1;
        const auto begun = std::chrono::steady_clock::now();
        ASSERT_EQ(Start(ByTime(m_user, c.type, c.command, 1), &h), 0);
        ASSERT_TRUE(m_exceptions.Wait(before + 1, 60000));
        const double tookMs = std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - begun).count();
        EXPECT_GE(tookMs, c.timeOuts * 10000 * 0.1 * 0.9);
        {
            std::lock_guard<std::mutex> g(m_exceptions.lock);
            EXPECT_EQ(m_exceptions.list.back().first, 0x8010u);
        }
        EXPECT_EQ(Pos(h), 200u);
        EXPECT_EQ(m_engine->StopPlayBack(h), 0);
    }
    GetGlobalCtrl()->SetRecvTimeOut(kDefaultRecvTimeout);
}

TEST_F(Vod, PausingSuspendsTheTimeOutCount)
{
    // The shorter limit is essential here. With SetUp's twelve time-outs the 50 s of silence below
    // would stay under the limit, and the test would pass even if a pause did not suspend the
    // count.
    ASSERT_EQ(0, GetGlobalCtrl()->SetRecvTimeOut(kDefaultRecvTimeout));
    m_dev->GetScript().Add(simdev::PlaybackRule(0x30102, {}, simdev::TimeAnswer(1000, 40, 0)));
    const size_t before = m_exceptions.Count();
    int32_t h = -1;
    ASSERT_EQ(Start(ByTime(m_user, 2, 0x30102, 1), &h), 0);
    ASSERT_EQ(m_engine->PlayPause(h), 0);
    // Ten keep-alives are 50 s of device time, past the limit of three 10-second time-outs.
    const size_t mark = m_dev->GetRecorder().RequestCount();
    // The keep-alives serve as the clock: they go on during the pause and follow the scaled time
    // base, so counting them measures device time without a fixed sleep.
    ASSERT_TRUE(WaitCommand(0x30109, 10, mark));
    EXPECT_EQ(m_exceptions.Count(), before);
    EXPECT_NE(Pos(h), 200u);
    // The device stays silent after the resume as well, so now the time-outs must add up and end
    // the session with position 200.
    ASSERT_EQ(m_engine->PlayRestart(h), 0);
    ASSERT_TRUE(m_exceptions.Wait(before + 1, 60000)) << "the count goes on after the pause";
    EXPECT_EQ(Pos(h), 200u);
    EXPECT_EQ(m_engine->StopPlayBack(h), 0);
}

// Issues one control after another and compares everything the device recorded, in order and byte
// for byte. A jump, a time seek or a draw-frame switch is not one command but three: pause
// 0x30107, the command itself, resume 0x30108.
TEST_F(Vod, ControlCommandsAsTheDeviceRecordsThem)
{
    simdev::Recording rec = simdev::MakeRecording(1000, 6);
    // The answer's draw-frame byte says the device can draw frames.
    m_dev->GetScript().Add(simdev::PlaybackRule(0x30101, {}, simdev::NameAnswer(1040, rec.header, 1)));
    m_dev->GetScript().Add(simdev::StreamOnStart(simdev::DataMessages(rec.data, 500, false)));
    const size_t exceptions = m_exceptions.Count();
    int32_t h = -1;
    ASSERT_EQ(Start(ByName(m_user, 1, 0x30101, "a"), &h), 0);
    size_t mark = m_dev->GetRecorder().RequestCount();
    ASSERT_EQ(m_engine->PlayStart(h, 0, nullptr), 0);
    ASSERT_EQ(m_engine->PlayPause(h), 0);
    ASSERT_EQ(m_engine->PlayRestart(h), 0);
    ASSERT_EQ(m_engine->SetPlayControlValue(h, 0x0A0B0C0D), 0);
    ASSERT_EQ(m_engine->PlaySetPos(h, 50), 0);
    // The resume that closes a jump may reach the device after PlaySetPos has returned. The second
    // 0x30108 is that one, the first being PlayRestart's; waiting for it keeps the next group of
    // three from mixing with this one.
    ASSERT_TRUE(WaitCommand(0x30105, 1, mark));
    ASSERT_TRUE(WaitCommand(0x30108, 2, mark));
    ASSERT_EQ(m_engine->SetPlayTime(h, &kStart), 0);
    const uint8_t timeEx[8] = {0xEA, 0x07, 3, 14, 9, 26, 53, 0};  // 2026 in this host's order
    ASSERT_EQ(m_engine->StartDrawFrame(h, timeEx), 0);
    ASSERT_TRUE(WaitCommand(0x30128, 1, mark));
    // The fourth resume in all: PlayRestart, the position, the time and the draw-frame switch have
    // each sent one.
    ASSERT_TRUE(WaitCommand(0x30108, 4, mark));
    // Values are big-endian on the wire: position 50 is 00000032. The draw-frame time is packed
    // into eight bytes, with only its year swapped: EA 07 in memory goes out as 07ea, and 3, 14,
    // 9, 26, 53 follow as 03 0e 09 1a 35.
    const std::vector<std::pair<uint32_t, std::string>> want = {
        {0x30103, "00000000"}, {0x30107, "00000000"}, {0x30108, "00000000"}, {0x30122, "0a0b0c0d"},
        {0x30107, "00000000"}, {0x30105, "00000032"}, {0x30108, "00000000"},
        {0x30107, "00000000"}, {0x30120, simdev::ToHex(TimeBytes(kStart))}, {0x30108, "00000000"},
        {0x30107, "00000000"}, {0x30128, "07ea030e091a3500"}, {0x30108, "00000000"},
    };
    EXPECT_EQ(ControlsFrom(mark), want);
    // A new mark starts the counting over, so a single resume is enough to wait for here.
    mark = m_dev->GetRecorder().RequestCount();
    ASSERT_EQ(m_engine->StopDrawFrame(h, timeEx), 0);
    ASSERT_TRUE(WaitCommand(0x30108, 1, mark));
    const std::vector<std::pair<uint32_t, std::string>> stop = {
        {0x30107, "00000000"}, {0x30129, "07ea030e091a3500"}, {0x30108, "00000000"}};
    EXPECT_EQ(ControlsFrom(mark), stop);
    SetLastErrorNumber(0);
    // 100 is the highest position accepted, so 101 is the nearest value that must be refused with
    // error 17.
    EXPECT_EQ(m_engine->PlaySetPos(h, 101), -1);
    EXPECT_EQ(GetLastErrorNumber(), 17u);
    EXPECT_EQ(m_engine->PlayForward(h, &kStart), -1);
    EXPECT_EQ(GetLastErrorNumber(), 12u) << "forward on a forward playback";
    // Keep-alive every (scaled) 5 s.
    EXPECT_TRUE(WaitCommand(0x30109, 1, mark));
    EXPECT_EQ(m_engine->StopPlayBack(h), 0);
    EXPECT_EQ(m_exceptions.Count(), exceptions) << "jumps and switches end nothing";
}

TEST_F(Vod, JumpsInReverseAndOnOlderDevices)
{
    simdev::Recording rec = simdev::MakeRecording(1000, 7);
    m_dev->GetScript().Add(simdev::PlaybackRule(0x30123, {}, simdev::NameAnswer(1040, rec.header, 0)));
    int32_t h = -1;
    ASSERT_EQ(Start(ByName(m_user, 1, 0x30123, "a"), &h), 0);
    const size_t mark = m_dev->GetRecorder().RequestCount();
    // The percentage goes out as given in reverse too: 100 is sent as 0x64, not turned round to 0.
    ASSERT_EQ(m_engine->PlaySetPos(h, 100), 0);
    ASSERT_TRUE(WaitCommand(0x30105, 1, mark));
    EXPECT_EQ(simdev::ToHex(Sent(0x30105, mark)[0].body), "00000064");
    EXPECT_EQ(m_engine->StopPlayBack(h), 0);

    Close();
    Open(kOldFormVersion);
    // The answer's last argument, 0, denies the draw-frame capability that the control test grants
    // with 1. Message 21 follows the answer at once, so the playback ends without a PlayStart.
    m_dev->GetScript().Add(simdev::PlaybackRule(0x30101, {}, simdev::NameAnswer(1040, rec.header, 0),
                                                simdev::StreamMessage(21)));
    ASSERT_EQ(Start(ByName(m_user, 1, 0x30101, "a"), &h), 0);
    // The three refusals must read 23 whether or not message 21 has been taken in by then, so they
    // depend on the device's version and capability and not on the state of the stream.
    SetLastErrorNumber(0);
    EXPECT_EQ(m_engine->SetPlayTime(h, &kStart), -1);
    EXPECT_EQ(GetLastErrorNumber(), 23u);
    EXPECT_EQ(m_engine->PlayStart(h, 10, nullptr), -1);
    EXPECT_EQ(GetLastErrorNumber(), 23u) << "an offset below 0x0300209C";
    const uint8_t timeEx[8] = {};
    EXPECT_EQ(m_engine->StartDrawFrame(h, timeEx), -1);
    EXPECT_EQ(GetLastErrorNumber(), 23u) << "no draw-frame capability";
    ASSERT_TRUE(WaitPos(h, 100));
    EXPECT_EQ(m_engine->PlayReverse(h, &kStart), -1);
    EXPECT_EQ(GetLastErrorNumber(), 73u) << "after message 21";
    EXPECT_EQ(m_engine->StopPlayBack(h), 0);
}

TEST_F(Vod, TranscodingWaitsForItsAnswer)
{
    simdev::Recording rec = simdev::MakeRecording(1000, 8);
    m_dev->GetScript().Add(simdev::PlaybackRule(0x30101, {}, simdev::NameAnswer(1040, rec.header, 0)));
    uint8_t record[28] = {1, 2, 3, 4};
    int32_t h = -1;
    ASSERT_EQ(Start(ByName(m_user, 1, 0x30101, "a"), &h), 0);
    const auto begun = std::chrono::steady_clock::now();
    SetLastErrorNumber(0);
    EXPECT_EQ(m_engine->VODCtrlPlayConvert(h, record), -1);
    EXPECT_EQ(GetLastErrorNumber(), 10u);
    const double tookMs = std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - begun).count();
    // The unanswered wait is 3,000 ms, or 300 ms scaled; 270 ms is the least accepted. This first
    // half relies on the silent rule for 0x30127 that Open adds.
    EXPECT_GE(tookMs, 3000 * 0.1 * 0.9) << "about 3 s on the scaled time base";
    EXPECT_EQ(simdev::ToHex(Sent(0x30127)[0].body).substr(0, 8), "01020304");
    EXPECT_EQ(m_engine->StopPlayBack(h), 0);

    // Answered with message 95 and status 1: accepted.
    m_dev->GetScript().Clear();
    // The command itself still gets no direct reply; the result comes as message 95 in the stream
    // that the rule sends, with the status as a big-endian word. The script was cleared first so
    // that Open's silent rule for the same command does not stand beside this one.
    simdev::Rule answer = simdev::SilentCommand(0x30127);
    answer.stream.kind = simdev::StreamKind::Content;
    answer.stream.content = std::make_shared<const Bytes>(simdev::StreamMessage(95, Be32(1).data(), 4));
    m_dev->GetScript().Add(answer);
    m_dev->GetScript().Add(simdev::PlaybackRule(0x30101, {}, simdev::NameAnswer(1040, rec.header, 0)));
    ASSERT_EQ(Start(ByName(m_user, 1, 0x30101, "a"), &h), 0);
    EXPECT_EQ(m_engine->VODCtrlPlayConvert(h, record), 0);
    EXPECT_EQ(m_engine->StopPlayBack(h), 0);
}

TEST_F(Vod, RecordLabelOnTheWireAndItsIdentifier)
{
    simdev::Recording rec = simdev::MakeRecording(1000, 9);
    m_dev->GetScript().Add(simdev::PlaybackRule(0x30101, {}, simdev::NameAnswer(1040, rec.header, 0)));
    Bytes id(72);
    // Bytes running from 0x80 to 0xC7 differ from each other, so a copy from the wrong offset
    // would show. The device returns 72 of them, and the caller gets the first 64.
    for (size_t i = 0; i < id.size(); ++i) {
        id[i] = uint8_t(0x80 + i);
    }
    m_dev->GetScript().Add(Answer(0x111154, simdev::ReplySpec::Status(1, id)));
    int32_t h = -1;
    ASSERT_EQ(Start(ByName(m_user, 1, 0x30101, "a"), &h), 0);
    VOD_RECORD_LABEL label{};
    label.struTime = kStart;
    label.byFlag = 1;
    std::memcpy(label.sLabelName, "door", 4);
    uint8_t out[64] = {};
    ASSERT_EQ(m_engine->InsertRecordLabel(h, &label, out), 0);
    EXPECT_EQ(std::memcmp(out, id.data(), 64), 0);
    // The label command is one of Open's silent ones, so the call's success does not show that the
    // device has read it yet.
    ASSERT_TRUE(WaitCommand(0x111156));
    const Bytes sent = Sent(0x111156)[0].body;
    ASSERT_EQ(sent.size(), 128u);
    // The label is 112 bytes and its length word counts itself: 4 + 24 for the time + 8 for the
    // flag, its padding and "door" + 76 zeros. With the 16-byte UUID in front the body is 128
    // bytes.
    const Bytes wireLabel = Cat({Be32(112), TimeBytes(kStart), {1, 0, 0, 0, 'd', 'o', 'o', 'r'}, Bytes(76, 0)});
    EXPECT_EQ(simdev::ToHex(Bytes(sent.begin() + 16, sent.end())), simdev::ToHex(wireLabel));
    const Bytes query = Sent(0x111154)[0].body;
    ASSERT_EQ(query.size(), 36u);
    EXPECT_TRUE(std::equal(sent.begin(), sent.begin() + 16, query.begin())) << "the same UUID";
    EXPECT_EQ(simdev::ToHex(Bytes(query.begin() + 16, query.end())), std::string(40, '0'));
    EXPECT_EQ(m_engine->StopPlayBack(h), 0);
}

// Runs malformed answers and streams through a start and checks which of three results follows:
// the start itself fails, the session ends with position 200 and a report, or the input is
// tolerated and play goes on.
TEST_F(Vod, BadInputEndsInAClearState)
{
    simdev::Recording rec = simdev::MakeRecording(4000, 10);
    Bytes header41 = rec.header;
    header41.push_back(0);
    Bytes header200(200, 7);
    // Short, empty and unknown messages come first and good data with message 21 last. Reaching
    // 100 without a report shows that each bad message was skipped by its length and the reader
    // did not lose its place in the stream.
    Bytes truncated = Cat({simdev::StreamMessage(92, Be32(1).data(), 3), simdev::StreamMessage(93, Be32(1).data(), 4),
                           simdev::StreamMessage(95), simdev::StreamMessage(77), Bytes{0, 0, 0, 6, 0, 0},
                           simdev::DataMessages(rec.data, 1000, true)});
    struct Case {
        const char* what;
        VOD_REQUEST request;
        Bytes answer;
        Bytes messages;
        bool close;
        int start;           // result of the start
        uint32_t error;      // its error
        uint32_t pos;        // the position after
        uint32_t exception;  // error carried by 0x8010, 0 none
    };
    const VOD_REQUEST name = ByName(m_user, 1, 0x30101, "a");
    const VOD_REQUEST time = ByTime(m_user, 2, 0x30102, 1);
    // Where a bad header shows decides the result. In the answer by name, lengths 0 and 41 are
    // tolerated, while 200 or a length running past the answer fails the start with error 11. By
    // time the start has already succeeded when message 19 arrives, so every wrong length there
    // ends the session with 200 and a reported 11.
    const std::vector<Case> cases = {
        {"answer header of 0", name, simdev::NameAnswer(4000, {}, 0), simdev::DataMessages(rec.data, 1000, true), false, 0, 0, 100, 0},
        {"answer header of 41", name, simdev::NameAnswer(4041, header41, 0), simdev::DataMessages(rec.data, 1000, true), false, 0, 0, 100, 0},
        {"answer header of 200", name, simdev::NameAnswer(4000, header200, 0), {}, false, -1, 11, 0, 0},
        {"answer header past the answer", name, simdev::NameAnswer(4000, rec.header, 0, 0, 0, 90), {}, false, -1, 11, 0, 0},
        {"message 19 of 0", time, simdev::TimeAnswer(4040, 40, 0), simdev::HeaderMessage({}, 0, 0, 0), false, 0, 0, 200, 11},
        {"message 19 of 41", time, simdev::TimeAnswer(4041, 40, 0), simdev::HeaderMessage(header41, 0, 0), false, 0, 0, 200, 11},
        {"message 19 of 200", time, simdev::TimeAnswer(4240, 40, 0), simdev::HeaderMessage(header200, 0, 0), false, 0, 0, 200, 11},
        {"message 19 cut short", time, simdev::TimeAnswer(4040, 40, 0), simdev::StreamMessage(19, rec.header.data(), 20), false, 0, 0, 200, 11},
        {"truncated and unknown messages", name, simdev::NameAnswer(4040, rec.header, 0), truncated, false, 0, 0, 100, 0},
        {"a size of 0x7FFFFFFF", name, simdev::NameAnswer(0x7FFFFFFF, rec.header, 0), simdev::DataMessages(rec.data, 1000, false), false, 0, 0, 0, 0},
        {"a device that closes mid-download", name, simdev::NameAnswer(8040, rec.header, 0), simdev::DataMessages(rec.data, 1000, false), true, 0, 0, 200, 9},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        m_dev->GetScript().Clear();
        simdev::Rule r = simdev::PlaybackRule(c.request.dwCommand, {}, c.answer, c.messages);
        r.faults.close = c.close;
        m_dev->GetScript().Add(r);
        m_dev->GetScript().Add(simdev::SilentCommand(0x30109));
        const size_t before = m_exceptions.Count();
        int32_t h = -1;
        SetLastErrorNumber(0);
        ASSERT_EQ(Start(c.request, &h), c.start);
        // A failed start leaves no playback behind, so there is nothing to wait for or to stop.
        if (c.start != 0) {
            EXPECT_EQ(GetLastErrorNumber(), c.error);
            continue;
        }
        if (c.messages.size() == 0) {
            continue;
        }
        EXPECT_TRUE(WaitPos(h, c.pos)) << Pos(h);
        if (c.exception != 0) {
            ASSERT_TRUE(m_exceptions.Wait(before + 1));
            std::lock_guard<std::mutex> g(m_exceptions.lock);
            EXPECT_EQ(m_exceptions.list.back().first, 0x8010u);
            // When the device closes the connection only the report type is checked, since the
            // error that comes with it is not held to one value. The other cases must carry their
            // exact error.
            if (c.exception != 9) {
                EXPECT_EQ(m_exceptions.list.back().second, c.exception);
            }
        }
        EXPECT_EQ(m_engine->StopPlayBack(h), 0);
    }
}

// The stream starts with the answer, and each of the 200 rounds stops the playback from a second
// thread once the first data byte has come, with a save file and a callback both in use. Every
// stop must return 0, and none may cause an exception report.
TEST_F(Vod, StopsFromAnotherThreadWhileDataFlows)
{
    simdev::Recording rec = simdev::MakeRecording(1 << 20, 11);
    m_dev->GetScript().Add(
        simdev::PlaybackRule(0x30101, {}, simdev::NameAnswer(uint32_t(rec.data.size() + 40), rec.header, 0),
                             simdev::DataMessages(rec.data, 8192, true), 16 << 20));
    const size_t exceptions = m_exceptions.Count();
    for (int i = 0; i < 200; ++i) {
        int32_t h = -1;
        ASSERT_EQ(Start(ByName(m_user, 3, 0x30101, "a"), &h), 0) << i << " error " << GetLastErrorNumber();
        // One sink per round, destroyed at the end of it: the session must be done with the
        // callback by the time the stop returns.
        DataSink sink;
        ASSERT_EQ(m_engine->SetPlayDataCallBack(h, &DataSink::Plain, reinterpret_cast<uintptr_t>(&sink)), 0);
        ASSERT_EQ(m_engine->PlayBackSaveData(h, Path("stopped").c_str()), 0);
        // The starting value differs from the 0 expected, so only a stop that really returned 0
        // passes.
        std::atomic<int> rc{-5};
        std::thread stopper([&] {
            sink.WaitData(1, 10000);
            rc = m_engine->StopPlayBack(h);
        });
        stopper.join();
        ASSERT_EQ(rc.load(), 0) << i;
    }
    EXPECT_EQ(m_exceptions.Count(), exceptions);
}

// Control commands come from the caller's threads while the command thread
// sends its keep-alive on the same link: every message reaches the device whole.
TEST_F(Vod, ControlCommandsFromSeveralThreadsReachTheDeviceWhole)
{
    simdev::Recording rec = simdev::MakeRecording(1000, 12);
    m_dev->GetScript().Add(simdev::PlaybackRule(0x30101, {}, simdev::NameAnswer(1040, rec.header, 0)));
    int32_t h = -1;
    ASSERT_EQ(Start(ByName(m_user, 1, 0x30101, "a"), &h), 0);
    const size_t mark = m_dev->GetRecorder().RequestCount();
    const uint32_t kThreads = 4;
    const uint32_t kEach = 100;
    std::vector<std::thread> threads;
    std::atomic<int> failures{0};
    for (uint32_t t = 0; t < kThreads; ++t) {
        threads.emplace_back([&, t] {
            for (uint32_t i = 0; i < kEach; ++i) {
                // Every value is unique: the top byte names the thread and the low bits the round.
                // Thread 0 in round 5 sends 01000005, and thread 3 in round 99 sends 04000063.
                if (m_engine->SetPlayControlValue(h, (t + 1) << 24 | i) != 0) {
                    failures.fetch_add(1);
                }
            }
        });
    }
    for (std::thread& t : threads) {
        t.join();
    }
    EXPECT_EQ(failures.load(), 0);
    ASSERT_TRUE(WaitCommand(0x30122, kThreads * kEach, mark));
    std::set<std::string> want;
    for (uint32_t t = 0; t < kThreads; ++t) {
        for (uint32_t i = 0; i < kEach; ++i) {
            want.insert(simdev::ToHex(Be32((t + 1) << 24 | i)));
        }
    }
    std::set<std::string> got;
    for (const simdev::Request& r : Sent(0x30122, mark)) {
        got.insert(simdev::ToHex(r.body));
    }
    // Compared as sets, because the order between threads is open. If two messages had been mixed
    // on the link, a body would appear that nobody sent, or one of the 400 would be missing.
    EXPECT_EQ(got, want);
    // A reader thrown out of step would also see command numbers that were never sent, so nothing
    // but the value command and the keep-alive may appear.
    for (const simdev::Request& r : m_dev->GetRecorder().RequestsFrom(mark)) {
        EXPECT_TRUE(r.head.command == 0x30122 || r.head.command == 0x30109) << std::hex << r.head.command;
    }
    EXPECT_EQ(m_engine->StopPlayBack(h), 0);
}

// Pause and resume reach the device on the stream link, whose stream stops and
// goes on: the session outlives the pause and gets every byte after it.
TEST_F(Vod, PauseAndResumeStopAndRestartTheDevicesStream)
{
    simdev::Recording rec = simdev::MakeRecording(200000, 13);
    // Open's rules only record pause and resume. They are replaced by rules that really stop and
    // restart the device's stream.
    m_dev->GetScript().Clear();
    m_dev->GetScript().Add(simdev::StreamPauseCommand(0x30107, true));
    m_dev->GetScript().Add(simdev::StreamPauseCommand(0x30108, false));
    m_dev->GetScript().Add(simdev::PlaybackRule(0x30101, {}, simdev::NameAnswer(200040, rec.header, 0)));
    m_dev->GetScript().Add(simdev::StreamOnStart(simdev::DataMessages(rec.data, 2000, true), 400000));
    m_dev->GetScript().Add(simdev::SilentCommand(0x30109));
    const size_t exceptions = m_exceptions.Count();
    int32_t h = -1;
    ASSERT_EQ(Start(ByName(m_user, 1, 0x30101, "a"), &h), 0);
    DataSink sink;
    ASSERT_EQ(m_engine->SetPlayDataCallBack(h, &DataSink::Plain, reinterpret_cast<uintptr_t>(&sink)), 0);
    const size_t mark = m_dev->GetRecorder().RequestCount();
    ASSERT_EQ(m_engine->PlayStart(h, 0, nullptr), 0);
    // A tenth of the recording has come, so the pause falls in the middle of the stream and not
    // before or after it.
    ASSERT_TRUE(sink.WaitData(20000));
    ASSERT_EQ(m_engine->PlayPause(h), 0);
    ASSERT_TRUE(WaitCommand(0x30107, 1, mark));
    const uint64_t link = Sent(0x30107, mark)[0].conn;
    EXPECT_EQ(link, Sent(0x30103, mark)[0].conn) << "on the stream link";
    // Counts only events on the link the pause came in on, so another connection's events cannot
    // satisfy the waits.
    auto events = [&](const std::string& what) {
        size_t n = 0;
        for (const simdev::ConnEvent& e : m_dev->GetRecorder().Events()) {
            n += e.conn == link && e.what == what ? 1 : 0;
        }
        return n;
    };
    // The resume is sent only after the device has really paused; otherwise the two could follow
    // so closely that no pause would be tested.
    ASSERT_TRUE(usertest::WaitUntil([&] { return events("stream paused") == 1; }, 20000));
    ASSERT_EQ(m_engine->PlayRestart(h), 0);
    ASSERT_TRUE(usertest::WaitUntil([&] { return events("stream resumed") == 1; }, 20000));
    ASSERT_TRUE(sink.WaitData(rec.data.size()));
    {
        std::lock_guard<std::mutex> g(sink.lock);
        EXPECT_TRUE(sink.data == rec.data);
    }
    EXPECT_TRUE(WaitPos(h, 100));
    EXPECT_EQ(m_exceptions.Count(), exceptions) << "the pause ends nothing";
    EXPECT_EQ(m_engine->StopPlayBack(h), 0);
}

// A recording of 100 groups, a key group every 20, 40 ms apart, starting at
// kStart; each group carries its number, so the order the device sent shows
// in the data callback's bytes.
std::shared_ptr<const simdev::PlaybackSource> GroupSource()
{
    // At 40 ms a group, 25 groups make a second and the whole recording lasts 4 s. Key groups are
    // 0, 20, 40, 60 and 80, and the jump tests take their expected groups from these numbers.
    auto s = std::make_shared<simdev::PlaybackSource>(simdev::MakeGroupRecording(100, 20, 2000, 21));
    s->start = {kStart.dwYear, kStart.dwMonth, kStart.dwDay, kStart.dwHour, kStart.dwMinute, kStart.dwSecond};
    return s;
}

// The numbers of the whole groups in `data`; empty while a group is cut.
std::vector<uint32_t> GroupNumbers(const Bytes& data)
{
    std::vector<uint32_t> out;
    for (const simdev::PlaybackGroup& g : simdev::ScanGroups(data)) {
        // The group's number is read as a big-endian word at offset 68 of each group that
        // ScanGroups finds.
        out.push_back(simdev::GetBe32(&data[g.offset + 68]));
    }
    return out;
}

// The end is not included: GroupRun(60, 100) is 60 to 99.
std::vector<uint32_t> GroupRun(uint32_t from, uint32_t to)
{
    std::vector<uint32_t> out;
    for (uint32_t g = from; g < to; ++g) {
        out.push_back(g);
    }
    return out;
}

TEST_F(Vod, JumpsAndDirectionsRestartTheDevicesStreamWhereTheyPoint)
{
    const std::shared_ptr<const simdev::PlaybackSource> src = GroupSource();
    // The key group at or after half the bytes; the fixture puts it at 60.
    size_t half = 0;
    // Both conditions must hold, so the search runs on past groups that are far enough but not key
    // groups. It has no bound of its own and relies on a key group in the second half. The check
    // for 60 ties the recording to the lists expected below.
    while (src->groups[half].offset < src->data.size() / 2 || !src->groups[half].key) {
        ++half;
    }
    ASSERT_EQ(half, 60u);
    // Two seconds in is group 50, whose GOP begins at key group 40; three seconds is group 75, in
    // the GOP of 60 to 79. Hence the forward run from 40, and the reverse order 60, 40, 20, 0.
    FLK_TIME twoSeconds = kStart, threeSeconds = kStart;
    twoSeconds.dwSecond += 2;
    threeSeconds.dwSecond += 3;
    auto cat = [](std::initializer_list<std::vector<uint32_t>> parts) {
        std::vector<uint32_t> out;
        for (const auto& p : parts) {
            out.insert(out.end(), p.begin(), p.end());
        }
        return out;
    };
    struct Case {
        const char* name;
        uint32_t command;
        std::function<int(CNetVODEngine*, int32_t)> jump;
        std::vector<uint32_t> after;  // the groups the device sends after the jump, in order
    } cases[] = {
        {"percent 50: from the next key group", 0x30105, [](CNetVODEngine* e, int32_t h) { return e->PlaySetPos(h, 50); },
         GroupRun(60, 100)},
        {"a time: from the key group of its GOP", 0x30120,
         [&](CNetVODEngine* e, int32_t h) { return e->SetPlayTime(h, &twoSeconds); }, GroupRun(40, 100)},
        {"reverse from a time: whole GOPs, the last first", 0x30126,
         [&](CNetVODEngine* e, int32_t h) { return e->PlayReverse(h, &threeSeconds); },
         cat({GroupRun(60, 80), GroupRun(40, 60), GroupRun(20, 40), GroupRun(0, 20)})},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        m_dev->GetScript().Clear();
        m_dev->GetScript().Add(simdev::StreamPauseCommand(0x30107, true));
        m_dev->GetScript().Add(simdev::StreamPauseCommand(0x30108, false));
        for (const simdev::Rule& r : simdev::PlaybackControlCommands()) {
            m_dev->GetScript().Add(r);
        }
        m_dev->GetScript().Add(simdev::PlaybackRule(0x30101, {}, simdev::NameAnswer(uint32_t(src->data.size() + 40),
                                                                                      Bytes(40, 7), 0)));
        // Slow enough that the pause comes long before the groups the jump goes to.
        m_dev->GetScript().Add(simdev::PlaybackOnStart(src, 30000));
        m_dev->GetScript().Add(simdev::SilentCommand(0x30109));
        int32_t h = -1;
        ASSERT_EQ(Start(ByName(m_user, 1, 0x30101, "a"), &h), 0);
        DataSink sink;
        ASSERT_EQ(m_engine->SetPlayDataCallBack(h, &DataSink::Plain, reinterpret_cast<uintptr_t>(&sink)), 0);
        const size_t mark = m_dev->GetRecorder().RequestCount();
        ASSERT_EQ(m_engine->PlayStart(h, 0, nullptr), 0);
        // At least one byte must arrive before the pause, because the check below needs a run that
        // begins with group 0.
        ASSERT_TRUE(sink.WaitData(1));
        // Paused first, so that what came before the jump is a short run from group 0.
        ASSERT_EQ(m_engine->PlayPause(h), 0);
        ASSERT_TRUE(WaitCommand(0x30107, 1, mark));
        ASSERT_EQ(c.jump(m_engine, h), 0);
        ASSERT_TRUE(WaitCommand(c.command, 1, mark));
        // Only the jump by percent is followed by a resume from the test. After the time and the
        // reverse jump the stream has to start again without one.
        if (c.command == 0x30105) {
            ASSERT_EQ(m_engine->PlayRestart(h), 0);
        }
        std::vector<uint32_t> got;
        size_t before = 0;
        // Counts the groups at the front whose number equals their place; that is what came before
        // the jump. Receiving 0, 1, 2, 60, 61 and so on gives 3, and the wait is over at 3 + 40
        // groups. The numbers are worked out afresh at each poll, since a group still cut short
        // gives an empty list.
        auto complete = [&] {
            std::lock_guard<std::mutex> g(sink.lock);
            got = GroupNumbers(sink.data);
            before = 0;
            while (before < got.size() && got[before] == before) {
                ++before;
            }
            return got.size() >= before + c.after.size() && before > 0;
        };
        EXPECT_TRUE(usertest::WaitUntil(complete, 30000)) << got.size() << " groups";
        EXPECT_GT(before, 0u);
        // The expected runs begin at group 20 or later, so a front run shorter than 20 cannot
        // merge with the groups sent after the jump.
        EXPECT_LT(before, 20u) << "the jump came after the pause";
        EXPECT_EQ(std::vector<uint32_t>(got.begin() + long(std::min(before, got.size())), got.end()), c.after);
        EXPECT_EQ(m_engine->StopPlayBack(h), 0);
    }
}

// The stream is still running during the whole wait. An answer must be found in spite of it, and
// without one the call must fail with error 10, so arriving data may not be taken for the answer.
TEST_F(Vod, TranscodingAnswerComesAheadOfTheStreamOrNotAtAll)
{
    const std::shared_ptr<const simdev::PlaybackSource> src = GroupSource();
    const uint8_t record[28] = {1, 2, 3, 4};
    struct Case {
        bool answer;
        int result;
        uint32_t error;
    } cases[] = {{true, 0, 0}, {false, -1, 10}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.answer ? "answered" : "not answered");
        m_dev->GetScript().Clear();
        m_dev->GetScript().Add(simdev::ConvertCommand(c.answer));
        m_dev->GetScript().Add(simdev::PlaybackRule(0x30101, {}, simdev::NameAnswer(uint32_t(src->data.size() + 40),
                                                                                      Bytes(40, 7), 0)));
        // A stream far slower than the wait for the answer.
        m_dev->GetScript().Add(simdev::PlaybackOnStart(src, 2000));
        m_dev->GetScript().Add(simdev::SilentCommand(0x30109));
        int32_t h = -1;
        ASSERT_EQ(Start(ByName(m_user, 1, 0x30101, "a"), &h), 0);
        ASSERT_EQ(m_engine->PlayStart(h, 0, nullptr), 0);
        // Cleared so that the accepted case can check that success leaves the error at 0.
        SetLastErrorNumber(0);
        EXPECT_EQ(m_engine->VODCtrlPlayConvert(h, record), c.result);
        EXPECT_EQ(GetLastErrorNumber(), c.error);
        EXPECT_EQ(m_engine->StopPlayBack(h), 0);
    }
}

// A reverse session by name: the device sends whole GOPs from the last back,
// then message 21; the data callback gets them in that order.
TEST_F(Vod, AReverseSessionGetsWholeGopsTheLastFirst)
{
    const std::shared_ptr<const simdev::PlaybackSource> src = GroupSource();
    m_dev->GetScript().Clear();
    m_dev->GetScript().Add(simdev::PlaybackRule(0x30123, {}, simdev::NameAnswer(uint32_t(src->data.size() + 40),
                                                                                  Bytes(40, 7), 0)));
    m_dev->GetScript().Add(simdev::PlaybackOnStart(src, 0, true));
    m_dev->GetScript().Add(simdev::SilentCommand(0x30109));
    int32_t h = -1;
    ASSERT_EQ(Start(ByName(m_user, 1, 0x30123, "a"), &h), 0);
    DataSink sink;
    ASSERT_EQ(m_engine->SetPlayDataCallBack(h, &DataSink::Plain, reinterpret_cast<uintptr_t>(&sink)), 0);
    ASSERT_EQ(m_engine->PlayStart(h, 0, nullptr), 0);
    ASSERT_TRUE(sink.WaitData(src->data.size()));
    std::vector<uint32_t> want;
    // The decrement happens after the test, so the body sees 4, 3, 2, 1, 0: groups 80 to 99 first
    // and 0 to 19 last, each GOP running forward inside.
    for (uint32_t gop = 5; gop-- > 0;) {
        const std::vector<uint32_t> run = GroupRun(gop * 20, gop * 20 + 20);
        want.insert(want.end(), run.begin(), run.end());
    }
    {
        std::lock_guard<std::mutex> g(sink.lock);
        EXPECT_EQ(GroupNumbers(sink.data), want);
    }
    EXPECT_TRUE(WaitPos(h, 0)) << "message 21 in reverse reads 0";
    EXPECT_EQ(m_engine->StopPlayBack(h), 0);
}

} // namespace
