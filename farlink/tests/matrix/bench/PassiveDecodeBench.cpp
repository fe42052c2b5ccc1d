// farlink_passive_decode_bench: passive decode of blocks of 262143 bytes (the
// largest a send takes) without the handshake to the simulated decoder on
// 127.0.0.2, beside a plain socket that sends the same bytes to the same device
// in the same run. Each figure runs from the first send until the device has
// read every byte; the figures alternate for a number of rounds, and the
// medians are compared, so that a loaded machine weighs on all alike. A third
// figure sends the plain socket's bytes in pieces of the module's chunk size
// (10240 bytes), which tells the cost of the chunking from the module's own.
// Usage: farlink_passive_decode_bench [BLOCKS PER ROUND, default 1000] [ROUNDS, default 5]
#include <arpa/inet.h>
#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <memory>
#include <netinet/in.h>
#include <string>
#include <sys/socket.h>
#include <thread>
#include <unistd.h>
#include <vector>

#include "Channels.h"
#include "Device.h"
#include "Profile.h"
#include "Script.h"
#include "base/globalcontrol/GlobalCtrl.h"
#include "base/globalcontrol/LastError.h"
#include "base/usercontrol/Logonoff.h"
#include "base/usercontrol/UserCtrl.h"
#include "module/matrix/PassiveDecodeSession.h"

namespace {

const uint32_t kBlock = kPassiveDecodeBlockMax - 1;

double Seconds(std::chrono::steady_clock::time_point a, std::chrono::steady_clock::time_point b)
{
    return std::chrono::duration<double>(b - a).count();
}

// Every byte of block, blocks times, in sends of at most piece bytes.
bool PlainSend(int s, const std::vector<uint8_t>& block, int blocks, size_t piece)
{
    for (int i = 0; i < blocks; ++i) {
        size_t done = 0;
        while (done < block.size()) {
            const ssize_t n = send(s, block.data() + done, std::min(piece, block.size() - done), MSG_NOSIGNAL);
            if (n <= 0) {
                return false;
            }
            done += static_cast<size_t>(n);
        }
    }
    return true;
}

bool WaitReceived(simdev::Device& dev, uint64_t target)
{
    for (int i = 0; i < 600000; ++i) {
        if (dev.GetRecorder().TotalReceived() >= target) {
            return true;
        }
        std::this_thread::sleep_for(std::chrono::microseconds(100));
    }
    return false;
}

} // namespace

