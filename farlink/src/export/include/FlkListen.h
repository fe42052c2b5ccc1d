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

/* Each successful start holds the listen module until its stop; a failed start
 * leaves nothing behind. Addresses are dotted texts, ports in host order.
 * Handles are 0..9. Messages are handed over on the listen server's pool
 * threads, several at once, so callbacks must be re-entrant; the buffers they
 * get are the library's and valid only during the call. Besides the common
 * errors: FLK_ERR_ORDER for a stop without its start, FLK_ERR_ALLOC_RESOURCE,
 * FLK_ERR_CREATE_SOCKET, FLK_ERR_BIND_SOCKET and FLK_ERR_LISTEN_FAIL. */

/** Starts the one old-style alarm server on sLocalIP:wLocalPort; devices that
 * connect deliver their alarms to the message callback of
 * FLK_SetDVRMessageCallBack_V30 and its kin. TRUE, or FALSE: FLK_ERR_ORDER
 * when that server already runs. */
FLK_API int32_t FLK_StartListen(const char* sLocalIP, uint16_t wLocalPort);
/** Stops the server of FLK_StartListen. TRUE, or FALSE with FLK_ERR_ORDER when
 * none runs. */
FLK_API int32_t FLK_StopListen(void);
/** Starts an alarm server on sLocalIP:wLocalPort whose messages go to
 * DataCallback with pUserData. The listen handle, or -1. */
FLK_API int32_t FLK_StartListen_V30(const char* sLocalIP, uint16_t wLocalPort, FLK_MESSAGE_CALLBACK_V30 DataCallback,
                                    void* pUserData);
/** Stops a server of FLK_StartListen_V30. TRUE, or FALSE: FLK_ERR_PARAMETER for
 * a handle outside 0..9, FLK_ERR_ORDER for one that does not run. */
FLK_API int32_t FLK_StopListen_V30(int32_t lListenHandle);
/** Starts the server on which push-mode devices register (byLinkType 0 or 1);
 * registrations go to the callback of FLK_SetRegisterCallBack. The server
 * handle, or -1: FLK_ERR_PARAMETER for another link type. */
FLK_API int32_t FLK_StartServer(const char* sLocalIP, uint16_t wLocalPort, uint8_t byLinkType);
/** Stops a server of FLK_StartServer; TRUE, or FALSE as FLK_StopListen_V30. */
FLK_API int32_t FLK_StopServer(int32_t lServerHandle);
/** Listens for naked data of type dwType on the SDK's chosen local IPv4
 * address and the port lpParam->wPort; the data goes unparsed to the callback
 * of FLK_SetNakedDataRecvCallBack. The listen handle, or -1: FLK_ERR_PARAMETER
 * for a null lpParam. */
FLK_API int32_t FLK_StartRecvNakedDataListen(uint32_t dwType, FLK_NAKED_DATA_PARAM* lpParam);
/** Stops a listener of FLK_StartRecvNakedDataListen; TRUE, or FALSE as
 * FLK_StopListen_V30. */
FLK_API int32_t FLK_StopRecvNakedDataListen(int32_t lListenHandle);
/** Sets the callback (with pUser) that gets the naked data of a listener;
 * takes no hold on the module. TRUE, or FALSE: FLK_ERR_ORDER when the module
 * is not in use, the listener's own error otherwise. */
FLK_API int32_t FLK_SetNakedDataRecvCallBack(int32_t lListenHandle, FLK_NAKED_DATA_CALLBACK fCallBack, void* pUser);

#ifdef __cplusplus
}
#endif

#endif /* FLK_LISTEN_H */
