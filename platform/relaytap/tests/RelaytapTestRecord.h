/*
 * Collects what the library's callbacks deliver so that a test can wait for it and check it.
 * Create opens a session and enters the test's Record in g_records; OnMsg and OnData find the
 * Record by session number, append to it under its own lock and wake WaitFor. g_lock covers only
 * the table, which holds bare pointers, so a Record must outlive its entry.
 */
#pragma once
// What a Relaytap session reported to the test, by session number.
#include "Relaytap.h"
#include "RtspTestSupport.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <condition_variable>
#include <map>
#include <mutex>
#include <string>
#include <vector>

namespace relaytest {

struct Record {
    std::mutex lock;
    std::condition_variable cv;
    std::vector<int> order; // message types, and -1 for each data block
    std::string header, sdp, redirect;
    std::vector<std::string> ssrcs;
    std::vector<int> endValues;
    std::vector<std::pair<int, std::string>> blocks; // track, bytes
    std::atomic<bool> stopped{false};
    std::atomic<int> afterStop{0};
    std::atomic<int> calls{0};
    template <class Pred> bool WaitFor(Pred pred, int ms = 10000)
    {
        // The predicate runs with lock held: it may read the fields directly but must not take
        // lock again.
        std::unique_lock<std::mutex> l(lock);
        return cv.wait_for(l, std::chrono::milliseconds(ms), [&] { return pred(*this); });
    }
};

inline std::mutex g_lock;
inline std::map<int, Record*> g_records;

inline Record* For(int session)
{
    std::lock_guard<std::mutex> l(g_lock);
    auto it = g_records.find(session);
    return it == g_records.end() ? nullptr : it->second;
}

inline int OnMsg(int session, int type, void* info, int value, const char* text, int* len)
{
    Record* r = For(session);
    if (!r)
        return -1;
    if (r->stopped)
        ++r->afterStop;
    ++r->calls;
    std::lock_guard<std::mutex> l(r->lock);
    r->order.push_back(type);
    // Text is tested first, so a describe message with both text and info counts as a redirect and
    // leaves header and sdp as they were.
    if (type == RELAYTAP_MSG_DESCRIBE && text && len) {
        r->redirect.assign(text, size_t(*len));
    } else if (type == RELAYTAP_MSG_DESCRIBE && info) {
        auto* d = static_cast<RELAYTAP_DESCRIBE_INFO*>(info);
        r->header.assign(d->szMediaHeader, 80);
        r->sdp.assign(d->pSdp, d->dwSdpLen);
    } else if (type == RELAYTAP_MSG_SSRC && text && len) {
        r->ssrcs.emplace_back(text, size_t(*len));
    } else if (type == RELAYTAP_MSG_HEARTBEAT_TIMEOUT) {
        r->endValues.push_back(value);
    }
    r->cv.notify_all();
    return 0;
}

inline int OnData(int session, int, int track, const char* data, int len)
{
    Record* r = For(session);
    if (!r)
        return -1;
    if (r->stopped)
        ++r->afterStop;
    ++r->calls;
    std::lock_guard<std::mutex> l(r->lock);
    r->order.push_back(-1);
    r->blocks.emplace_back(track, std::string(data, size_t(len)));
    r->cv.notify_all();
    return 0;
}

class Relaytap : public ::testing::Test {
protected:
    void SetUp() override { ASSERT_EQ(Relaytap_InitLib(), 0); }
    void TearDown() override { Relaytap_FiniLib(); }
    int Create(Record& r)
    {
        int s = Relaytap_CreateSessionEx(OnMsg, OnData, nullptr);
        EXPECT_GE(s, 0);
        std::lock_guard<std::mutex> l(g_lock);
        // A callback that comes before this entry exists gets -1 and leaves no trace in the
        // Record.
        g_records[s] = &r;
        return s;
    }
    void Destroy(int s)
    {
        EXPECT_EQ(Relaytap_DestroySession(s), 0);
        // Erased only after the destroy call, so callbacks made during it are still recorded.
        std::lock_guard<std::mutex> l(g_lock);
        g_records.erase(s);
    }
};

inline std::mutex g_logLock;
inline std::vector<std::string> g_log;
inline void CaptureLog(int, const char* text)
{
    std::lock_guard<std::mutex> l(g_logLock);
    g_log.push_back(text);
}

// 32 digits and 48 zeros make 80, the length OnMsg copies from szMediaHeader: 40 bytes in hex.
inline const std::string kHeaderHex = "5A515742000000000400000110710000" + std::string(48, '0');

} // namespace relaytest

using namespace relaytest;
