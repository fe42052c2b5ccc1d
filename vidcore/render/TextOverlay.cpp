#include "render/TextOverlay.h"

#include <memory>
#include <mutex>
#include <new>

#include "GlyphCell.h"

namespace {

constexpr uint32_t kGuard = 0x54584F56;  // "VOXT"
enum : uint8_t { SLOT_INITIAL = 1, SLOT_TAKEN = 2, SLOT_FREED = 4 };

struct CTextOverlay {
    uint32_t guard = kGuard;
    std::mutex lock;
    CGlyphCell glyphs;
    uint32_t refWidth = 0;
    uint32_t refHeight = 0;
};

struct OverlayTable {
    std::mutex lock;
    CTextOverlay* slots[TEXT_OVERLAY_SLOTS] = {};
    uint8_t states[TEXT_OVERLAY_SLOTS];
    OverlayTable() {
        for (auto& s : states) s = SLOT_INITIAL;
    }
    ~OverlayTable() {
        for (int i = 0; i < TEXT_OVERLAY_SLOTS; ++i) {
            delete slots[i];
            slots[i] = nullptr;
            states[i] = SLOT_INITIAL;
        }
    }
};

OverlayTable& Table() {
    static OverlayTable table;
    return table;
}

// Burns one character's mask at (x0, y0) into the luminance plane.
void Burn(uint8_t* luma, int width, int x0, int y0, int charWidth, int cellHeight, const std::vector<uint8_t>& mask,
          int maskWidth) {
    uint64_t sum = 0;
    for (int y = 0; y < cellHeight; ++y)
        for (int x = 0; x < charWidth; ++x) sum += luma[size_t(y0 + y) * width + size_t(x0 + x)];
    const uint64_t mean = sum / uint64_t(charWidth * cellHeight);
    const uint8_t ink = mean < 128 ? 255 : 0;
    for (int y = 0; y < cellHeight; ++y)
        for (int x = 0; x < charWidth; ++x)
            if (mask[size_t(y) * maskWidth + x]) luma[size_t(y0 + y) * width + size_t(x0 + x)] = ink;
}

int Draw(CTextOverlay& o, uint8_t* luma, int width, int height, TEXT_OVERLAY_PARAM* p) {
    if (p->refWidth == 0 || p->refHeight == 0 || p->count == 0) return 0;
    const uint32_t count = p->count > uint32_t(TEXT_OVERLAY_MAX_TEXTS) ? uint32_t(TEXT_OVERLAY_MAX_TEXTS) : p->count;
    int cw = 0, ch = 0;
    if (!TextOverlay_CellSize(width, height, p, &cw, &ch)) return 1;
    const int64_t cellWidth = cw, cellHeight = ch;
    if (o.refWidth != p->refWidth || o.refHeight != p->refHeight || o.glyphs.CellWidth() != cellWidth ||
        o.glyphs.CellHeight() != cellHeight) {
        if (!o.glyphs.Open(int(cellWidth), int(cellHeight))) return 0;
        o.refWidth = p->refWidth;
        o.refHeight = p->refHeight;
    }
    for (uint32_t i = 0; i < count; ++i) {
        const TEXT_OVERLAY_ENTRY& e = p->entries[i];
        int64_t x0 = int64_t(width) * e.x / p->refWidth;
        const int64_t y0 = int64_t(height) * e.y / p->refHeight;
        for (char32_t c : DecodeRecordText(e.text, sizeof e.text)) {
            const std::vector<uint8_t>& mask = o.glyphs.Draw(c);
            if (y0 + ch > height) continue;
            const int charWidth = c < 256 ? cw : 2 * cw;
            if (x0 + charWidth > width) continue;
            Burn(luma, width, int(x0), int(y0), charWidth, ch, mask, 2 * cw);
            x0 += charWidth;
        }
    }
    return 1;
}

}  // namespace

bool TextOverlay_CellSize(int width, int height, TEXT_OVERLAY_PARAM* p, int* cw, int* ch) {
    if (!p || p->refWidth == 0 || p->refHeight == 0 || width <= 0 || height <= 0) return false;
    // In 64 bits: a tiny reference size from the stream must not ask for a
    // huge cell or overflow.
    int64_t cellWidth = int64_t(width) * 16 / p->refWidth;
    int64_t cellHeight = int64_t(height) * 32 / p->refHeight;
    if (cellHeight > 1 && (cellHeight & 1)) {
        --cellHeight;
        p->refHeight = uint32_t(int64_t(height) * 32 / cellHeight);
    }
    if (cellWidth > 1 && (cellWidth & 1)) {
        --cellWidth;
        p->refWidth = uint32_t(int64_t(width) * 16 / cellWidth);
    }
    // A cell larger than the picture can hold no character.
    if (cellWidth <= 0 || cellHeight <= 0 || cellWidth > width || cellHeight > height) return false;
    *cw = int(cellWidth);
    *ch = int(cellHeight);
    return true;
}

void* TextOverlay_Create() {
    OverlayTable& t = Table();
    std::lock_guard<std::mutex> lock(t.lock);
    for (int i = 0; i < TEXT_OVERLAY_SLOTS; ++i) {
        if (t.slots[i]) continue;
        CTextOverlay* o = new (std::nothrow) CTextOverlay;
        if (!o) {
            t.states[i] = SLOT_FREED;
            return nullptr;
        }
        t.slots[i] = o;
        t.states[i] = SLOT_TAKEN;
        return o;
    }
    return nullptr;
}

int TextOverlay_Render(void* handle, uint8_t* luma, int width, int height, TEXT_OVERLAY_PARAM* param) {
    if (!handle || !luma || !param || width <= 0 || height <= 0) return 0;
    OverlayTable& t = Table();
    std::unique_lock<std::mutex> tableLock(t.lock);
    CTextOverlay* found = nullptr;
    for (int i = 0; i < TEXT_OVERLAY_SLOTS && !found; ++i)
        if (t.slots[i] == handle && t.states[i] == SLOT_TAKEN) found = t.slots[i];
    if (!found || found->guard != kGuard) return 0;
    // The overlay's own lock is taken before the table's is given up, so a
    // destroy meanwhile waits for this draw.
    std::lock_guard<std::mutex> overlayLock(found->lock);
    tableLock.unlock();
    return Draw(*found, luma, width, height, param);
}

void TextOverlay_Destroy(void* handle) {
    if (!handle) return;
    OverlayTable& t = Table();
    CTextOverlay* found = nullptr;
    {
        std::lock_guard<std::mutex> lock(t.lock);
        for (int i = 0; i < TEXT_OVERLAY_SLOTS; ++i) {
            if (t.slots[i] == handle) {
                found = t.slots[i];
                t.slots[i] = nullptr;
                t.states[i] = SLOT_FREED;
                break;
            }
        }
        if (!found) return;
        found->lock.lock();
    }
    found->guard = 0;
    found->lock.unlock();
    delete found;
}
