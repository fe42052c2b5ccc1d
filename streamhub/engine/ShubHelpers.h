#pragma once
// Small helpers shared by the library.
#include <cstddef>
#include <cstdint>

// The system's message text for an error, at most size - 1 characters.
void SHUB_SystemErrorText(uint32_t err, char* buf, size_t size);

// The clock the engine's deadlines use, as seconds and microseconds.
void SHUB_TimeOfDay(int64_t* sec, int64_t* usec);

// "255.255.255.255" gives 0xFFFFFFFF; other texts go through inet_addr.
// False when the text does not convert.
bool SHUB_CheckAddress(const char* text, uint32_t* out);

// STREAMHUB_TIME_SCALE (default 1): scales the idle time-out and the engine's
// pauses, nothing else.
double SHUB_TimeScale();
int SHUB_ScaledMs(int ms);

// The path of a URL without its trailing "/"s: "rtsp://host:port/a/b/"
// gives "/a/b" (length 4), a URL without a path gives length 0, and a text
// without "://" is a path already.
const char* SHUB_UrlPath(const char* url, size_t* len);

// The kernel id of the calling thread.
long SHUB_ThreadId();
