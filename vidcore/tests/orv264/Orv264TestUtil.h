// Test helpers: a decoder over its own block and three aligned output pictures.
#pragma once
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "orv264/Orv264Context.h"
#include "orv264/Orv264Dec.h"

// A file that can't be opened gives an empty vector, not an error, so a caller has to check the
// size itself.
inline std::vector<uint8_t> Orv264ReadFile(const std::string& path)
{
    std::ifstream f(path, std::ios::binary);
    return std::vector<uint8_t>((std::istreambuf_iterator<char>(f)), std::istreambuf_iterator<char>());
}

inline std::string Orv264FixturePath(const std::string& name)
{
    // The environment variable wins over the directory compiled in.
    const char* dir = std::getenv("SUITE_FIXTURE_DIR");
    return std::string(dir ? dir : SUITE_FIXTURE_DIR) + "/orv264/" + name;
}

class Orv264TestDecoder {
public:
    Orv264TestDecoder(int width, int height, int interlace = 0) : width_(width), height_(height), interlace_(interlace)
    {
        ORV264DEC_PARAM p{};
        p.width = width;
        p.height = height;
        p.interlace = &interlace_;
        // The size query comes first, as it fills memSize for the allocation. If it fails, handle
        // stays null and the pictures stay empty, so createResult has to be checked before
        // decoding.
        createResult = ORV264DEC_GetMemSize(&p);
        if (createResult != ORV264DEC_OK)
            return;
        // The fill isn't zero, so a decoder relying on cleared memory would show it. The 7 extra
        // bytes make room for the shifted start.
        memory_.assign(p.memSize + 7, 0xCD);
        // An odd start: the decoder aligns the instance itself.
        p.memory = memory_.data() + 7;
        createResult = ORV264DEC_Create(&p, &handle);
        // The 64 spare bytes cover the up to 15 that plane() skips for alignment.
        const size_t luma = size_t(width) * size_t(height);
        for (auto& pic : pictures_)
            pic.assign(luma * 3 / 2 + 64, 0);
    }
    ORV264DEC_CONTEXT* ctx() const { return static_cast<ORV264DEC_CONTEXT*>(handle); }

    uint8_t* plane(int picture, int p)
    {
        uint8_t* base = pictures_[picture].data();
        // An address ending in 5 moves up by 11; an aligned one by (16 - 0) % 16 = 0.
        base += (16 - reinterpret_cast<uintptr_t>(base) % 16) % 16;
        const size_t luma = size_t(width_) * size_t(height_);
        return base + (p == 0 ? 0 : p == 1 ? luma : luma + luma / 4);
    }
    // One picture as packed Y, U, V.
    std::vector<uint8_t> picture(int k)
    {
        const size_t luma = size_t(width_) * size_t(height_);
        // The planes lie back to back, so one copy from the Y plane takes U and V along.
        std::vector<uint8_t> out(plane(k, 0), plane(k, 0) + luma * 3 / 2);
        return out;
    }

    int32_t decode(const std::vector<uint8_t>& data, uint32_t frameType, ORV264DEC_FRAME_INFO* info = nullptr)
    {
        ORV264DEC_FRAME_INFO local{};
        if (!info)
            info = &local;
        info->frameType = frameType;
        ORV264DEC_IO io{};
        // The same three buffers are handed over on each call: pictures have to be read before the
        // next decode.
        for (int k = 0; k < 3; ++k)
            for (int p = 0; p < 3; ++p)
                io.planes[k][p] = plane(k, p);
        io.data = data.data();
        io.dataLength = int32_t(data.size());
        io.frameInfo = info;
        return ORV264DEC_Decode(handle, &io);
    }

    void* handle = nullptr;
    int32_t createResult = 0;

private:
    int width_, height_;
    int32_t interlace_;
    std::vector<uint8_t> memory_;
    std::vector<uint8_t> pictures_[3];
};
