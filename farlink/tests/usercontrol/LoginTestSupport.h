// What the login tests share: the SDK started once per process with a log file
// target that, at the end, must hold none of the secrets the tests used; simulated
// devices built from profile text; and a login through LogonDev.
#pragma once

#include <gtest/gtest.h>

#include <cstring>
#include <mutex>
#include <set>
#include <sstream>
#include <string>
#include <vector>

#include "../base/LogCapture.h"
#include "Device.h"
#include "Login.h"
#include "Profile.h"
#include "Script.h"
#include "base/globalcontrol/GlobalCtrl.h"
#include "base/globalcontrol/LastError.h"
#include "base/protocol/LinkRegistry.h"
#include "base/usercontrol/Logonoff.h"
#include "xrt/XrtSocket.h"

namespace logintest {

// Secrets every test hands in (passwords, user names, fields, challenges, keys), and
// texts that must be in the log.
class LogWatch {
public:
    // The local static is built on first use, which the language makes thread-safe, and gives the
    // whole process one set to which all tests add.
    static LogWatch& Get()
    {
        static LogWatch w;
        return w;
    }
    void Secret(const std::string& s)
    {
        // Texts under four characters are dropped, as they could turn up in the log by chance and
        // fail the run.
        if (s.size() >= 4) {
            std::lock_guard<std::mutex> g(m_lock);
            m_secrets.insert(s);
        }
    }
    // Registers three forms of the bytes: raw, hex as ToHex writes it, and that hex in upper case,
    // so a dump in either case is found.
    void SecretBytes(const simdev::Bytes& b)
    {
        bool allZero = true;
        for (uint8_t x : b) {
            allZero = allZero && x == 0;
        }
        // Bytes that are all zero would give a hex text of zeros, which ordinary padded numbers in
        // a log can contain.
        if (b.size() < 4 || allZero) {
            return;
        }
        Secret(std::string(b.begin(), b.end()));
        std::string hex = simdev::ToHex(b);
        Secret(hex);
        for (char& c : hex) {
            c = static_cast<char>(toupper(c));
        }
        Secret(hex);
    }
    void Expect(const std::string& line)
    {
        std::lock_guard<std::mutex> g(m_lock);
        m_expected.insert(line);
    }
    // Returns a copy made under the lock, so the caller can walk it while other threads go on
    // adding.
    std::set<std::string> Secrets()
    {
        std::lock_guard<std::mutex> g(m_lock);
        return m_secrets;
    }
    std::set<std::string> Expected()
    {
        std::lock_guard<std::mutex> g(m_lock);
        return m_expected;
    }

private:
    // Guards both sets; each method that touches them takes it, and Secret is called by
    // SecretBytes without it held, since it does not nest.
    std::mutex m_lock;
    std::set<std::string> m_secrets;
    std::set<std::string> m_expected;
};

// Named so that a test that raises the time-out, as the user load test does, can put this value
// back.
const uint32_t kLoginTestRecvTimeout = 20000;

class LoginEnvironment : public ::testing::Environment {
public:
    void SetUp() override
    {
        ASSERT_EQ(GetGlobalCtrl()->InitSDK(), 0);
        // A loaded machine still answers within this (200 ms of real time at time scale 0.01).
        GetGlobalCtrl()->SetRecvTimeOut(kLoginTestRecvTimeout);
        m_capture.reset(new flktest::LogCapture());
    }
    // Runs after the last test, when all secrets and expected texts are registered. The log is
    // taken before the SDK is shut down and searched afterwards.
    void TearDown() override
    {
        std::string log = m_capture->Finish();
        m_capture.reset();
        GetGlobalCtrl()->FiniSDK();
        for (const std::string& s : LogWatch::Get().Secrets()) {
            size_t at = log.find(s);
            // Shows the secret in hex with up to 200 characters of log, starting 80 before the
            // hit: a hit at 300 prints from 220, one at 50 from 0.
            EXPECT_EQ(std::string::npos, at) << "a secret in the log: " << simdev::ToHex(
                reinterpret_cast<const uint8_t*>(s.data()), s.size()) << " in \"" << log.substr(at > 80 ? at - 80 : 0, 200)
                                             << "\"";
        }
        for (const std::string& e : LogWatch::Get().Expected()) {
            EXPECT_NE(std::string::npos, log.find(e)) << "missing from the log: " << e;
        }
    }

private:
    std::unique_ptr<flktest::LogCapture> m_capture;
};

// Uses EXPECT because a fatal assertion needs a void function; after a parse error the test goes
// on with whatever was read. Account names and passwords become watched secrets here.
inline simdev::Profile MakeProfile(const std::string& text)
{
    simdev::Profile p;
    std::string error;
    EXPECT_TRUE(simdev::ParseProfile(text, p, error)) << error << "\n" << text;
    for (const simdev::Account& a : p.accounts) {
        LogWatch::Get().Secret(a.user);
        LogWatch::Get().Secret(a.password);
    }
    return p;
}

// Splits at white space, so "cmd=0x10200 status=1" reaches the parser as two words.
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

inline simdev::DeviceOptions Options(const std::string& profileText)
{
    simdev::DeviceOptions o;
    o.profile = MakeProfile(profileText);
    o.udp = false;
    return o;
}

struct Outcome {
    // Holds -2 until Login stores the return value of LogonDev.
    int result = -2;
    uint32_t error = 0;
    uint32_t session = 0;
    uint32_t version = 0;
    // Has no initial value here; Login clears it before the call.
    FLK_DEVICE_INFO info;
    LOGIN_STREAM_PROTOCOL stream = {0, 0};
};

inline Outcome Login(const std::string& host, uint16_t port, const std::string& user, const std::string& password)
{
    Outcome o;
    std::memset(&o.info, 0, sizeof o.info);
    XRT_ADDR_T addr;
    int family = host.find(':') != std::string::npos ? XRT_AF_INET6 : XRT_AF_INET;
    EXPECT_EQ(0, XRT_MakeAddrByString(family, host.c_str(), port, &addr));
    LogWatch::Get().Secret(user);
    LogWatch::Get().Secret(password);
    // A marker value, so a test can tell an error number the login set from one it left alone.
    SetLastErrorNumber(12345);
    o.result = LogonDev(&addr, user.c_str(), password.c_str(), &o.info, &o.session, &o.version, &o.stream);
    // Read straight after the login, before another call can change it.
    o.error = GetLastErrorNumber();
    return o;
}

// The device's replies on one connection, in order, split by their totals.
inline std::vector<simdev::Bytes> Replies(const simdev::Bytes& sent)
{
    std::vector<simdev::Bytes> out;
    size_t at = 0;
    while (at + 16 <= sent.size()) {
        uint32_t total = simdev::GetBe32(&sent[at]);
        // The total counts its own 16-byte head. A smaller value, zero above all, could keep the
        // loop from moving on, and one past the end means a cut-off reply, which is left out. With
        // 40 bytes holding totals 16 and 30, just the first reply is returned.
        if (total < 16 || at + total > sent.size()) {
            break;
        }
        out.emplace_back(sent.begin() + static_cast<long>(at), sent.begin() + static_cast<long>(at + total));
        at += total;
    }
    return out;
}

}  // namespace logintest
