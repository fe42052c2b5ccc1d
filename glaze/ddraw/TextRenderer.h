// Text drawn on a drawing surface with FreeType, the face found by fontconfig.
#pragma once
#include <cstdint>
#include <string>

struct GLZ_DRAW_SURFACE;

class CTextRenderer {
public:
    CTextRenderer() = default;
    ~CTextRenderer();
    CTextRenderer(const CTextRenderer&) = delete;
    CTextRenderer& operator=(const CTextRenderer&) = delete;

    // Loads the face that best matches `family` for Simplified Chinese text,
    // at a pixel height. False when no face loads.
    bool Open(const char* family, int pixelHeight);
    bool IsOpen() const { return m_face != nullptr; }
    // UTF-8 text inside the rectangle, broken into lines at spaces (or anywhere
    // in a word that does not fit), in an opaque colour 0xAARRGGBB.
    void Draw(GLZ_DRAW_SURFACE* s, int left, int top, int right, int bottom, const char* utf8, uint32_t argb);

private:
    void* m_library = nullptr;  // FT_Library
    void* m_face = nullptr;     // FT_Face
    int m_height = 0;
};
