/*
 * Prints each log line to standard output with the calling thread's id, flushing at once; the
 * global pointer starts out at this sink.
 */
#include "ShubLog.h"

#include <sys/syscall.h>
#include <unistd.h>

#include <cstdarg>
#include <cstdio>
#include <cstring>

void SHUB_DefaultLogSink(int level, const char* format, ...)
{
    (void)level;
    char text[1024];
    va_list ap;
    va_start(ap, format);
    int n = vsnprintf(text, sizeof text, format, ap);
    va_end(ap);
    if (n < 0)
        return;
    int tid = static_cast<int>(syscall(SYS_gettid));
    // Looks at the cut text, so a line feed lost to the size limit is replaced.
    if (strchr(text, '\n'))
        fprintf(stdout, "#%d %s", tid, text);
    else
        fprintf(stdout, "#%d %s\n", tid, text);
    fflush(stdout);
}

SHUB_LogPointer SHUB_Log{&SHUB_DefaultLogSink};
