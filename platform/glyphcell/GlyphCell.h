// Draws one character at a time into a cell of a fixed-pitch font: a
// character below U+0100 fills one cell width, any other two. The result is a
// mask of (2 x cell width) x cell height bytes, 1 where the glyph has ink.
#pragma once
#include <cstdint>
#include <string>
#include <vector>

class CGlyphCell {
public:
    CGlyphCell() = default;
    ~CGlyphCell();
    CGlyphCell(const CGlyphCell&) = delete;
    CGlyphCell& operator=(const CGlyphCell&) = delete;

    // Chooses the font for cells of this size; false when no font loads.
    bool Open(int cellWidth, int cellHeight);
    bool IsOpen() const { return m_face != nullptr; }
    // The mask of one character, the glyph's top left at the cell's.
    const std::vector<uint8_t>& Draw(char32_t c);
    int CellWidth() const { return m_cellWidth; }
    int CellHeight() const { return m_cellHeight; }

private:
    void* m_library = nullptr;
    void* m_face = nullptr;
    int m_cellWidth = 0;
    int m_cellHeight = 0;
    std::vector<uint8_t> m_mask;
};

// Text of a stored or sent record in the recorders' code page (GB18030, of
// which ASCII is a part) as code points.
std::u32string DecodeRecordText(const char* text, size_t maxBytes);
