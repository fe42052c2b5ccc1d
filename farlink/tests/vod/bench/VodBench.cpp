// Benchmark program (not a test): one object served by the simulated device
// over loopback, fetched three ways in the same run into tmpfs: a playback
// download by name into a save file, a download session, and a plain socket
// copy of the same bytes from the same device. Reports MB/s and CPU time per
// MB of each; the goal for the first two is 80 % of the plain copy.
//
//   farlink_vod_bench [MiB [rounds]]     (default 1024 MiB, 3 rounds)
#include <sys/resource.h>
#include <sys/socket.h>
#include <netinet/in.h>
#include <arpa/inet.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <thread>

#include "Device.h"
#include "LoginTestSupport.h"
#include "Objects.h"
#include "UserTableTestSupport.h"
#include "base/globalcontrol/GlobalCtrl.h"
#include "base/protocol/WireHeads.h"
#include "module/download/DownloadSession.h"
#include "module/vod/VodEngine.h"

namespace {

double CpuSeconds()
{
    rusage u;
    getrusage(RUSAGE_SELF, &u);
    return double(u.ru_utime.tv_sec + u.ru_stime.tv_sec) + double(u.ru_utime.tv_usec + u.ru_stime.tv_usec) / 1e6;
}

struct Result {
    double seconds = 0;
    double cpu = 0;
    bool ok = false;
};

void Report(const char* what, const Result& r, double mb, double plainRate)
{
    const double rate = r.seconds > 0 ? mb / r.seconds : 0;
    std::printf("%-34s %s %8.1f MB/s  %7.3f ms CPU/MB", what, r.ok ? "  " : "!!", rate, 1000.0 * r.cpu / mb);
    if (plainRate > 0) {
        std::printf("  %5.1f %% of the plain copy", 100.0 * rate / plainRate);
    }
    std::printf("\n");
}

template <class F>
Result Measure(F&& run)
{
    Result r;
    const double cpu = CpuSeconds();
    const auto t0 = std::chrono::steady_clock::now();
    r.ok = run();
    r.seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - t0).count();
    r.cpu = CpuSeconds() - cpu;
    return r;
}

bool WaitFor(const std::function<bool()>& done)
{
    return usertest::WaitUntil(done, 600000);
}

// The plain copy: one socket, the request head, then every byte read into the file.
bool PlainCopy(uint16_t port, uint32_t command, size_t expected, const std::string& path)
{
    int s = socket(AF_INET, SOCK_STREAM, 0);
    sockaddr_in a{};
    a.sin_family = AF_INET;
    a.sin_port = htons(port);
    inet_pton(AF_INET, "127.0.0.2", &a.sin_addr);
    if (s < 0 || connect(s, reinterpret_cast<sockaddr*>(&a), sizeof a) != 0) {
        return false;
    }
    REQ_HEAD_FIELDS f{};
    uint8_t head[128];
    const uint32_t n = WriteCmdReqHead(head, command, 0, f);
    if (send(s, head, n, MSG_NOSIGNAL) != ssize_t(n)) {
        close(s);
        return false;
    }
    FILE* out = std::fopen(path.c_str(), "wb");
    std::vector<uint8_t> buf(1 << 20);
    size_t got = 0;
    for (;;) {
        ssize_t r = recv(s, buf.data(), buf.size(), 0);
        if (r <= 0) {
            break;
        }
        std::fwrite(buf.data(), 1, size_t(r), out);
        got += size_t(r);
        if (got >= expected) {
            break;
        }
    }
    std::fclose(out);
    close(s);
    return got >= expected;
}

} // namespace