int main(int argc, char** argv)
{
    const int blocks = argc > 1 ? std::atoi(argv[1]) : 1000;
    const int rounds = argc > 2 ? std::max(1, std::atoi(argv[2])) : 5;
    if (GetGlobalCtrl()->InitSDK() != 0) {
        std::fprintf(stderr, "InitSDK failed\n");
        return 1;
    }
    simdev::DeviceOptions o;
    std::string error;
    if (!simdev::ParseProfile("base old\naccount benchuser benchpw1\n", o.profile, error)) {
        std::fprintf(stderr, "profile: %s\n", error.c_str());
        return 1;
    }
    o.udp = false;
    o.keepBytes = false;
    simdev::Device dev(o);
    XRT_ADDR_T addr;
    XRT_MakeAddrByString(XRT_AF_INET, "127.0.0.2", dev.TcpPort(), &addr);
    USER_LOGIN_DATA d{};
    d.struDevAddr = addr;
    std::snprintf(d.sUserName, sizeof d.sUserName, "benchuser");
    std::snprintf(d.sPassword, sizeof d.sPassword, "benchpw1");
    FLK_DEVICE_INFO info{};
    LOGIN_STREAM_PROTOCOL stream = {0, 0};
    int32_t user = -1;
    if (LogonDev(&d.struDevAddr, d.sUserName, d.sPassword, &info, &d.dwDevUserID, &d.dwDevVersion, &stream) != 0 ||
        GetUserCtrl()->AddUser(&d, &user, 0) != 0) {
        std::fprintf(stderr, "login failed: %u\n", GetLastErrorNumber());
        return 1;
    }
    auto log = std::make_shared<simdev::UploadLog>();
    simdev::PassiveSinkSpec spec;
    spec.handshake = false;
    spec.keepData = false;
    simdev::Rule decoder;
    decoder.command = kPassiveDecodeStartCommand;
    decoder.anySession = true;
    decoder.reply = simdev::ReplySpec::Status(1);
    decoder.reply.value = 1;  // no handshake
    decoder.content = simdev::ContentKind::Channel;
    decoder.channel = simdev::PassiveDecodeSink(log, spec);
    dev.GetScript().Add(decoder);
    // The plain socket's bytes: its first read is taken as a refused head, the rest goes to the sink.
    simdev::Rule plain;
    plain.malformed = true;
    plain.reply.none = true;
    plain.content = simdev::ContentKind::Channel;
    plain.channel = simdev::PassiveDecodeSink(log, spec);
    dev.GetScript().Add(plain);
    simdev::Rule stop;
    stop.command = kPassiveDecodeStopCommand;
    stop.anySession = true;
    dev.GetScript().Add(stop);

    std::vector<uint8_t> block(kBlock);
    for (size_t i = 0; i < block.size(); ++i) {
        block[i] = static_cast<uint8_t>(i * 7 + (i >> 8));
    }
    const uint64_t total = static_cast<uint64_t>(kBlock) * static_cast<uint64_t>(blocks);

    int s = socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    sockaddr_in a{};
    a.sin_family = AF_INET;
    a.sin_port = htons(dev.TcpPort());
    inet_pton(AF_INET, "127.0.0.2", &a.sin_addr);
    if (s < 0 || connect(s, reinterpret_cast<sockaddr*>(&a), sizeof a) != 0) {
        std::fprintf(stderr, "plain connect failed\n");
        return 1;
    }
    CPassiveDecodeEngine* e = GetPassiveDecodeEngineInstance();
    e->Init();
    FLK_PASSIVEDECODE_PARAM p = {};
    p.wPort = 8000;
    std::snprintf(p.sIpV4, sizeof p.sIpV4, "127.0.0.1");
    int32_t h = -1;
    if (e->StartPassiveDecode(user, 1, &p, &h) != 0) {
        std::fprintf(stderr, "start failed: %u\n", GetLastErrorNumber());
        return 1;
    }
    std::vector<double> plainMBs, chunkedMBs, passiveMBs;
    for (int round = 0; round < rounds; ++round) {
        // Plain socket send, whole blocks, then in chunks.
        uint64_t base = 0;
        std::chrono::steady_clock::time_point t0, t1;
        for (std::vector<double>* figures : {&plainMBs, &chunkedMBs}) {
            base = dev.GetRecorder().TotalReceived();
            t0 = std::chrono::steady_clock::now();
            if (!PlainSend(s, block, blocks, figures == &plainMBs ? block.size() : kPassiveDecodeChunk)) {
                std::fprintf(stderr, "plain send failed\n");
                return 1;
            }
            if (!WaitReceived(dev, base + total)) {
                std::fprintf(stderr, "plain: the device did not read everything\n");
                return 1;
            }
            t1 = std::chrono::steady_clock::now();
            figures->push_back(static_cast<double>(total) / 1e6 / Seconds(t0, t1));
        }

        // Passive decode.
        base = dev.GetRecorder().TotalReceived();
        t0 = std::chrono::steady_clock::now();
        for (int i = 0; i < blocks; ++i) {
            if (e->SendData(h, block.data(), kBlock) != 0) {
                std::fprintf(stderr, "send %d failed: %u\n", i, GetLastErrorNumber());
                return 1;
            }
        }
        if (!WaitReceived(dev, base + total)) {
            std::fprintf(stderr, "passive decode: the device did not read everything\n");
            return 1;
        }
        t1 = std::chrono::steady_clock::now();
        passiveMBs.push_back(static_cast<double>(total) / 1e6 / Seconds(t0, t1));
        std::printf("round %d: plain %.1f MB/s, plain in chunks %.1f MB/s, passive decode %.1f MB/s\n", round + 1,
                    plainMBs.back(), chunkedMBs.back(), passiveMBs.back());
    }
    close(s);
    e->StopPassiveDecode(h);
    std::sort(plainMBs.begin(), plainMBs.end());
    std::sort(passiveMBs.begin(), passiveMBs.end());
    std::sort(chunkedMBs.begin(), chunkedMBs.end());
    const double plainMedian = plainMBs[plainMBs.size() / 2];
    const double chunkedMedian = chunkedMBs[chunkedMBs.size() / 2];
    const double passiveMedian = passiveMBs[passiveMBs.size() / 2];

    std::printf("%d rounds of %d blocks of %u bytes (%.1f MB each)\n", rounds, blocks, kBlock,
                static_cast<double>(total) / 1e6);
    std::printf("plain socket send: %.1f MB/s (median)\n", plainMedian);
    std::printf("plain in chunks:   %.1f MB/s (median; %.0f %% of plain)\n", chunkedMedian,
                100.0 * chunkedMedian / plainMedian);
    std::printf("passive decode:    %.1f MB/s (median; %.0f %% of plain; goal 80 %%; %.0f %% of plain in chunks)\n",
                passiveMedian, 100.0 * passiveMedian / plainMedian, 100.0 * passiveMedian / chunkedMedian);
    GetUserCtrl()->DelUser(user);
    return 0;
}
