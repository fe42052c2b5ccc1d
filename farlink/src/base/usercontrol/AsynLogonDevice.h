// Logins that run on a pool thread and report through the caller's callback.
#pragma once

#include <atomic>
#include <cstdint>

#include "base/usercontrol/UserCtrl.h"
#include "xrt/XrtThreadPool.h"

// (user ID, result 1 or 0, device information or null, user data)
typedef void (*ASYN_LOGIN_RESULT_CALLBACK)(int32_t userId, uint32_t result, FLK_DEVICE_INFO* info, void* user);

struct ASYN_LOGON_ITEM {
    uint8_t byRes[128];
    USER_LOGIN_DATA struLoginData;
    FLK_DEVICE_INFO struDeviceInfo;
    std::atomic<int32_t> lUserID;  // -1 once the user has logged out
    void* pUser;
    ASYN_LOGIN_RESULT_CALLBACK cbLoginResult;
    std::atomic<uint32_t> dwQueued;  // queued and not yet taken by a worker or the pool's end
};

struct ASYN_LOGON_TABLE {
    ASYN_LOGON_ITEM items[kMaxUsers];
};

ASYN_LOGON_TABLE* GetAsynLogonTable();
// Null with error 17 outside 0..2047.
ASYN_LOGON_ITEM* GetAsynLogonItem(ASYN_LOGON_TABLE* table, int32_t userId);
// 0 when queued; -1 with nothing queued.
int PostAsynLogonWork(ASYN_LOGON_TABLE* table, int32_t userId);
void AsynLogonDeviceWorkerCallBack(void* value);
// Running logins finish; queued ones are failed through their callbacks first.
void DestroyAsynLogonPool(ASYN_LOGON_TABLE* table);

// True on the worker thread while it runs this user's callback: a logout from
// there must not wait for the outcome that follows the callback.
bool IsInAsynLogonCallback(int32_t userId);
// The user has logged out: the worker records nothing for it.
void ReleaseAsynLogonItem(int32_t userId);
