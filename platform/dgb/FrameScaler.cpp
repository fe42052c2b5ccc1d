#include "FrameScaler.h"

#include "DgbLog.h"

extern "C" {
#include <libavutil/frame.h>
#include <libswscale/swscale.h>
}

#include <algorithm>
#include <cstring>

namespace dgb {

Placement FitInside(int sw, int sh, int tw, int th)
{
    Placement p;
    if (sw <= 0 || sh <= 0 || tw <= 0 || th <= 0)
        return p;
    // Compare sw/sh with tw/th in integers: the wider side fills the target.
    if (int64_t(sw) * th >= int64_t(sh) * tw) {
        p.width = tw;
        p.height = int((int64_t(sh) * tw + sw / 2) / sw);
    } else {
        p.height = th;
        p.width = int((int64_t(sw) * th + sh / 2) / sh);
    }
    p.width = std::max(2, p.width & ~1);
    p.height = std::max(2, p.height & ~1);
    p.x = ((tw - p.width) / 2) & ~1;
    p.y = ((th - p.height) / 2) & ~1;
    return p;
}

FrameScaler::~FrameScaler() { Free(); }

void FrameScaler::Free()
{
    sws_freeContext(m_sws);
    m_sws = nullptr;
}

static void ClearToBlack(AVFrame* f)
{
    for (int y = 0; y < f->height; ++y)
        memset(f->data[0] + size_t(y) * size_t(f->linesize[0]), 16, size_t(f->width));
    for (int y = 0; y < f->height / 2; ++y) {
        memset(f->data[1] + size_t(y) * size_t(f->linesize[1]), 128, size_t(f->width / 2));
        memset(f->data[2] + size_t(y) * size_t(f->linesize[2]), 128, size_t(f->width / 2));
    }
}

bool FrameScaler::Scale(const ScreenImage& src, AVFrame* frame)
{
    if (!m_sws || src.width != m_srcW || src.height != m_srcH || src.layout != m_layout ||
        frame->width != m_dstW || frame->height != m_dstH) {
        Free();
        m_place = FitInside(src.width, src.height, frame->width, frame->height);
        const AVPixelFormat in = src.layout == PixelLayout::Bgr0 ? AV_PIX_FMT_BGR0 : AV_PIX_FMT_RGB565LE;
        m_sws = sws_getContext(src.width, src.height, in, m_place.width, m_place.height, AV_PIX_FMT_YUV420P,
                               SWS_BILINEAR, nullptr, nullptr, nullptr);
        if (!m_sws) {
            Log("scaler refused " + std::to_string(src.width) + "x" + std::to_string(src.height));
            return false;
        }
        m_srcW = src.width;
        m_srcH = src.height;
        m_layout = src.layout;
        m_dstW = frame->width;
        m_dstH = frame->height;
    }
    // The encoder may still hold the previous picture: write into a buffer of our own.
    if (av_frame_make_writable(frame) < 0)
        return false;
    // The bars stay black only if every picture clears them: a frame buffer may be new.
    if (m_place.width != frame->width || m_place.height != frame->height)
        ClearToBlack(frame);
    uint8_t* dst[3] = {
        frame->data[0] + size_t(m_place.y) * size_t(frame->linesize[0]) + size_t(m_place.x),
        frame->data[1] + size_t(m_place.y / 2) * size_t(frame->linesize[1]) + size_t(m_place.x / 2),
        frame->data[2] + size_t(m_place.y / 2) * size_t(frame->linesize[2]) + size_t(m_place.x / 2),
    };
    const uint8_t* in[1] = {src.pixels};
    const int inStride[1] = {src.stride};
    return sws_scale(m_sws, in, inStride, 0, src.height, dst, frame->linesize) == m_place.height;
}

} // namespace dgb
