/* The working state of a decoder device: its decode channels (first table),
 * its display channels (second table) and the tail blocks. */
#ifndef FLK_MATRIX_STATUS_H
#define FLK_MATRIX_STATUS_H

#include "FarlinkApi.h"

#ifdef __cplusplus
extern "C" {
#endif

/* 3492 bytes, dwSize 3492. Tail: 32 bytes at 3300, 32 at 3332, a byte at 3364,
 * 124 bytes at 3365, a 16-bit value at 3489 and a byte at 3491. */
typedef struct FLK_MATRIX_DEVICE_STATUS {
    uint32_t dwSize;
    uint8_t byDecChan[32][52];
    uint8_t byDispChan[24][68];
    uint8_t byTail[192];
} FLK_MATRIX_DEVICE_STATUS;
FLK_STATIC_ASSERT(sizeof(FLK_MATRIX_DEVICE_STATUS) == 3492, "matrix device status size");

/* 5316 bytes, dwSize 5316. Byte 1 of a display channel set to 0xFF marks a
 * channel the device does not have. */
typedef struct FLK_MATRIX_DEVICE_STATUS_V41 {
    uint32_t dwSize;
    uint8_t byDecChan[32][52];
    uint8_t byDispChan[32][108];
    uint8_t byTail[192];
} FLK_MATRIX_DEVICE_STATUS_V41;
FLK_STATIC_ASSERT(sizeof(FLK_MATRIX_DEVICE_STATUS_V41) == 5316, "matrix device status V41 size");

/* One-shot reads on the user's link; the record is the caller's and is
 * zero-filled before it is written. */

/** Reads the working state of a decoder device into lpStatus (3492 bytes,
 * dwSize set to 3492). TRUE, or FALSE: FLK_ERR_PARAMETER for a null lpStatus
 * or a reply of another length, or the error of the device's reply. */
FLK_API int32_t FLK_MatrixGetDeviceStatus(int32_t lUserID, FLK_MATRIX_DEVICE_STATUS* lpStatus);
/** Reads the working state in the V41 form (5316 bytes, dwSize 5316), from
 * older devices widened from their 3492-byte reply; the device's abilities
 * tell how many display channels exist, the others are marked 0xFF in byte 1.
 * TRUE, or FALSE: FLK_ERR_PARAMETER for a null lpStatus (nothing is sent) or
 * a reply of another length, or the error of the ability read or the reply. */
FLK_API int32_t FLK_MatrixGetDeviceStatus_V41(int32_t lUserID, FLK_MATRIX_DEVICE_STATUS_V41* lpStatus);

#ifdef __cplusplus
}
#endif

#endif /* FLK_MATRIX_STATUS_H */
