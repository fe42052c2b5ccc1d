// The data channels of a push-mode device: a serial channel asked over the
// heart link and run on the connection the device opens back, and a picture
// view the device opens itself, with its response record, its refusal and the
// loss of its socket, which is reported and never relinked.
#include <cstring>
#include <mutex>
#include <thread>
#include <vector>

#include "Channels.h"
#include "Jobs.h"
#include "PushTestSupport.h"
#include "Script.h"
#include "module/monitor/PushAnswer.h"
#include "module/screenpic/PicUploadSession.h"
#include "module/transfer/NetSerialSession.h"

using namespace pushtest;
using simdev::Bytes;

namespace {

const bool kScaled = ScaleTime();
::testing::Environment* const g_env = ::testing::AddGlobalTestEnvironment(new linktest::SdkEnvironment);

Bytes Pattern(size_t n, uint8_t seed)
{
    Bytes b(n);
    for (size_t i = 0; i < n; ++i) {
        b[i] = uint8_t(seed + i * 7 + (i >> 8));
    }
    return b;
}

int32_t ModuleSessions(uint32_t id)
{
    int32_t n = -1;
    GetUserCtrl()->GetModuleSessionTotal(id, &n);
    return n;
}

struct SerialData {
    std::mutex mu;
    std::vector<int32_t> handles;
    Bytes joined;
    static void On(int32_t handle, char* data, uint32_t length, void* self)
    {
        SerialData* d = static_cast<SerialData*>(self);
        std::lock_guard<std::mutex> g(d->mu);
        d->handles.push_back(handle);
        d->joined.insert(d->joined.end(), data, data + length);
    }
    size_t Size()
    {
        std::lock_guard<std::mutex> g(mu);
        return joined.size();
    }
};

class PushChannels : public PushServer {
protected:
    void SetUp() override
    {
        ASSERT_TRUE(kScaled);
        PushServer::SetUp();
        GetGlobalCtrl()->GetReconnect(&m_reconnect, &m_interval);
        Registers::Get().Reset(0, 0);
        m_user = LogIn(Login(), &m_heart);
        ASSERT_GE(m_user, 0);
    }
    void TearDown() override
    {
        GetGlobalCtrl()->SetReconnect(m_reconnect, m_interval);
        PushServer::TearDown();
    }
    static Bytes UserAndIndex(int32_t user, int32_t index)
    {
        Bytes c(8, 0);
        simdev::PutBe32(&c[0], uint32_t(user));
        simdev::PutBe16(&c[4], uint16_t(index));
        return c;
    }

