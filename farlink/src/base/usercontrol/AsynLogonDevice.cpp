// The table of pending asynchronous logins, their pool and its worker.
#include "base/usercontrol/AsynLogonDevice.h"

#include <cerrno>
#include <cstring>

#include "base/globalcontrol/LastError.h"
#include "base/sdklog/SdkLog.h"
#include "base/usercontrol/Logonoff.h"
#include "xrt/XrtBase.h"

namespace {

ASYN_LOGON_TABLE g_table;
XRT_MUTEX_T g_lock = PTHREAD_MUTEX_INITIALIZER;
XRT_THREADPOOL_FLEX_T* g_pool = nullptr;  // under g_lock
// Each thread has its own value, and -1 matches no user, so IsInAsynLogonCallback answers true
// only on the thread that is inside that user's callback.
thread_local int32_t t_inCallbackOf = -1;

bool TakeQueued(ASYN_LOGON_ITEM& item)
{
    // The change from 1 to 0 succeeds for one caller only, so a queued login is either run by the
    // worker or failed by DestroyAsynLogonPool, and its callback does not run for both.
    uint32_t one = 1;
    return item.dwQueued.compare_exchange_strong(one, 0);
}

void CallBack(ASYN_LOGON_ITEM& item, int32_t userId, uint32_t result, FLK_DEVICE_INFO* info)
{
    if (item.cbLoginResult == nullptr) {
        return;
    }
    t_inCallbackOf = userId;
    item.cbLoginResult(userId, result, info, item.pUser);
    t_inCallbackOf = -1;
}

void Fail(ASYN_LOGON_ITEM& item, int32_t userId)
{
    // The callback comes first because it may log the user out; ReleaseAsynLogonItem then stores
    // -1 and the comparison below skips the result. The login data, password included, is wiped in
    // either case.
    CallBack(item, userId, 0, nullptr);
    if (item.lUserID.load() == userId) {
        GetUserCtrl()->SetAsynLogonResult(userId, 0, nullptr);
    }
    explicit_bzero(&item.struLoginData, sizeof item.struLoginData);
}

}  // namespace

ASYN_LOGON_TABLE* GetAsynLogonTable() { return &g_table; }

ASYN_LOGON_ITEM* GetAsynLogonItem(ASYN_LOGON_TABLE* table, int32_t userId)
{
    if (table == nullptr || userId < 0 || userId >= kMaxUsers) {
        SetLastErrorNumber(FLK_ERR_PARAMETER);
        return nullptr;
    }
    return &table->items[userId];
}

int PostAsynLogonWork(ASYN_LOGON_TABLE* table, int32_t userId)
{
    // The caller must have filled in the item before this call, since a worker may read it as soon
    // as the work is handed over.
    ASYN_LOGON_ITEM* item = GetAsynLogonItem(table, userId);
    if (item == nullptr) {
        return -1;
    }
    XRT_MutexLock(&g_lock);
    // The pool is made by the first post, and again by a post that follows DestroyAsynLogonPool,
    // which leaves g_pool null.
    if (g_pool == nullptr) {
        g_pool = XRT_ThreadPoolFlex_Create(128, 30000, AsynLogonDeviceWorkerCallBack, 0x20000);
        if (g_pool == nullptr) {
            XRT_MutexUnlock(&g_lock);
            WriteSdkLog(SDK_LOG_ERR, __FILE__, __LINE__, "ThreadPool created failed in AsynLogonDeviceWorkerCallBack");
            return -1;
        }
    }
    // The mark is set before the hand-over: a worker that starts at once would otherwise find 0 in
    // TakeQueued and drop the login without a callback.
    item->dwQueued.store(1);
    // Queued under the lock, so that the pool's end never misses a queued login.
    int r = XRT_ThreadPoolFlex_Work(g_pool, reinterpret_cast<void*>(static_cast<intptr_t>(userId)));
    if (r != 0) {
        item->dwQueued.store(0);
    }
    XRT_MutexUnlock(&g_lock);
    if (r != 0) {
        WriteSdkLog(SDK_LOG_ERR, __FILE__, __LINE__,
                    "AsynLogonDeviceWorkerCallBack XRT_ThreadPoolFlex_Work failed,system error is[%d]", errno);
        return -1;
    }
    return 0;
}

