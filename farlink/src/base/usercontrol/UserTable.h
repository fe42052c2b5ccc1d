// Inside the user table: the entries and the state that the table operations and
// the keep-alive share. Words that other threads read without a lock are atomic.
#pragma once

#include <atomic>
#include <cstdint>

#include "base/usercontrol/UserCtrl.h"
#include "xrt/XrtBase.h"
#include "xrt/XrtSync.h"

namespace usertable {

struct USER_ENTRY {
    std::atomic<int32_t> lUserIndex{-1};
    USER_LOGIN_DATA struLoginData;  // under the address lock but for its atomic words
    XRT_MUTEX_T hUserLock;          // made once, lives as long as the table
    std::atomic<uint32_t> dwSessionCount{0};
    std::atomic<uint32_t> dwState{0};
    std::atomic<uint32_t> dwModuleSessions[29];
};

extern USER_ENTRY g_entries[kMaxUsers];
extern XRT_MUTEX_T g_tableLock;
extern XRT_MUTEX_T g_addrLock;
extern uint32_t g_totalUsers;   // under the table lock
extern uint32_t g_directUsers;  // under the table lock
extern uint32_t g_pushUsers;    // under the table lock
extern int32_t g_currentIndex;  // under the table lock
extern std::atomic<uint32_t> g_keepAliveFailures;

// The words of the login data that are read without a lock.
inline uint32_t LoadWord(const uint32_t& w) { return __atomic_load_n(&w, __ATOMIC_ACQUIRE); }
inline void StoreWord(uint32_t& w, uint32_t v) { __atomic_store_n(&w, v, __ATOMIC_RELEASE); }
inline uint8_t LoadByte(const uint8_t& b) { return __atomic_load_n(&b, __ATOMIC_ACQUIRE); }
inline void StoreByte(uint8_t& b, uint8_t v) { __atomic_store_n(&b, v, __ATOMIC_RELEASE); }

inline bool InUse(int32_t index)
{
    return index >= 0 && index < kMaxUsers && g_entries[index].lUserIndex.load() == index;
}

// Under the table lock. 0, or -1 with error 41.
int IncUserNumWorker(uint8_t pushMode);
// Under the table lock; the keep-alive thread, when it was told to stop, is
// joined later by JoinStoppedKeepAlive without the lock.
void DecUserNum(int32_t index);
// True while a stopped keep-alive thread has not been joined.
bool KeepAliveStopping();
// True while a keep-alive thread exists (running or told to stop).
bool KeepAliveRunning();
// Joins a stopped keep-alive thread. Never under the table lock.
void JoinStoppedKeepAlive();

int CloseAllUserLinks();

// One user's keep-alive exchange of a pass (the pool's work function; the value is
// the user index).
void UserExchangeWorker(void* value);

}  // namespace usertable
