// Broadcast benchmark (a program, not a test): 100 members on the simulated
// device on loopback, the own audio path capturing a file at real-time pace.
// Reports the CPU time per member and the delay from a capture block to its
// frame reaching each member's device (median and 99th percentile).
#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <map>
#include <mutex>
#include <sys/resource.h>
#include <thread>
#include <vector>

#include "../../protocol/LinkTestSupport.h"
#include "../../usercontrol/UserTableTestSupport.h"
#include "base/globalcontrol/GlobalCtrl.h"
#include "base/usercontrol/UserCtrl.h"
#include "export/include/FarlinkApi.h"
#include "module/voice/VoiceCastSession.h"

namespace {

// Held by OnBlock while it appends a stamp and by main while it pairs the stamps with frame
// arrivals.
std::mutex g_lock;
std::vector<int64_t> g_blockTimes;

// Stamps the moment a block is handed over. Main subtracts these stamps from the recorder's
// timeNs, so both have to come from the same clock.
void OnBlock(const char*, uint32_t, void*)
{
    std::lock_guard<std::mutex> g(g_lock);
    g_blockTimes.push_back(simdev::MonotonicNs());
}

// User plus system time of the whole process, so work the simulated device does inside this
// process counts towards the figure per member as well.
double CpuSeconds()
{
    rusage u{};
    getrusage(RUSAGE_SELF, &u);
    return u.ru_utime.tv_sec + u.ru_stime.tv_sec + (u.ru_utime.tv_usec + u.ru_stime.tv_usec) / 1e6;
}

}  // namespace

int main(int argc, char** argv)
{
    const int members = argc > 1 ? std::atoi(argv[1]) : 100;
    const int seconds = argc > 2 ? std::atoi(argv[2]) : 5;
    const char* source = std::getenv("SUITE_SOUND_SOURCE");
    if (source == nullptr) {
        std::fprintf(stderr, "set SUITE_SOUND_SOURCE to a 16 kHz mono s16le file\n");
        return 2;
    }
    setenv("SUITE_SOUND_DEVICE", "null", 1);
    if (GetGlobalCtrl()->InitSDK() != 0) return 1;
    const uint8_t ownPath = 1;
    GetGlobalCtrl()->SetSDKLocalCfg(LOCAL_CFG_TYPE_TALK_MODE, &ownPath);
    simdev::DeviceOptions o = logintest::Options("base old\n" + std::string(usertest::kAccount));
    o.maxConnections = 4096;
    simdev::Device device(o);
    const int32_t user = usertest::LoginUser("127.0.0.2", device.TcpPort());
    if (user < 0) return 1;
    device.GetScript().Add(linktest::Answer(0x110044, simdev::ReplySpec::Status(1, simdev::Bytes{1, 0, 0, 0})));
    simdev::Rule r = linktest::Answer(0x30500, simdev::ReplySpec::Status(1));
    r.content = simdev::ContentKind::Voice;
    r.contentLength = 320;
    device.GetScript().Add(r);
    for (int i = 0; i < members; ++i) {
        VoiceCastEngineInit();
        if (AddDVR(user, 0x30500, static_cast<uint32_t>(i), nullptr) != 0) {
            std::fprintf(stderr, "member %d not added\n", i);
            return 1;
        }
    }
    // Requests recorded up to here belong to login and joining. RequestsFrom(mark) later skips
    // them, so only traffic from the capture run is looked at.
    const size_t mark = device.GetRecorder().RequestCount();
    const double cpu0 = CpuSeconds();
    VoiceCastEngineInit();
    if (ClientAudioStart(&OnBlock, nullptr) != 0) return 1;
    std::this_thread::sleep_for(std::chrono::seconds(seconds));
    ClientAudioStop();
    const double cpu = CpuSeconds() - cpu0;

    std::map<uint64_t, std::vector<int64_t>> arrivals;
    for (const simdev::Request& q : device.GetRecorder().RequestsFrom(mark)) {
        if (q.note == "voice frame") arrivals[q.conn].push_back(q.timeNs);
    }
    std::vector<double> delays;
    {
        std::lock_guard<std::mutex> g(g_lock);
        for (const auto& [conn, times] : arrivals) {
            // Pairs the k-th frame on a connection with the k-th captured block, which holds only
            // while a block gives one frame per member. The shorter list ends the loop, so blocks
            // or frames without a partner are left out.
            for (size_t k = 0; k < times.size() && k < g_blockTimes.size(); ++k) {
                delays.push_back((times[k] - g_blockTimes[k]) / 1e6);
            }
        }
    }
    std::sort(delays.begin(), delays.end());
    // Picks from the sorted delays by truncated index: with 250 delays, 0.99 gives 247.5 and so
    // delays[247]. The min keeps p = 1 inside the vector, and an empty list gives 0.
    const auto pct = [&](double p) { return delays.empty() ? 0.0 : delays[std::min(delays.size() - 1, size_t(p * delays.size()))]; };
    std::printf("members %d, blocks %zu, frames %zu\n", members, g_blockTimes.size(), delays.size());
    // CPU seconds per second of run and per member, in milliseconds: 2.5 CPU seconds over 5 s with
    // 100 members print as 5.00 ms/s.
    std::printf("cpu per member %.2f ms/s\n", cpu / seconds / members * 1000);
    std::printf("delay capture block -> device: median %.2f ms, p99 %.2f ms (goal p99 <= 40 ms)\n", pct(0.5), pct(0.99));
    GetUserCtrl()->DelUser(user);
    GetGlobalCtrl()->FiniSDK();
    return 0;
}
