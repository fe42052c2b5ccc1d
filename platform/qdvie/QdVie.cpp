// QD_VIE: the instance lives in the caller's first memory block, the filters'
// work table in the second. Parameters are checked against their ranges; a
// list with any bad pair changes nothing.
#include "QdVie.h"

#include <cstddef>
#include <cstring>
#include <new>

#include "VieFilters.h"

namespace {
constexpr uint32_t kMagic = 0x56494531;  // "VIE1"

struct ParamDef {
    int32_t id, low, high, def;
    int VieValues::*field;
};
const ParamDef kParams[] = {
    {1, -255, 255, 0, &VieValues::brightness},   {2, -256, 255, 0, &VieValues::contrast},
    {3, -256, 255, 0, &VieValues::saturation},   {257, 0, 100, 25, &VieValues::defog},
    {258, -256, 255, 0, &VieValues::defogR},     {259, -255, 255, 0, &VieValues::defogG},
    {260, -256, 255, 0, &VieValues::defogB},     {513, 0, 255, 220, &VieValues::white},
    {515, 0, 255, 26, &VieValues::black},        {514, -255, 255, 0, &VieValues::gamma},
    {769, 0, 255, 60, &VieValues::sharpen},      {1281, 0, 255, 80, &VieValues::denoise},
    {1282, 1, 15, 2, &VieValues::denoiseRadius}, {1283, 0, 255, 5, &VieValues::denoiseThreshold},
    {1025, 0, 100, 50, &VieValues::lowLight},    {1537, -256, 255, 0, &VieValues::hue},
    {1538, -256, 255, 0, &VieValues::tint},
};

const ParamDef* Find(int32_t id)
{
    for (const ParamDef& p : kParams)
        if (p.id == id)
            return &p;
    return nullptr;
}

struct Instance {
    uint32_t magic;
    int32_t width, height;
    VieValues values;
    uint32_t* work;
};

Instance* I(void* p)
{
    Instance* i = static_cast<Instance*>(p);
    return i && i->magic == kMagic ? i : nullptr;
}

bool SizeOk(const QD_VIE_SIZE* s)
{
    return s && s->nWidth >= 2 && s->nHeight >= 2 && s->nWidth <= 8192 && s->nHeight <= 8192 &&
           !((s->nWidth | s->nHeight) & 1);
}

uint32_t WorkBytes(const QD_VIE_SIZE* s)
{
    return static_cast<uint32_t>((s->nWidth + 1) * (s->nHeight + 1) * sizeof(uint32_t));
}

bool Aligned(const void* p, uint32_t align) { return align && reinterpret_cast<uintptr_t>(p) % align == 0; }

bool PictureOk(const QD_VIE_PICTURE* p, int32_t size, const Instance* inst)
{
    if (!p || size != static_cast<int32_t>(sizeof(QD_VIE_PICTURE)) || p->nFormat != 2 || p->nWidth < 2 ||
        p->nHeight < 2 || p->nWidth > inst->width || p->nHeight > inst->height)
        return false;
    for (int k = 0; k < 3; ++k)
        if (!p->pPlane[k] || p->nPitch[k] < (k ? p->nWidth / 2 : p->nWidth))
            return false;
    return true;
}

void CopyPlane(uint8_t* d, int dp, const uint8_t* s, int sp, int w, int h)
{
    for (int y = 0; y < h; ++y)
        std::memmove(d + static_cast<size_t>(y) * dp, s + static_cast<size_t>(y) * sp, static_cast<size_t>(w));
}
} // namespace

QD_VIE_API uint32_t QD_VIE_GetMemSize(const QD_VIE_SIZE* size, QD_VIE_MEM_TAB* tab)
{
    if (!SizeOk(size) || !tab)
        return QD_VIE_ERR_PARAM;
    tab[0].nSize = sizeof(Instance);
    tab[0].nAlign = 16;
    tab[0].pBase = nullptr;
    tab[1].nSize = WorkBytes(size);
    tab[1].nAlign = 64;
    tab[1].pBase = nullptr;
    return QD_VIE_OK;
}

