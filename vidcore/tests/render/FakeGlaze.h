#pragma once
#include "Glaze.h"

#include <string>
#include <vector>

// What the display asked of the renderer, one line per call.
extern std::vector<std::string> g_glzLog;
extern GLZ_DrawCallBack g_glzCallback;
extern void* g_glzUser;
extern GLZ_RECT g_glzRect;
// The last frame handed over, and whether Display calls the draw callback.
extern std::vector<uint8_t> g_glzFrame;
extern bool g_glzCallOnDisplay;
// The stand-in window: its size, or shown = false.
extern int g_winW, g_winH;
extern bool g_winShown;