    int32_t m_user = -1;
    uint64_t m_heart = 0;
    uint32_t m_reconnect = 0;
    uint32_t m_interval = 0;
};

// The serial channel of a push device: the start asks over the heart link for
// the type and the session index; the device connects back with them and the
// channel's packets and echoes flow on that connection until the stop closes
// it, or the device's loss of it ends it without a relink. A connection back
// under another user's index starts nothing.
TEST_F(PushChannels, ASerialChannelRunsOnTheConnectionTheDeviceOpensBack)
{
    const int32_t other = LogIn(Login("PUSHDEV02", "SN-0002"));
    ASSERT_GE(other, 0);
    simdev::Rule ask;
    ask.command = kSerialStartCommand;
    ask.anySession = true;
    ask.heartAnswer = true;
    ask.bodySize = kSerialPushRequestSize;
    ask.reply = simdev::ReplySpec::Status(1, {});
    m_dev->GetScript().Add(ask);
    // After the server's answer every byte of the connection is the channel's.
    auto log = std::make_shared<simdev::SerialLog>();
    simdev::Rule echo;
    echo.command = kSerialStartCommand;
    echo.anySession = true;
    echo.bodySize = 0;
    echo.reply.none = true;
    echo.content = simdev::ContentKind::Channel;
    echo.channel = simdev::SerialEcho(log, simdev::SerialForm::Plain);
    m_dev->GetScript().Add(echo);

    CNetSerialEngine* e = GetNetSerialEngineInstance();
    ASSERT_EQ(e->Init(), 0);
    // A push channel has no address to go back to: even with reconnection on,
    // its loss is reported and nothing relinks.
    GetGlobalCtrl()->SetReconnect(1, 5000);
    for (const bool lost : {false, true}) {
        SCOPED_TRACE(lost ? "lost by the device" : "stopped by the application");
        Exceptions::Get().Clear();
        SerialData data;
        SERIAL_START_PARAM p;
        p.user = m_user;
        p.serialType = 2;
        p.command = kSerialStartCommand;
        p.dataCallBack = &SerialData::On;
        p.dataUser = &data;
        int32_t h = -1;
        ASSERT_EQ(e->SerialStart(&p, &h), 0) << GetLastErrorNumber();
        bool asked = false;
        for (const simdev::Request& q : Answers(m_heart)) {
            if (q.push.command == kSerialStartCommand && q.body.size() == kSerialPushRequestSize) {
                asked = q.body == Bytes({0, 0, 0, 2, uint8_t(h >> 8), uint8_t(h), 0, 0});
            }
        }
        EXPECT_TRUE(asked);

        if (!lost) {
            const uint64_t wrong = Open(simdev::MakePushMessage(kSerialStartCommand, UserAndIndex(other, h)));
            ASSERT_TRUE(WaitAnswer(wrong));
            EXPECT_EQ(Answers(wrong)[0].push.byte6, kPushNotStarted);
            EXPECT_TRUE(Closed(wrong));
            EXPECT_EQ(ModuleSessions(ModuleParams::Serial.id), 0);
        }

        const uint64_t conn = Open(simdev::MakePushMessage(kSerialStartCommand, UserAndIndex(m_user, h)));
        ASSERT_TRUE(WaitAnswer(conn));
        const simdev::Request a = Answers(conn)[0];
        EXPECT_EQ(a.push.byte6, kPushDone);
        EXPECT_EQ(a.push.word16, kPushDone);
        EXPECT_EQ(a.push.contentLength, 0u);
        EXPECT_EQ(ModuleSessions(ModuleParams::Serial.id), 1);

        const Bytes sent = Pattern(2040, lost ? 5 : 3);
        ASSERT_EQ(e->SerialSend(h, 1, sent.data(), uint32_t(sent.size())), 0) << GetLastErrorNumber();
        ASSERT_TRUE(usertest::WaitUntil([&] { return log->Joined(conn).size() >= sent.size(); }));
        std::vector<uint32_t> lengths;
        for (const simdev::SerialPacket& k : log->Packets()) {
            if (k.conn == conn) {
                EXPECT_EQ(k.channel, 1u);
                EXPECT_FALSE(k.malformed);
                lengths.push_back(k.length);
            }
        }
        EXPECT_EQ(lengths, std::vector<uint32_t>({1024, 1024, 16}));
        EXPECT_EQ(log->Joined(conn), sent);
        // The echoes come back on the same connection to the data callback.
        ASSERT_TRUE(usertest::WaitUntil([&] { return data.Size() >= sent.size(); })) << data.Size();
        {
            std::lock_guard<std::mutex> g(data.mu);
            EXPECT_EQ(data.joined, sent);
            for (int32_t got : data.handles) {
                EXPECT_EQ(got, h);
            }
        }
        if (lost) {
            ASSERT_TRUE(m_dev->Drop(conn, true));
            ASSERT_TRUE(Exceptions::Get().Wait(kSerialLost, m_user));
            EXPECT_NE(e->SerialSend(h, 1, sent.data(), 16), 0);
            EXPECT_EQ(GetLastErrorNumber(), 8u);
            EXPECT_EQ(Exceptions::Get().Count(kSerialReconnecting, m_user), 0u);
            EXPECT_EQ(Exceptions::Get().Count(kSerialLost, m_user), 1u);
        }
        EXPECT_EQ(e->SerialStop(h), 0);
        EXPECT_TRUE(Closed(conn));
        EXPECT_EQ(ModuleSessions(ModuleParams::Serial.id), 0);
    }
    e->Fini();
}

struct PicViews {
    std::mutex mu;
    std::vector<PUSH_PICVIEW_RESPONSE> records;
    int32_t refuse = 0;
    std::vector<std::pair<uint32_t, Bytes>> pictures;
    static PicViews& Get()
    {
        static PicViews v;
        return v;
    }
    static int32_t OnResponse(void* record, void*)
    {
        PicViews& v = Get();
        PUSH_PICVIEW_RESPONSE r;
        std::memcpy(&r, record, sizeof r);
        int32_t refuse = 0;
        {
            std::lock_guard<std::mutex> g(v.mu);
            v.records.push_back(r);
            refuse = v.refuse;
        }
        if (refuse == 0) {
            // The application takes the pictures of the handle it is given; the
            // session's callback lock is not taken under ours.
            GetPicUploadEngineInstance()->SetPicViewDataCallBack(r.lHandle, &PicViews::OnPicture, &v);
        }
        return refuse;
    }
    static void OnPicture(int32_t, uint32_t type, char* data, uint32_t length, void* self)
    {
        PicViews* v = static_cast<PicViews*>(self);
        std::lock_guard<std::mutex> g(v->mu);
        v->pictures.emplace_back(type, Bytes(data, data + length));
    }
    void Reset(int32_t r)
    {
        std::lock_guard<std::mutex> g(mu);
        records.clear();
        pictures.clear();
        refuse = r;
    }
};

Bytes Picture(uint32_t type, const Bytes& payload)
{
    Bytes m;
    simdev::AppendBe32(m, uint32_t(8 + payload.size()));
    simdev::AppendBe32(m, type);
    simdev::Append(m, payload);
    return m;
}

// A picture view the device opens: the request's values and text reach the
// response record (a text longer than the record is cut to what it holds); a
// taken view hands the device's pictures on by type, and the loss of its
// socket is reported once and never relinked; a refused one is stopped and
// its connection closed.
TEST_F(PushChannels, APictureViewTheResponseCallbackTakesOrRefuses)
{
    GetGlobalCtrl()->SetReconnect(1, 5000);
    MsgCallBack_SetPicViewResponseCallBack(&PicViews::OnResponse, nullptr);
    const struct {
        const char* what;
        int32_t refuse;
        uint16_t textLength;
        uint16_t kept;
    } rows[] = {
        {"taken, short text", 0, 5, 5},
        {"taken, text past the record", 0, 200, kPushPicViewTextMax},
        {"refused", 1, 132, kPushPicViewTextMax},
    };
    const Bytes text = Pattern(200, 11);
    for (const auto& r : rows) {
        SCOPED_TRACE(r.what);
        PicViews& v = PicViews::Get();
        v.Reset(r.refuse);
        Exceptions::Get().Clear();
        Bytes c(48 + r.textLength, 0);
        simdev::PutBe32(&c[4], uint32_t(m_user));
        simdev::PutBe16(&c[8], 0x0102);
        simdev::PutBe32(&c[12], 0x0A0B0C0D);
        simdev::PutBe32(&c[16], 0x11121314);
        simdev::PutBe32(&c[20], 0x21222324);
        simdev::PutBe32(&c[24], 0x31323334);
        simdev::PutBe16(&c[44], r.textLength);
        std::copy(text.begin(), text.begin() + r.textLength, c.begin() + 48);
        if (r.refuse == 0) {
            // The device's pictures follow the answer on the same connection.
            simdev::Rule pics;
            pics.command = kPicPreviewCommand;
            pics.anySession = true;
            pics.bodySize = 0;
            pics.uses = 1;
            pics.reply.none = true;
            pics.steps = {simdev::Step(0, Picture(1, Pattern(300, 1))), simdev::Step(0, Picture(3, Pattern(20, 2))),
                          simdev::Step(0, Picture(4, {}))};
            m_dev->GetScript().Add(pics);
        }
        const uint64_t conn = Open(simdev::MakePushMessage(kPicPreviewCommand, c));
        ASSERT_TRUE(WaitAnswer(conn));
        const simdev::Request a = Answers(conn)[0];
        EXPECT_EQ(a.push.byte6, r.refuse != 0 ? kPushResponseRefused : kPushDone);
        EXPECT_EQ(a.push.flags, 0x80);
        EXPECT_EQ(a.push.contentLength, 0u);
        PUSH_PICVIEW_RESPONSE rec;
        {
            std::lock_guard<std::mutex> g(v.mu);
            ASSERT_EQ(v.records.size(), 1u);
            rec = v.records[0];
        }
        EXPECT_EQ(rec.lUserID, m_user);
        EXPECT_EQ(rec.wValue8, 0x0102);
        EXPECT_EQ(rec.dwValue12, 0x0A0B0C0Du);
        EXPECT_EQ(rec.dwValue16, 0x11121314u);
        EXPECT_EQ(rec.dwValue20, 0x21222324u);
        EXPECT_EQ(rec.dwValue24, 0x31323334u);
        EXPECT_GE(rec.lHandle, 0);
        EXPECT_EQ(rec.wLength, r.kept);
        EXPECT_EQ(Bytes(rec.byData, rec.byData + r.kept), Bytes(text.begin(), text.begin() + r.kept));
        if (r.refuse != 0) {
            EXPECT_TRUE(Closed(conn));
            EXPECT_TRUE(usertest::WaitUntil([&] { return ModuleSessions(ModuleParams::PicUpload.id) == 0; }));
            continue;
        }
        EXPECT_EQ(ModuleSessions(ModuleParams::PicUpload.id), 1);
        // Types 1, 3 and 4 go on as 2, 0 and 3.
        ASSERT_TRUE(usertest::WaitUntil([&] {
            std::lock_guard<std::mutex> g(v.mu);
            return v.pictures.size() >= 3;
        }));
        ASSERT_TRUE(m_dev->Drop(conn, true));
        ASSERT_TRUE(Exceptions::Get().Wait(kPicPreviewLost, m_user));
        {
            std::lock_guard<std::mutex> g(v.mu);
            ASSERT_EQ(v.pictures.size(), 3u);
            EXPECT_EQ(v.pictures[0], std::make_pair(2u, Pattern(300, 1)));
            EXPECT_EQ(v.pictures[1], std::make_pair(0u, Pattern(20, 2)));
            EXPECT_EQ(v.pictures[2], std::make_pair(3u, Bytes()));
        }
        // A push-mode view has no address to go back to: it reports and waits for its stop.
        std::this_thread::sleep_for(std::chrono::milliseconds(500));
        EXPECT_EQ(Exceptions::Get().Count(kPicPreviewReconnecting, m_user), 0u);
        EXPECT_EQ(Exceptions::Get().Count(kPicPreviewLost, m_user), 1u);
        EXPECT_EQ(GetPicUploadEngineInstance()->StopPicPreview(rec.lHandle), 0);
        EXPECT_EQ(ModuleSessions(ModuleParams::PicUpload.id), 0);
        GetPicUploadEngineInstance()->Fini();
    }
    MsgCallBack_SetPicViewResponseCallBack(nullptr, nullptr);
}

}  // namespace
