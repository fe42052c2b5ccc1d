// Helpers of the MPEG-2 decoder tests: streams split into pictures, a decoder
// in its own work memory, and reordering into display order.
#pragma once
#include "codecs/mpeg2/Mpeg2Dec.h"

#include <cstdint>
#include <cstring>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

namespace mpeg2test {

inline std::vector<uint8_t> ReadFile(const std::string& path)
{
    std::ifstream f(path, std::ios::binary);
    return std::vector<uint8_t>((std::istreambuf_iterator<char>(f)), std::istreambuf_iterator<char>());
}

inline std::string FixturePath(const std::string& name)
{
    const char* dir = std::getenv("SUITE_FIXTURE_DIR");
    return std::string(dir ? dir : SUITE_FIXTURE_DIR) + "/mpeg2/" + name;
}

// Offsets of all start codes.
inline std::vector<size_t> StartCodes(const std::vector<uint8_t>& d)
{
    std::vector<size_t> at;
    for (size_t i = 0; i + 3 < d.size(); ++i)
        if (d[i] == 0 && d[i + 1] == 0 && d[i + 2] == 1) {
            at.push_back(i);
            i += 2;
        }
    return at;
}

// One picture each, with the headers in front of it.
inline std::vector<std::vector<uint8_t>> SplitPictures(const std::vector<uint8_t>& d)
{
    std::vector<std::vector<uint8_t>> units;
    const std::vector<size_t> at = StartCodes(d);
    size_t unitStart = 0;
    bool sawSlice = false, sawPicture = false;
    for (size_t k = 0; k < at.size(); ++k) {
        const uint8_t code = d[at[k] + 3];
        const bool slice = code >= 0x01 && code <= 0xAF;
        if (!slice && sawSlice) {  // the first header behind a picture starts the next unit
            units.emplace_back(d.begin() + long(unitStart), d.begin() + long(at[k]));
            unitStart = at[k];
            sawSlice = sawPicture = false;
        }
        if (code == 0x00)
            sawPicture = true;
        if (slice && sawPicture)
            sawSlice = true;
    }
    if (unitStart < d.size())
        units.emplace_back(d.begin() + long(unitStart), d.end());
    return units;
}

// Picture structure of the unit's picture coding extension (3 when none).
inline int PictureStructure(const std::vector<uint8_t>& u)
{
    for (size_t i = 0; i + 6 < u.size(); ++i)
        if (u[i] == 0 && u[i + 1] == 0 && u[i + 2] == 1 && u[i + 3] == 0xB5 && (u[i + 4] >> 4) == 8)
            return u[i + 6] & 3;
    return 3;
}

struct Decoder {
    std::vector<uint8_t> memory;
    MPEG2DEC_HANDLE handle = nullptr;
    int width, height;
    std::vector<uint8_t> out;  // aligned picture: luma, cb, cr back to back
    size_t outOffset = 0;

    Decoder(int w, int h) : width(w), height(h)
    {
        MPEG2DEC_PARAM p{};
        p.width = w;
        p.height = h;
        MPEG2DEC_GetMemSize(&p);
        memory.resize(size_t(p.workSize));
        p.workMemory = memory.data();
        created = MPEG2DEC_Create(&p, &handle);
        out.resize(size_t(w) * h * 3 / 2 + 64);
        outOffset = (16 - (reinterpret_cast<uintptr_t>(out.data()) & 15)) & 15;
    }
    int32_t created = 0;

    uint8_t* Luma() { return out.data() + outOffset; }
    uint8_t* Cb() { return Luma() + size_t(width) * height; }
    uint8_t* Cr() { return Cb() + size_t(width) * height / 4; }
    size_t PictureBytes() const { return size_t(width) * height * 3 / 2; }

    int32_t Decode(const uint8_t* data, size_t length)
    {
        MPEG2DEC_FRAME f{};
        f.luma0 = Luma();
        f.cb0 = Cb();
        f.cr0 = Cr();
        f.input = data;
        f.inputLength = int32_t(length);
        return MPEG2DEC_Decode(handle, &f);
    }
    int32_t Decode(const std::vector<uint8_t>& d) { return Decode(d.data(), d.size()); }
    std::vector<uint8_t> Picture() { return std::vector<uint8_t>(Luma(), Luma() + PictureBytes()); }
};

// Puts pictures that leave in decoding order into display order: a
// reference picture is shown when the next one arrives.
struct Reorder {
    std::vector<std::vector<uint8_t>> shown;
    std::vector<uint8_t> held;
    bool holding = false;
    void Add(std::vector<uint8_t> pic, bool reference)
    {
        if (!reference) {
            shown.push_back(std::move(pic));
            return;
        }
        if (holding)
            shown.push_back(std::move(held));
        held = std::move(pic);
        holding = true;
    }
    void Flush()
    {
        if (holding)
            shown.push_back(std::move(held));
        holding = false;
    }
};

// Sequence size from the first sequence header.
inline bool SequenceSize(const std::vector<uint8_t>& d, int* w, int* h)
{
    for (size_t i = 0; i + 7 <= d.size(); ++i) {
        int32_t size[2];
        if (MPEG2DEC_GetSequenceSize(d.data() + i, int32_t(d.size() - i), size) == MPEG2DEC_OK) {
            *w = size[0];
            *h = size[1];
            return true;
        }
    }
    return false;
}

}  // namespace mpeg2test
