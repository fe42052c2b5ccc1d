/* The listening servers: devices that connect to push alarms, push-mode
 * devices that register, and naked data handed over unparsed. */
#ifndef FLK_LISTEN_H
#define FLK_LISTEN_H

#include "FlkAlarm.h"

#ifdef __cplusplus
extern "C" {
#endif

/* Where naked data came from (388 bytes); the port in host order. */
typedef struct FLK_NAKED_DATA_INFO {
    char sSocketIP[128];
    uint16_t wSocketPort;
    uint8_t byRes[258];
} FLK_NAKED_DATA_INFO;
FLK_STATIC_ASSERT(sizeof(FLK_NAKED_DATA_INFO) == 388, "naked data information size");

/* The naked-data listener's parameter: its first field is the port. */
typedef struct FLK_NAKED_DATA_PARAM {
    uint16_t wPort;
    uint8_t byRes[126];
} FLK_NAKED_DATA_PARAM;
FLK_STATIC_ASSERT(sizeof(FLK_NAKED_DATA_PARAM) == 128, "naked data parameter size");

typedef int32_t (*FLK_NAKED_DATA_CALLBACK)(int32_t lType, FLK_NAKED_DATA_INFO* pInfo, char* pData, uint32_t dwLength,
                                           void* pUser);

FLK_API int32_t FLK_StartListen(const char* sLocalIP, uint16_t wLocalPort);
FLK_API int32_t FLK_StopListen(void);
FLK_API int32_t FLK_StartListen_V30(const char* sLocalIP, uint16_t wLocalPort, FLK_MESSAGE_CALLBACK_V30 DataCallback,
                                    void* pUserData);
FLK_API int32_t FLK_StopListen_V30(int32_t lListenHandle);
FLK_API int32_t FLK_StartServer(const char* sLocalIP, uint16_t wLocalPort, uint8_t byLinkType);
FLK_API int32_t FLK_StopServer(int32_t lServerHandle);
FLK_API int32_t FLK_StartRecvNakedDataListen(uint32_t dwType, FLK_NAKED_DATA_PARAM* lpParam);
FLK_API int32_t FLK_StopRecvNakedDataListen(int32_t lListenHandle);
FLK_API int32_t FLK_SetNakedDataRecvCallBack(int32_t lListenHandle, FLK_NAKED_DATA_CALLBACK fCallBack, void* pUser);

#ifdef __cplusplus
}
#endif

#endif /* FLK_LISTEN_H */
