// A test-only libBoxlink.so: a card with as many channels as the test asks
// for (Fake_SetChannels), channel handles 100 + index, and every call written
// to a record with its arguments (Fake_Log).
#include <cstdarg>
#include <cstdio>
#include <mutex>
#include <string>

#include "Boxlink.h"

// Stands in for the card library: the exported functions append a line with their arguments to one
// shared record and return 0 or a value the test has set. A test sets the Fake_ values, drives the
// player, then fetches the record with Fake_Log and compares it as exact text, so a change to a
// format string here breaks the tests. The record and settings are globals of the library and last
// as long as it stays loaded. C linkage and default visibility let dlsym find the functions by
// their plain names.
#define FAKE_API extern "C" __attribute__((visibility("default")))

namespace {

std::mutex g_lock;
std::string g_log;
uint32_t g_channels = 2;
uint32_t g_playPos = 50;
uint32_t g_inputTaken = 0;  // 0: all of it
uint32_t g_displayStatus = 0;

// The attribute lets the compiler check the arguments against the format. It needs a declaration
// of its own, since GCC does not accept it in this place on a definition.
void Log(const char* format, ...) __attribute__((format(printf, 1, 2)));
void Log(const char* format, ...)
{
    char line[512];
    va_list args;
    va_start(args, format);
    // Cuts a line at 511 characters, so a very long file name would be shortened in the record.
    vsnprintf(line, sizeof line, format, args);
    va_end(args);
    std::lock_guard<std::mutex> g(g_lock);
    g_log += line;
    g_log += '\n';
}

}  // namespace

// Reading empties the record, so each call returns only what was logged since the last one. The
// text is moved to a static copy, which keeps the pointer valid until the next call.
FAKE_API const char* Fake_Log()
{
    static std::string copy;
    std::lock_guard<std::mutex> g(g_lock);
    copy = g_log;
    g_log.clear();
    return copy.c_str();
}
// Takes effect at the next HW_InitDecDevice, which reports this number to the caller.
FAKE_API void Fake_SetChannels(uint32_t n) { g_channels = n; }
FAKE_API void Fake_SetPlayPos(uint32_t p) { g_playPos = p; }
FAKE_API void Fake_SetInputTaken(uint32_t n) { g_inputTaken = n; }
FAKE_API void Fake_SetDisplayStatus(uint32_t s) { g_displayStatus = s; }

