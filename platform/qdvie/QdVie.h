// QD_VIE: image enhancement of YV12 pictures. The caller asks for the memory
// an instance needs, allocates it and owns it; there is no destroy function.
// Functions return 0 for success.
#pragma once
#include <cstdint>

#define QD_VIE_API extern "C" __attribute__((visibility("default")))

enum : uint32_t {
    QD_VIE_OK = 0,
    QD_VIE_ERR_PARAM = 0x81000001,
    QD_VIE_ERR_MEMORY = 0x81000002,
    QD_VIE_ERR_ID = 0x81000003,
    QD_VIE_ERR_RANGE = 0x81000004,
};

struct QD_VIE_SIZE {
    int32_t nWidth;
    int32_t nHeight;
    int32_t nModules;  // always 255
};

struct QD_VIE_MEM_TAB {
    uint32_t nSize;
    uint32_t nAlign;
    void* pBase;
};

// Parameter list: number of pairs, then identifier and value pairs.
struct QD_VIE_PARAM_LIST {
    int32_t nCount;
    int32_t pairs[256][2];
};
static_assert(sizeof(QD_VIE_PARAM_LIST) == 2052, "2052-byte parameter list");

// A picture: format 2 is planar 4:2:0 in YV12 order.
struct QD_VIE_PICTURE {
    int32_t nFormat;
    int32_t nWidth;
    int32_t nHeight;
    int32_t nPitch[3];
    uint8_t* pPlane[3];
    int32_t nReserved[2];
};

QD_VIE_API uint32_t QD_VIE_GetMemSize(const QD_VIE_SIZE* size, QD_VIE_MEM_TAB* tab);
QD_VIE_API uint32_t QD_VIE_Create(const QD_VIE_SIZE* size, QD_VIE_MEM_TAB* tab, void** instance);
QD_VIE_API uint32_t QD_VIE_GetConfig(void* instance, int32_t kind, QD_VIE_PARAM_LIST* list, int32_t listSize);
QD_VIE_API uint32_t QD_VIE_SetConfig(void* instance, int32_t kind, const QD_VIE_PARAM_LIST* list, int32_t listSize);
QD_VIE_API uint32_t QD_VIE_Process(void* instance, int32_t modules, const QD_VIE_PICTURE* in, int32_t inSize,
                                   QD_VIE_PICTURE* out, int32_t outSize);
