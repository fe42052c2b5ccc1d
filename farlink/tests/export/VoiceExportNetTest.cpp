// Voice talk and broadcast through the exports against the simulated device on
// 127.0.0.2, with the platform's null sound device: the device's frames in the
// callback and ours at the device, the start rules and their errors, the audio
// encoding query, the broadcast capture's blocks, the session caps, and the
// logout's close.
#include <atomic>
#include <condition_variable>
#include <mutex>

#include "ExportTestSupport.h"
#include "FlkVoice.h"

using namespace exporttest;
using simdev::Bytes;

namespace {

// The lambda runs during static initialisation, so both variables are set before any test reaches
// the library.
const bool kEnv = [] {
    setenv("FARLINK_TIME_SCALE", "0.1", 1);
    setenv("SUITE_SOUND_DEVICE", "null", 1);
    return true;
}();

// Builds a rule for one command in any session, matching only when the body starts with the
// channel as a big-endian word. Rules for different channels of one command can therefore stand
// side by side.
simdev::Rule Answer(uint32_t command, const simdev::ReplySpec& reply, uint32_t channel = 0)
{
    simdev::Rule r;
    r.command = command;
    r.anySession = true;
    r.reply = reply;
    Bytes ch(4, 0);
    simdev::PutBe32(ch.data(), channel);
    r.bodyMatch.push_back({0, ch});
    return r;
}

// Byte i is seed + 13 * i, cut to 8 bits: seed 1 gives 1, 14, 27 and so on. As 13 is odd, values
// repeat only after 256 bytes, so a piece cut at the wrong place does not compare equal.
Bytes Payload(size_t n, uint8_t seed)
{
    Bytes b(n);
    for (size_t i = 0; i < n; ++i) {
        b[i] = static_cast<uint8_t>(seed + i * 13);
    }
    return b;
}

// The device's frames on a 0x30500 link: a length word counting itself, then the payload.
Bytes OldFrames(const std::vector<Bytes>& payloads)
{
    Bytes all;
    for (const Bytes& p : payloads) {
        Bytes f(4);
        // A payload of 400 bytes gets the length 404, sent as 00 00 01 94.
        simdev::PutBe32(f.data(), uint32_t(p.size() + 4));
        simdev::Append(f, p);
        simdev::Append(all, f);
    }
    return all;
}

// Collects the voice callback's calls for a test to wait on. The user pointer is the Heard itself,
// so it must outlive the talk or the callback must be cleared first. The lock guards calls, as the
// callback can run on another thread than the test.
struct Heard {
    std::mutex lock;
    std::condition_variable more;
    std::vector<std::tuple<int32_t, Bytes, uint8_t, void*>> calls;
    static void OnVoice(int32_t handle, char* data, uint32_t length, uint8_t flag, void* user)
    {
        auto* h = static_cast<Heard*>(user);
        std::lock_guard<std::mutex> g(h->lock);
        // The bytes are copied during the call, so the list does not depend on the library's
        // buffer afterwards.
        h->calls.emplace_back(handle, Bytes(data, data + length), flag, user);
        h->more.notify_all();
    }
    bool Wait(size_t n)
    {
        std::unique_lock<std::mutex> g(lock);
        // The condition is checked before waiting, so calls that came earlier count. After 10
        // seconds without enough of them the result is false.
        return more.wait_for(g, std::chrono::seconds(10), [&] { return calls.size() >= n; });
    }
};

// Fixture for voice tests with several devices and logins. A test makes a device, scripts its
// audio type and talk command with AnswerTalk, logs in, starts talks, and reads the device's side
// with VoiceFrames. Logins are kept in m_users so TearDown can close those still open; the devices
// are members and outlive those logouts.
class VoiceExport : public Started {
protected:
    void SetUp() override
    {
        Started::SetUp();
        // Set for each test before its first login or talk. The call takes a non-const pointer,
        // hence the cast.
        const uint8_t ownPath = 1;
        ASSERT_EQ(TRUE, FLK_SetSDKLocalCfg(LOCAL_CFG_TYPE_TALK_MODE, const_cast<uint8_t*>(&ownPath)));
    }
    void TearDown() override
    {
        // Holds only users the test has not logged out itself, as Logout removes them.
        for (int32_t u : m_users) {
            FLK_Logout_V30(u);
        }
        Started::TearDown();
    }
    simdev::Device& NewDevice(const std::string& base = "old")
    {
        simdev::DeviceOptions o = Options("base " + base + "\n" + std::string(kAccount));
        // Leaves room for the 512 talks that one test holds open at once.
        o.maxConnections = 4096;
        o.tcp6 = false;
        m_devices.emplace_back(new simdev::Device(o));
        // The vector holds pointers, so this reference stays valid when later devices make it
        // grow.
        return *m_devices.back();
    }
    int32_t Login(simdev::Device& d)
    {
        int32_t u = FLK_Login_V30("127.0.0.2", d.TcpPort(), kUser, kPassword, nullptr);
        // A failure is recorded but does not stop the test; callers assert on the returned value
        // before using it.
        EXPECT_GE(u, 0) << FLK_GetLastError();
        if (u >= 0) {
            m_users.push_back(u);
        }
        return u;
    }
    void Logout(int32_t u)
    {
        EXPECT_EQ(TRUE, FLK_Logout_V30(u));
        // Without this, TearDown would log the same user out a second time.
        m_users.erase(std::remove(m_users.begin(), m_users.end(), u), m_users.end());
    }
    // Channel c reports type t and takes frames of the given size.
    static void AnswerTalk(simdev::Device& d, uint32_t command, uint8_t type, size_t frame, uint32_t channel = 0,
                           const Bytes& deviceAudio = {})
    {
        // The audio type is asked for on its own command before the talk, so a talk needs both
        // rules for its channel.
        d.GetScript().Add(Answer(0x110044, simdev::ReplySpec::Status(1, Bytes{type, 0, 0, 0}), channel));
        simdev::Rule r = Answer(command, simdev::ReplySpec::Status(1), channel);
        r.content = simdev::ContentKind::Voice;
        r.contentLength = frame;
        if (!deviceAudio.empty()) {
            r.stream.kind = simdev::StreamKind::Content;
            r.stream.content = std::make_shared<const Bytes>(deviceAudio);
            r.stream.chunkSize = 100;
            // Rounds up so that the last part is sent too: two frames of 404 bytes make 808, sent
            // as 9 chunks. The chunks do not line up with the frames, so the library has to put
            // the frames together again.
            r.stream.chunks = (deviceAudio.size() + 99) / 100;
        }
        d.GetScript().Add(r);
    }
    static std::vector<Bytes> VoiceFrames(simdev::Device& d, size_t atLeast)
    {
        std::vector<Bytes> out;
        // The list is rebuilt on each try, since the device goes on recording. If time runs out,
        // what was found is returned, and callers check the size.
        WaitUntil([&] {
            out.clear();
            for (const simdev::Request& q : d.GetRecorder().Requests()) {
                if (q.note == "voice frame") {
                    // The raw bytes include the 4-byte length word in front of the audio.
                    out.push_back(q.raw);
                }
            }
            return out.size() >= atLeast;
        });
        return out;
    }
    static SDK_STATE State()
    {
        SDK_STATE s;
        EXPECT_EQ(TRUE, FLK_GetSDKState(&s));
        return s;
    }
    std::vector<std::unique_ptr<simdev::Device>> m_devices;
    std::vector<int32_t> m_users;
};

// First in the process: the broadcast engine was never used.
TEST_F(VoiceExport, AStopBeforeAnyBroadcastGives12)
{
    // GoogleTest runs the tests of a suite in the order they are defined, so this one has to stay
    // first: a broadcast in an earlier test would change the answer.
    EXPECT_EQ(FALSE, FLK_ClientAudioStop());
    EXPECT_EQ(12u, FLK_GetLastError());
}

// Follows one talk through its life: the device's audio to the callback, our audio to the device,
// the refused calls, and the stop.
TEST_F(VoiceExport, TheForwardingTalkHandsOnTheDevicesFramesAndSendsOurs)
{
    simdev::Device& d = NewDevice();
    const Bytes a = Payload(400, 1), b = Payload(400, 7);
    // Each 400-byte payload holds two whole frames of 160 and 80 bytes over.
    AnswerTalk(d, 0x30500, 1, 160, 0, OldFrames({a, b}));
    int32_t user = Login(d);
    ASSERT_GE(user, 0);
    Heard heard;
    // Voice channel 1 is the device's channel 0.
    int32_t talk = FLK_StartVoiceCom_MR_V30(user, 1, &Heard::OnVoice, &heard);
    ASSERT_GE(talk, 0) << FLK_GetLastError();
    EXPECT_EQ(0u, FLK_GetLastError());
    EXPECT_EQ(1u, State().dwTotalVoiceComNum);
    ASSERT_TRUE(heard.Wait(4));
    {
        std::lock_guard<std::mutex> g(heard.lock);
        ASSERT_EQ(4u, heard.calls.size());
        // The 80 bytes left of the first payload are not joined to the second: the third piece
        // starts at the beginning of b.
        const Bytes pieces[] = {Bytes(a.begin(), a.begin() + 160), Bytes(a.begin() + 160, a.begin() + 320),
                                Bytes(b.begin(), b.begin() + 160), Bytes(b.begin() + 160, b.begin() + 320)};
        for (size_t i = 0; i < 4; ++i) {
            EXPECT_EQ(std::make_tuple(talk, pieces[i], uint8_t(1), static_cast<void*>(&heard)), heard.calls[i]);
        }
    }
    Bytes mine = Payload(160, 3);
    ASSERT_EQ(TRUE, FLK_VoiceComSendData(talk, reinterpret_cast<char*>(mine.data()), 160)) << FLK_GetLastError();
    EXPECT_EQ(0u, FLK_GetLastError());
    std::vector<Bytes> frames = VoiceFrames(d, 1);
    ASSERT_EQ(1u, frames.size());
    // 160 bytes of audio and the 4-byte length word.
    ASSERT_EQ(164u, frames[0].size());
    EXPECT_EQ(mine, Bytes(frames[0].begin() + 4, frames[0].end()));
    EXPECT_EQ(FALSE, FLK_VoiceComSendData(talk, nullptr, 160));
    EXPECT_EQ(17u, FLK_GetLastError());
    EXPECT_EQ(TRUE, FLK_SetVoiceDataCallBack(talk, 0, nullptr, nullptr));
    // 512 lies outside the handle range and gives 17. A handle in range whose talk is closed gives
    // 12, as the second stop below shows.
    EXPECT_EQ(FALSE, FLK_StopVoiceCom(512));
    EXPECT_EQ(17u, FLK_GetLastError());
    EXPECT_EQ(TRUE, FLK_StopVoiceCom(talk));
    EXPECT_EQ(0u, State().dwTotalVoiceComNum);
    EXPECT_EQ(FALSE, FLK_StopVoiceCom(talk));
    EXPECT_EQ(12u, FLK_GetLastError());
}

TEST_F(VoiceExport, TheLocalTalkRunsOnTheNullSoundDevice)
{
    simdev::Device& d = NewDevice();
    AnswerTalk(d, 0x30500, 1, 160);
    int32_t user = Login(d);
    ASSERT_GE(user, 0);
    // With no callback the library captures and plays the sound itself, here on the null device.
    int32_t talk = FLK_StartVoiceCom(user, nullptr, nullptr);
    ASSERT_GE(talk, 0) << FLK_GetLastError();
    // The null capture's audio, encoded, reaches the device.
    EXPECT_GE(VoiceFrames(d, 3).size(), 3u);
    EXPECT_EQ(TRUE, FLK_SetVoiceComClientVolume(talk, 0x8000)) << FLK_GetLastError();
    EXPECT_EQ(TRUE, FLK_StopVoiceCom(talk));
}

TEST_F(VoiceExport, TheStartRulesAndTheirErrors)
{
    simdev::Device& d = NewDevice();
    // Only channel 0xFFFE is scripted, because voice channel 0xFFFF at the end of the test is sent
    // as one less.
    AnswerTalk(d, 0x30500, 1, 160, 0xFFFE);
    int32_t user = Login(d);
    ASSERT_GE(user, 0);
    // Picks a handle this login did not get: 7, or 8 when the login is 7 itself.
    const uint32_t unused = user == 7 ? 8 : 7;
    struct Row {
        const char* name;
        std::function<int32_t()> start;
        uint32_t error;
    };
    // The same unused user gives 17 from FLK_StartVoiceCom_V30 but 102 from the other starts and
    // from the broadcast member.
    const Row rows[] = {
        {"_V30 channel 0x10000", [&] { return FLK_StartVoiceCom_V30(user, 0x10000, 0, nullptr, nullptr); }, 17},
        {"_V30 unused user", [&] { return FLK_StartVoiceCom_V30(int32_t(unused), 1, 0, nullptr, nullptr); }, 17},
        {"_V30 user 2048", [&] { return FLK_StartVoiceCom_V30(2048, 1, 0, nullptr, nullptr); }, 17},
        {"unused user", [&] { return FLK_StartVoiceCom(int32_t(unused), nullptr, nullptr); }, 102},
        {"_MR unused user", [&] { return FLK_StartVoiceCom_MR(int32_t(unused), nullptr, nullptr); }, 102},
        {"_MR_V30 unused user", [&] { return FLK_StartVoiceCom_MR_V30(int32_t(unused), 1, nullptr, nullptr); }, 102},
        {"_AddDVR_V30 unused user", [&] { return FLK_AddDVR_V30(int32_t(unused), 1); }, 102},
    };
    for (const Row& r : rows) {
        SCOPED_TRACE(r.name);
        EXPECT_EQ(-1, r.start());
        EXPECT_EQ(r.error, FLK_GetLastError());
    }
    EXPECT_TRUE(RequestsFor(d, 0x30500).empty()) << "a refused start sends nothing";
    // Channel 0xFFFF is the highest a talk may ask for.
    int32_t talk = FLK_StartVoiceCom_MR_V30(user, 0xFFFF, nullptr, nullptr);
    ASSERT_GE(talk, 0) << FLK_GetLastError();
    EXPECT_EQ(TRUE, FLK_StopVoiceCom(talk));
}

TEST_F(VoiceExport, TheAudioEncodingTypeKnowsFiveValuesAndAnswers0ForTheRest)
{
    // The types 1, 2, 5 and 6 come back as they are; 0 and the others listed give 0. A device that
    // refuses the command also gives 0, with TRUE and no error, so a caller cannot tell a refusal
    // from type 0.
    const struct {
        int reported;  // -1: the device refuses the command
        uint8_t answer;
    } rows[] = {{-1, 0}, {0, 0}, {1, 1}, {2, 2}, {3, 0}, {4, 0}, {5, 5}, {6, 6}, {7, 0}, {255, 0}};
    for (const auto& r : rows) {
        SCOPED_TRACE(r.reported);
        // A new device for each row, so the request count below starts from nothing.
        simdev::Device& d = NewDevice();
        simdev::Rule q;
        q.command = 0x110044;
        q.anySession = true;
        q.reply = r.reported < 0 ? simdev::ReplySpec::Status(23)
                                 : simdev::ReplySpec::Status(1, Bytes{uint8_t(r.reported), 0, 0, 0});
        d.GetScript().Add(q);
        int32_t user = Login(d);
        ASSERT_GE(user, 0);
        // The fill shows that an answer of 0 is really written.
        uint8_t out[4] = {0xAA, 0xAA, 0xAA, 0xAA};
        EXPECT_EQ(TRUE, FLK_GetCurrentAudioCompress(user, out));
        EXPECT_EQ(0u, FLK_GetLastError());
        EXPECT_EQ(r.answer, out[0]);
        EXPECT_EQ(1u, RequestsFor(d, 0x110044).size());
        Logout(user);
    }
    EXPECT_EQ(FALSE, FLK_GetCurrentAudioCompress(0, nullptr));
    EXPECT_EQ(17u, FLK_GetLastError());
}

TEST_F(VoiceExport, The513thTalkGives46)
{
    simdev::Device& d = NewDevice();
    AnswerTalk(d, 0x30500, 1, 160);
    int32_t user = Login(d);
    ASSERT_GE(user, 0);
    std::vector<int32_t> talks;
    for (int i = 0; i < 512; ++i) {
        // All the talks share one login and one channel, so the limit is on open talks and not on
        // users or channels.
        int32_t t = FLK_StartVoiceCom_MR(user, nullptr, nullptr);
        ASSERT_GE(t, 0) << i << " error " << FLK_GetLastError();
        talks.push_back(t);
    }
    EXPECT_EQ(512u, State().dwTotalVoiceComNum);
    EXPECT_EQ(-1, FLK_StartVoiceCom_MR(user, nullptr, nullptr));
    EXPECT_EQ(46u, FLK_GetLastError());
    // The logout closes every talk of the user.
    Logout(user);
    EXPECT_EQ(0u, State().dwTotalVoiceComNum);
    // The logout has already closed the talk, so its old handle no longer works.
    EXPECT_EQ(FALSE, FLK_StopVoiceCom(talks[0]));
}

TEST_F(VoiceExport, TheBroadcastCaptureHandsOn1280ByteBlocksAtTheSampleRate)
{
    struct Blocks {
        // Atomic, because the callback counts on one thread while the test reads on another.
        std::atomic<int> whole{0}, other{0};
        std::atomic<void*> user{nullptr};
        static void Count(char*, uint32_t length, void* user)
        {
            auto* b = static_cast<Blocks*>(user);
            b->user = user;
            ++(length == 1280 ? b->whole : b->other);
        }
    } blocks;
    // The clock starts before the capture and is read after the stop, so the measured time covers
    // the whole capture and the upper limit below cannot come out too low.
    const auto begun = std::chrono::steady_clock::now();
    ASSERT_EQ(TRUE, FLK_ClientAudioStart_V30(&Blocks::Count, &blocks)) << FLK_GetLastError();
    EXPECT_TRUE(WaitUntil([&] { return blocks.whole.load() >= 10; }));
    EXPECT_EQ(TRUE, FLK_ClientAudioStop());
    const double seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - begun).count();
    const int n = blocks.whole.load();
    EXPECT_GE(n, 10);
    EXPECT_EQ(0, blocks.other.load());
    EXPECT_EQ(&blocks, blocks.user.load());
    // 1280 bytes are 40 ms of 16 kHz, 16-bit mono: never faster than that pace.
    EXPECT_LE(n, int(seconds / 0.040) + 3);
}