void AsynLogonDeviceWorkerCallBack(void* value)
{
    // The user ID travels in the pointer value itself, so there is nothing to free here.
    int32_t userId = static_cast<int32_t>(reinterpret_cast<intptr_t>(value));
    ASYN_LOGON_ITEM* found = GetAsynLogonItem(&g_table, userId);
    if (found == nullptr || !TakeQueued(*found)) {
        return;
    }
    ASYN_LOGON_ITEM& item = *found;
    USER_LOGIN_DATA& data = item.struLoginData;
    LOGIN_STREAM_PROTOCOL stream = {0, 0};
    char addrText[64] = {0};
    XRT_GetAddrString(&data.struDevAddr, addrText, sizeof addrText);
    uint16_t port = XRT_GetAddrPort(&data.struDevAddr);
    if (LogonDev(&data.struDevAddr, data.sUserName, data.sPassword, &item.struDeviceInfo, &data.dwDevUserID,
                 &data.dwDevVersion, &stream) != 0) {
        // The error is kept across the callback and the log call, either of which may change it.
        uint32_t error = GetLastErrorNumber();
        Fail(item, userId);
        WriteSdkLog(SDK_LOG_DBG, __FILE__, __LINE__, "[AsynLogonDeviceWorkerCallBack]login %s:%d failed", addrText, port);
        SetLastErrorNumber(error);
        return;
    }
    data.dwStreamProtocol = stream.dwStreamProtocol;
    data.byStreamPacketType = stream.byStreamPacketType;
    // This may clear a bit of byCapabilityD, so it runs before FillDevSummary copies the
    // capability bytes.
    SetDeviceAbilityVersion(userId, &item.struDeviceInfo);
    FillDevSummary(&item.struDeviceInfo, &data.struSummary);
    CallBack(item, userId, 1, &item.struDeviceInfo);
    // A logout from inside the callback freed the entry: nothing is recorded.
    if (item.lUserID.load() == userId) {
        GetUserCtrl()->SetAsynLogonResult(userId, 1, &data);
    }
    // The version is packed in bit fields: 0x020220CE prints as 020220080314, where the third
    // field is 8 plus 2000. It is read before data is wiped.
    uint32_t v = data.dwDevVersion;
    // The serial number may fill all 48 bytes, so the 49th byte supplies the terminator.
    char serial[49] = {0};
    std::memcpy(serial, item.struDeviceInfo.sSerialNumber, 48);
    WriteSdkLog(SDK_LOG_DBG, __FILE__, __LINE__,
                "[AsynLogonDeviceWorkerCallBack]login %s:%d succ, device_ver=%02d%02d%04d%02d%02d, protocol=0x%x sn=%20s",
                addrText, port, v >> 24, (v >> 16) & 0xFF, ((v >> 10) & 0x3F) + 2000, (v >> 6) & 0xF, v & 0x3F,
                data.dwStreamProtocol, serial);
    // The entry has its copy; the password stays there for re-logins.
    explicit_bzero(&data, sizeof data);
}

void DestroyAsynLogonPool(ASYN_LOGON_TABLE* table)
{
    XRT_MutexLock(&g_lock);
    // The pool is taken out under the lock but ended without it, because a callback run below may
    // post another login and would block on g_lock.
    XRT_THREADPOOL_FLEX_T* pool = g_pool;
    g_pool = nullptr;
    XRT_MutexUnlock(&g_lock);
    if (pool == nullptr) {
        return;
    }
    // The pool drops what it has queued: those logins fail here, through their callbacks.
    for (int32_t i = 0; table != nullptr && i < kMaxUsers; ++i) {
        if (TakeQueued(table->items[i])) {
            Fail(table->items[i], i);
        }
    }
    XRT_ThreadPoolFlex_Destroy(pool);
}

bool IsInAsynLogonCallback(int32_t userId) { return userId >= 0 && t_inCallbackOf == userId; }

void ReleaseAsynLogonItem(int32_t userId)
{
    ASYN_LOGON_ITEM* item = GetAsynLogonItem(&g_table, userId);
    if (item != nullptr) {
        // Only the ID changes; a worker still using the item keeps its data and callback, and
        // compares the ID once the callback has returned.
        item->lUserID.store(-1);
    }
}
