// What the tests of the exported functions share: simulated devices made from
// profile text, the device's replies and requests as it recorded them, a fake
// name resolution, and bounded waits. Only the public header of the library.
#pragma once

#include <gtest/gtest.h>

#include <chrono>
#include <cstdio>
#include <cstring>
#include <functional>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "Device.h"
#include "FarlinkApi.h"
#include "Profile.h"
#include "Script.h"

namespace exporttest {

const char* const kUser = "op7view";
const char* const kPassword = "Qe4-pass9";
const char* const kAccount = "account op7view Qe4-pass9\n";
// At the tests' time scale this is 2 s of real time: enough on a loaded machine.
const uint32_t kRecvTimeout = 200000;

// Host names the fake resolution answers (FakeResolver.cpp): kTwoAnswers gives
// "::1" first and then 127.0.0.2; kNoAnswer does not resolve.
const char* const kTwoAnswers = "recorder.site.test";
const char* const kNoAnswer = "missing.site.test";
int FakeResolverCalls();

inline simdev::DeviceOptions Options(const std::string& profileText)
{
    simdev::DeviceOptions o;
    std::string error;
    EXPECT_TRUE(simdev::ParseProfile(profileText, o.profile, error)) << error;
    o.udp = false;
    return o;
}

inline simdev::DeviceOptions ProfileOptions(const std::string& profile)
{
    return Options("base " + profile + "\n" + std::string(kAccount));
}

inline simdev::Rule MakeRule(const std::string& text)
{
    std::istringstream in(text);
    std::vector<std::string> words;
    for (std::string w; in >> w;) {
        words.push_back(w);
    }
    simdev::Rule r;
    std::string error;
    EXPECT_TRUE(simdev::ParseRule(words, r, error)) << error << ": " << text;
    return r;
}

inline bool WaitUntil(const std::function<bool()>& done, int ms = 10000)
{
    auto end = std::chrono::steady_clock::now() + std::chrono::milliseconds(ms);
    while (!done()) {
        if (std::chrono::steady_clock::now() > end) {
            return false;
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(2));
    }
    return true;
}

struct Reply {
    uint64_t conn = 0;
    uint32_t status = 0;
    simdev::Bytes body;
};

// Every reply the device sent, connection by connection, split by their totals.
inline std::vector<Reply> Replies(simdev::Device& d)
{
    std::vector<Reply> out;
    std::vector<uint64_t> conns;
    for (const simdev::ConnEvent& e : d.GetRecorder().Events()) {
        if (e.what.compare(0, 4, "open") == 0) {
            conns.push_back(e.conn);
        }
    }
    for (uint64_t c : conns) {
        simdev::Bytes sent = d.GetRecorder().SentBytes(c);
        size_t at = 0;
        while (at + 16 <= sent.size()) {
            uint32_t total = simdev::GetBe32(&sent[at]);
            if (total < 16 || at + total > sent.size()) {
                break;
            }
            Reply r;
            r.conn = c;
            r.status = simdev::GetBe32(&sent[at + 8]);
            r.body.assign(sent.begin() + static_cast<long>(at + 16), sent.begin() + static_cast<long>(at + total));
            out.push_back(r);
            at += total;
        }
    }
    return out;
}

inline size_t Connections(simdev::Device& d)
{
    size_t n = 0;
    for (const simdev::ConnEvent& e : d.GetRecorder().Events()) {
        n += e.what.compare(0, 4, "open") == 0 ? 1 : 0;
    }
    return n;
}

inline std::vector<simdev::Request> RequestsFor(simdev::Device& d, uint32_t command)
{
    std::vector<simdev::Request> out;
    for (const simdev::Request& r : d.GetRecorder().Requests()) {
        if (r.head.command == command &&
            (r.head.kind == simdev::HeadKind::Command || r.head.kind == simdev::HeadKind::Login)) {
            out.push_back(r);
        }
    }
    return out;
}

// The requests of a command once at least n of them are recorded (or after the wait).
inline std::vector<simdev::Request> WaitRequestsFor(simdev::Device& d, uint32_t command, size_t n)
{
    std::vector<simdev::Request> got;
    WaitUntil([&] {
        got = RequestsFor(d, command);
        return got.size() >= n;
    });
    return got;
}

// Runs a program and gives back what it wrote; the exit status through *status.
inline std::string RunCapture(const std::string& command, const std::string& input, int* status)
{
    char path[] = "/tmp/flkexport-XXXXXX";
    int fd = mkstemp(path);
    if (fd < 0) {
        return "";
    }
    FILE* f = fdopen(fd, "w");
    std::fputs(input.c_str(), f);
    std::fclose(f);
    std::string out;
    FILE* p = popen((command + " < " + path).c_str(), "r");
    if (p != nullptr) {
        char buf[4096];
        size_t n;
        while ((n = std::fread(buf, 1, sizeof buf, p)) > 0) {
            out.append(buf, n);
        }
        int s = pclose(p);
        if (status != nullptr) {
            *status = s;
        }
    }
    std::remove(path);
    return out;
}

inline std::string Hex(const void* p, size_t n)
{
    static const char* digits = "0123456789abcdef";
    std::string s;
    const uint8_t* b = static_cast<const uint8_t*>(p);
    for (size_t i = 0; i < n; ++i) {
        s += digits[b[i] >> 4];
        s += digits[b[i] & 15];
    }
    return s;
}

// The SDK started for one test and stopped after it, at the tests' time scale.
class Started : public ::testing::Test {
protected:
    void SetUp() override
    {
        ASSERT_EQ(TRUE, FLK_Init());
        FLK_SetRecvTimeOut(kRecvTimeout);
    }
    void TearDown() override
    {
        SDK_STATE s;
        ASSERT_EQ(TRUE, FLK_GetSDKState(&s));
        EXPECT_EQ(0u, s.dwTotalLoginNum) << "a test left a user logged in";
        EXPECT_EQ(TRUE, FLK_Cleanup());
    }
};

}  // namespace exporttest
