/*
 * Sends the periodic packets of many links from one thread. Start and Stop edit the map of beats
 * under the mutex, and Run, under the same mutex, picks the beats that are due and then sends them
 * unlocked. The destructor sets the stop flag, wakes the thread and joins it.
 */
#include "Heartbeat.h"

#include "Push.h"
#include "Script.h"

#include <chrono>
#include <vector>

namespace simdev {

namespace {
int64_t NowNs()
{
    return std::chrono::duration_cast<std::chrono::nanoseconds>(std::chrono::steady_clock::now().time_since_epoch())
        .count();
}
} // namespace

// thread_ is the last member, so the mutex, maps and flag exist before Run uses them.
Heartbeats::Heartbeats(Device& device) : dev_(device), thread_([this] { Run(); }) {}

Heartbeats::~Heartbeats()
{
    {
        std::lock_guard<std::mutex> g(mu_);
        stop_ = true;
    }
    cv_.notify_all();
    thread_.join();
}

void Heartbeats::Start(uint64_t conn, double periodMs, uint32_t firstSequence)
{
    {
        std::lock_guard<std::mutex> g(mu_);
        beats_[conn] = Beat{periodMs, firstSequence, NowNs() + DeviceTimeToNs(periodMs)};
    }
    cv_.notify_all();
}

void Heartbeats::Stop(uint64_t conn)
{
    std::lock_guard<std::mutex> g(mu_);
    auto it = beats_.find(conn);
    if (it != beats_.end()) {
        // Keeps the count so that Sent still answers after the beat has ended.
        stopped_[conn] = it->second.sent;
        beats_.erase(it);
    }
}

uint32_t Heartbeats::Sent(uint64_t conn) const
{
    std::lock_guard<std::mutex> g(mu_);
    auto it = beats_.find(conn);
    if (it != beats_.end())
        return it->second.sent;
    auto st = stopped_.find(conn);
    return st != stopped_.end() ? st->second : 0;
}

void Heartbeats::Run()
{
    std::unique_lock<std::mutex> g(mu_);
    while (!stop_) {
        const int64_t now = NowNs();
        int64_t next = now + DeviceTimeToNs(60000);
        std::vector<std::pair<uint64_t, uint32_t>> due;
        for (auto& kv : beats_) {
            Beat& b = kv.second;
            if (b.dueNs <= now) {
                due.emplace_back(kv.first, b.sequence++);
                ++b.sent;
                // Counting from the old due time keeps lateness from adding up. A beat a whole
                // period behind restarts from now, so no burst makes up for it.
                b.dueNs += DeviceTimeToNs(b.periodMs);
                if (b.dueNs <= now)
                    b.dueNs = now + DeviceTimeToNs(b.periodMs);
            }
            next = std::min(next, b.dueNs);
        }
        if (!due.empty()) {
            // Start, Stop and Sent need not wait for the sends.
            g.unlock();
            for (const auto& d : due)
                dev_.Send(d.first, MakeHeartPacket(0x10200, d.second, {}));
            g.lock();
            continue;
        }
        cv_.wait_for(g, std::chrono::nanoseconds(std::max<int64_t>(next - now, 1000000)));
    }
}

} // namespace simdev