int main(int argc, char** argv)
{
    const size_t mib = argc > 1 ? size_t(std::strtoul(argv[1], nullptr, 10)) : 1024;
    const int rounds = argc > 2 ? std::max(1, std::atoi(argv[2])) : 3;
    const size_t size = mib << 20;
    const std::string dir = "/dev/shm";
    if (GetGlobalCtrl()->InitSDK() != 0) {
        return 1;
    }
    simdev::DeviceOptions o = logintest::Options("base old\n" + std::string(usertest::kAccount));
    o.keepBytes = false;
    simdev::Device dev(o);
    const int32_t user = usertest::LoginUser("127.0.0.2", dev.TcpPort());
    if (user < 0) {
        std::fprintf(stderr, "login failed\n");
        return 1;
    }
    simdev::DownloadObject object = simdev::MakeDownloadObject(1, size, 1);
    const simdev::Bytes messages = simdev::DataMessages(object.content, 65536, true);
    const double mb = double(size) / 1e6;

    // The same framed bytes three ways: the plain copy reads the reply head and the messages.
    dev.GetScript().Add(simdev::DownloadRule(object, 0, messages));
    dev.GetScript().Add(simdev::PlaybackRule(0x30101, {}, simdev::NameAnswer(uint32_t(size), {}, 0)));
    dev.GetScript().Add(simdev::StreamOnStart(messages));
    dev.GetScript().Add(simdev::SilentCommand(0x30109));
    const size_t plainBytes = 16 + 4 + messages.size();

    auto plainRun = [&] { return PlainCopy(dev.TcpPort(), object.command, plainBytes, dir + "/vodbench.plain"); };
    auto sessionRun = [&] {
        DownloadEngineInit();
        int32_t h = -1;
        if (StartDownload(user, 1, nullptr, 0, (dir + "/vodbench.download").c_str(), &h) != 0) {
            return false;
        }
        uint32_t state = 0;
        const bool ok = WaitFor([&] { return GetDownloadState(h, &state) == 0 && state != DOWNLOAD_RUNNING; }) &&
                        state == DOWNLOAD_FINISHED;
        StopDownload(h);
        return ok;
    };
    auto playbackRun = [&] {
        CNetVODEngine* e = GetNetVODEngineInstance();
        e->Init();
        VOD_REQUEST r{};
        r.dwType = 3;
        r.dwCommand = 0x30101;
        r.lUserID = user;
        std::snprintf(r.struTarget.szFileName, sizeof r.struTarget.szFileName, "%s", "bench");
        int32_t h = -1;
        if (e->PlayBackStart(&r, &h) != 0 || e->PlayBackSaveData(h, (dir + "/vodbench.playback").c_str()) != 0 ||
            e->PlayStart(h, 0, nullptr) != 0) {
            return false;
        }
        uint32_t pos = 0;
        const bool ok = WaitFor([&] { return e->GetPlayPos(h, &pos) == 0 && pos >= 100; }) && pos == 100;
        e->StopPlayBack(h);
        return ok;
    };

    // On a shared machine one run says more about the neighbours than about
    // the code: the three ways take turns for a few rounds, and each is
    // reported by its fastest round.
    const char* names[3] = {"plain socket copy", "download session", "playback download into a save file"};
    Result best[3];
    bool ok = true;
    for (int round = 0; round < rounds; ++round) {
        const Result got[3] = {Measure(plainRun), Measure(sessionRun), Measure(playbackRun)};
        std::printf("round %d:", round + 1);
        for (int i = 0; i < 3; ++i) {
            ok = ok && got[i].ok;
            std::printf("  %7.1f", got[i].seconds > 0 ? mb / got[i].seconds : 0.0);
            if (round == 0 || (got[i].ok && got[i].seconds < best[i].seconds)) {
                best[i] = got[i];
            }
        }
        std::printf(" MB/s\n");
        for (const char* f : {"vodbench.plain", "vodbench.download", "vodbench.playback"}) {
            std::remove((dir + "/" + f).c_str());
        }
    }

    std::printf("object of %zu MiB over loopback into %s, best of %d rounds\n", mib, dir.c_str(), rounds);
    const double plainRate = best[0].seconds > 0 ? mb / best[0].seconds : 0;
    for (int i = 0; i < 3; ++i) {
        Report(names[i], best[i], mb, i == 0 ? 0 : plainRate);
    }
    GetUserCtrl()->DelUser(user);
    GetGlobalCtrl()->FiniSDK();
    return ok ? 0 : 1;
}
