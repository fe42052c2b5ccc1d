/* The frame-format settings of devices that take transaction data from cash
 * machines, in the older and the V30 forms, the ATM frame format V30 and the
 * list of ATM protocols a device knows. */
#ifndef FLK_FRAME_FORMAT_H
#define FLK_FRAME_FORMAT_H

#include "FarlinkApi.h"

#ifdef __cplusplus
extern "C" {
#endif

/* The older frame format (192 bytes; size word 192). */
typedef struct FLK_FRAMEFORMAT {
    uint32_t dwSize;
    char sATMIP[16];
    uint32_t dwATMType;
    uint32_t dwInputMode;
    uint32_t dwFrameSignBeginPos;
    uint32_t dwFrameSignLength;
    uint8_t byFrameSignContent[12];
    uint32_t dwCardLengthInfoBeginPos;
    uint32_t dwCardLengthInfoLength;
    uint32_t dwCardNumberInfoBeginPos;
    uint32_t dwCardNumberInfoLength;
    uint32_t dwBusinessTypeBeginPos;
    uint32_t dwBusinessTypeLength;
    uint8_t byFrameTypeCode[120];
} FLK_FRAMEFORMAT;
FLK_STATIC_ASSERT(sizeof(FLK_FRAMEFORMAT) == 192, "frame format size");

/* The V30 frame format (348 bytes; size word 348). */
typedef struct FLK_FRAMEFORMAT_V30 {
    uint32_t dwSize;
    char sATMIP[16];
    char sATMIPv6[128];
    uint32_t dwATMType;
    uint32_t dwInputMode;
    uint32_t dwFrameSignBeginPos;
    uint32_t dwFrameSignLength;
    uint8_t byFrameSignContent[12];
    uint32_t dwCardLengthInfoBeginPos;
    uint32_t dwCardLengthInfoLength;
    uint32_t dwCardNumberInfoBeginPos;
    uint32_t dwCardNumberInfoLength;
    uint32_t dwBusinessTypeBeginPos;
    uint32_t dwBusinessTypeLength;
    uint8_t byFrameTypeCode[120];
    uint16_t wATMPort;
    uint16_t wAtmType;
    uint8_t byRes[24];
} FLK_FRAMEFORMAT_V30;
FLK_STATIC_ASSERT(sizeof(FLK_FRAMEFORMAT_V30) == 348, "V30 frame format size");

/* The ATM frame format V30 (2084 bytes; size word 2084): its blocks are laid
 * out as the frame-format records say; the ATM port is the 16-bit value at 184. */
typedef struct FLK_ATM_FRAMEFORMAT_V30 {
    uint32_t dwSize;
    uint8_t byData[180];
    uint16_t wATMPort;
    uint8_t byBlocks[1898];
} FLK_ATM_FRAMEFORMAT_V30;
FLK_STATIC_ASSERT(sizeof(FLK_ATM_FRAMEFORMAT_V30) == 2084, "ATM frame format V30 size");

/* One ATM protocol or input type: its number and name (36 bytes). */
typedef struct FLK_ATM_PROTO_ITEM {
    uint32_t dwAtmType;
    char chDesc[32];
} FLK_ATM_PROTO_ITEM;
FLK_STATIC_ASSERT(sizeof(FLK_ATM_PROTO_ITEM) == 36, "ATM protocol entry size");

typedef struct FLK_ATM_PROTO_LIST {
    uint32_t dwAtmProtoNum;
    FLK_ATM_PROTO_ITEM struAtmProtoType[256];
} FLK_ATM_PROTO_LIST;
FLK_STATIC_ASSERT(sizeof(FLK_ATM_PROTO_LIST) == 9220, "ATM protocol table size");

/* The ATM protocol list (36920 bytes): four tables and one entry after them. */
typedef struct FLK_ATM_PROTOCOL {
    uint32_t dwSize;
    FLK_ATM_PROTO_LIST struTable[4];
    FLK_ATM_PROTO_ITEM struCustomProto;
} FLK_ATM_PROTOCOL;
FLK_STATIC_ASSERT(sizeof(FLK_ATM_PROTOCOL) == 36920, "ATM protocol list size");

/* One-shot commands on the user's link; the records are the caller's, filled
 * or read only during the call. A reply of the wrong length is
 * FLK_ERR_VERSION_MISMATCH; other failures are the device's reply's error. */

/** Reads the older frame format into lpFrameFormat (192 bytes).
 * TRUE, or FALSE: FLK_ERR_PARAMETER for a null record. */
FLK_API int32_t FLK_ClientGetframeformat(int32_t lUserID, FLK_FRAMEFORMAT* lpFrameFormat);
/** Writes the older frame format; lpFrameFormat->dwSize must be 192. TRUE, or
 * FALSE: FLK_ERR_PARAMETER for a null record or another size. */
FLK_API int32_t FLK_ClientSetframeformat(int32_t lUserID, FLK_FRAMEFORMAT* lpFrameFormat);
/** Reads the V30 frame format (348 bytes); older devices' form is
 * widened to it. TRUE, or FALSE: FLK_ERR_PARAMETER for a null record. */
FLK_API int32_t FLK_ClientGetframeformat_V30(int32_t lUserID, FLK_FRAMEFORMAT_V30* lpFrameFormat);
/** Writes the V30 frame format, in the older form for older devices. TRUE, or
 * FALSE: FLK_ERR_PARAMETER for a null record. */
FLK_API int32_t FLK_ClientSetframeformat_V30(int32_t lUserID, FLK_FRAMEFORMAT_V30* lpFrameFormat);
/** Reads the ATM frame format V30 of channel lChannel (2084 bytes); older
 * devices' frame format and ATM port are widened to it. TRUE, or FALSE:
 * FLK_ERR_PARAMETER for a null record. */
FLK_API int32_t FLK_GetAtmFrameFormat_V30(int32_t lUserID, int32_t lChannel, FLK_ATM_FRAMEFORMAT_V30* lpFrameFormat);
/** Writes the ATM frame format V30 of channel lChannel (older devices get the
 * port and the older record). TRUE, or FALSE: FLK_ERR_PARAMETER for a null
 * record. */
FLK_API int32_t FLK_SetAtmFrameFormat_V30(int32_t lUserID, int32_t lChannel, FLK_ATM_FRAMEFORMAT_V30* lpFrameFormat);
/** Reads the ATM protocols and input types the device knows into lpAtmProtocol
 * (36920 bytes); older devices get the built-in list of 25 protocols and the
 * input type "Custom". TRUE, or FALSE: FLK_ERR_PARAMETER for a null record. */
FLK_API int32_t FLK_GetAtmProtocol(int32_t lUserID, FLK_ATM_PROTOCOL* lpAtmProtocol);

#ifdef __cplusplus
}
#endif

#endif /* FLK_FRAME_FORMAT_H */
