#pragma once
// Debug lines: to standard error when RECASTLIB_TRACE is set, else nowhere.
namespace rcl {
// FFmpeg's own messages follow the same switch.
void QuietFfmpegUnlessTraced();
void Trace(const char* format, ...) __attribute__((format(printf, 1, 2)));
}
