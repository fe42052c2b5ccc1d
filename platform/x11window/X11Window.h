// Window checks for the engine: does an X11 window (an id in a pointer-sized
// handle) exist, is it shown, and how large is its client area.
#pragma once

// True when the window exists and is viewable; its size goes to width/height.
// A window that vanished is a plain false, never an X error.
bool X11_GetClientSize(void* window, int* width, int* height);
