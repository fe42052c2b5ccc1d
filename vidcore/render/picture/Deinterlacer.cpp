#include "render/picture/Deinterlacer.h"

#include <algorithm>
#include <cstdlib>
#include <cstring>

namespace {

constexpr int32_t kOverhead = 1068;

struct LumaLines {
    const uint8_t* f1;
    const uint8_t* f2;
    const uint8_t* p2;  // previous second field, same stride as the source
    uint8_t* out;
    int32_t srcStride;
    int32_t outStride;
    int32_t width;
    int32_t fieldLines;
    int32_t level;
};

using LumaFn = void (*)(const LumaLines&);
using ChromaFn = void (*)(const uint8_t* c1, const uint8_t* c2, uint8_t* out, int32_t srcStride, int32_t outStride,
                          int32_t width, int32_t fieldLines, int32_t mode);

struct Instance {
    int32_t mode;
    int32_t level;
    int32_t width;
    int32_t height;
    int32_t halfWidth;
    int32_t firstFrame;
    LumaFn intraLuma;
    LumaFn motionLuma;
    LumaFn motionLumaLevel2;
    ChromaFn chroma;
    uint8_t* previous;
};

inline int Clamp(int v) { return v < 0 ? 0 : v > 255 ? 255 : v; }
inline int Avg(int a, int b) { return (a + b + 1) >> 1; }
inline int Median(int a, int b, int c) { return std::max(std::min(a, b), std::min(std::max(a, b), c)); }

// Lines 0 and 1, and the last two, are the fields' own first and last lines.
void CopyEdgeLines(const LumaLines& l) {
    const int n = l.fieldLines;
    std::memcpy(l.out, l.f1, size_t(l.width));
    std::memcpy(l.out + l.outStride, l.f2, size_t(l.width));
    std::memcpy(l.out + size_t(2 * (n - 1)) * l.outStride, l.f1 + size_t(n - 1) * l.srcStride, size_t(l.width));
    std::memcpy(l.out + size_t(2 * (n - 1) + 1) * l.outStride, l.f2 + size_t(n - 1) * l.srcStride, size_t(l.width));
}

void IntraLuma(const LumaLines& l) {
    CopyEdgeLines(l);
    for (int k = 1; k + 1 < l.fieldLines; ++k) {
        const uint8_t* a = l.f1 + size_t(k) * l.srcStride;
        const uint8_t* a1 = a + l.srcStride;
        const uint8_t* b = l.f2 + size_t(k) * l.srcStride;
        const uint8_t* b0 = b - l.srcStride;
        const uint8_t* b1 = b + l.srcStride;
        uint8_t* even = l.out + size_t(2 * k) * l.outStride;
        uint8_t* odd = even + l.outStride;
        std::memcpy(even, a, size_t(l.width));
        for (int x = 0; x < l.width; ++x)
            odd[x] = uint8_t(Clamp((8 * (a[x] + a1[x]) + 10 * b[x] - 5 * (b0[x] + b1[x])) >> 4));
    }
}

void MotionLuma(const LumaLines& l) {
    CopyEdgeLines(l);
    const int shift = l.level - 2;
    for (int k = 1; k + 1 < l.fieldLines; ++k) {
        const size_t at = size_t(k) * l.srcStride;
        const uint8_t* a = l.f1 + at;
        const uint8_t* a1 = a + l.srcStride;
        const uint8_t* b = l.f2 + at;
        const uint8_t* b0 = b - l.srcStride;
        const uint8_t* b1 = b + l.srcStride;
        const uint8_t* p = l.p2 + at;
        const uint8_t* p0 = p - l.srcStride;
        const uint8_t* p1 = p + l.srcStride;
        uint8_t* even = l.out + size_t(2 * k) * l.outStride;
        uint8_t* odd = even + l.outStride;
        std::memcpy(even, a, size_t(l.width));
        for (int x = 0; x < l.width; ++x) {
            int m = ((((std::abs(b0[x] - p0[x]) + std::abs(b1[x] - p1[x]) + 1) >> 1) + std::abs(b[x] - p[x]) + 1) >>
                     1) >>
                    shift;
            int s = std::min(m, 15);
            // The shift of a negative difference keeps its sign.
            int d = Clamp(((4 * (p[x] - Avg(p0[x], p1[x]))) >> s) + Avg(a[x], a1[x]));
            odd[x] = uint8_t(Median(b[x], d, Median(p[x], a[x], a1[x])));
        }
    }
}

void MotionLumaLevel2(const LumaLines& l) { MotionLuma(l); }

void Chroma(const uint8_t* c1, const uint8_t* c2, uint8_t* out, int32_t srcStride, int32_t outStride, int32_t width,
            int32_t fieldLines, int32_t mode) {
    for (int j = 0; j < fieldLines; ++j) {
        const uint8_t* a = c1 + size_t(j) * srcStride;
        const uint8_t* b = c2 + size_t(j) * srcStride;
        uint8_t* even = out + size_t(2 * j) * outStride;
        uint8_t* odd = even + outStride;
        std::memcpy(even, a, size_t(width));
        if (mode == DEINTERLACE_INTRA) {
            std::memcpy(odd, b, size_t(width));
        } else {
            for (int x = 0; x < width; ++x) odd[x] = uint8_t(Avg(a[x], b[x]));
        }
    }
}

Instance* Place(void* memory) {
    uintptr_t p = (reinterpret_cast<uintptr_t>(memory) + 63) & ~uintptr_t(63);
    return reinterpret_cast<Instance*>(p);
}

}  // namespace

