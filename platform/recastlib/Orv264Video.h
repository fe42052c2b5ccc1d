#pragma once
// ORV264 pictures through the engine's own decoder: one group of the
// maker's stream (an anchor picture and up to two B pictures, each behind
// its 20-byte picture header) in, its pictures out in display order as
// 4:2:0 frames.
extern "C" {
#include <libavutil/frame.h>
}
#include <cstddef>
#include <cstdint>
#include <vector>

namespace rcl {

// The codec tag the maker's reader gives an ORV264 stream, which no FFmpeg
// decoder takes.
constexpr uint32_t kOrv264Tag = ('O' | 'R' << 8 | 'V' << 16 | '1' << 24);

class Orv264Decoder {
public:
    Orv264Decoder() = default;
    ~Orv264Decoder();
    Orv264Decoder(const Orv264Decoder&) = delete;
    Orv264Decoder& operator=(const Orv264Decoder&) = delete;

    bool Open(int width, int height);
    // The pictures of one group, appended to out (each to be freed by the
    // caller); false when the group does not decode.
    bool Decode(const uint8_t* data, size_t size, std::vector<AVFrame*>* out);

private:
    std::vector<uint8_t> m_mem;
    std::vector<uint8_t> m_pictures[3];
    void* m_pHandle = nullptr;
    int m_nWidth = 0, m_nHeight = 0;
    int32_t m_nInterlace = 0;
};

} // namespace rcl
