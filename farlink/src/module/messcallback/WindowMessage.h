// A message posted to an application window: a ClientMessage event of type
// SUITE_WINDOW_MESSAGE (format 32; l[0] message, l[1] first parameter, l[2]
// second) sent over Farlink's own X connection, opened on first use from
// $DISPLAY. Without a display, or to a window that is gone, the post is dropped
// with a log line.
#pragma once

#include <cstdint>

// 0 when the event reached the X server for that window, -1 when it was dropped.
int PostWindowMessage(uintptr_t window, uint32_t message, intptr_t param1, intptr_t param2);

// Closes the connection (SDK clean-up); the next post opens it again.
void CloseWindowMessageConnection();
