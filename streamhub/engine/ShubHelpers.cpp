/*
 * Helpers for error texts, the deadline clock, addresses, scaled pauses and URL paths; they keep
 * no state between calls.
 */
#include "ShubHelpers.h"

#include "WinErrors.h"

#include <arpa/inet.h>
#include <sys/syscall.h>
#include <unistd.h>

#include <cstdlib>
#include <cstring>
#include <ctime>

void SHUB_SystemErrorText(uint32_t err, char* buf, size_t size) { cport::ErrorText(err, buf, size); }

void SHUB_TimeOfDay(int64_t* sec, int64_t* usec)
{
    // Monotonic, so a change of the wall clock cannot move a deadline.
    timespec ts;
    clock_gettime(CLOCK_MONOTONIC, &ts);
    *sec = ts.tv_sec;
    *usec = ts.tv_nsec / 1000;
}

bool SHUB_CheckAddress(const char* text, uint32_t* out)
{
    if (!text || !out)
        return false;
    // inet_addr gives INADDR_NONE for this valid address too, so it is caught before the failure
    // check.
    if (strcmp(text, "255.255.255.255") == 0) {
        *out = 0xFFFFFFFFu;
        return true;
    }
    in_addr_t a = inet_addr(text);
    if (a == INADDR_NONE)
        return false;
    *out = a;
    return true;
}

double SHUB_TimeScale()
{
    const char* s = getenv("STREAMHUB_TIME_SCALE");
    double v = s ? atof(s) : 1.0;
    return v > 0 ? v : 1.0;
}

int SHUB_ScaledMs(int ms)
{
    double v = ms * SHUB_TimeScale();
    // A positive pause never shrinks to none: 50 at scale 0.01 is 0.5 and gives 1.
    return v < 1 && ms > 0 ? 1 : static_cast<int>(v);
}

long SHUB_ThreadId() { return static_cast<long>(syscall(SYS_gettid)); }

const char* SHUB_UrlPath(const char* url, size_t* len)
{
    const char* path = url;
    if (const char* scheme = strstr(url, "://")) {
        path = strchr(scheme + 3, '/');
        // No slash after the host: path points at the closing NUL, so the length is 0.
        if (!path)
            path = url + strlen(url);
    }
    size_t n = strlen(path);
    while (n > 0 && path[n - 1] == '/')
        --n;
    *len = n;
    return path;
}
