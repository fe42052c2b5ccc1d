#pragma once
// Debug lines: to standard error when CLIPLIB_TRACE is set, else nowhere.
void ClipTrace(const char* format, ...) __attribute__((format(printf, 1, 2)));
// FFmpeg's own messages follow the same switch.
void QuietFfmpegUnlessTraced();
