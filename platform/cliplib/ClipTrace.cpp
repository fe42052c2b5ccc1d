/*
 * Debug output for the library, switched by one environment variable: trace lines test it once per
 * process, the FFmpeg log level at each call.
 */
#include "ClipTrace.h"

extern "C" {
#include <libavutil/log.h>
}

#include <cstdarg>
#include <cstdio>
#include <cstdlib>

void ClipTrace(const char* format, ...)
{
    static const bool on = std::getenv("CLIPLIB_TRACE") != nullptr;
    if (!on)
        return;
    va_list ap;
    va_start(ap, format);
    std::fputs("cliplib: ", stderr);
    std::vfprintf(stderr, format, ap);
    std::fputc('\n', stderr);
    va_end(ap);
}

void QuietFfmpegUnlessTraced()
{
    if (!std::getenv("CLIPLIB_TRACE"))
        av_log_set_level(AV_LOG_QUIET);
}
