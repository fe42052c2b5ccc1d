// The passive decode engine's bound through the exports: 512 sessions open on
// the simulated decoder at once, the next start refused, all closed after.
// The program runs on the real time base: at the fast one of the other passive
// tests, 512 session threads tick every millisecond and a quiet link counts as
// lost within a fraction of a second, so under that load starts time out and
// sessions link again. Starts and stops run from several threads.
#include <algorithm>
#include <atomic>
#include <cstring>
#include <thread>
#include <vector>

#include "Channels.h"
#include "ExportTestSupport.h"
#include "FlkMatrixDecode.h"
#include "Jobs.h"

using namespace exporttest;

namespace {

const uint32_t kDecodeStart = 0x40538, kDecodeStop = 0x40539;
const int kSessions = 512;
const int kStarters = 8;

class PassiveBound : public Started {};

}  // namespace

TEST_F(PassiveBound, The513thPassiveDecodeSessionGives46)
{
    simdev::DeviceOptions o = Options(std::string("base cipher\nbody-length 84\nbyte 64 64\n") + kAccount);
    o.tcp6 = false;
    o.maxConnections = kSessions + 64;
    simdev::Device dev(o);
    auto log = std::make_shared<simdev::UploadLog>();
    simdev::PassiveSinkSpec spec;
    spec.keepData = false;
    simdev::Rule accept = simdev::AnyBodyJobRule(kDecodeStart, {});
    accept.reply = simdev::ReplySpec::Status(1);
    accept.content = simdev::ContentKind::Channel;
    accept.channel = simdev::PassiveDecodeSink(log, spec);
    accept.anySession = true;
    dev.GetScript().Add(accept);
    dev.GetScript().Add(simdev::AnyBodyJobRule(kDecodeStop, {}));
    const int32_t user = FLK_Login_V30("127.0.0.2", dev.TcpPort(), kUser, kPassword, nullptr);
    ASSERT_GE(user, 0) << FLK_GetLastError();
    const size_t idle = dev.OpenConnections();

    FLK_PASSIVE_LINK_PARAM p;
    std::memset(&p, 0, sizeof p);
    p.wPassivePort = 8000;
    std::strcpy(p.sAddress, "192.168.1.2");
    // Started from several threads: the sessions' threads are made in parallel.
    std::vector<int32_t> handles(kSessions, -1);
    std::vector<uint32_t> errors(kSessions, 0);
    std::vector<std::thread> starters;
    for (int t = 0; t < kStarters; ++t) {
        starters.emplace_back([&, t] {
            FLK_PASSIVE_LINK_PARAM mine = p;
            for (int i = t; i < kSessions; i += kStarters) {
                handles[i] = FLK_MatrixStartPassiveDecode(user, uint32_t(i % 16 + 1), &mine);
                errors[i] = handles[i] < 0 ? FLK_GetLastError() : 0;
            }
        });
    }
    for (std::thread& t : starters) {
        t.join();
    }
    std::vector<int32_t> open;
    for (int i = 0; i < kSessions; ++i) {
        if (handles[i] < 0) {
            ADD_FAILURE() << "start " << i << " failed with " << errors[i];
        } else {
            open.push_back(handles[i]);
        }
    }
    std::sort(open.begin(), open.end());
    EXPECT_EQ(size_t(kSessions), open.size());
    EXPECT_TRUE(std::adjacent_find(open.begin(), open.end()) == open.end()) << "a handle given twice";
    EXPECT_EQ(size_t(open.size()), log->Count()) << "each start asked the device once";
    EXPECT_GE(dev.OpenConnections(), open.size()) << "every session holds its own link";

    if (open.size() == size_t(kSessions)) {
        EXPECT_EQ(-1, FLK_MatrixStartPassiveDecode(user, 1, &p));
        EXPECT_EQ(46u, FLK_GetLastError());
        EXPECT_EQ(size_t(kSessions), log->Count()) << "the refused start sent nothing";
    }
    // Each session still carries data.
    char block[64] = {};
    EXPECT_EQ(TRUE, FLK_MatrixSendData(open.front(), block, sizeof block)) << FLK_GetLastError();
    EXPECT_EQ(TRUE, FLK_MatrixSendData(open.back(), block, sizeof block)) << FLK_GetLastError();

    std::atomic<int> stopFailed{0};
    std::vector<std::thread> stoppers;
    for (int t = 0; t < kStarters; ++t) {
        stoppers.emplace_back([&, t] {
            for (size_t i = size_t(t); i < open.size(); i += kStarters) {
                if (FLK_MatrixStopPassiveDecode(open[i]) != TRUE) {
                    ++stopFailed;
                }
            }
        });
    }
    for (std::thread& t : stoppers) {
        t.join();
    }
    EXPECT_EQ(0, stopFailed.load());
    EXPECT_EQ(open.size(), RequestsFor(dev, kDecodeStop).size());
    EXPECT_TRUE(WaitUntil([&] { return dev.OpenConnections() <= idle; })) << dev.OpenConnections() << " links left";
    // All closed: a slot is free again.
    const int32_t again = FLK_MatrixStartPassiveDecode(user, 1, &p);
    EXPECT_GE(again, 0) << FLK_GetLastError();
    if (again >= 0) {
        EXPECT_EQ(TRUE, FLK_MatrixStopPassiveDecode(again));
    }
    EXPECT_EQ(TRUE, FLK_Logout(user));
}
