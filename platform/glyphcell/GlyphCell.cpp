#include "GlyphCell.h"

#include <fontconfig/fontconfig.h>
#include <ft2build.h>
#include FT_FREETYPE_H
#include <iconv.h>

#include <algorithm>
#include <cstring>
#include <mutex>

namespace {

struct FontFace {
    std::string path;
    int index = 0;
};

// A fixed-pitch face that also covers Chinese.
FontFace FixedPitchFont() {
    static std::once_flag once;
    static FontFace font;
    std::call_once(once, [] {
        if (!FcInit()) return;
        FcPattern* pat = FcPatternCreate();
        FcPatternAddString(pat, FC_FAMILY, reinterpret_cast<const FcChar8*>("monospace"));
        FcPatternAddInteger(pat, FC_SPACING, FC_MONO);
        FcPatternAddString(pat, FC_LANG, reinterpret_cast<const FcChar8*>("zh-cn"));
        FcConfigSubstitute(nullptr, pat, FcMatchPattern);
        FcDefaultSubstitute(pat);
        FcResult res;
        if (FcPattern* match = FcFontMatch(nullptr, pat, &res)) {
            FcChar8* file = nullptr;
            if (FcPatternGetString(match, FC_FILE, 0, &file) == FcResultMatch && file)
                font.path = reinterpret_cast<const char*>(file);
            FcPatternGetInteger(match, FC_INDEX, 0, &font.index);
            FcPatternDestroy(match);
        }
        FcPatternDestroy(pat);
    });
    return font;
}

}  // namespace

CGlyphCell::~CGlyphCell() {
    if (m_face) FT_Done_Face(static_cast<FT_Face>(m_face));
    if (m_library) FT_Done_FreeType(static_cast<FT_Library>(m_library));
}

bool CGlyphCell::Open(int cellWidth, int cellHeight) {
    if (cellWidth <= 0 || cellHeight <= 0) return false;
    if (!m_library) {
        FT_Library lib = nullptr;
        if (FT_Init_FreeType(&lib) != 0) return false;
        m_library = lib;
    }
    if (!m_face) {
        const FontFace font = FixedPitchFont();
        FT_Face face = nullptr;
        if (font.path.empty() ||
            FT_New_Face(static_cast<FT_Library>(m_library), font.path.c_str(), font.index, &face) != 0)
            return false;
        m_face = face;
    }
    // The em square as high as the cell, as wide as two cells for a wide glyph.
    FT_Set_Pixel_Sizes(static_cast<FT_Face>(m_face), FT_UInt(2 * cellWidth), FT_UInt(cellHeight));
    m_cellWidth = cellWidth;
    m_cellHeight = cellHeight;
    m_mask.assign(size_t(2 * cellWidth) * size_t(cellHeight), 0);
    return true;
}

const std::vector<uint8_t>& CGlyphCell::Draw(char32_t c) {
    std::fill(m_mask.begin(), m_mask.end(), 0);
    FT_Face face = static_cast<FT_Face>(m_face);
    if (!face || FT_Load_Char(face, FT_ULong(c), FT_LOAD_RENDER | FT_LOAD_TARGET_MONO) != 0) return m_mask;
    const FT_Bitmap& bm = face->glyph->bitmap;
    const int maskWidth = 2 * m_cellWidth;
    const int ascender = int(face->size->metrics.ascender >> 6);
    const int top = ascender - face->glyph->bitmap_top;
    const int left = face->glyph->bitmap_left;
    for (int y = 0; y < int(bm.rows); ++y) {
        const int my = top + y;
        if (my < 0 || my >= m_cellHeight) continue;
        const uint8_t* row = bm.buffer + y * bm.pitch;
        for (int x = 0; x < int(bm.width); ++x) {
            const int mx = left + x;
            if (mx < 0 || mx >= maskWidth) continue;
            const bool ink = bm.pixel_mode == FT_PIXEL_MODE_MONO ? (row[x >> 3] >> (7 - (x & 7))) & 1 : row[x] >= 128;
            if (ink) m_mask[size_t(my) * maskWidth + mx] = 1;
        }
    }
    return m_mask;
}

std::u32string DecodeRecordText(const char* text, size_t maxBytes) {
    std::u32string out;
    if (!text) return out;
    const size_t length = strnlen(text, maxBytes);
    if (length == 0) return out;
    iconv_t cd = iconv_open("UTF-32LE", "GB18030");
    if (cd == iconv_t(-1)) {
        for (size_t i = 0; i < length; ++i) out.push_back(char32_t(uint8_t(text[i])));
        return out;
    }
    std::vector<char> in(text, text + length);
    std::vector<char> buf(length * 4 + 4);
    char* src = in.data();
    size_t srcLeft = length;
    char* dst = buf.data();
    size_t dstLeft = buf.size();
    while (srcLeft > 0) {
        if (iconv(cd, &src, &srcLeft, &dst, &dstLeft) == size_t(-1)) {
            // An invalid or cut byte sequence: keep the byte as it is and go on.
            if (dstLeft < 4) break;
            uint32_t v = uint8_t(*src);
            std::memcpy(dst, &v, 4);
            dst += 4;
            dstLeft -= 4;
            ++src;
            --srcLeft;
        }
    }
    iconv_close(cd);
    const size_t n = size_t(dst - buf.data()) / 4;
    for (size_t i = 0; i < n; ++i) {
        uint32_t v;
        std::memcpy(&v, buf.data() + 4 * i, 4);
        out.push_back(char32_t(v));
    }
    return out;
}
