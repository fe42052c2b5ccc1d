// Counting the users in and out of the table, and the keep-alive: one thread that
// wakes at the keep-alive period and hands each direct user to a pool worker.
#include <cerrno>
#include <cstdlib>
#include <cstring>

#include "base/globalcontrol/GlobalCtrl.h"
#include "base/globalcontrol/LastError.h"
#include "base/globalcontrol/ModuleRegistry.h"
#include "base/globalcontrol/PendingServices.h"
#include "base/protocol/ShellExecuteCommand.h"
#include "base/sdklog/SdkLog.h"
#include "base/usercontrol/CommandWithUser.h"
#include "base/usercontrol/UserTable.h"
#include "xrt/XrtThreadPool.h"

namespace usertable {

namespace {

const uint32_t kKeepAliveCommand = 0x10200;
const uint32_t kExceptionLost = 0x8000;
const uint32_t kExceptionBack = 0x8017;

// The keep-alive thread. Its handle and semaphore change under the table lock; a
// stopped thread is joined under g_joinLock, outside the table lock.
XRT_THREAD_T g_thread = nullptr;
XRT_SEM_T g_sem = nullptr;
std::atomic<uint32_t> g_stop{0};
std::atomic<bool> g_stopping{false};
XRT_MUTEX_T g_joinLock = PTHREAD_MUTEX_INITIALIZER;

// True once the keep-alive has been told to stop, by either signal: the flag or a posted
// semaphore. The try-wait uses up the post it finds, so without the post back one poller would
// hide the stop from UserExchange and the other workers.
bool StopRequested()
{
    if (g_stop.load() != 0) {
        return true;
    }
    // Posted: the thread is stopping. Put it back for the others that poll it.
    if (xrt::SemTryWait(&g_sem) == 0) {
        XRT_SemPost(&g_sem);
        return true;
    }
    return false;
}

// Queues one pool job for each logged-in user whose push mode matches, scanning under the table
// lock. n is the number of matches still expected, so with n = 2 and matches in slots 0 and 5 the
// scan ends after slot 5. A stop request ends it early.
void UserLoopCheckExchange(XRT_THREADPOOL_FLEX_T* pool, uint8_t pushMode, uint32_t n)
{
    XRT_MutexLock(&g_tableLock);
    for (int32_t i = 0; i < kMaxUsers && n > 0 && g_stop.load() == 0; ++i) {
        USER_ENTRY& e = g_entries[i];
        if (e.lUserIndex.load() != i || e.dwState.load() != 1 ||
            LoadByte(e.struLoginData.struSummary.byPushMode) != pushMode) {
            continue;
        }
        --n;
        // The slot number itself travels as the pointer, so nothing is allocated or freed for a
        // job, and slot 0 arrives as a null pointer that is a valid value. A job that can't be
        // queued is logged and that user waits for the next pass.
        if (XRT_ThreadPoolFlex_Work(pool, reinterpret_cast<void*>(static_cast<intptr_t>(i))) != 0) {
            WriteSdkLog(SDK_LOG_ERR, __FILE__, __LINE__,
                        "UserLoopCheckExchange XRT_ThreadPoolFlex_Work failed,system error is[%d]", errno);
        }
    }
    XRT_MutexUnlock(&g_tableLock);
}

}  // namespace

void UserExchangeWorker(void* value)
{
    int32_t index = static_cast<int32_t>(reinterpret_cast<intptr_t>(value));
    UserCtrl* users = GetUserCtrl();
    // The job may run some time after it was queued, and the user may have logged out in between.
    if (!InUse(index)) {
        return;
    }
    SHORT_CMD_REQ req;
    std::memset(&req, 0, sizeof req);
    req.dwSize = sizeof req;
    req.struLinkParam.dwCommand = kKeepAliveCommand;
    users->GetDevAddrByIndex(index, &req.struLinkParam.struDevAddr);
    USER_ENTRY& e = g_entries[index];
    bool relogged = false;
    for (;;) {
        if (StopRequested()) {
            return;
        }
        // Read again on each turn, because a re-login at the end of the previous turn can change
        // them. The status is cleared too, so that the test for 30 below sees only this exchange's
        // answer.
        req.struLinkParam.dwUserID = users->GetDevUserIDByIndex(index);
        req.struLinkParam.dwDevVersion = users->GetDevVersionByIndex(index);
        req.struRecvBuf.nDvrStatus = 0;
        req.struRecvBuf.pBuf = nullptr;
        req.struRecvBuf.len = 0;
        int r = ShellExecuteCommand::CreateCommandInstance(&req);
        // A body the device adds goes into a buffer of the link's, which nobody reads.
        std::free(req.struRecvBuf.pBuf);
        req.struRecvBuf.pBuf = nullptr;
        uint8_t& posted = e.struLoginData.struSummary.byExceptionPosted;
        if (r == 0) {
            // The back message goes out only if a loss was posted before, so a healthy user's
            // exchanges stay silent.
            if (LoadByte(posted) == 1) {
                StoreByte(posted, 0);
                MsgCallBack_ExceptionMessage(kExceptionBack, index, index, 0);
                g_keepAliveFailures.store(0);
            }
            return;
        }
        // Error 7 is tolerated until the configured count is reached: with a count of 3, the first
        // two failures return quietly and the third posts the loss. Any other error posts it at
        // once. The counter is one global shared by all users, not one per user.
        if (GetLastErrorNumber() == 7) {
            uint32_t failures = g_keepAliveFailures.fetch_add(1) + 1;
            if (failures < GetGlobalCtrl()->GetKeepAliveFailCount()) {
                return;
            }
        }
        MsgCallBack_ExceptionMessage(kExceptionLost, index, index, 0);
        StoreByte(posted, 1);
        g_keepAliveFailures.store(0);
        // One re-login per pass: a device that forgets every new session is not
        // logged in again and again.
        if (relogged || !InUse(index) || req.struRecvBuf.nDvrStatus != 30) {
            return;
        }
        // After a successful re-login the loop runs the exchange once more, and if that succeeds
        // it posts the back message and clears the posted mark.
        relogged = true;
        if (ReLogonDevice(index) != 0 || !InUse(index)) {
            return;
        }
    }
}

namespace {

// Body of the keep-alive thread. The timed wait serves as both clock and stop signal: a timeout
// starts a pass, a successful wait means DecUserNum posted and ends the loop. The period is read
// before each wait, so a changed setting applies from the next one.
uint32_t UserExchange(void*)
{
    XRT_THREADPOOL_FLEX_T* pool = XRT_ThreadPoolFlex_Create(128, 30000, UserExchangeWorker, 0x20000);
    if (pool == nullptr) {
        WriteSdkLog(SDK_LOG_ERR, __FILE__, __LINE__, "ThreadPool created failed in UserExchange");
        return 0;
    }
    for (;;) {
        if (XRT_SemTimedWait(&g_sem, static_cast<int32_t>(GetGlobalCtrl()->GetKeepAlivePeriod())) == 0) {
            break;
        }
        XRT_MutexLock(&g_tableLock);
        // Only the count is copied here; UserLoopCheckExchange takes the table lock again for its
        // own scan.
        uint32_t direct = g_directUsers;
        XRT_MutexUnlock(&g_tableLock);
        if (direct > 0) {
            UserLoopCheckExchange(pool, 0, direct);
        }
    }
    // The wait that ended the loop took the post, so it is given back before the pool is
    // destroyed, for workers that still poll StopRequested.
    XRT_SemPost(&g_sem);
    XRT_ThreadPoolFlex_Destroy(pool);
    return 0;
}

}  // namespace

// Counts a new user in and starts the keep-alive thread for the first direct one. Push users, and
// direct users after the first, only raise the total. g_directUsers is read but not changed here,
// so it must still hold the count from before this login.
int IncUserNumWorker(uint8_t pushMode)
{
    if (g_directUsers > 0 || pushMode != 0) {
        ++g_totalUsers;
        return 0;
    }
    // Cleared before the thread exists; a flag left at 1 would make the new passes queue nothing
    // and the workers return at once.
    g_stop.store(0);
    if (g_thread != nullptr) {
        WriteSdkLog(SDK_LOG_ERR, __FILE__, __LINE__, "UserCtrlInstance::IncUserNumWorker can't go here");
        SetLastErrorNumber(FLK_ERR_ALLOC_RESOURCE);
        return -1;
    }
    if (XRT_SemCreate(&g_sem, 0) != 0) {
        SetLastErrorNumber(FLK_ERR_ALLOC_RESOURCE);
        return -1;
    }
    g_thread = XRT_Thread_Create(UserExchange, nullptr, 0x40000, 0);
    if (g_thread == nullptr) {
        WriteSdkLog(SDK_LOG_ERR, __FILE__, __LINE__, "create UserExchange thread failed[syserr: %d]!!!", errno);
        // Undone so that a later login can try again from a clean state. The total is raised only
        // after the thread has started, so a failed call leaves the count as it was.
        XRT_SemDestroy(&g_sem);
        g_sem = nullptr;
        SetLastErrorNumber(FLK_ERR_ALLOC_RESOURCE);
        return -1;
    }
    ++g_totalUsers;
    return 0;
}

// Counts a user out and signals the keep-alive thread when the last direct user goes: from 2 to 1
// it keeps running, from 1 to 0 it is told to stop. The entry's push mode decides which counter
// drops, so the login data must still be in place.
void DecUserNum(int32_t index)
{
    if (g_totalUsers == 0) {
        return;
    }
    --g_totalUsers;
    if (LoadByte(g_entries[index].struLoginData.struSummary.byPushMode) == 1) {
        --g_pushUsers;
    } else if (g_directUsers > 0 && --g_directUsers == 0 && g_thread != nullptr) {
        g_stop.store(1);
        XRT_SemPost(&g_sem);
        // Set last: once it is true, JoinStoppedKeepAlive may destroy the semaphore, so the post
        // has to be done by then.
        g_stopping.store(true);
    }
    if (g_totalUsers == 0) {
        g_currentIndex = -1;
    }
}

bool KeepAliveStopping() { return g_stopping.load(); }

bool KeepAliveRunning()
{
    XRT_MutexLock(&g_tableLock);
    bool running = g_thread != nullptr;
    XRT_MutexUnlock(&g_tableLock);
    return running;
}

// Waits for the thread to end, then resets its state. The thread takes the table lock in its
// passes, so a caller holding that lock could wait for it forever. When two callers arrive
// together, the second waits on g_joinLock and then finds g_stopping false.
void JoinStoppedKeepAlive()
{
    XRT_MutexLock(&g_joinLock);
    if (g_stopping.load()) {
        // Nobody starts a new thread while g_stopping is set, so the handle stands.
        XRT_Thread_Wait(g_thread);
        XRT_SemDestroy(&g_sem);
        g_thread = nullptr;
        g_sem = nullptr;
        g_stop.store(0);
        g_stopping.store(false);
    }
    XRT_MutexUnlock(&g_joinLock);
}

// Logs every user out, closing the links of those that still have sessions before the entry is
// deleted. The user count bounds the scan, which ends once that many used slots have been handled.
// The result is 0 in each case.
int CloseAllUserLinks()
{
    UserCtrl* users = GetUserCtrl();
    uint32_t left = 0;
    users->GetUserNum(&left);
    for (int32_t i = 0; i < kMaxUsers && left > 0; ++i) {
        if (!InUse(i)) {
            continue;
        }
        --left;
        uint32_t sessions = g_entries[i].dwSessionCount.load();
        if (sessions != 0) {
            WriteSdkLog(SDK_LOG_DBG, __FILE__, __LINE__, "force close all links of user[%d][link number: %d]", i, sessions);
            CallRigisteredFuncCloseUIDLink(i);
        }
        users->DelUser(i);
    }
    return 0;
}

}  // namespace usertable
