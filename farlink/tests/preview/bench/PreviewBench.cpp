// farlink_preview_bench: N live views through the engine, callbacks only, from
// one simulated device on 127.0.0.2, beside the plain epoll reader of the link
// benchmark over as many streams of the same device.
//   loss: bytes and CRC-32 of every view's callbacks against what the device
//         sent on its connection
//   CPU:  processor time of the SDK's threads (the completion workers run the
//         receive callbacks) per channel, and the plain reader's
// Usage: farlink_preview_bench [VIEWS, default 256] [SECONDS, default 60]
//        [BYTES PER SECOND, default 250000 (2 Mbit/s)]
// Not measured here yet: UDP views, soft players decoding, the reconnection figure.
#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <map>
#include <string>
#include <mutex>
#include <thread>
#include <unistd.h>
#include <vector>

#include "AsyncStreams.h"
#include "Crc32.h"
#include "Device.h"
#include "Profile.h"
#include "Script.h"
#include "base/globalcontrol/GlobalCtrl.h"
#include "base/globalcontrol/LastError.h"
#include "base/usercontrol/Logonoff.h"
#include "base/usercontrol/UserCtrl.h"
#include "module/preview/PreviewEngine.h"

namespace {

const size_t kChunk = 8192;

struct View {
    std::atomic<uint64_t> bytes{0};
    uint32_t crc = 0;  // written by the view's receive callbacks, one at a time
    static void Callback(int32_t, uint32_t type, uint8_t* buffer, uint32_t size, uintptr_t user)
    {
        View* v = reinterpret_cast<View*>(user);
        if (type == 2) {
            v->crc = simdev::Crc32Update(v->crc, buffer, size);
            v->bytes += size;
        }
    }
};

double ThreadsCpuOf(const std::vector<int>& tids)
{
    static const double tick = static_cast<double>(sysconf(_SC_CLK_TCK));
    double sum = 0;
    for (int tid : tids) {
        char path[64];
        std::snprintf(path, sizeof path, "/proc/self/task/%d/stat", tid);
        FILE* f = std::fopen(path, "r");
        if (f == nullptr) {
            continue;
        }
        char line[1024];
        size_t n = std::fread(line, 1, sizeof line - 1, f);
        std::fclose(f);
        line[n] = 0;
        const char* p = std::strrchr(line, ')');
        unsigned long ut = 0, st = 0;
        if (p != nullptr && std::sscanf(p + 2, "%*c %*d %*d %*d %*d %*d %*u %*u %*u %*u %*u %lu %lu", &ut, &st) == 2) {
            sum += (ut + st) / tick;
        }
    }
    return sum;
}

} // namespace

int main(int argc, char** argv)
{
    const int count = argc > 1 ? std::atoi(argv[1]) : 256;
    const double seconds = argc > 2 ? std::atof(argv[2]) : 60;
    const uint64_t rate = argc > 3 ? std::strtoull(argv[3], nullptr, 10) : 250000;
    if (GetGlobalCtrl()->InitSDK() != 0) {
        std::fprintf(stderr, "InitSDK failed\n");
        return 1;
    }
    // The SDK's threads before the device exists: the receive callbacks run on them.
    const std::vector<int> sdkTids = ThreadIds();
    simdev::DeviceOptions o;
    std::string error;
    if (!simdev::ParseProfile("base old\naccount benchuser benchpw1\n", o.profile, error)) {
        std::fprintf(stderr, "profile: %s\n", error.c_str());
        return 1;
    }
    o.udp = false;
    o.maxConnections = 8192;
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
    const uint64_t chunks = std::max<uint64_t>(1, static_cast<uint64_t>(rate * seconds / kChunk));
    simdev::Rule keep;
    keep.command = 0x30006;
    keep.anySession = true;
    keep.reply.none = true;
    dev.GetScript().Add(keep);
    simdev::Rule r;
    r.command = 0x30000;
    r.anySession = true;
    simdev::Bytes reply(45, 0);
    simdev::PutBe32(&reply[0], 40);
    reply[44] = 1;
    r.reply = simdev::ReplySpec::Status(1, reply);
    r.stream.kind = simdev::StreamKind::Raw;
    r.stream.chunkSize = kChunk;
    r.stream.rate = rate;
    r.stream.chunks = chunks;
    dev.GetScript().Add(r);

    CNetPreviewEngine* engine = GetNetPreviewEngineInstance();
    std::vector<View> views(count);
    std::vector<int32_t> handles(count, -1);
    const double cpu0 = ThreadsCpuOf(sdkTids);
    const auto t0 = std::chrono::steady_clock::now();
    int started = 0;
    for (int i = 0; i < count; ++i) {
        PREVIEW_PARA p{};
        p.lUserID = user;
        p.lChannel = 1;
        p.bBlocked = 1;
        p.fnDataCallBack = &View::Callback;
        p.dwUser = reinterpret_cast<uintptr_t>(&views[i]);
        engine->Init();
        if (engine->PreviewStart(&p, &handles[i]) == 0) {
            ++started;
        } else {
            std::fprintf(stderr, "view %d did not start: %u\n", i, GetLastErrorNumber());
        }
    }
    const uint64_t want = chunks * kChunk;
    const auto deadline = t0 + std::chrono::duration<double>(seconds * 1.5 + 30);
    for (;;) {
        uint64_t done = 0;
        for (const View& v : views) {
            done += v.bytes.load() >= want;
        }
        if (done >= static_cast<uint64_t>(started) || std::chrono::steady_clock::now() > deadline) {
            break;
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(100));
    }
    const double elapsed = std::chrono::duration<double>(std::chrono::steady_clock::now() - t0).count();
    const double cpu = ThreadsCpuOf(sdkTids) - cpu0;
    // Every view's bytes and CRC against one connection's totals of the device.
    std::map<std::pair<uint64_t, uint32_t>, int> sent;
    uint64_t sentBytes = 0;
    for (const auto& t : dev.AllStreamTotals()) {
        ++sent[{t.second.bytes, t.second.crc}];
        sentBytes += t.second.bytes;
    }
    uint64_t gotBytes = 0;
    int matched = 0;
    for (const View& v : views) {
        gotBytes += v.bytes.load();
        auto it = sent.find({v.bytes.load(), v.crc});
        if (it != sent.end() && it->second > 0) {
            --it->second;
            ++matched;
        }
    }
    for (int i = 0; i < count; ++i) {
        if (handles[i] >= 0) {
            engine->PreviewStop(handles[i]);
        }
    }
    std::printf("live views over private TCP: %d of %d started, %.1f Mbit/s each, %.0f s of stream (%.1f s taken)\n",
                started, count, rate * 8 / 1e6, seconds, elapsed);
    std::printf("  lost %lld bytes; %d of %d views equal the device's bytes and CRC\n",
                static_cast<long long>(sentBytes) - static_cast<long long>(gotBytes), matched, started);
    std::printf("  SDK threads' CPU %.2f s, %.2f ms per channel per second of stream\n", cpu,
                started > 0 ? cpu * 1e3 / started / seconds : 0.0);
    GetUserCtrl()->DelUser(user);
    // The plain reader of the same number of streams from the same device.
    std::printf("the link benchmark's figure for as many streams, with its plain epoll reader:\n");
    RunAsyncStreamFigures(dev, sdkTids, count, seconds, rate);
    GetGlobalCtrl()->FiniSDK();
    return matched == started && started == count ? 0 : 2;
}
