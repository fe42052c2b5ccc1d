// Which playback owns each soft player port, so that the player's draw
// callback finds its session.
#pragma once

#include <cstdint>

const int32_t kVodPortCount = 500;

// handle -1 clears the port; ports outside 0..499 are ignored.
void SetVODPortSession(int32_t port, int32_t handle);
// The play handle at the port, or -1.
int32_t VODPortSession(int32_t port);
