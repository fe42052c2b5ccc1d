// Lines of on-screen text burnt into a picture's luminance, each character
// white or black, whichever stands out from the picture under it. Overlays
// live in a process-wide table of 500 slots so a handle can be checked.
#pragma once
#include <cstdint>

struct TEXT_OVERLAY_ENTRY {
    uint32_t x;  // reference units, the text's top left corner
    uint32_t y;
    char text[128];  // zero-terminated, in the recorders' code page
};

struct TEXT_OVERLAY_PARAM {
    uint32_t value1;  // both non-zero for the display to draw
    uint32_t value2;
    uint32_t refWidth;
    uint32_t refHeight;
    uint32_t count;  // more than 32 count as 32
    TEXT_OVERLAY_ENTRY entries[32];
};
static_assert(sizeof(TEXT_OVERLAY_ENTRY) == 136, "136-byte text entry");
static_assert(sizeof(TEXT_OVERLAY_PARAM) == 4372, "4372-byte text parameters");

enum { TEXT_OVERLAY_SLOTS = 500, TEXT_OVERLAY_MAX_TEXTS = 32 };

// Null when every slot holds an overlay.
void* TextOverlay_Create();
// 1 when drawn (or nothing to draw at this size); 0 for an unknown handle or a
// failure. The reference size in param may be adjusted to whole cells.
int TextOverlay_Render(void* handle, uint8_t* luma, int width, int height, TEXT_OVERLAY_PARAM* param);
void TextOverlay_Destroy(void* handle);

// The character cell for a picture of this size: width x 16 and height x 32
// over the reference size, odd sizes above 1 made even (the reference size in
// param then follows). False when no character fits.
bool TextOverlay_CellSize(int width, int height, TEXT_OVERLAY_PARAM* param, int* cellWidth, int* cellHeight);
