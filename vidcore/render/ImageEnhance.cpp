#include "render/ImageEnhance.h"

#include <cstring>

#include "graph/ErrorCodes.h"
#include "os/AutoLock.h"
#include "os/OsMemory.h"
#include "VcxApi.h"

namespace {
struct ParamDef {
    uint32_t bit;
    int32_t id;
    int field;  // index in the record's values after the module bits
    int32_t low, high, def;
};
// In the order every list is built.
const ParamDef kParams[] = {
    {0x01, 1, 0, -255, 255, 0},     {0x01, 3, 2, -256, 255, 0},   {0x01, 2, 1, -256, 255, 0},
    {0x04, 513, 7, 0, 255, 220},    {0x04, 514, 9, -255, 255, 0}, {0x04, 515, 8, 0, 255, 26},
    {0x02, 257, 3, 0, 100, 25},     {0x02, 258, 4, -256, 255, 0}, {0x02, 259, 5, -255, 255, 0},
    {0x02, 260, 6, -256, 255, 0},   {0x08, 769, 10, 0, 255, 60},  {0x10, 1281, 11, 0, 255, 80},
    {0x10, 1282, 12, 1, 15, 2},     {0x10, 1283, 13, 0, 255, 5},  {0x20, 1025, 14, 0, 100, 50},
    {0x80, 1537, 15, -256, 255, 0}, {0x80, 1538, 16, -256, 255, 0},
};

bool SetById(VIE_PARAM_LIST* list, int32_t id, int32_t value)
{
    for (int32_t k = 0; k < list->nCount; ++k)
        if (list->pairs[k][0] == id) {
            list->pairs[k][1] = value;
            return true;
        }
    return false;
}

bool GetById(const VIE_PARAM_LIST& list, int32_t id, int32_t* value)
{
    for (int32_t k = 0; k < list.nCount; ++k)
        if (list.pairs[k][0] == id) {
            *value = list.pairs[k][1];
            return true;
        }
    return false;
}

void Describe(VIE_PICTURE* p, uint8_t* data, int32_t w, int32_t h)
{
    std::memset(p, 0, sizeof *p);
    p->nFormat = 2;
    p->nWidth = w;
    p->nHeight = h;
    p->nPitch[0] = w;
    p->nPitch[1] = p->nPitch[2] = w / 2;
    p->pPlane[0] = data;
    p->pPlane[1] = data + static_cast<size_t>(w) * h;
    p->pPlane[2] = data + static_cast<size_t>(w) * h * 5 / 4;
}

// Copies the region's Y, V and U rows between a picture and a packed buffer.
void RegionCopy(uint8_t* pic, int32_t w, int32_t h, const int32_t* r, uint8_t* buf, bool toBuffer)
{
    const int32_t rw = r[2] - r[0], rh = r[3] - r[1];
    uint8_t* planes[3] = {pic, pic + static_cast<size_t>(w) * h, pic + static_cast<size_t>(w) * h * 5 / 4};
    uint8_t* out = buf;
    for (int k = 0; k < 3; ++k) {
        const int32_t pitch = k ? w / 2 : w, x0 = k ? r[0] / 2 : r[0], y0 = k ? r[1] / 2 : r[1];
        const int32_t cw = k ? rw / 2 : rw, ch = k ? rh / 2 : rh;
        for (int32_t y = 0; y < ch; ++y) {
            uint8_t* row = planes[k] + static_cast<size_t>(y0 + y) * pitch + x0;
            if (toBuffer)
                std::memcpy(out, row, static_cast<size_t>(cw));
            else
                std::memcpy(row, out, static_cast<size_t>(cw));
            out += cw;
        }
    }
}
} // namespace

CImageEnhance::CImageEnhance() { OS_InitLock(&m_cs); }

CImageEnhance::~CImageEnhance()
{
    SetModuConfig(0xFF, 0);
    OS_DeleteLock(&m_cs);
}

uint32_t CImageEnhance::FillList(uint32_t bits, const int32_t* values, VIE_PARAM_LIST* list) const
{
    std::memset(list, 0, sizeof *list);
    for (const ParamDef& p : kParams) {
        if (!(bits & p.bit))
            continue;
        const int32_t v = values ? values[p.field] : p.def;
        if (v < p.low || v > p.high)
            return QD_ERR_PARAM;
        list->pairs[list->nCount][0] = p.id;
        list->pairs[list->nCount][1] = v;
        ++list->nCount;
    }
    return QD_OK;
}

void CImageEnhance::EndInstance()
{
    OS_AlignedFree(m_Tab[0].pBase);
    OS_AlignedFree(m_Tab[1].pBase);
    OS_AlignedFree(m_pRegionBuf);
    OS_AlignedFree(m_pOutBuf);
    std::memset(m_Tab, 0, sizeof m_Tab);
    m_pRegionBuf = m_pOutBuf = nullptr;
    m_nBits = 0;
    m_stCurrent = m_stDefault;
    m_pInstance = nullptr;
    std::memset(m_nRegion, 0, sizeof m_nRegion);
}

