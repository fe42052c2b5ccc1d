// Window checks for the engine: does an X11 window (an id in a pointer-sized
// handle) exist, is it shown, and how large is its client area; and has it been
// exposed or resized since a drawer last looked.
#pragma once

#include <cstdint>

// True when the window exists and is viewable; its size goes to width/height.
// A window that vanished is a plain false, never an X error.
bool X11_GetClientSize(void* window, int* width, int* height);

// Starts (on) or ends (off) watching a window for exposures, size changes and
// mapping; a window may be watched by several drawers, each start with its end.
void X11_WatchWindow(void* window, bool on);

// A count of the changes of a watched window (exposed, resized, mapped) that
// have settled: none came in the last settleMs. A drawer redraws when it moves;
// a storm of changes (a resize dragged) is one redraw once it ends.
uint64_t X11_WindowChanges(void* window, int settleMs);
