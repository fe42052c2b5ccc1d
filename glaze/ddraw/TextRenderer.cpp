/*
 * Lays out UTF-8 text and blends its glyphs onto a premultiplied surface. Open asks fontconfig for
 * a font file and loads it as a FreeType face; until that succeeds, Draw returns without drawing.
 * Draw decodes the text, measures each line by glyph advances, then renders and blends its
 * characters. Every glyph load reuses the face's single slot, so one renderer must not draw on two
 * threads at once.
 */
#include "ddraw/TextRenderer.h"

#include "Glaze.h"

#include <fontconfig/fontconfig.h>
#include <ft2build.h>
#include FT_FREETYPE_H

#include <mutex>
#include <string>
#include <vector>

namespace {

// The lead byte sets how many continuation bytes may follow; a sequence cut short ends at the
// first other byte, the terminator included, so reading stays inside the string. E4 B8 AD has
// extra=2, keeps 4 from the lead byte, and becomes 0x138, then 0x4E2D.
std::vector<uint32_t> DecodeUtf8(const char* s)
{
    std::vector<uint32_t> out;
    const unsigned char* p = reinterpret_cast<const unsigned char*>(s);
    while (*p) {
        uint32_t c = *p;
        int extra = c >= 0xF0 ? 3 : c >= 0xE0 ? 2 : c >= 0xC0 ? 1 : 0;
        if (extra)
            c &= 0x3F >> extra;
        ++p;
        for (int i = 0; i < extra && (*p & 0xC0) == 0x80; ++i, ++p)
            c = (c << 6) | (*p & 0x3F);
        out.push_back(c);
    }
    return out;
}

// The font lookup goes through fontconfig's process-wide configuration, one
// caller at a time; each renderer's FreeType objects are its own.
std::mutex g_lookupLock;

std::string FindFontFile(const char* family)
{
    std::lock_guard<std::mutex> g(g_lookupLock);
    std::string path;
    if (!FcInit())
        return path;
    FcPattern* pat = FcPatternCreate();
    FcPatternAddString(pat, FC_FAMILY, reinterpret_cast<const FcChar8*>(family));
    FcPatternAddString(pat, FC_LANG, reinterpret_cast<const FcChar8*>("zh-cn"));
    // Both substitutions have to come before FcFontMatch, which expects a pattern with the
    // configuration's rules and the defaults filled in.
    FcConfigSubstitute(nullptr, pat, FcMatchPattern);
    FcDefaultSubstitute(pat);
    FcResult res;
    FcPattern* match = FcFontMatch(nullptr, pat, &res);
    if (match) {
        FcChar8* file = nullptr;
        // The returned string belongs to the match pattern, so it is copied before that pattern is
        // destroyed.
        if (FcPatternGetString(match, FC_FILE, 0, &file) == FcResultMatch && file)
            path = reinterpret_cast<const char*>(file);
        FcPatternDestroy(match);
    }
    FcPatternDestroy(pat);
    return path;
}

} // namespace

// The face goes first, because FT_Done_FreeType also destroys the library's remaining faces.
CTextRenderer::~CTextRenderer()
{
    if (m_face)
        FT_Done_Face(static_cast<FT_Face>(m_face));
    if (m_library)
        FT_Done_FreeType(static_cast<FT_Library>(m_library));
}

// Once a face is loaded, later calls return true and keep the first family and height. A height of
// zero or less becomes 16.
bool CTextRenderer::Open(const char* family, int pixelHeight)
{
    if (m_face)
        return true;
    FT_Library lib = nullptr;
    if (FT_Init_FreeType(&lib) != 0)
        return false;
    m_library = lib;
    const std::string file = FindFontFile(family);
    FT_Face face = nullptr;
    if (file.empty() || FT_New_Face(lib, file.c_str(), 0, &face) != 0)
        return false;
    m_height = pixelHeight > 0 ? pixelHeight : 16;
    FT_Set_Pixel_Sizes(face, 0, static_cast<FT_UInt>(m_height));
    m_face = face;
    return true;
}

