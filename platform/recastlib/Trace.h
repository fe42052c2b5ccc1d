#pragma once
// Debug lines: to standard error when RECASTLIB_TRACE is set, else nowhere.
namespace rcl {
void Trace(const char* format, ...) __attribute__((format(printf, 1, 2)));
}
