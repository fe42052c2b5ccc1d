#pragma once
// Scales and converts a screen picture into a YUV 4:2:0 picture of the target
// size, keeping the aspect: the scaled picture is centred between black bars.
#include "ScreenGrabber.h"

struct AVFrame;
struct SwsContext;

namespace dgb {

struct Placement {
    int x = 0, y = 0, width = 0, height = 0;
};

// Where a source of sw x sh lands inside tw x th: even sizes and offsets.
Placement FitInside(int sw, int sh, int tw, int th);

class FrameScaler {
public:
    ~FrameScaler();
    // frame: a YUV420P picture of the target size; its bars are cleared to black
    // for every picture.
    bool Scale(const ScreenImage& src, AVFrame* frame);

private:
    void Free();
    SwsContext* m_sws = nullptr;
    int m_srcW = 0, m_srcH = 0, m_dstW = 0, m_dstH = 0;
    PixelLayout m_layout = PixelLayout::Bgr0;
    Placement m_place;
};

} // namespace dgb