void CImageEnhance::Release()
{
    EndInstance();
    EnhanceLibraryRelease(&m_fn);
    m_bLoaded = false;
}

uint32_t CImageEnhance::SetModuConfig(int32_t bits, int32_t enable)
{
    CAutoLock lock(&m_cs);
    if (bits < 1 || bits > 255)
        return QD_ERR_PARAM;
    const int32_t next = enable ? (m_nBits | bits) : (m_nBits & ~bits);
    if (!enable && m_pInstance) {
        // Modules going off take their defaults again.
        VIE_PARAM_LIST list;
        const uint32_t r = FillList(static_cast<uint32_t>(bits & m_nBits), nullptr, &list);
        if (r != QD_OK)
            return r;
        if (!m_fn.SetConfig)
            return QD_ERR_STATE;
        if (list.nCount && m_fn.SetConfig(m_pInstance, 2, &list, sizeof list) != 0)
            return QD_ERR_NOT_SUPPORTED;
        for (int32_t k = 0; k < list.nCount; ++k)
            SetById(&m_stCurrent, list.pairs[k][0], list.pairs[k][1]);
    }
    if (!m_bLoaded && enable) {
        if (EnhanceLibraryAcquire(&m_fn) != QD_OK)
            return QD_ERR_NOT_SUPPORTED;
        m_bLoaded = true;
        FillList(0xFF, nullptr, &m_stDefault);
        m_stCurrent = m_stDefault;
    } else if (next == 0 && m_bLoaded) {
        Release();
    }
    m_nBits = next;
    return QD_OK;
}

uint32_t CImageEnhance::SetRegion(int32_t flag, const QD_RECT* rect)
{
    CAutoLock lock(&m_cs);
    if (m_nBits == 0)
        return QD_ERR_STATE;
    if (flag != 0)
        return QD_ERR_PARAM;
    if (m_nWidth == 0 || m_nHeight == 0)
        return QD_ERR_STATE;
    if (!rect) {
        std::memset(m_nRegion, 0, sizeof m_nRegion);
        return QD_OK;
    }
    QD_RECT* r = const_cast<QD_RECT*>(rect);
    if (static_cast<int64_t>(r->right) - r->left < 32 || static_cast<int64_t>(r->bottom) - r->top < 32)
        return QD_ERR_PARAM;
    // Even edges, told back to the caller.
    r->left &= ~1;
    r->top &= ~1;
    r->right &= ~1;
    r->bottom &= ~1;
    if (r->left < 0 || r->top < 0 || r->left >= r->right || r->top >= r->bottom || r->right > m_nWidth ||
        r->bottom > m_nHeight || (r->right - r->left) % 16 || (r->bottom - r->top) % 16)
        return QD_ERR_PARAM;
    m_nRegion[0] = r->left;
    m_nRegion[1] = r->top;
    m_nRegion[2] = r->right;
    m_nRegion[3] = r->bottom;
    return QD_OK;
}

uint32_t CImageEnhance::GetModuConfig(int32_t* bits)
{
    if (!bits)
        return QD_ERR_PARAM;
    CAutoLock lock(&m_cs);
    if (m_nBits == 0)
        return QD_ERR_STATE;
    *bits = m_nBits;
    return QD_OK;
}

uint32_t CImageEnhance::SetParaConfig(_VCX_VIE_DYNPARAM_* param)
{
    if (!param)
        return QD_ERR_PARAM;
    CAutoLock lock(&m_cs);
    if (m_nBits == 0)
        return QD_ERR_STATE;
    const int32_t asked = param->nValues[0];
    if (asked == 0)
        return QD_OK;
    if (asked < 1 || asked > 255)
        return QD_ERR_PARAM;
    if (asked == 0x40)
        return QD_OK;
    VIE_PARAM_LIST list;
    const uint32_t r = FillList(static_cast<uint32_t>(asked & m_nBits), &param->nValues[1], &list);
    if (r != QD_OK)
        return r;
    if (m_pInstance) {
        if (!m_fn.SetConfig)
            return QD_ERR_STATE;
        if (m_fn.SetConfig(m_pInstance, 2, &list, sizeof list) != 0)
            return QD_ERR_NOT_SUPPORTED;
    }
    VIE_PARAM_LIST next = m_stCurrent;
    for (int32_t k = 0; k < list.nCount; ++k)
        if (!SetById(&next, list.pairs[k][0], list.pairs[k][1]))
            return QD_ERR_PARAM;
    m_stCurrent = next;
    return QD_OK;
}

