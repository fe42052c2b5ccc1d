// Service requests of push-mode devices: a device logged in to the server
// connects again for each service, and the server hands the connection to the
// module that asked for it. The firmware upgrade resumes where the device says;
// the live view keeps its text rules, its callback's refusal and its index.
#include <nettle/sha2.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <algorithm>

#include <cstdio>
#include <cstring>
#include <fstream>

#include "PushTestSupport.h"
#include "Upgrade.h"
#include "base/protocol/WireBytes.h"
#include "module/monitor/PushAnswer.h"
#include "module/alarm/AlarmEngine.h"
#include "module/preview/PreviewEngine.h"
#include "module/vod/VodEngine.h"
#include "module/voice/VoiceTalkSession.h"
#include "Jobs.h"
#include "LongCfgTestSupport.h"
#include "module/transfer/NetFormatEngine.h"
#include "module/transfer/NetUpgradeSession.h"
#include "module/transfer/UpgradeState.h"

using namespace pushtest;
using simdev::Bytes;

namespace {

const bool kScaled = ScaleTime();
::testing::Environment* const g_env = ::testing::AddGlobalTestEnvironment(new linktest::SdkEnvironment);

const uint32_t kCmdUpgrade = 0x30B00;

std::string Sha256(const uint8_t* p, size_t n)
{
    sha256_ctx c;
    sha256_init(&c);
    sha256_update(&c, n, p);
    uint8_t d[SHA256_DIGEST_SIZE];
    sha256_digest(&c, sizeof d, d);
    return simdev::ToHex(d, sizeof d);
}

Bytes Pattern(size_t n, uint32_t seed)
{
    Bytes b(n);
    uint32_t x = seed * 2654435761u + 1;
    for (size_t i = 0; i < n; ++i) {
        x = x * 1664525u + 1013904223u;
        b[i] = uint8_t(x >> 24);
    }
    return b;
}

class PushServices : public PushServer {
protected:
    void SetUp() override
    {
        ASSERT_TRUE(kScaled);
        PushServer::SetUp();
        Registers::Get().Reset(0, 0);
        m_user = LogIn(Login(), &m_heart);
        ASSERT_GE(m_user, 0);
        char dir[] = "/tmp/flk-push-XXXXXX";
        ASSERT_NE(mkdtemp(dir), nullptr);
        m_dir = dir;
    }
    void TearDown() override
    {
        PushServer::TearDown();
        std::remove((m_dir + "/fw").c_str());
        rmdir(m_dir.c_str());
    }
    std::string Write(const Bytes& b)
    {
        const std::string path = m_dir + "/fw";
        std::ofstream f(path, std::ios::binary | std::ios::trunc);
        f.write(reinterpret_cast<const char*>(b.data()), std::streamsize(b.size()));
        return path;
    }
    // The request content of the jobs addressed by user and session index.
    Bytes UserAndIndex(int32_t user, int32_t index, size_t size = 8)
    {
        Bytes c(size, 0);
        simdev::PutBe32(&c[0], uint32_t(user));
        simdev::PutBe16(&c[4], uint16_t(index));
        return c;
    }
    // A picture-view request of `size` content bytes whose text length word says `text`.
    Bytes PicView(int32_t user, uint16_t text, size_t size)
    {
        Bytes c(size, 0);
        simdev::PutBe32(&c[4], uint32_t(user));
        if (size >= 46) {
            simdev::PutBe16(&c[44], text);
        }
        return c;
    }
    std::vector<simdev::UpgradeReceiver::Result> Upgrades() { return m_dev->Upgrades(); }

