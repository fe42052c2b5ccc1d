/*
 * Prints formatted debug lines only when an environment variable is present, whatever its value.
 */
#include "Trace.h"

extern "C" {
#include <libavutil/log.h>
}
#include <cstdarg>
#include <cstdio>
#include <cstdlib>

namespace rcl {

void QuietFfmpegUnlessTraced()
{
    if (!getenv("RECASTLIB_TRACE"))
        av_log_set_level(AV_LOG_QUIET);
}

void Trace(const char* format, ...)
{
    // Looked up at the first call and kept, so later environment changes do nothing here.
    static const bool on = getenv("RECASTLIB_TRACE") != nullptr;
    if (!on)
        return;
    char line[512];
    va_list args;
    va_start(args, format);
    vsnprintf(line, sizeof line, format, args);
    va_end(args);
    fprintf(stderr, "Recastlib %s\n", line);
}

} // namespace rcl