uint32_t CImageEnhance::GetParaConfig(_VCX_VIE_DYNPARAM_* param)
{
    if (!param)
        return QD_ERR_PARAM;
    CAutoLock lock(&m_cs);
    if (m_nBits == 0)
        return QD_ERR_STATE;
    VIE_PARAM_LIST list;
    if (m_pInstance) {
        if (!m_fn.GetConfig)
            return QD_ERR_STATE;
        FillList(static_cast<uint32_t>(m_nBits), nullptr, &list);
        if (m_fn.GetConfig(m_pInstance, 2, &list, sizeof list) != 0)
            return QD_ERR_PARAM;
    } else {
        list = m_stCurrent;
    }
    for (const ParamDef& p : kParams) {
        if (!(m_nBits & static_cast<int32_t>(p.bit)))
            continue;
        if (!GetById(list, p.id, &param->nValues[1 + p.field]))
            return QD_ERR_PARAM;
    }
    param->nValues[0] = m_nBits;
    return QD_OK;
}

uint32_t CImageEnhance::MakeInstance(int32_t width, int32_t height)
{
    if (!m_fn.GetMemSize || !m_fn.Create || !m_fn.SetConfig)
        return QD_ERR_STATE;
    const VIE_SIZE_INFO size{width, height, 255};
    if (m_fn.GetMemSize(&size, m_Tab) != 0)
        return QD_ERR_NOT_SUPPORTED;
    for (VIE_MEM_TAB& t : m_Tab) {
        t.pBase = OS_AlignedMalloc(t.nSize ? t.nSize : 1, t.nAlign ? t.nAlign : 16);
        if (!t.pBase)
            return QD_ERR_NO_MEMORY;
    }
    const size_t bytes = static_cast<size_t>(width) * height * 3 / 2;
    if (!m_pRegionBuf)
        m_pRegionBuf = static_cast<uint8_t*>(OS_AlignedMalloc(bytes, 128));
    if (!m_pOutBuf)
        m_pOutBuf = static_cast<uint8_t*>(OS_AlignedMalloc(bytes, 128));
    if (!m_pRegionBuf || !m_pOutBuf)
        return QD_ERR_NO_MEMORY;
    void* inst = nullptr;
    if (m_fn.Create(&size, m_Tab, &inst) != 0 || !inst)
        return QD_ERR_NOT_SUPPORTED;
    m_pInstance = inst;
    if (m_fn.SetConfig(inst, 2, &m_stCurrent, sizeof m_stCurrent) != 0)
        return QD_ERR_NOT_SUPPORTED;
    m_nInstW = width;
    m_nInstH = height;
    return QD_OK;
}

uint32_t CImageEnhance::Process(uint8_t* picture, uint32_t length, int32_t width, int32_t height)
{
    CAutoLock lock(&m_cs);
    if (!picture || width < 2 || height < 2 || (width | height) & 1 ||
        length < static_cast<uint64_t>(width) * height * 3 / 2)
        return QD_ERR_PARAM;
    // The size of every shown picture is kept, for regions set later.
    m_nWidth = width;
    m_nHeight = height;
    if (m_nBits == 0)
        return QD_ERR_STATE;
    if (m_pInstance && (width != m_nInstW || height != m_nInstH)) {
        // A new picture size ends enhancement until it is switched on again.
        EndInstance();
        return QD_ERR_STATE;
    }
    if (!m_pInstance) {
        const int32_t bits = m_nBits;
        const uint32_t r = MakeInstance(width, height);
        if (r != QD_OK) {
            EndInstance();
            m_nBits = bits;
            return r;
        }
    }
    if (m_nRegion[2] == 0 && m_nRegion[3] == 0 && m_nRegion[0] == 0 && m_nRegion[1] == 0) {
        m_nRegion[2] = width;
        m_nRegion[3] = height;
    }
    const int32_t* rg = m_nRegion;
    if (!(rg[0] < rg[2] && rg[1] < rg[3] && rg[2] <= width && rg[3] <= height && rg[0] >= 0 && rg[1] >= 0))
        return QD_ERR_STATE;
    const bool whole = rg[0] == 0 && rg[1] == 0 && rg[2] == width && rg[3] == height;
    const int32_t rw = rg[2] - rg[0], rh = rg[3] - rg[1];
    VIE_PICTURE in, out;
    if (whole) {
        Describe(&in, picture, width, height);
    } else {
        RegionCopy(picture, width, height, rg, m_pRegionBuf, true);
        Describe(&in, m_pRegionBuf, rw, rh);
    }
    Describe(&out, m_pOutBuf, rw, rh);
    if (!m_fn.Process)
        return QD_ERR_STATE;
    if (m_fn.Process(m_pInstance, m_nBits, &in, sizeof in, &out, sizeof out) != 0)
        return QD_ERR_NOT_SUPPORTED;
    if (whole)
        std::memcpy(picture, m_pOutBuf, static_cast<size_t>(width) * height * 3 / 2);
    else
        RegionCopy(picture, width, height, rg, m_pOutBuf, false);
    return QD_OK;
}
