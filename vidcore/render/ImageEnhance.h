// Image enhancement of one video display through QD_VIE: eight modules by
// bit, their parameters, an optional region, and the processing of each
// shown picture in place. Every operation takes the enhancement lock.
#pragma once
#include <cstdint>

#include "QdRecords.h"
#include "os/OsLock.h"
#include "render/FisheyeLibraries.h"

struct _VCX_VIE_DYNPARAM_;

class CImageEnhance {
public:
    CImageEnhance();
    ~CImageEnhance();
    CImageEnhance(const CImageEnhance&) = delete;
    CImageEnhance& operator=(const CImageEnhance&) = delete;

    uint32_t SetModuConfig(int32_t bits, int32_t enable);
    uint32_t SetRegion(int32_t flag, const QD_RECT* rect);
    uint32_t GetModuConfig(int32_t* bits);
    uint32_t SetParaConfig(_VCX_VIE_DYNPARAM_* param);
    uint32_t GetParaConfig(_VCX_VIE_DYNPARAM_* param);
    // One shown picture (YV12 of width x height in `length` bytes), in place.
    uint32_t Process(uint8_t* picture, uint32_t length, int32_t width, int32_t height);

private:
    uint32_t FillList(uint32_t bits, const int32_t* values, VIE_PARAM_LIST* list) const;
    uint32_t MakeInstance(int32_t width, int32_t height);
    void EndInstance();
    void Release();

    int32_t m_nBits = 0;
    bool m_bLoaded = false;
    QD_VIE_FUNCS m_fn{};
    void* m_pInstance = nullptr;
    VIE_MEM_TAB m_Tab[2]{};
    VIE_PARAM_LIST m_stDefault{};
    VIE_PARAM_LIST m_stCurrent{};
    int32_t m_nRegion[4] = {0, 0, 0, 0};  // left, top, right, bottom
    uint8_t* m_pRegionBuf = nullptr;
    uint8_t* m_pOutBuf = nullptr;
    int32_t m_nWidth = 0, m_nHeight = 0;  // the last shown picture's
    int32_t m_nInstW = 0, m_nInstH = 0;
    OS_CRITICAL_SECTION m_cs;
};
