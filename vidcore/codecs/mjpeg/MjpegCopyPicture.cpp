// Crop copy from the internal padded picture to the caller's packed planes.
#include "codecs/mjpeg/MjpegDec.h"
#include "codecs/mjpeg/MjpegState.h"

#include <cstring>

void MJPGDEC_CopyPicture(void* instance, MJPGDEC_FRAME* io)
{
    const auto* s = static_cast<const mjpeg::State*>(instance);
    // Odd sizes lose their last column or row, so that the chroma planes are exactly half as
    // large: width 35 copies 34 luma and 17 chroma bytes per row.
    const int w = s->width & ~1;
    const int h = s->height & ~1;
    for (int y = 0; y < h; ++y)
        std::memcpy(io->planeY + static_cast<size_t>(y) * w, s->intPlane[0] + static_cast<size_t>(y) * s->padW,
                    static_cast<size_t>(w));
    const size_t quarter = static_cast<size_t>(w) * h / 4;
    // A gray picture has no chroma to copy, so both planes get the neutral value 128. This tests
    // the current picture's code, not the one given at creation.
    if (s->code == mjpeg::kCodeGray) {
        std::memset(io->planeCb, 128, quarter);
        std::memset(io->planeCr, 128, quarter);
        return;
    }
    // Source rows are padW / 2 apart, destination rows are packed.
    const int cw = w / 2, cs = s->padW / 2;
    for (int y = 0; y < h / 2; ++y) {
        std::memcpy(io->planeCb + static_cast<size_t>(y) * cw, s->intPlane[1] + static_cast<size_t>(y) * cs,
                    static_cast<size_t>(cw));
        std::memcpy(io->planeCr + static_cast<size_t>(y) * cw, s->intPlane[2] + static_cast<size_t>(y) * cs,
                    static_cast<size_t>(cw));
    }
}
