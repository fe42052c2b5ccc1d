// What every export shares: the start check, argument and user checks, the
// success mark and the log line with the exporting unit's file and line. No
// helper here holds a lock.
#pragma once

#include <cstddef>
#include <cstdint>
#include <cstring>
#include <exception>

#include "FarlinkApi.h"
#include "base/globalcontrol/GlobalCtrl.h"
#include "base/globalcontrol/LastError.h"
#include "base/sdklog/SdkLog.h"
#include "base/usercontrol/UserCtrl.h"

namespace flkexport {

// False with error 3 while the SDK is not started.
inline bool Started() { return GetGlobalCtrl()->CheckInit() == 0; }

// Sets the error and gives the failure value back, so that a check reads
// "return Fail(FLK_ERR_PARAMETER, FALSE);".
template <typename T>
inline T Fail(uint32_t error, T failure)
{
    SetLastErrorNumber(error);
    return failure;
}

// The user check of the functions that work on a logged-in user: 17 outside
// 0..2047, 102 for an entry that is not logged in, 47 for another ID in it.
inline bool UserLoggedIn(int32_t userId) { return GetUserCtrl()->CheckUserIndex(userId) == 0; }
// The logout functions' check: the entry holds this ID, in any state (17 or 47).
inline bool UserHeld(int32_t userId) { return GetUserCtrl()->CheckUserIndexValid(userId) == 0; }

template <typename T>
inline T Succeed(T result)
{
    SetLastErrorNumber(FLK_ERR_NONE);
    return result;
}

// The length of a text within a bound: bound + 1 when it is longer.
inline size_t BoundedLength(const char* text, size_t bound)
{
    const void* end = std::memchr(text, 0, bound + 1);
    return end == nullptr ? bound + 1 : static_cast<size_t>(static_cast<const char*>(end) - text);
}

// Wipes a stack copy of a credential when it goes out of scope.
class WipeOnExit {
public:
    WipeOnExit(void* p, size_t n) : m_p(p), m_n(n) {}
    ~WipeOnExit() { explicit_bzero(m_p, m_n); }
    WipeOnExit(const WipeOnExit&) = delete;
    WipeOnExit& operator=(const WipeOnExit&) = delete;

private:
    void* m_p;
    size_t m_n;
};

// The set-configuration functions' catch-all: an exception that escapes the
// body becomes error 76 and the failure value, with a log line.
template <typename T, typename Body>
inline T CatchAll(const char* file, int line, const char* name, T failure, Body body)
{
    try {
        return body();
    } catch (const std::exception& e) {
        WriteSdkLog(SDK_LOG_ERR, file, line, "%s caught an exception: %s", name, e.what());
    } catch (...) {
        WriteSdkLog(SDK_LOG_ERR, file, line, "%s caught an unknown exception", name);
    }
    SetLastErrorNumber(FLK_ERR_PROGRAM_EXCEPTION);
    return failure;
}

}  // namespace flkexport

// A log line with the exporting unit's own file and line.
#define FLK_EXPORT_LOG(level, ...) WriteSdkLog((level), __FILE__, __LINE__, __VA_ARGS__)