// Adds members by both calls, closes them together, fills the broadcast to its limit of 100, and
// lets the logout close what is left.
TEST_F(VoiceExport, BroadcastMembersTheirCapAndTheirClose)
{
    simdev::Device& d = NewDevice("cipher");
    // Both commands are scripted on both channels, so the request counts below show which one the
    // library chose.
    for (uint32_t ch = 0; ch < 2; ++ch) {
        AnswerTalk(d, 0x30500, 1, 320, ch);
        AnswerTalk(d, 0x111030, 1, 320, ch);
    }
    int32_t user = Login(d);
    ASSERT_GE(user, 0);
    // With none, DelDVR succeeds.
    EXPECT_EQ(TRUE, FLK_DelDVR(user));
    // AddDVR always asks for the old command; _V30 lets the version choose.
    ASSERT_EQ(TRUE, FLK_AddDVR(user)) << FLK_GetLastError();
    // Member channel 2 is the device's channel 1.
    int32_t member = FLK_AddDVR_V30(user, 2);
    ASSERT_GE(member, 0) << FLK_GetLastError();
    EXPECT_EQ(1u, RequestsFor(d, 0x30500).size());
    EXPECT_EQ(1u, RequestsFor(d, 0x111030).size());
    EXPECT_EQ(2u, State().dwTotalBroadCastNum);
    // Closes every member of the user, whichever call added it, so the handle from _V30 is dead
    // afterwards and gives 12.
    EXPECT_EQ(TRUE, FLK_DelDVR(user));
    EXPECT_EQ(0u, State().dwTotalBroadCastNum);
    EXPECT_EQ(FALSE, FLK_DelDVR_V30(member));
    EXPECT_EQ(12u, FLK_GetLastError());

    std::vector<int32_t> members;
    for (int i = 0; i < 100; ++i) {
        // The same user and channel can be added again and again; each one counts towards the
        // limit.
        int32_t m = FLK_AddDVR_V30(user, 1);
        ASSERT_GE(m, 0) << i << " error " << FLK_GetLastError();
        members.push_back(m);
    }
    EXPECT_EQ(-1, FLK_AddDVR_V30(user, 1));
    EXPECT_EQ(46u, FLK_GetLastError());
    EXPECT_EQ(TRUE, FLK_DelDVR_V30(members[0]));
    EXPECT_EQ(99u, State().dwTotalBroadCastNum);
    // The logout closes the rest.
    Logout(user);
    EXPECT_EQ(0u, State().dwTotalBroadCastNum);
    // The stop succeeds here although this test started no capture, unlike in
    // AStopBeforeAnyBroadcastGives12.
    EXPECT_EQ(TRUE, FLK_ClientAudioStop());
}

}  // namespace
