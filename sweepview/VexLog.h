// Debug lines about engine calls, written to Qt's debug output.
#pragma once

// printf-style; the text is written as it stands, without quotes.
void VexLog(const char* format, ...) __attribute__((format(printf, 1, 2)));
