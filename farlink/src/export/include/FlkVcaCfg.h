/* The analysis configuration records the caller fills in memory. */
#ifndef FLK_VCA_CFG_H
#define FLK_VCA_CFG_H

#include "FarlinkApi.h"

#ifdef __cplusplus
extern "C" {
#endif

/* 5027 / 5028: a record that may carry a data block in the caller's buffer.
 * Kind 1 keeps four bytes at 8; kind 2 the fields from 8 and its data. */
typedef struct FLK_VCA_DATA_CFG {
    uint32_t dwSize;
    uint8_t byEnable;
    uint8_t byKind;
    uint8_t byRes1[2];
    uint8_t byValue;      /* kind 1: the first of its four bytes */
    uint8_t byRes2[3];
    uint32_t dwValue1;
    uint32_t dwValue2;
    uint32_t dwDataLen;   /* the bytes of data */
    uint32_t dwBufSize;   /* the caller's buffer */
    uint8_t* pBuffer;
    uint8_t byRes[96];
} FLK_VCA_DATA_CFG;
FLK_STATIC_ASSERT(sizeof(FLK_VCA_DATA_CFG) == 136, "data-carrying analysis record size");

#ifdef __cplusplus
}
#endif

#endif
