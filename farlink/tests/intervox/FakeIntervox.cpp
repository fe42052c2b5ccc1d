// A test-only libIntervox.so: every call written to a record with its
// arguments (Fake_Log), cards that report only from a chosen number on,
// calls that fail on demand with a chosen error per port. Built a second
// time without INTERVOX_GetVolume, as a library that lacks a function.
// Plain arrays only: the library must be able to leave the process again,
// which the standard containers' shared symbols would prevent.
#include <cstdarg>
#include <cstdio>
#include <cstring>
#include <mutex>

#include "Intervox.h"

#define FAKE_API extern "C" __attribute__((visibility("default")))

namespace {

// Guards the log, the failing names and the port errors. It is not recursive, so Log and Result
// may only be called, as they are, with the lock free.
std::mutex g_lock;
char g_log[8192];
size_t g_logLen = 0;
uint32_t g_cards = 1;
uint32_t g_firstReporting = 1;
char g_failing[16][64];
// Nothing removes a name again. The list, the errors and the port numbers start afresh only when
// the library is unloaded and loaded anew, and the tests rely on that.
int g_failingCount = 0;
// Errors of ports -1 .. 30.
int32_t g_errors[32];
// Capture and play handles draw from one counter, so the first pair gets ports 0 and 1.
int32_t g_nextPort = 0;

// The attribute needs a declaration of its own, since GCC does not accept it behind the head of a
// definition.
void Log(const char* format, ...) __attribute__((format(printf, 1, 2)));
void Log(const char* format, ...)
{
    char line[256];
    va_list args;
    va_start(args, format);
    vsnprintf(line, sizeof line, format, args);
    va_end(args);
    std::lock_guard<std::mutex> g(g_lock);
    // snprintf returns the length it wanted to write, so g_logLen can pass the end of the buffer.
    // The clamp below puts it back on the terminator at 8191; further lines are then cut off
    // without a write outside.
    g_logLen += static_cast<size_t>(snprintf(g_log + g_logLen, sizeof g_log - g_logLen, "%s\n", line));
    if (g_logLen >= sizeof g_log) {
        g_logLen = sizeof g_log - 1;
    }
}

int32_t Result(const char* name)
{
    std::lock_guard<std::mutex> g(g_lock);
    for (int i = 0; i < g_failingCount; ++i) {
        if (strcmp(g_failing[i], name) == 0) {
            return 0;
        }
    }
    return 1;
}

}  // namespace

// Hands out the log and empties it, so each call shows what happened since the last one. The text
// lies in one static buffer that the next call overwrites, so a caller has to copy it.
FAKE_API const char* Fake_Log()
{
    static char copy[sizeof g_log];
    std::lock_guard<std::mutex> g(g_lock);
    memcpy(copy, g_log, g_logLen + 1);
    g_logLen = 0;
    g_log[0] = '\0';
    return copy;
}
// The two numbers are independent: count 2 with firstReporting 3 announces two cards of which
// neither reports.
FAKE_API void Fake_SetCards(uint32_t count, uint32_t firstReporting)
{
    g_cards = count;
    g_firstReporting = firstReporting;
}
// The function (without its INTERVOX_ prefix) answers 0 from now on.
FAKE_API void Fake_Fail(const char* name)
{
    std::lock_guard<std::mutex> g(g_lock);
    if (g_failingCount < 16) {
        snprintf(g_failing[g_failingCount++], sizeof g_failing[0], "%s", name);
    }
}
FAKE_API void Fake_SetError(int32_t port, int32_t error)
{
    std::lock_guard<std::mutex> g(g_lock);
    // Index 0 belongs to port -1, the port a failed create call hands back.
    if (port >= -1 && port < 31) {
        g_errors[port + 1] = error;
    }
}