uint32_t DEINTERLACE_GetMemSize(DEINTERLACE_PARAM* param) {
    if (!param) return DEINTERLACE_ERR_NULL;
    param->nWorkSize = uint32_t(2 * param->nWidth * (param->nHeight / 2) + kOverhead);
    return DEINTERLACE_OK;
}

uint32_t DEINTERLACE_Create(DEINTERLACE_PARAM* param, void** instance) {
    if (!param || !instance || !param->pWork) return DEINTERLACE_ERR_NULL;
    if (param->nHeight < 480 || param->nWidth < 704 || param->nWidth % 16 != 0) return DEINTERLACE_ERR_SIZE;
    const int64_t need = 2 * int64_t(param->nWidth) * (param->nHeight / 2) + kOverhead;
    if (int64_t(param->nWorkSize) < need) return DEINTERLACE_ERR_SIZE;
    Instance* in = Place(param->pWork);
    std::memset(in, 0, sizeof *in);
    in->width = param->nWidth;
    in->height = param->nHeight;
    in->halfWidth = param->nWidth / 2;
    in->firstFrame = 1;
    in->intraLuma = IntraLuma;
    in->motionLuma = MotionLuma;
    in->motionLumaLevel2 = MotionLumaLevel2;
    in->chroma = Chroma;
    in->previous = reinterpret_cast<uint8_t*>(in) + ((sizeof(Instance) + 63) & ~size_t(63));
    *instance = in;
    return DEINTERLACE_OK;
}

uint32_t DEINTERLACE_Process(void* instance, const DEINTERLACE_FRAME* f) {
    if (!instance || !f) return DEINTERLACE_ERR_NULL;
    for (int c = 0; c < 3; ++c)
        if (!f->pField1[c] || !f->pField2[c] || !f->pOutput[c]) return DEINTERLACE_ERR_NULL;
    Instance* in = static_cast<Instance*>(instance);
    if (f->nSrcLumaStride > 2 * in->width || f->nSrcLumaStride < in->width || f->nSrcChromaStride < in->halfWidth)
        return DEINTERLACE_ERR_PARAM;
    if (f->nMode == DEINTERLACE_MOTION_ADAPTIVE) {
        if (f->nLevel < 2 || f->nLevel > 6) return DEINTERLACE_ERR_PARAM;
    } else if (f->nMode != DEINTERLACE_INTRA) {
        return DEINTERLACE_ERR_MODE;
    }
    in->mode = f->nMode;
    in->level = f->nLevel;
    const int fieldLines = in->height / 2;
    LumaLines l{f->pField1[0], f->pField2[0], in->previous, f->pOutput[0], f->nSrcLumaStride, f->nDstLumaStride,
                in->width,  fieldLines, f->nLevel};
    if (f->nMode == DEINTERLACE_INTRA || in->firstFrame)
        in->intraLuma(l);
    else if (f->nLevel == 2)
        in->motionLumaLevel2(l);
    else
        in->motionLuma(l);
    const int chromaLines = in->height / 4;
    in->chroma(f->pField1[1], f->pField2[1], f->pOutput[1], f->nSrcChromaStride, f->nDstChromaStride, in->halfWidth, chromaLines,
               f->nMode);
    in->chroma(f->pField1[2], f->pField2[2], f->pOutput[2], f->nSrcChromaStride, f->nDstChromaStride, in->halfWidth, chromaLines,
               f->nMode);
    if (f->nMode == DEINTERLACE_MOTION_ADAPTIVE) {
        // Kept at the source stride; the last line needs only its width.
        const size_t stride = size_t(f->nSrcLumaStride);
        if (stride == size_t(in->width)) {
            std::memcpy(in->previous, f->pField2[0], stride * size_t(fieldLines));
        } else {
            for (int k = 0; k < fieldLines; ++k)
                std::memcpy(in->previous + size_t(k) * stride, f->pField2[0] + size_t(k) * stride, size_t(in->width));
        }
        in->firstFrame = 0;
    }
    return DEINTERLACE_OK;
}
