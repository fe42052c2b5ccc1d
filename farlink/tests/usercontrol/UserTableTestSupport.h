// What the user table tests share: a login the way the login exports make one
// (LogonDev, then the login data into the table), and waits bounded in real time.
#pragma once

#include <gtest/gtest.h>

#include <chrono>
#include <cstring>
#include <functional>
#include <string>
#include <thread>

#include "LoginTestSupport.h"
#include "base/usercontrol/UserCtrl.h"
#include "base/usercontrol/UserTable.h"

namespace usertest {

const char* const kUser = "kq8user";
const char* const kPassword = "Tb7pw-52x";
const char* const kAccount = "account kq8user Tb7pw-52x\n";

inline USER_LOGIN_DATA MakeLoginData(const std::string& host, uint16_t port, uint8_t pushMode = 0)
{
    USER_LOGIN_DATA d;
    std::memset(&d, 0, sizeof d);
    EXPECT_EQ(0, XRT_MakeAddrByString(XRT_AF_INET, host.c_str(), port, &d.struDevAddr));
    std::strncpy(d.sUserName, kUser, sizeof d.sUserName - 1);
    std::strncpy(d.sPassword, kPassword, sizeof d.sPassword - 1);
    std::strncpy(d.sDevAddress, host.c_str(), sizeof d.sDevAddress - 1);
    d.struSummary.byPushMode = pushMode;
    return d;
}

// Logs in to the device and adds the user; the user ID, or -1.
inline int32_t LoginUser(const std::string& host, uint16_t port, uint8_t pushMode = 0)
{
    USER_LOGIN_DATA d = MakeLoginData(host, port, pushMode);
    FLK_DEVICE_INFO info;
    std::memset(&info, 0, sizeof info);
    LOGIN_STREAM_PROTOCOL stream = {0, 0};
    if (LogonDev(&d.struDevAddr, d.sUserName, d.sPassword, &info, &d.dwDevUserID, &d.dwDevVersion, &stream) != 0) {
        return -1;
    }
    d.dwStreamProtocol = stream.dwStreamProtocol;
    d.byStreamPacketType = stream.byStreamPacketType;
    FillDevSummary(&info, &d.struSummary);
    int32_t id = -1;
    if (GetUserCtrl()->AddUser(&d, &id, 0) != 0) {
        return -1;
    }
    return id;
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

inline uint8_t ReportFlag(int32_t id)
{
    return usertable::LoadByte(GetUserCtrl()->GetDevSummaryByIndex(id)->byExceptionPosted);
}

// The commands the device read, from request number 'from' on.
inline std::vector<uint32_t> Commands(simdev::Device& d, size_t from = 0)
{
    std::vector<uint32_t> out;
    for (const simdev::Request& r : d.GetRecorder().RequestsFrom(from)) {
        out.push_back(r.head.command);
    }
    return out;
}

inline uint32_t UserCount()
{
    uint32_t n = 99;
    GetUserCtrl()->GetUserNum(&n);
    return n;
}

}  // namespace usertest
