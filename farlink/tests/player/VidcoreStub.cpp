// A test-only libvidcore.so with a handful of the port functions, each
// recording its call and arguments; every other name is missing on purpose.
// Stub_Log reads the record; Stub_Fire calls the callbacks registered for a
// port as Vidcore's threads would.
#include <cstdarg>
#include <cstdio>
#include <mutex>
#include <atomic>
#include <string>
#include <thread>

#include "VcxApi.h"

// Entry points write one text line per call into a shared log, and the two picture callbacks are
// kept in tables indexed by port. One mutex guards the log and both tables. Firing a port copies
// its callbacks out of the tables and calls them with a tiny blank picture, either on the caller's
// thread or from a looping background thread that has to be started and later stopped.
#define STUB_API extern "C" __attribute__((visibility("default")))

namespace {

std::mutex g_lock;
std::string g_log;
int g_nextPort = 0;
int g_failAll = 0;
// Static storage starts these as null, so a port without a registered callback is skipped when
// fired.
VCX_DecCallBack g_dec[512];
VCX_DisplayCallBack g_display[512];

void Log(const char* format, ...) __attribute__((format(printf, 1, 2)));
// Takes g_lock itself, and std::mutex is not recursive, so callers must not hold it. A line longer
// than 511 characters is cut.
void Log(const char* format, ...)
{
    char line[512];
    va_list args;
    va_start(args, format);
    vsnprintf(line, sizeof line, format, args);
    va_end(args);
    std::lock_guard<std::mutex> g(g_lock);
    g_log += line;
    g_log += '\n';
}

}  // namespace

STUB_API const char* Stub_Log()
{
    // The static copy keeps the returned pointer valid until the next Stub_Log call; reading also
    // empties the log.
    static std::string copy;
    std::lock_guard<std::mutex> g(g_lock);
    copy = g_log;
    g_log.clear();
    return copy.c_str();
}

// Nonzero makes OpenStream, Play, ConvertToBmpFile and Stop return 0; the other calls still report
// their usual results.
STUB_API void Stub_FailAll(int fail) { g_failAll = fail; }

// The callbacks registered for one port, called as if for another.
STUB_API void Stub_FireAs(int registeredPort, int port)
{
    VCX_DecCallBack dec;
    VCX_DisplayCallBack display;
    {
        // The lock covers only the copying: a callback that calls back into this library would
        // otherwise deadlock. A callback replaced after the copy can therefore still run once
        // more.
        std::lock_guard<std::mutex> g(g_lock);
        dec = g_dec[registeredPort];
        display = g_display[registeredPort];
    }
    // A 4 x 4 picture with quarter-size chroma planes takes 4 * 4 * 3 / 2 = 24 bytes.
    char pixels[24] = {};
    VCX_FRAME_INFO info{4, 4, 40, 3, 25, 1};
    if (dec != nullptr) {
        dec(port, pixels, 24, &info, nullptr, 0);
    }
    if (display != nullptr) {
        display(port, pixels, 24, 4, 4, 40, 3, 0);
    }
}

STUB_API void Stub_Fire(int port) { Stub_FireAs(port, port); }

// A thread of the stand-in that fires every port's callbacks without pause, as
// Vidcore's decode and display threads do while players come and go.
namespace {
std::atomic<bool> g_firing{false};
std::thread g_firer;
}  // namespace

STUB_API void Stub_StartFiring()
{
    // Set before the thread exists, or its loop could end at once. A running thread must be
    // stopped before another start, since assigning over a joinable std::thread terminates the
    // process.
    g_firing.store(true);
    g_firer = std::thread([] {
        while (g_firing.load()) {
            for (int port = 0; port < 512; ++port) {
                Stub_Fire(port);
            }
        }
    });
}

STUB_API void Stub_StopFiring()
{
    // Cleared before the join, which would otherwise wait forever. After the join this thread
    // makes no more callbacks; without a started thread the join is skipped.
    g_firing.store(false);
    if (g_firer.joinable()) {
        g_firer.join();
    }
}

// Numbers run from 0 to 499 and then repeat, staying inside the 512-entry tables. Freeing a port
// does not affect the sequence.
VCX_API int Vcx_GetPort(int* pPort)
{
    *pPort = g_nextPort++ % 500;
    Log("GetPort %d", *pPort);
    return 1;
}
VCX_API int Vcx_FreePort(int nPort)
{
    Log("FreePort %d", nPort);
    return 1;
}
VCX_API int Vcx_OpenStream(int nPort, const char*, unsigned nHeaderLen, unsigned nBufferSize)
{
    Log("OpenStream %d %u %u", nPort, nHeaderLen, nBufferSize);
    return !g_failAll;
}
VCX_API int Vcx_Play(int nPort, HWND hWnd)
{
    Log("Play %d %#lx", nPort, static_cast<unsigned long>(hWnd));
    return !g_failAll;
}
VCX_API int Vcx_FEC_GetPort(int nPort, int* pSubPort, tagFECPlaceType placeType, tagFECCorrectType correctType)
{
    *pSubPort = 7;
    Log("FEC_GetPort %d %s %d %d", nPort, pSubPort != nullptr ? "ptr" : "null", placeType, correctType);
    return 1;
}
// Only the arguments are recorded; no file is written.
VCX_API int Vcx_ConvertToBmpFile(char*, int nLength, int nWidth, int nHeight, int nType, const char* pFile)
{
    Log("ConvertToBmpFile %d %d %d %d %s", nLength, nWidth, nHeight, nType, pFile);
    return !g_failAll;
}
VCX_API int Vcx_SetDecCallBack(int nPort, VCX_DecCallBack fn)
{
    // Logged before the lock below is taken, because Log locks the same mutex.
    Log("SetDecCallBack %d %s", nPort, fn != nullptr ? "fn" : "null");
    std::lock_guard<std::mutex> g(g_lock);
    g_dec[nPort] = fn;
    return 1;
}
VCX_API int Vcx_SetDisplayCallBack(int nPort, VCX_DisplayCallBack fn)
{
    Log("SetDisplayCallBack %d %s", nPort, fn != nullptr ? "fn" : "null");
    std::lock_guard<std::mutex> g(g_lock);
    g_display[nPort] = fn;
    return 1;
}
// The callback is logged but not stored, so Stub_Fire never calls it.
VCX_API int Vcx_SetFileEndCallback(int nPort, VCX_PortCallBack fn, void* pUser)
{
    Log("SetFileEndCallback %d %s %s", nPort, fn != nullptr ? "fn" : "null", pUser != nullptr ? "user" : "null");
    return 1;
}
VCX_API int Vcx_Stop(int nPort)
{
    Log("Stop %d", nPort);
    return !g_failAll;
}
VCX_API int Vcx_GetDisplayBuf(int nPort)
{
    Log("GetDisplayBuf %d", nPort);
    return 3;
}
VCX_API int Vcx_GetVolume(int nPort)
{
    Log("GetVolume %d", nPort);
    return 0x1234;
}
VCX_API int Vcx_PlaySound(int nPort)
{
    Log("PlaySound %d", nPort);
    return 1;
}
VCX_API int Vcx_StopSound()
{
    Log("StopSound");
    return 1;
}
VCX_API int Vcx_PlaySoundShare(int nPort)
{
    Log("PlaySoundShare %d", nPort);
    return 1;
}
VCX_API int Vcx_StopSoundShare(int nPort)
{
    Log("StopSoundShare %d", nPort);
    return 1;
}
VCX_API unsigned Vcx_GetSdkVersion() { return 0x01020304; }