    int32_t m_user = -1;
    uint64_t m_heart = 0;
    std::string m_dir;
};

TEST_F(PushServices, AnUpgradeResumesWhereTheDeviceSays)
{
    const Bytes file = Pattern(100000, 5);
    const std::string path = Write(file);
    Bytes otherHead(file.begin(), file.begin() + 64);
    otherHead[10] ^= 0xFF;
    const struct {
        const char* what;
        uint32_t offset;      // what the device says it has
        Bytes head;           // the file head it has
        uint32_t from;        // where the SDK goes on
        uint8_t answerByte;   // content byte 0 of the answer
    } rows[] = {
        {"equal head: continue with no prefix", 40000, Bytes(file.begin(), file.begin() + 64), 40000, 1},
        {"another head: restart with the prefix", 40000, otherHead, 0, 2},
        {"nothing yet", 0, {}, 0, 2},
    };
    size_t links = 0;
    for (const auto& r : rows) {
        SCOPED_TRACE(r.what);
        m_dev->GetScript().Clear();
        // The resume query over the heart link: the offset, the head length, the head.
        Bytes resume(8 + r.head.size(), 0);
        simdev::PutBe32(&resume[0], r.offset);
        simdev::PutBe16(&resume[4], uint16_t(r.head.size()));
        std::memcpy(&resume[8], r.head.data(), r.head.size());
        simdev::Rule query;
        query.command = kCmdUpgrade;
        query.anySession = true;
        query.heartAnswer = true;
        query.bodySize = 12;
        query.reply = simdev::ReplySpec::Status(1, resume);
        m_dev->GetScript().Add(query);
        // The server's answer on the device's new connection; the firmware follows it.
        simdev::UpgradeSpec spec;
        spec.prefix = r.from == 0;
        spec.expectLength = file.size() - r.from;
        spec.finalStatus = 1;
        simdev::Rule take;
        take.command = kCmdUpgrade;
        take.anySession = true;
        take.bodySize = 4;
        take.reply.none = true;
        take.content = simdev::ContentKind::Upgrade;
        take.upgrade = spec;
        m_dev->GetScript().Add(take);

        ASSERT_EQ(CNetUpgradeEngine::Init(), 0);
        int32_t h = -1;
        ASSERT_EQ(CNetUpgradeEngine::Upgrade(m_user, 0, path.c_str(), &h, nullptr, 0), 0) << GetLastErrorNumber();
        // The query went over the heart link with the session index and the file length.
        bool asked = false;
        for (const simdev::Request& q : Answers(m_heart)) {
            if (q.push.command == kCmdUpgrade && q.body.size() == 12) {
                asked = simdev::GetBe16(&q.body[0]) == uint16_t(h) && simdev::GetBe32(&q.body[4]) == file.size();
            }
        }
        EXPECT_TRUE(asked);
        int32_t state = 0;
        ASSERT_EQ(CNetUpgradeEngine::GetUpgradeState(h, &state), 0);
        EXPECT_EQ(state, UPGRADE_RUNNING);

        const uint64_t conn = Open(simdev::MakePushMessage(kCmdUpgrade, UserAndIndex(m_user, h)));
        ASSERT_NE(conn, 0u);
        ASSERT_TRUE(WaitAnswer(conn));
        const simdev::Request a = Answers(conn)[0];
        EXPECT_EQ(a.push.byte6, 1);
        EXPECT_EQ(a.push.flags, 0x80);
        ASSERT_EQ(a.body.size(), 4u);
        EXPECT_EQ(a.body[0], r.answerByte);
        ASSERT_TRUE(usertest::WaitUntil([&] { return CNetUpgradeEngine::GetUpgradeState(h, &state) == 0 &&
                                                     state == UPGRADE_SUCCEEDED; },
                                        30000))
            << state;
        ASSERT_GT(Upgrades().size(), links);
        const simdev::UpgradeReceiver::Result got = Upgrades()[links++];
        EXPECT_EQ(got.conn, conn);
        EXPECT_EQ(got.prefixSeen, r.from == 0);
        if (r.from == 0) {
            EXPECT_EQ(got.prefix, file.size() + 4);
        }
        EXPECT_EQ(got.firmwareBytes, file.size() - r.from);
        EXPECT_EQ(got.sha256, Sha256(file.data() + r.from, file.size() - r.from));
        // The answer was the first thing on the connection: no firmware byte before the go.
        const Bytes sent = m_dev->GetRecorder().ReceivedBytes(conn);
        ASSERT_GE(sent.size(), a.raw.size());
        EXPECT_TRUE(std::equal(a.raw.begin(), a.raw.end(), sent.begin()));
        EXPECT_EQ(CNetUpgradeEngine::CloseUpgradeHandle(h), 0);
        CNetUpgradeEngine::Fini();
    }
}

TEST_F(PushServices, AnUpgradeOfAnotherUserOrAnUnknownOneIsRefused)
{
    const Bytes file = Pattern(5000, 9);
    simdev::Rule query;
    query.command = kCmdUpgrade;
    query.anySession = true;
    query.heartAnswer = true;
    query.bodySize = 12;
    query.reply = simdev::ReplySpec::Status(1, Bytes(8, 0));
    m_dev->GetScript().Add(query);
    ASSERT_EQ(CNetUpgradeEngine::Init(), 0);
    int32_t h = -1;
    ASSERT_EQ(CNetUpgradeEngine::Upgrade(m_user, 0, Write(file).c_str(), &h, nullptr, 0), 0) << GetLastErrorNumber();
    const struct {
        const char* what;
        int32_t user;
        uint8_t status;
    } rows[] = {{"no such user", 2047, 30}, {"another user's session", -1, 33}};
    // Another push device, whose index is not the session's.
    const int32_t other = LogIn(Login("OTHERDEV", "SN-9"));
    ASSERT_GE(other, 0);
    for (const auto& r : rows) {
        SCOPED_TRACE(r.what);
        const int32_t user = r.user == -1 ? other : r.user;
        const uint64_t conn = Open(simdev::MakePushMessage(kCmdUpgrade, UserAndIndex(user, h)));
        ASSERT_TRUE(WaitAnswer(conn));
        EXPECT_EQ(Answers(conn)[0].push.byte6, r.status);
        EXPECT_TRUE(Closed(conn));
    }
    // The connect-back of another user ended the session.
    int32_t state = 0;
    EXPECT_EQ(CNetUpgradeEngine::GetUpgradeState(h, &state), -1);
    CNetUpgradeEngine::Fini();
}

TEST_F(PushServices, LiveViewTextRulesRefusalAndIndex)
{
    CNetPreviewEngine* e = GetNetPreviewEngineInstance();
    struct Taken {
        std::mutex lock;
        std::vector<std::pair<int32_t, Bytes>> list;
        int32_t refuse = 0;
    };
    static Taken taken;
    MsgCallBack_SetPreviewResponseCallBack(
        [](int32_t user, int32_t index, void* data, void*) -> int32_t {
            std::lock_guard<std::mutex> g(taken.lock);
            const uint8_t* p = static_cast<const uint8_t*>(data);
            taken.list.emplace_back(index, Bytes(p, p + 16));
            (void)user;
            return taken.refuse;
        },
        nullptr);
    auto request = [&](uint16_t textLength, uint8_t reconnect, uint16_t index) {
        Bytes c(28 + textLength, 0);
        simdev::PutBe32(&c[4], uint32_t(m_user));
        simdev::PutBe16(&c[8], 3);  // channel
        c[10] = 1;                  // stream
        c[11] = reconnect;
        simdev::PutBe16(&c[12], index);
        c[16] = 0;
        c[17] = 0x44;
        simdev::PutBe32(&c[20], 0x01020304);
        simdev::PutBe16(&c[24], textLength);
        for (size_t i = 0; i < textLength; ++i) {
            c[28 + i] = uint8_t(i);
        }
        return simdev::MakePushMessage(0x30000, c);
    };
    int32_t modules = -1;
    // Text lengths 0 and 101: 14, closed, nothing started.
    for (uint16_t n : {0, 101}) {
        SCOPED_TRACE(n);
        const uint64_t conn = Open(request(n, 0, 0));
        ASSERT_TRUE(WaitAnswer(conn));
        EXPECT_EQ(Answers(conn)[0].push.byte6, 14);
        EXPECT_TRUE(Closed(conn));
    }
    // A refusing callback: 4, closed, the session stopped.
    taken.refuse = 1;
    uint64_t conn = Open(request(40, 0, 0));
    ASSERT_TRUE(WaitAnswer(conn));
    EXPECT_EQ(Answers(conn)[0].push.byte6, 4);
    EXPECT_TRUE(Closed(conn));
    ASSERT_EQ(GetUserCtrl()->GetModuleSessionTotal(0, &modules), 0);
    EXPECT_EQ(modules, 0);
    {
        std::lock_guard<std::mutex> g(taken.lock);
        ASSERT_EQ(taken.list.size(), 1u);
        Bytes want(16, 0);
        const int32_t channel = 3;
        std::memcpy(&want[0], &channel, 4);
        want[4] = 0;
        want[5] = 1;
        want[6] = 0x44;
        const uint32_t v = 0x01020304;
        std::memcpy(&want[12], &v, 4);
        EXPECT_EQ(simdev::ToHex(taken.list[0].second), simdev::ToHex(want));
    }
    // Taken: 1 with the session index, and the session runs on the connection.
    taken.refuse = 0;
    conn = Open(request(40, 0, 0));
    ASSERT_TRUE(WaitAnswer(conn));
    simdev::Request a = Answers(conn)[0];
    EXPECT_EQ(a.push.byte6, 1);
    ASSERT_EQ(a.body.size(), 4u);
    const int32_t index = simdev::GetBe16(&a.body[0]);
    {
        std::lock_guard<std::mutex> g(taken.lock);
        ASSERT_EQ(taken.list.size(), 2u);
        EXPECT_EQ(taken.list[1].first, index);
    }
    ASSERT_EQ(GetUserCtrl()->GetModuleSessionTotal(0, &modules), 0);
    EXPECT_EQ(modules, 1);
    // A reconnect with reconnecting on: the request's index, no callback.
    GetGlobalCtrl()->SetReconnect(1, 5000);
    const uint64_t again = Open(request(40, 1, uint16_t(index)));
    ASSERT_TRUE(WaitAnswer(again));
    a = Answers(again)[0];
    EXPECT_EQ(a.push.byte6, 1);
    EXPECT_EQ(simdev::GetBe16(&a.body[0]), index);
    {
        std::lock_guard<std::mutex> g(taken.lock);
        EXPECT_EQ(taken.list.size(), 2u);
    }
    EXPECT_EQ(e->PreviewStop(index), 0);
    e->Fini();
    EXPECT_TRUE(Closed(again));
    MsgCallBack_SetPreviewResponseCallBack(nullptr, nullptr);
}

// The upgrade's send thread waits for the go: nothing leaves before it.
TEST_F(PushServices, NoFirmwareByteBeforeTheGo)
{
    simdev::Rule query;
    query.command = kCmdUpgrade;
    query.anySession = true;
    query.heartAnswer = true;
    query.bodySize = 12;
    query.reply = simdev::ReplySpec::Status(1, Bytes(8, 0));
    m_dev->GetScript().Add(query);
    const Bytes file = Pattern(3000, 2);
    ASSERT_EQ(CNetUpgradeEngine::Init(), 0);
    int32_t h = -1;
    ASSERT_EQ(CNetUpgradeEngine::Upgrade(m_user, 0, Write(file).c_str(), &h, nullptr, 0), 0);
    int sv[2];
    ASSERT_EQ(socketpair(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0, sv), 0);
    uint32_t at = 99;
    ASSERT_EQ(CNetUpgradeEngine::Upgrade3GStart(m_user, h, sv[0], &at), 0);
    EXPECT_EQ(at, 0u);
    pollfd p{sv[1], POLLIN, 0};
    EXPECT_EQ(poll(&p, 1, 1500), 0);  // a second and a half: nothing
    ASSERT_EQ(CNetUpgradeEngine::AllowUpgradeSend(h), 0);
    Bytes got;
    while (got.size() < file.size() + 4) {
        ASSERT_EQ(poll(&p, 1, 20000), 1);
        uint8_t b[4096];
        const ssize_t n = read(sv[1], b, sizeof b);
        ASSERT_GT(n, 0);
        got.insert(got.end(), b, b + n);
    }
    EXPECT_EQ(simdev::GetBe32(got.data()), file.size() + 4);
    EXPECT_TRUE(std::equal(file.begin(), file.end(), got.begin() + 4));
    EXPECT_EQ(CNetUpgradeEngine::CloseUpgradeHandle(h), 0);
    CNetUpgradeEngine::Fini();
    close(sv[1]);
}

// A disk format of a push device: asked over the heart link, then run on the
// connection the device opens for it, where its reports arrive.
TEST_F(PushServices, ADiskFormatRunsOnTheConnectionTheDeviceOpens)
{
    simdev::Rule ask;
    ask.command = 0x30C00;
    ask.anySession = true;
    ask.heartAnswer = true;
    ask.bodySize = 8;
    ask.reply = simdev::ReplySpec::Status(1, {});
    m_dev->GetScript().Add(ask);
    CNetFormatEngine* e = GetNetFormatEngineInstance();
    ASSERT_EQ(e->Init(), 0);
    int32_t h = -1;
    ASSERT_EQ(e->FormatDisk(m_user, 2, &h), 0) << GetLastErrorNumber();
    bool asked = false;
    for (const simdev::Request& q : Answers(m_heart)) {
        if (q.push.command == 0x30C00 && q.body.size() == 8) {
            asked = simdev::GetBe32(&q.body[0]) == 2u && simdev::GetBe16(&q.body[4]) == uint16_t(h);
        }
    }
    EXPECT_TRUE(asked);
    const uint64_t conn = Open(simdev::MakePushMessage(0x30C00, UserAndIndex(m_user, h)));
    ASSERT_TRUE(WaitAnswer(conn));
    const simdev::Request a = Answers(conn)[0];
    EXPECT_EQ(a.push.byte6, 1);
    EXPECT_EQ(a.push.contentLength, 0u);
    int32_t modules = -1;
    ASSERT_EQ(GetUserCtrl()->GetModuleSessionTotal(ModuleParams::Format.id, &modules), 0);
    EXPECT_EQ(modules, 1);
    // The device's reports on that connection drive the session.
    ASSERT_TRUE(m_dev->Send(conn, simdev::JobStatusMessage(28, {1, 30})));
    int32_t disk = 0, progress = 0, state = 0;
    EXPECT_TRUE(usertest::WaitUntil([&] {
        return e->GetFormatProgress(h, &disk, &progress, &state) == 0 && progress == 30 && disk == 1;
    }));
    ASSERT_TRUE(m_dev->Send(conn, simdev::JobStatusMessage(29)));
    EXPECT_TRUE(usertest::WaitUntil([&] { return e->GetFormatProgress(h, &disk, &progress, &state) == 0 && state == 1; }))
        << state;
    EXPECT_EQ(e->CloseFormatHandle(h), 0);
    e->Fini();
    EXPECT_TRUE(Closed(conn));
}

// The jobs addressed by user and index refuse an unknown user with 30, a
// session that is not there with 33; requests too short for their fields
// answer 33. Each connection is closed after its answer.
TEST_F(PushServices, RefusedServiceRequestsAreAnsweredAndClosed)
{
    const int32_t nobody = 2047;
    const struct {
        const char* what;
        uint32_t command;
        Bytes content;
        uint8_t status;
        uint8_t flags;
    } rows[] = {
        {"format, unknown user", 0x30C00, UserAndIndex(nobody, 0), 30, 0x80},
        {"format, no session", 0x30C00, UserAndIndex(m_user, 5), 33, 0x80},
        {"file search, unknown user", 0x30100, UserAndIndex(nobody, 0), 30, 0x80},
        {"file search, no session", 0x111040, UserAndIndex(m_user, 7), 33, 0x80},
        {"log search, unknown user", 0x30E00, UserAndIndex(nobody, 0), 30, 0x80},
        {"log search, no session", 0x111003, UserAndIndex(m_user, 7), 33, 0x80},
        {"long configuration, unknown user", 0x1118A5, UserAndIndex(nobody, 0), 30, 0x80},
        {"long configuration, no session", 0x11601E, UserAndIndex(m_user, 9), 33, 0x80},
        {"upgrade, no session", 0x30B00, UserAndIndex(m_user, 3), 33, 0x80},
        {"serial channel, unknown user", 0x30600, UserAndIndex(nobody, 0), 30, 0x80},
        {"serial channel, no session", 0x30600, UserAndIndex(m_user, 0), 33, 0x80},
        {"serial channel, short request", 0x30600, Bytes(4, 0), 33, 0x80},
        // The view starts on the connection; with no response callback to take
        // it, it is refused with 4 and stopped.
        {"picture view, no one takes it", 0x1119D0, PicView(m_user, 0, 48), 4, 0x80},
        {"picture view, unknown user", 0x1119D0, PicView(nobody, 0, 48), 33, 0x80},
        {"picture view, text past the request", 0x1119D0, PicView(m_user, 1, 48), 33, 0x80},
        {"picture view, short request", 0x1119D0, PicView(m_user, 0, 47), 33, 0x80},
        // The channel starts on the connection; with no response callback to take
        // it, it is refused with 4 and stopped.
        {"alarm channel, no one takes it", 0x30400, UserAndIndex(m_user, 0), 4, 0x80},
        {"alarm channel, unknown user", 0x111020, UserAndIndex(nobody, 0), 33, 0x80},
        {"alarm channel, user index out of range", 0x30400, UserAndIndex(-5, 0), 33, 0x80},
        {"voice talk, unknown user", 0x30500, UserAndIndex(nobody, 0, 12), 33, 0x80},
        {"playback by name, trailer of 101", 0x30101, Bytes(124, 0), 14, 0x80},
        {"playback by time, unknown user", 0x30102, UserAndIndex(nobody, 0, 96), 33, 0x80},
    };
    const int fds = linktest::FdCount();
    for (const auto& r : rows) {
        SCOPED_TRACE(r.what);
        Bytes content = r.content;
        if (r.command == 0x30101) {
            simdev::PutBe32(&content[0], uint32_t(m_user));
            simdev::PutBe16(&content[116], 101);
        }
        // The request's flags byte has bits of its own; the answer keeps them and sets 0x80.
        Bytes m = simdev::MakePushMessage(r.command, content);
        m[7] = 0x01;
        const uint64_t conn = Open(m);
        ASSERT_NE(conn, 0u);
        EXPECT_TRUE(Closed(conn));
        // The answer of a voice talk has version 1 in a 32-byte head, which the
        // device's own reader takes for no push head: its bytes are read raw.
        const Bytes got = m_dev->GetRecorder().ReceivedBytes(conn);
        ASSERT_GE(got.size(), 32u);
        simdev::Request a;
        a.push.byte6 = got[6];
        a.push.flags = got[7];
        a.push.version = got[4];
        a.push.command = simdev::GetBe32(&got[8]);
        a.push.word16 = simdev::GetBe32(&got[16]);
        EXPECT_EQ(got[5], 32);
        EXPECT_EQ(simdev::GetBe32(&got[28]), r.command == 0x30B00 ? 4u : 0u);
        EXPECT_EQ(a.push.byte6, r.status);
        EXPECT_EQ(a.push.word16, r.status);
        EXPECT_EQ(a.push.command, r.command);
        const bool exact = r.command == 0x30E00 || r.command == 0x111003 || r.command == 0x30B00 ||
                           r.command == 0x1119D0;
        EXPECT_EQ(a.push.flags, exact ? 0x80 : 0x81);
        EXPECT_EQ(a.push.version, r.command == 0x30500 ? 1 : 3);
    }
    // Nothing refused keeps running, nor keeps a descriptor of its connection.
    EXPECT_TRUE(usertest::WaitUntil([&] { return linktest::FdCount() <= fds; })) << linktest::FdCount() << " for " << fds;
    for (uint32_t module : {ModuleParams::Alarm.id, ModuleParams::Format.id, ModuleParams::LongCfg.id,
                            ModuleParams::Serial.id, ModuleParams::PicUpload.id}) {
        int32_t n = -1;
        ASSERT_EQ(GetUserCtrl()->GetModuleSessionTotal(module, &n), 0);
        EXPECT_EQ(n, 0) << module;
    }
    EXPECT_TRUE(usertest::WaitUntil([&] { return m_dev->OpenConnections() == 1; })) << m_dev->OpenConnections();
}

// A long configuration of a push device: started over the heart link with the
// session index behind the condition, then served on the connection the device
// opens, whose records reach the data callback.
TEST_F(PushServices, ALongConfigurationRunsOnTheConnectionTheDeviceOpens)
{
    longcfgtest::RegisterStandInConverters();
    simdev::Rule ask;
    ask.command = 0x11601E;
    ask.anySession = true;
    ask.heartAnswer = true;
    ask.bodySize = 4;
    ask.reply = simdev::ReplySpec::Status(1, {});
    m_dev->GetScript().Add(ask);
    std::vector<Bytes> wire;
    for (uint32_t i = 0; i < 3; ++i) {
        Bytes w(72, 0);
        simdev::PutBe32(&w[0], 72);
        std::memcpy(&w[4], "push-stream-", 12);
        w[16] = uint8_t('a' + i);
        simdev::PutBe32(&w[36], 40 + i);
        wire.push_back(w);
    }
    simdev::Rule serve = simdev::LongCfgRule(
        0x11601E, {},
        {simdev::Send(simdev::LongCfgRecords(1001, {wire[0], wire[1]})), simdev::Send(simdev::LongCfgRecords(1001, {wire[2]})),
         simdev::Send(simdev::LongCfgMessage(1000))});
    serve.bodySize = 0;  // the server's answer, not the request over the heart link
    serve.reply.none = true;
    m_dev->GetScript().Add(serve);

    CLongCfgEngine* e = GetLongCfgEngineInstance();
    ASSERT_EQ(e->Init(), 0);
    longcfgtest::Reports rep;
    int32_t h = -1;
    ASSERT_EQ(e->StartRemoteConfig(m_user, 0x11601E, nullptr, 0, &longcfgtest::Reports::Data, &rep, &h), 0)
        << GetLastErrorNumber();
    Bytes asked;
    for (const simdev::Request& q : Answers(m_heart)) {
        if (q.push.command == 0x11601E) {
            asked = q.body;
        }
    }
    ASSERT_EQ(asked.size(), 4u);
    EXPECT_EQ(simdev::GetBe16(&asked[0]), uint16_t(h));
    int32_t modules = -1;
    ASSERT_EQ(GetUserCtrl()->GetModuleSessionTotal(ModuleParams::LongCfg.id, &modules), 0);
    EXPECT_EQ(modules, 1);

    const uint64_t conn = Open(simdev::MakePushMessage(0x11601E, UserAndIndex(m_user, h)));
    ASSERT_TRUE(WaitAnswer(conn));
    EXPECT_EQ(Answers(conn)[0].push.byte6, 1);
    ASSERT_TRUE(rep.WaitFor(4));
    const std::vector<longcfgtest::Report> all = rep.All();
    for (uint32_t i = 0; i < 3; ++i) {
        SCOPED_TRACE(i);
        ASSERT_EQ(all[i].buffer.size(), 72u);
        FLK_STREAM_INFO info;
        std::memcpy(&info, all[i].buffer.data(), sizeof info);
        EXPECT_EQ(info.dwSize, 72u);
        EXPECT_EQ(std::memcmp(info.byID, &wire[i][4], 32), 0);
        EXPECT_EQ(info.dwChannel, 40 + i);
    }
    EXPECT_EQ(all[3].type, 0u);
    EXPECT_EQ(e->CloseLongCfg(h), 0);
    e->Fini();
    EXPECT_TRUE(Closed(conn));
    ASSERT_EQ(GetUserCtrl()->GetModuleSessionTotal(ModuleParams::LongCfg.id, &modules), 0);
    EXPECT_EQ(modules, 0);
}

// Voice talk and the alarm channel the device opens: the response callback
// decides, a taken session runs on the connection until it is stopped, a
// refused one is stopped and its connection closed.
TEST_F(PushServices, VoiceTalkAndAlarmChannelsTheResponseCallbackTakesOrRefuses)
{
    struct Responses {
        std::mutex lock;
        std::vector<std::vector<int32_t>> voice;
        std::vector<std::vector<int32_t>> alarm;
        int32_t refuse = 0;
    };
    static Responses got;
    MsgCallBack_SetVoiceResponseCallBack(
        [](int32_t user, int32_t handle, int32_t channel, int32_t second, void*) -> int32_t {
            std::lock_guard<std::mutex> g(got.lock);
            got.voice.push_back({user, handle, channel, second});
            return got.refuse;
        },
        nullptr);
    MsgCallBack_SetAlarmSetupResponseCallBack(
        [](int32_t user, int32_t handle, void*) -> int32_t {
            std::lock_guard<std::mutex> g(got.lock);
            got.alarm.push_back({user, handle});
            return got.refuse;
        },
        nullptr);
    // The talk's answer has version 1 in a 32-byte head, which this device's reader
    // does not take for a push head: it keeps the connection all the same.
    simdev::Rule keep;
    keep.malformed = true;
    keep.anySession = true;
    keep.reply.none = true;
    m_dev->GetScript().Add(keep);
    // The SDK's own sound path is off: the talk carries what the device sends.
    PUSH_MODE_PARAM config{};
    config.byAlarmMode = 1;
    GetGlobalCtrl()->SetPushModeParam(config);
    Bytes voice(12, 0);
    simdev::PutBe32(&voice[0], uint32_t(m_user));
    voice[4] = 2;  // channel
    voice[8] = 1;  // the device's audio code
    const Bytes alarm = UserAndIndex(m_user, 0);
    auto moduleSessions = [](uint32_t id) {
        int32_t n = -1;
        GetUserCtrl()->GetModuleSessionTotal(id, &n);
        return n;
    };
    for (int32_t refuse : {1, 0}) {
        SCOPED_TRACE(refuse);
        got.refuse = refuse;
        const uint64_t talk = Open(simdev::MakePushMessage(0x30500, voice));
        const uint64_t chan = Open(simdev::MakePushMessage(0x30400, alarm));
        ASSERT_TRUE(usertest::WaitUntil([&] { return m_dev->GetRecorder().ReceivedBytes(talk).size() >= 32; }));
        ASSERT_TRUE(WaitAnswer(chan));
        const Bytes t = m_dev->GetRecorder().ReceivedBytes(talk);
        EXPECT_EQ(t[4], 1);  // the talk's answer is of version 1
        EXPECT_EQ(t[6], refuse != 0 ? 4 : 1);
        EXPECT_EQ(Answers(chan)[0].push.byte6, refuse != 0 ? 4 : 1);
        int32_t talkHandle = -1;
        int32_t alarmHandle = -1;
        {
            std::lock_guard<std::mutex> g(got.lock);
            ASSERT_EQ(got.voice.size(), size_t(2 - refuse));
            ASSERT_EQ(got.alarm.size(), size_t(2 - refuse));
            const std::vector<int32_t> v = got.voice.back();
            EXPECT_EQ(v[0], m_user);
            EXPECT_EQ(v[2], 2);
            EXPECT_EQ(v[3], 1);
            talkHandle = v[1];
            EXPECT_EQ(got.alarm.back()[0], m_user);
            alarmHandle = got.alarm.back()[1];
        }
        if (refuse != 0) {
            EXPECT_TRUE(Closed(talk));
            EXPECT_TRUE(Closed(chan));
            EXPECT_TRUE(usertest::WaitUntil([&] {
                return moduleSessions(ModuleParams::VoiceTalk.id) == 0 && moduleSessions(ModuleParams::Alarm.id) == 0;
            }));
            continue;
        }
        // Taken: both run on their connections, which stay open, until stopped.
        EXPECT_EQ(moduleSessions(ModuleParams::VoiceTalk.id), 1);
        EXPECT_EQ(moduleSessions(ModuleParams::Alarm.id), 1);
        EXPECT_FALSE(Closed(talk, 500));
        EXPECT_EQ(StopVoiceCom(talkHandle), 0);
        EXPECT_EQ(GetAlarmEngineInstance()->CloseAlarmChan(alarmHandle), 0);
        EXPECT_TRUE(Closed(talk));
        EXPECT_TRUE(Closed(chan));
        EXPECT_EQ(moduleSessions(ModuleParams::VoiceTalk.id), 0);
        EXPECT_EQ(moduleSessions(ModuleParams::Alarm.id), 0);
    }
    GetGlobalCtrl()->SetPushModeParam(PUSH_MODE_PARAM{});
    MsgCallBack_SetVoiceResponseCallBack(nullptr, nullptr);
    MsgCallBack_SetAlarmSetupResponseCallBack(nullptr, nullptr);
}

// A playback by time the device opens: the request's times reach the response
// callback's record in host order, and the taken playback runs on the connection.
TEST_F(PushServices, APlaybackByTimeRunsOnTheConnectionTheDeviceOpens)
{
    struct Taken {
        std::mutex lock;
        std::vector<std::pair<int32_t, VOD_PASSIVE_REQUEST>> list;
        int32_t refuse = 0;
    };
    static Taken taken;
    MsgCallBack_SetPlaybackResponseCallBack(
        [](int32_t user, int32_t handle, void* record, void*) -> int32_t {
            std::lock_guard<std::mutex> g(taken.lock);
            VOD_PASSIVE_REQUEST r;
            std::memcpy(&r, record, sizeof r);
            taken.list.emplace_back(handle, r);
            (void)user;
            return taken.refuse;
        },
        nullptr);
    Bytes c(96, 0);
    simdev::PutBe32(&c[0], uint32_t(m_user));
    simdev::PutBe16(&c[4], 5);
    const uint16_t start[6] = {2026, 12, 16, 8, 30, 0};
    const uint16_t stop[6] = {2026, 12, 16, 9, 0, 59};
    for (int i = 0; i < 6; ++i) {
        simdev::PutBe16(&c[8 + 2 * i], start[i]);
        simdev::PutBe16(&c[20 + 2 * i], stop[i]);
    }
    simdev::PutBe32(&c[60], 123456);
    simdev::PutBe32(&c[64], 0xA1);
    simdev::PutBe32(&c[80], 0xB2);  // heads above version 1 carry it
    simdev::PutBe32(&c[88], 0xC3);
    auto sessions = [] {
        int32_t n = -1;
        GetUserCtrl()->GetModuleSessionTotal(ModuleParams::VOD.id, &n);
        return n;
    };
    CNetVODEngine* e = GetNetVODEngineInstance();
    for (int32_t refuse : {1, 0}) {
        SCOPED_TRACE(refuse);
        taken.refuse = refuse;
        const uint64_t conn = Open(simdev::MakePushMessage(0x30102, c));
        ASSERT_TRUE(WaitAnswer(conn));
        EXPECT_EQ(Answers(conn)[0].push.byte6, refuse != 0 ? 4 : 1);
        std::pair<int32_t, VOD_PASSIVE_REQUEST> r;
        {
            std::lock_guard<std::mutex> g(taken.lock);
            ASSERT_EQ(taken.list.size(), size_t(2 - refuse));
            r = taken.list.back();
        }
        EXPECT_EQ(r.second.dwType, 2u);
        EXPECT_EQ(r.second.dwCommand, 0x30102u);
        EXPECT_EQ(r.second.lUserID, m_user);
        EXPECT_EQ(r.second.dwFileSize, 123456u);
        EXPECT_EQ(r.second.dwInfoA, 0xA1u);
        EXPECT_EQ(r.second.dwInfoB, 0xC3u);
        VOD_TARGET_BY_TIME t;
        std::memcpy(&t, r.second.byTarget, sizeof t);
        EXPECT_EQ(t.lChannel, 5);
        EXPECT_EQ(t.struStart.dwYear, 2026u);
        EXPECT_EQ(t.struStart.dwHour, 8u);
        EXPECT_EQ(t.struStart.dwMinute, 30u);
        EXPECT_EQ(t.struStop.dwHour, 9u);
        EXPECT_EQ(t.struStop.dwSecond, 59u);
        EXPECT_EQ(t.dwWordA, 0xB2u);
        if (refuse != 0) {
            EXPECT_TRUE(Closed(conn));
            EXPECT_TRUE(usertest::WaitUntil([&] { return sessions() == 0; }));
            continue;
        }
        EXPECT_EQ(sessions(), 1);
        EXPECT_FALSE(Closed(conn, 500));
        EXPECT_EQ(e->StopPlayBack(r.first), 0);
        e->Fini();
        EXPECT_TRUE(Closed(conn));
        EXPECT_EQ(sessions(), 0);
    }
    MsgCallBack_SetPlaybackResponseCallBack(nullptr, nullptr);
}

// A playback by name the device opens: the name, the figures and the stream
// header reach the response callback's record, and the taken playback runs on
// the connection until it is stopped.
TEST_F(PushServices, APlaybackByNameRunsOnTheConnectionTheDeviceOpens)
{
    struct Taken {
        std::mutex lock;
        std::vector<std::pair<int32_t, VOD_PASSIVE_REQUEST>> list;
    };
    static Taken taken;
    MsgCallBack_SetPlaybackResponseCallBack(
        [](int32_t, int32_t handle, void* record, void*) -> int32_t {
            std::lock_guard<std::mutex> g(taken.lock);
            VOD_PASSIVE_REQUEST r;
            std::memcpy(&r, record, sizeof r);
            taken.list.emplace_back(handle, r);
            return 0;
        },
        nullptr);
    const char name[] = "ch01_00000000012000000";
    Bytes header(40);
    for (size_t i = 0; i < header.size(); ++i)
        header[i] = uint8_t(0x40 + i);
    Bytes c(120 + header.size() + 4, 0);  // heads above version 1 carry a word after the header
    simdev::PutBe32(&c[0], uint32_t(m_user));
    std::memcpy(&c[4], name, sizeof name - 1);
    simdev::PutBe32(&c[104], 654321);
    simdev::PutBe32(&c[108], 0xA1);
    simdev::PutBe32(&c[112], 0xC3);
    simdev::PutBe16(&c[116], uint16_t(header.size()));
    std::copy(header.begin(), header.end(), c.begin() + 120);
    auto sessions = [] {
        int32_t n = -1;
        GetUserCtrl()->GetModuleSessionTotal(ModuleParams::VOD.id, &n);
        return n;
    };
    const uint64_t conn = Open(simdev::MakePushMessage(0x30101, c));
    ASSERT_TRUE(WaitAnswer(conn));
    EXPECT_EQ(Answers(conn)[0].push.byte6, 1);
    std::pair<int32_t, VOD_PASSIVE_REQUEST> r;
    {
        std::lock_guard<std::mutex> g(taken.lock);
        ASSERT_EQ(taken.list.size(), 1u);
        r = taken.list.back();
    }
    EXPECT_EQ(r.second.dwType, 1u);
    EXPECT_EQ(r.second.dwCommand, 0x30101u);
    EXPECT_EQ(r.second.lUserID, m_user);
    EXPECT_EQ(r.second.dwFileSize, 654321u);
    EXPECT_EQ(r.second.dwInfoA, 0xA1u);
    EXPECT_EQ(r.second.dwInfoB, 0xC3u);
    EXPECT_EQ(0, std::memcmp(r.second.byTarget, name, sizeof name - 1));
    EXPECT_EQ(r.second.dwHeaderLen, header.size());
    EXPECT_EQ(0, std::memcmp(r.second.byHeader, header.data(), header.size()));
    EXPECT_EQ(sessions(), 1);
    EXPECT_FALSE(Closed(conn, 500));
    CNetVODEngine* e = GetNetVODEngineInstance();
    EXPECT_EQ(e->StopPlayBack(r.first), 0);
    e->Fini();
    EXPECT_TRUE(Closed(conn));
    EXPECT_EQ(sessions(), 0);
    MsgCallBack_SetPlaybackResponseCallBack(nullptr, nullptr);
}

}  // namespace