QD_VIE_API uint32_t QD_VIE_Create(const QD_VIE_SIZE* size, QD_VIE_MEM_TAB* tab, void** instance)
{
    if (!SizeOk(size) || !tab || !instance)
        return QD_VIE_ERR_PARAM;
    if (!tab[0].pBase || !tab[1].pBase || tab[0].nSize < sizeof(Instance) || tab[1].nSize < WorkBytes(size) ||
        !Aligned(tab[0].pBase, 16) || !Aligned(tab[1].pBase, 64))
        return QD_VIE_ERR_MEMORY;
    Instance* i = new (tab[0].pBase) Instance;
    i->magic = kMagic;
    i->width = size->nWidth;
    i->height = size->nHeight;
    for (const ParamDef& p : kParams)
        i->values.*p.field = p.def;
    i->work = static_cast<uint32_t*>(tab[1].pBase);
    *instance = i;
    return QD_VIE_OK;
}

QD_VIE_API uint32_t QD_VIE_GetConfig(void* instance, int32_t kind, QD_VIE_PARAM_LIST* list, int32_t listSize)
{
    Instance* i = I(instance);
    if (!i || kind != 2 || !list || listSize != static_cast<int32_t>(sizeof *list) || list->nCount < 0 ||
        list->nCount > 256)
        return QD_VIE_ERR_PARAM;
    for (int k = 0; k < list->nCount; ++k)
        if (!Find(list->pairs[k][0]))
            return QD_VIE_ERR_ID;
    for (int k = 0; k < list->nCount; ++k)
        list->pairs[k][1] = i->values.*Find(list->pairs[k][0])->field;
    return QD_VIE_OK;
}

QD_VIE_API uint32_t QD_VIE_SetConfig(void* instance, int32_t kind, const QD_VIE_PARAM_LIST* list, int32_t listSize)
{
    Instance* i = I(instance);
    if (!i || kind != 2 || !list || listSize != static_cast<int32_t>(sizeof *list) || list->nCount < 0 ||
        list->nCount > 256)
        return QD_VIE_ERR_PARAM;
    for (int k = 0; k < list->nCount; ++k) {
        const ParamDef* p = Find(list->pairs[k][0]);
        if (!p)
            return QD_VIE_ERR_ID;
        if (list->pairs[k][1] < p->low || list->pairs[k][1] > p->high)
            return QD_VIE_ERR_RANGE;
    }
    for (int k = 0; k < list->nCount; ++k)
        i->values.*Find(list->pairs[k][0])->field = list->pairs[k][1];
    return QD_VIE_OK;
}

QD_VIE_API uint32_t QD_VIE_Process(void* instance, int32_t modules, const QD_VIE_PICTURE* in, int32_t inSize,
                                   QD_VIE_PICTURE* out, int32_t outSize)
{
    Instance* i = I(instance);
    if (!i || modules < 1 || modules > 255 || !PictureOk(in, inSize, i) || !PictureOk(out, outSize, i) ||
        in->nWidth != out->nWidth || in->nHeight != out->nHeight)
        return QD_VIE_ERR_PARAM;
    const int w = in->nWidth, h = in->nHeight;
    CopyPlane(out->pPlane[0], out->nPitch[0], in->pPlane[0], in->nPitch[0], w, h);
    for (int k = 1; k < 3; ++k)
        CopyPlane(out->pPlane[k], out->nPitch[k], in->pPlane[k], in->nPitch[k], w / 2, h / 2);
    VieImage im{w, h, {out->pPlane[0], out->pPlane[1], out->pPlane[2]}, {out->nPitch[0], out->nPitch[1], out->nPitch[2]}};
    const VieValues& v = i->values;
    // Noise first, so that later stretches do not amplify it; sharpening last.
    if (modules & 0x10)
        VieDenoise(im, v, i->work);
    if (modules & 0x02)
        VieDefog(im, v);
    if (modules & 0x40)
        VieAutoContrast(im);
    if (modules & 0x04)
        VieLevels(im, v);
    if (modules & 0x20)
        VieLowLight(im, v);
    if (modules & 0x01)
        VieColour(im, v);
    if (modules & 0x80)
        VieHue(im, v);
    if (modules & 0x08)
        VieSharpen(im, v, i->work);
    return QD_VIE_OK;
}