void CTextRenderer::Draw(GLZ_DRAW_SURFACE* s, int left, int top, int right, int bottom, const char* utf8,
                         uint32_t argb)
{
    FT_Face face = static_cast<FT_Face>(m_face);
    if (!face || !s || !s->pPixels || !utf8)
        return;
    // Limiting the right edge to the surface also narrows the width at which lines wrap.
    if (right > s->nWidth)
        right = s->nWidth;
    if (bottom > s->nHeight)
        bottom = s->nHeight;
    const std::vector<uint32_t> text = DecodeUtf8(utf8);
    // FreeType metrics are in 1/64 pixel, so 1216 >> 6 is 19 pixels.
    const int lineHeight = static_cast<int>(face->size->metrics.height >> 6);
    const int ascender = static_cast<int>(face->size->metrics.ascender >> 6);
    const unsigned cr = (argb >> 16) & 0xFF, cg = (argb >> 8) & 0xFF, cb = argb & 0xFF;

    // A character that fails to load measures zero, matching the drawing loop, which skips it
    // without moving the pen.
    auto advanceOf = [&](uint32_t c) -> int {
        if (FT_Load_Char(face, c, FT_LOAD_DEFAULT) != 0)
            return 0;
        return static_cast<int>(face->glyph->advance.x >> 6);
    };

    // penY is the baseline; the loop tests the line's top, so a last line that fits only partly is
    // drawn and clipped.
    int penY = top + ascender;
    size_t i = 0;
    while (i < text.size() && penY - ascender < bottom) {
        // Greedy line: up to the last space that fits, else as many characters as fit.
        int width = 0;
        size_t end = i, lastSpace = 0;
        bool sawSpace = false;
        while (end < text.size() && text[end] != '\n') {
            // The `end > i` test accepts at least one character even when it is wider than the
            // rectangle, so each pass moves forward.
            const int w = advanceOf(text[end]);
            if (width + w > right - left && end > i)
                break;
            if (text[end] == ' ') {
                lastSpace = end;
                sawSpace = true;
            }
            width += w;
            ++end;
        }
        // With 10-pixel characters and 40 pixels, "ab cd" stops at 'd' and falls back to the
        // space, giving "ab" and "cd". A space at the line's start is not used, as it would leave
        // the line empty.
        if (end < text.size() && text[end] != '\n' && sawSpace && lastSpace > i)
            end = lastSpace;
        int penX = left;
        for (size_t k = i; k < end; ++k) {
            if (FT_Load_Char(face, text[k], FT_LOAD_RENDER) != 0)
                continue;
            const FT_GlyphSlot g = face->glyph;
            const FT_Bitmap& bm = g->bitmap;
            for (unsigned row = 0; row < bm.rows; ++row) {
                const int y = penY - g->bitmap_top + static_cast<int>(row);
                if (y < top || y >= bottom || y < 0)
                    continue;
                for (unsigned col = 0; col < bm.width; ++col) {
                    const int x = penX + g->bitmap_left + static_cast<int>(col);
                    if (x < left || x >= right || x < 0)
                        continue;
                    const unsigned cov = bm.buffer[row * bm.pitch + col];
                    if (!cov)
                        continue;
                    // Coverage acts as alpha, and scaling the colour by it keeps the pixel
                    // premultiplied: red 255 at coverage 128 over an empty pixel stores 128 in
                    // both red and alpha. The alpha byte of argb is not read.
                    uint8_t* p = s->pPixels + static_cast<size_t>(y) * s->nStride + 4 * x;
                    const unsigned inv = 255 - cov;
                    p[0] = static_cast<uint8_t>((cb * cov + p[0] * inv) / 255);
                    p[1] = static_cast<uint8_t>((cg * cov + p[1] * inv) / 255);
                    p[2] = static_cast<uint8_t>((cr * cov + p[2] * inv) / 255);
                    p[3] = static_cast<uint8_t>(cov + (p[3] * inv) / 255);
                }
            }
            penX += static_cast<int>(g->advance.x >> 6);
        }
        i = end;
        // A run of spaces and newlines is swallowed whole, so consecutive newlines make one line
        // break.
        while (i < text.size() && (text[i] == ' ' || text[i] == '\n'))
            ++i;
        penY += lineHeight;
    }
}
