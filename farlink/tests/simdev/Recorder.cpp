/*
 * Keeps a record of traffic that several threads can write and read, with one mutex over the
 * chunks, requests, events and byte totals. Writers append under the lock, and readers get copies
 * that stay valid while recording goes on. New requests and events also signal the condition
 * variable on which the two Wait methods sleep; new chunks do not.
 */
#include "Recorder.h"

#include <chrono>
#include <fstream>
#include <time.h>

namespace simdev {

// Counts on a clock that setting the wall time does not move, so differences are real durations. 5
// s and 20 ns give 5000000020; the cast comes first so that the product is formed in 64 bits.
int64_t MonotonicNs()
{
    timespec ts;
    clock_gettime(CLOCK_MONOTONIC, &ts);
    return int64_t(ts.tv_sec) * 1000000000 + ts.tv_nsec;
}

void Recorder::Add(uint64_t conn, bool sent, const uint8_t* p, size_t n)
{
    std::lock_guard<std::mutex> lock(mu_);
    (sent ? sent_ : received_) += n;
    if (!keepBytes_)
        return;
    Chunk c;
    c.conn = conn;
    c.sent = sent;
    // Stamped under the lock, so the order of the chunks is also the order of their times.
    c.timeNs = MonotonicNs();
    c.data.assign(p, p + n);
    chunks_.push_back(std::move(c));
}

void Recorder::Received(uint64_t conn, const uint8_t* p, size_t n) { Add(conn, false, p, n); }

void Recorder::Sent(uint64_t conn, const uint8_t* p, size_t n) { Add(conn, true, p, n); }

void Recorder::Forget()
{
    std::lock_guard<std::mutex> lock(mu_);
    // Swapping with an empty temporary gives the memory back; clear() would keep the capacity.
    std::vector<Chunk>().swap(chunks_);
    std::vector<Request>().swap(requests_);
    std::vector<ConnEvent>().swap(events_);
}

void Recorder::AddRequest(Request r)
{
    {
        std::lock_guard<std::mutex> lock(mu_);
        // Without keepBytes the request itself is still stored with its heads and note, so
        // counting and waiting work the same.
        if (!keepBytes_) {
            r.raw.clear();
            r.body.clear();
        }
        requests_.push_back(std::move(r));
    }
    // Notified after the lock is released, so that a woken waiter does not run straight into a
    // held mutex.
    cv_.notify_all();
}

void Recorder::Event(uint64_t conn, const std::string& what)
{
    {
        std::lock_guard<std::mutex> lock(mu_);
        // The braces follow the field order of ConnEvent; reordering that struct changes what is
        // stored here.
        events_.push_back({conn, MonotonicNs(), what});
    }
    cv_.notify_all();
}

std::vector<Chunk> Recorder::Chunks() const
{
    std::lock_guard<std::mutex> lock(mu_);
    return chunks_;
}

std::vector<Request> Recorder::Requests() const
{
    std::lock_guard<std::mutex> lock(mu_);
    return requests_;
}

std::vector<Request> Recorder::RequestsFrom(size_t from) const
{
    std::lock_guard<std::mutex> lock(mu_);
    // A mark equal to the current count is normal and means nothing new. With five requests, a
    // mark of 3 returns those at 3 and 4.
    if (from >= requests_.size())
        return {};
    return std::vector<Request>(requests_.begin() + static_cast<std::ptrdiff_t>(from), requests_.end());
}

size_t Recorder::RequestCount() const
{
    std::lock_guard<std::mutex> lock(mu_);
    return requests_.size();
}

std::vector<ConnEvent> Recorder::Events() const
{
    std::lock_guard<std::mutex> lock(mu_);
    return events_;
}

std::vector<ConnEvent> Recorder::EventsFrom(size_t from) const
{
    std::lock_guard<std::mutex> lock(mu_);
    if (from >= events_.size())
        return {};
    return std::vector<ConnEvent>(events_.begin() + static_cast<std::ptrdiff_t>(from), events_.end());
}

size_t Recorder::EventCount() const
{
    std::lock_guard<std::mutex> lock(mu_);
    return events_.size();
}

// Joins the connection's chunks in the order recorded; the result is empty when keepBytes is off
// or after Forget.
Bytes Recorder::ReceivedBytes(uint64_t conn) const
{
    std::lock_guard<std::mutex> lock(mu_);
    Bytes b;
    for (const Chunk& c : chunks_)
        if (c.conn == conn && !c.sent)
            Append(b, c.data);
    return b;
}

Bytes Recorder::SentBytes(uint64_t conn) const
{
    std::lock_guard<std::mutex> lock(mu_);
    Bytes b;
    for (const Chunk& c : chunks_)
        if (c.conn == conn && c.sent)
            Append(b, c.data);
    return b;
}

uint64_t Recorder::TotalReceived() const
{
    std::lock_guard<std::mutex> lock(mu_);
    return received_;
}

uint64_t Recorder::TotalSent() const
{
    std::lock_guard<std::mutex> lock(mu_);
    return sent_;
}

bool Recorder::WaitRequests(size_t n, int timeoutMs) const
{
    std::unique_lock<std::mutex> lock(mu_);
    // The condition is tested before sleeping, so a count already reached returns at once.
    // Sleeping releases the mutex, which lets AddRequest in. The count is of requests held now, so
    // Forget starts it again from zero.
    return cv_.wait_for(lock, std::chrono::milliseconds(timeoutMs), [&] { return requests_.size() >= n; });
}

bool Recorder::WaitEvent(const std::string& what, int timeoutMs) const
{
    std::unique_lock<std::mutex> lock(mu_);
    return cv_.wait_for(lock, std::chrono::milliseconds(timeoutMs), [&] {
        for (const ConnEvent& e : events_)
            if (e.what == what)
                return true;
        return false;
    });
}

// Chunks are written first and events after them, so lines are not in time order across the two;
// both carry MonotonicNs times, by which they can be merged.
bool Recorder::WriteFile(const std::string& path) const
{
    std::ofstream f(path);
    if (!f)
        return false;
    std::lock_guard<std::mutex> lock(mu_);
    for (const Chunk& c : chunks_)
        f << c.conn << (c.sent ? " out " : " in ") << c.timeNs << ' ' << ToHex(c.data) << '\n';
    for (const ConnEvent& e : events_)
        f << e.conn << " event " << e.timeNs << ' ' << e.what << '\n';
    return bool(f);
}

} // namespace simdev