// This function and the next five log their names without the HW_ prefix, unlike the ones below;
// the expected texts in the tests rely on it.
BOXLINK_API uint32_t HW_InitDirectDraw(uint32_t a, uint32_t b)
{
    Log("InitDirectDraw %#x %#x", a, b);
    return 0;
}
BOXLINK_API uint32_t HW_ReleaseDirectDraw()
{
    Log("ReleaseDirectDraw");
    return 0;
}
BOXLINK_API uint32_t HW_InitDecDevice(uint32_t* channels)
{
    Log("InitDecDevice");
    *channels = g_channels;
    return 0;
}
BOXLINK_API uint32_t HW_ReleaseDecDevice()
{
    Log("ReleaseDecDevice");
    return 0;
}
// Handles start at 100 so that an index and a handle cannot be mixed up unnoticed: index 1 gives
// handle 101.
BOXLINK_API uint32_t HW_ChannelOpen(uint32_t index, int32_t* handle)
{
    Log("ChannelOpen %u", index);
    *handle = static_cast<int32_t>(100 + index);
    return 0;
}
BOXLINK_API uint32_t HW_ChannelClose(int32_t h)
{
    Log("ChannelClose %d", h);
    return 0;
}
// The name is turned into a string and joined with the format, so HW_Play on handle 101 logs
// "HW_Play 101".
#define FAKE_H(name)                         \
    BOXLINK_API uint32_t name(int32_t h)     \
    {                                        \
        Log(#name " %d", h);                 \
        return 0;                            \
    }
FAKE_H(HW_CloseStream)
FAKE_H(HW_CloseFile)
FAKE_H(HW_CloseStreamEx)
FAKE_H(HW_Play)
FAKE_H(HW_Stop)
FAKE_H(HW_PlaySound)
FAKE_H(HW_StopSound)
FAKE_H(HW_StopRegisterDrawFun)
#define FAKE_HV(name)                                 \
    BOXLINK_API uint32_t name(int32_t h, uint32_t v)  \
    {                                                 \
        Log(#name " %d %u", h, v);                    \
        return 0;                                     \
    }
FAKE_HV(HW_Pause)
FAKE_HV(HW_SetVolume)
FAKE_HV(HW_SetPlayPos)
FAKE_HV(HW_SetStreamOpenMode)
FAKE_HV(HW_SetAudioPreview)
#define FAKE_HDATA(name)                                                \
    BOXLINK_API uint32_t name(int32_t h, const char*, uint32_t length)  \
    {                                                                   \
        Log(#name " %d %u", h, length);                                 \
        return 0;                                                       \
    }
FAKE_HDATA(HW_OpenStream)
FAKE_HDATA(HW_OpenStreamEx)
FAKE_HDATA(HW_InputAudioData)
FAKE_HDATA(HW_InputVideoData)
BOXLINK_API uint32_t HW_InputData(int32_t h, const char*, uint32_t length)
{
    // The result is a byte count, not a status. For 16 bytes it is 16 by default, and 7 after
    // Fake_SetInputTaken(7).
    Log("HW_InputData %d %u", h, length);
    return g_inputTaken != 0 ? g_inputTaken : length;
}
BOXLINK_API uint32_t HW_OpenFile(int32_t h, const char* name)
{
    Log("HW_OpenFile %d %s", h, name);
    return 0;
}
BOXLINK_API uint32_t HW_SetDisplayPara(int32_t h, const void* block)
{
    // Reads seven 32-bit words, so the block must hold at least 28 bytes.
    const int32_t* w = static_cast<const int32_t*>(block);
    Log("HW_SetDisplayPara %d %d %d %d %d %d %d %d", h, w[0], w[1], w[2], w[3], w[4], w[5], w[6]);
    // The call is logged even when a failure status is set, so a test can see both the block and
    // how the player reacts.
    return g_displayStatus;
}
BOXLINK_API uint32_t HW_GetPictureSize(int32_t h, int32_t* w, int32_t* hh)
{
    Log("HW_GetPictureSize %d", h);
    *w = 704;
    *hh = 576;
    return 0;
}
BOXLINK_API uint32_t HW_GetYV12Image(int32_t h, char*, uint32_t size)
{
    // Only the size is logged; the image buffer is left as the caller passed it.
    Log("HW_GetYV12Image %d %u", h, size);
    return 0;
}
BOXLINK_API uint32_t HW_ConvertToBmpFile(char*, int32_t size, int32_t w, int32_t h, const char* file, uint32_t r)
{
    Log("HW_ConvertToBmpFile %d %d %d %s %u", size, w, h, file, r);
    return 0;
}
// This function and the two speed functions log nothing and leave their output arguments unset.
BOXLINK_API uint32_t GetJpegImage(char*, int32_t, int32_t, char*, uint32_t*) { return 0; }
BOXLINK_API uint32_t HW_GetSpeed(int32_t, int32_t*) { return 0; }
BOXLINK_API uint32_t HW_SetSpeed(int32_t, int32_t) { return 0; }
BOXLINK_API uint32_t HW_GetPlayPos(int32_t h, uint32_t* p)
{
    Log("HW_GetPlayPos %d", h);
    *p = g_playPos;
    return 0;
}
// Defines a getter that logs the handle and stores a fixed value through the pointer, which must
// not be null.
#define FAKE_GET(name, value)                                 \
    BOXLINK_API uint32_t name(int32_t h, uint32_t* out)       \
    {                                                         \
        Log(#name " %d", h);                                  \
        *out = value;                                         \
        return 0;                                             \
    }
// The values all differ, so a test can tell from the result which getter the player called.
FAKE_GET(HW_GetFileTotalFrames, 250)
FAKE_GET(HW_GetFileTime, 10)
FAKE_GET(HW_GetCurrentFrameTime, 1234)
FAKE_GET(HW_GetPlayedFrames, 42)
FAKE_GET(HW_GetDeviceSerialNo, 0xC0FFEE)
BOXLINK_API uint32_t SetDecoderAudioOutput(int32_t h, uint32_t on, uint32_t out)
{
    Log("SetDecoderAudioOutput %d %u %u", h, on, out);
    return 0;
}
BOXLINK_API uint32_t HW_RegisterDrawFun(int32_t h, BOXLINK_DRAW_CALLBACK, void*)
{
    // The callback is not kept and is never called; only the registration shows in the record.
    Log("HW_RegisterDrawFun %d", h);
    return 0;
}
#define FAKE_DEV(name)                  \
    BOXLINK_API uint32_t name()         \
    {                                   \
        Log(#name);                     \
        return 0;                       \
    }
FAKE_DEV(HW_RefreshSurface)
FAKE_DEV(HW_RestoreSurface)
FAKE_DEV(HW_ClearSurface)
BOXLINK_API uint32_t HW_ResetDsp(uint32_t index)
{
    Log("HW_ResetDsp %u", index);
    return 0;
}
BOXLINK_API uint32_t HW_SetDspDeadlockMsg(uint32_t a, uint32_t b)
{
    Log("HW_SetDspDeadlockMsg %u %u", a, b);
    return 0;
}