INTERVOX_API int32_t INTERVOX_GetSoundCardNum(uint32_t* count)
{
    Log("GetSoundCardNum");
    *count = g_cards;
    return Result("GetSoundCardNum");
}
INTERVOX_API int32_t INTERVOX_GetOneSoundCardInfo(uint32_t card, void* info)
{
    Log("GetOneSoundCardInfo %u", card);
    if (card < g_firstReporting) {
        return 0;
    }
    // The whole record is filled with the card number, so that the create calls can log from its
    // first byte which card they were given.
    std::memset(info, static_cast<int>(card), INTERVOX_CARD_INFO_SIZE);
    return 1;
}
INTERVOX_API int32_t INTERVOX_RegisterOutputDataCallBack(int32_t port, int32_t type, INTERVOX_DATA_CALLBACK, void* user)
{
    Log("RegisterOutputDataCallBack %d %d %p", port, type, user);
    return Result("RegisterOutputDataCallBack");
}
INTERVOX_API int32_t INTERVOX_RegisterCaptureDataCallBack(int32_t port, INTERVOX_DATA_CALLBACK, void* user)
{
    Log("RegisterCaptureDataCallBack %d %p", port, user);
    return Result("RegisterCaptureDataCallBack");
}
INTERVOX_API int32_t INTERVOX_CreateCaptureHandle(int32_t* port, void* info)
{
    Log("CreateCaptureHandle card %d", static_cast<const uint8_t*>(info)[0]);
    // A failed create gives port -1 and uses up no port number.
    if (Result("CreateCaptureHandle") == 0) {
        *port = -1;
        return 0;
    }
    *port = g_nextPort++;
    return 1;
}
INTERVOX_API int32_t INTERVOX_CreatePlayHandle(int32_t* port, void* info)
{
    Log("CreatePlayHandle card %d", static_cast<const uint8_t*>(info)[0]);
    if (Result("CreatePlayHandle") == 0) {
        *port = -1;
        return 0;
    }
    *port = g_nextPort++;
    return 1;
}
INTERVOX_API int32_t INTERVOX_OpenStream(int32_t port, int32_t type)
{
    Log("OpenStream %d %d", port, type);
    return Result("OpenStream");
}
INTERVOX_API int32_t INTERVOX_InputStreamData(int32_t port, const void*, uint32_t length)
{
    Log("InputStreamData %d %u", port, length);
    return Result("InputStreamData");
}
INTERVOX_API int32_t INTERVOX_StartCapture(int32_t port)
{
    Log("StartCapture %d", port);
    return Result("StartCapture");
}
INTERVOX_API int32_t INTERVOX_StopCapture(int32_t port)
{
    Log("StopCapture %d", port);
    return Result("StopCapture");
}
INTERVOX_API int32_t INTERVOX_ReleaseCaptureHandle(int32_t port)
{
    Log("ReleaseCaptureHandle %d", port);
    return Result("ReleaseCaptureHandle");
}
INTERVOX_API int32_t INTERVOX_StartPlay(int32_t port)
{
    Log("StartPlay %d", port);
    return Result("StartPlay");
}
INTERVOX_API int32_t INTERVOX_StopPlay(int32_t port)
{
    Log("StopPlay %d", port);
    return Result("StopPlay");
}
INTERVOX_API int32_t INTERVOX_SetVolume(int32_t port, float volume)
{
    Log("SetVolume %d %.4f", port, static_cast<double>(volume));
    return Result("SetVolume");
}
#ifndef FAKE_WITHOUT_GETVOLUME
// Answers 1 even when Fake_Fail names it.
INTERVOX_API int32_t INTERVOX_GetVolume(int32_t port, float* volume)
{
    Log("GetVolume %d", port);
    *volume = 1.0f;
    return 1;
}
#endif
INTERVOX_API int32_t INTERVOX_ReleasePlayHandle(int32_t port)
{
    Log("ReleasePlayHandle %d", port);
    return Result("ReleasePlayHandle");
}
INTERVOX_API int32_t INTERVOX_RegisterDecodeDataCallBack(int32_t port, INTERVOX_DATA_CALLBACK, void* user)
{
    Log("RegisterDecodeDataCallBack %d %p", port, user);
    return Result("RegisterDecodeDataCallBack");
}
// Not logged, so that a caller's error lookups don't appear between the calls a test compares.
INTERVOX_API int32_t INTERVOX_GetLastError(int32_t port)
{
    std::lock_guard<std::mutex> g(g_lock);
    return port >= -1 && port < 31 ? g_errors[port + 1] : 0;
}
