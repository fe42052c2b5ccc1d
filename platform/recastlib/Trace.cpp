#include "Trace.h"

#include <cstdarg>
#include <cstdio>
#include <cstdlib>

namespace rcl {

void Trace(const char* format, ...)
{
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
