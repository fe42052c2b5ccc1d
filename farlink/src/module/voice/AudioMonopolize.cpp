/*
 * Keeps one owner number under a mutex, with -1 meaning free. Entering claims it only when free
 * and leaving clears it only for the owner that holds it, so each successful enter is undone by
 * one leave with the same number.
 */
#include "module/voice/AudioMonopolize.h"

#include <mutex>

#include "base/globalcontrol/LastError.h"
#include "base/sdklog/SdkLog.h"

namespace {

// Constant-initialised, so ready before any module's static initialiser runs.
std::mutex g_lock;
int32_t g_owner = -1;

}  // namespace

int EnterAudioIn(int32_t owner)
{
    std::unique_lock<std::mutex> guard(g_lock);
    if (g_owner == -1) {
        g_owner = owner;
        guard.unlock();
        WriteSdkLog(SDK_LOG_INF, __FILE__, __LINE__, "Enter audio in success:%d", owner);
        return 0;
    }
    WriteSdkLog(SDK_LOG_ERR, __FILE__, __LINE__, "Enter audio in failed:%d", owner);
    SetLastErrorNumber(FLK_ERR_AUDIO_MONOPOLIZED);
    return -1;
}

int LeaveAudioIn(int32_t owner)
{
    std::unique_lock<std::mutex> guard(g_lock);
    if (g_owner == -1) {
        guard.unlock();
        SetLastErrorNumber(FLK_ERR_ORDER);
        return -1;
    }
    // Only the holder can free the input: while 512 holds it, a leave for 3 fails and 512 stays
    // the owner.
    if (g_owner != owner) {
        guard.unlock();
        SetLastErrorNumber(FLK_ERR_AUDIO_MONOPOLIZED);
        return -1;
    }
    g_owner = -1;
    guard.unlock();
    WriteSdkLog(SDK_LOG_INF, __FILE__, __LINE__, "Leave audio in success:%d", owner);
    return 0;
}
