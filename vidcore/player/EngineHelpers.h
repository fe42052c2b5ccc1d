// Small engine services: loading a sibling library that ships beside the
// engine, and the trace hook of the playback code's timing decisions.
#pragma once

// The engine's own file name, which a sibling's name replaces in its path.
extern const char kEngineFileName[];

// Loads `fileName` from the engine's own folder into *holder; 1 when loaded
// (at once when *holder already holds a library), else 0.
int LoadSiblingLibrary(void** holder, const char* fileName);
// As above, with the engine's path given (the engine passes its own).
int LoadSiblingLibraryAt(void** holder, const char* fileName, const char* enginePath);
// Frees a library loaded that way; null does nothing. 1.
int FreeSiblingLibrary(void* module);

// Receives the timing decisions of the playback code. Silent unless
// VIDCORE_TRACE is set in the environment, then it writes to standard error.
void DebugTrace(const char* format, ...) __attribute__((format(printf, 1, 2)));
