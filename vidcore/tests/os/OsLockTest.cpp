/*
 * Checks that the lock can be re-entered by its owner and keeps other threads out, through the
 * plain calls, CAutoLock and CSectionLock. FreeForOthers probes from a second thread, because the
 * owner's own attempt would succeed on a re-entrant lock.
 */
#include "os/AutoLock.h"

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <thread>

namespace {

// True when another thread can take the lock right now.
bool FreeForOthers(OS_CRITICAL_SECTION* cs)
{
    bool got = false;
    std::thread t([&] {
        got = pthread_mutex_trylock(&cs->mutex) == 0;
        if (got)
            pthread_mutex_unlock(&cs->mutex);
    });
    // The join orders the write to got before the read below, so a plain bool is enough.
    t.join();
    return got;
}

} // namespace

TEST(OsLock, OwnerReentersAndOthersWait)
{
    OS_CRITICAL_SECTION cs;
    OS_InitLock(&cs);
    OS_Lock(&cs);
    OS_Lock(&cs);  // re-entry must not deadlock
    OS_Unlock(&cs);
    EXPECT_FALSE(FreeForOthers(&cs)) << "one leave per enter";

    std::atomic<bool> entered{false};
    std::thread other([&] {
        OS_Lock(&cs);
        entered = true;
        OS_Unlock(&cs);
    });
    // A late start of the other thread cannot fail this check, only weaken it.
    std::this_thread::sleep_for(std::chrono::milliseconds(30));
    EXPECT_FALSE(entered.load());
    OS_Unlock(&cs);
    other.join();
    EXPECT_TRUE(entered.load());
    OS_DeleteLock(&cs);
}

TEST(OsLock, AutoLockModes)
{
    OS_CRITICAL_SECTION cs;
    {
        CAutoLock owner(&cs, CAutoLock::MODE_OWN);  // initialises, does not enter
        EXPECT_TRUE(FreeForOthers(&cs));
        {
            CAutoLock guard(&cs, CAutoLock::MODE_ENTER);
            EXPECT_FALSE(FreeForOthers(&cs));
            CAutoLock nested(&cs, 0);
        }
        EXPECT_TRUE(FreeForOthers(&cs));
    }
}

TEST(OsLock, SectionLockEnterLeaveInitDelete)
{
    // One object initialises and deletes the section, another enters and leaves it.
    OS_CRITICAL_SECTION cs;
    CSectionLock owner;
    owner.Init(&cs);
    CSectionLock s;
    s.Enter(&cs);
    EXPECT_FALSE(FreeForOthers(&cs));
    s.Leave();
    EXPECT_TRUE(FreeForOthers(&cs));
    owner.Delete();
}
