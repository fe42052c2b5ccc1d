// Which live view owns each Vidcore port of a soft player, so that the
// player's draw callback finds its session.
#pragma once

#include <cstdint>

const int32_t kPreviewPortCount = 500;

// handle -1 clears the port; ports outside 0..499 are ignored.
void SetPreviewPortSession(int32_t port, int32_t handle);
// The live-view handle at the port, or -1.
int32_t PreviewPortSession(int32_t port);
