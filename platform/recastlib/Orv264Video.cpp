/*
 * Wraps a C-style decoder whose working memory and picture buffers belong to the object. Open must
 * succeed before Decode, which refuses to run without a handle. Decode derives the frame type from
 * the group's layout, lets the decoder fill the three member buffers, then copies each picture
 * into a newly allocated AVFrame.
 */
#include "Orv264Video.h"

#include <cstring>

#include "orv264/Orv264Dec.h"

namespace rcl {

Orv264Decoder::~Orv264Decoder() = default;

bool Orv264Decoder::Open(int width, int height)
{
    if (width <= 0 || height <= 0 || width > 4096 || height > 4096)
        return false;
    ORV264DEC_PARAM p{};
    p.width = width;
    p.height = height;
    // A member's address rather than a local's, so it is still valid after Open returns.
    p.interlace = &m_nInterlace;
    if (ORV264DEC_GetMemSize(&p) != ORV264DEC_OK || !p.memSize)
        return false;
    m_mem.assign(p.memSize, 0);
    p.memory = m_mem.data();
    if (ORV264DEC_Create(&p, &m_pHandle) != ORV264DEC_OK || !m_pHandle)
        return false;
    m_nWidth = width;
    m_nHeight = height;
    const size_t luma = (size_t)width * (size_t)height;
    // 4:2:0 takes one and a half times the luma size; the 64 spare bytes leave room for Decode to
    // shift the start by up to 15.
    for (auto& pic : m_pictures)
        pic.assign(luma * 3 / 2 + 64, 0);
    return true;
}

bool Orv264Decoder::Decode(const uint8_t* data, size_t size, std::vector<AVFrame*>* out)
{
    // The length is later narrowed to int32_t, hence the upper bound.
    if (!m_pHandle || !data || size < 20 || size > INT32_MAX)
        return false;
    // The frame type from the pictures: an I picture alone, or a P picture
    // and the B pictures behind it.
    const uint16_t first = (uint16_t)(data[0] | data[1] << 8);
    int pictures = 0;
    // Hops from header to header by the little-endian length at byte 16: a 100-byte payload moves
    // at by 120. Fewer than 20 trailing bytes are ignored.
    for (size_t at = 0; at + 20 <= size; ++pictures) {
        const uint32_t len = data[at + 16] | data[at + 17] << 8 | data[at + 18] << 16 | (uint32_t)data[at + 19] << 24;
        if (len > size - at - 20)
            return false;
        at += 20 + len;
    }
    uint32_t type = 0;
    if (first == 0x1003 && pictures == 1)
        type = ORV264_FRAME_I;
    else if (first == 0x1004 && pictures >= 1 && pictures <= 3)
        type = ORV264_FRAME_P + (uint32_t)(pictures - 1);
    else
        return false;
    ORV264DEC_FRAME_INFO info{};
    info.frameType = type;
    ORV264DEC_IO io{};
    const size_t luma = (size_t)m_nWidth * (size_t)m_nHeight;
    for (int k = 0; k < 3; ++k) {
        uint8_t* base = m_pictures[k].data();
        // Rounds up to a 16-byte boundary: an address ending in hex 5 moves 11 bytes.
        base += (16 - reinterpret_cast<uintptr_t>(base) % 16) % 16;
        io.planes[k][0] = base;
        io.planes[k][1] = base + luma;
        io.planes[k][2] = base + luma + luma / 4;
    }
    io.data = data;
    io.dataLength = (int32_t)size;
    io.frameInfo = &info;
    if (ORV264DEC_Decode(m_pHandle, &io) != ORV264DEC_OK)
        return false;
    for (int k = 0; k < info.pictureCount && k < 3; ++k) {
        AVFrame* f = av_frame_alloc();
        if (!f)
            return false;
        f->format = AV_PIX_FMT_YUV420P;
        f->width = m_nWidth;
        f->height = m_nHeight;
        if (av_frame_get_buffer(f, 0) < 0) {
            av_frame_free(&f);
            return false;
        }
        for (int p = 0; p < 3; ++p) {
            const int w = p ? m_nWidth / 2 : m_nWidth, h = p ? m_nHeight / 2 : m_nHeight;
            // Copied row by row, since the frame's linesize may exceed the decoder's tightly
            // packed width.
            for (int y = 0; y < h; ++y)
                memcpy(f->data[p] + (size_t)y * f->linesize[p], io.planes[k][p] + (size_t)y * w, (size_t)w);
        }
        out->push_back(f);
    }
    return true;
}

} // namespace rcl
