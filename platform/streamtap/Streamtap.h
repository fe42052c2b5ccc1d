#pragma once
// Streamtap: RTSP stream client. Delivers a stream's session description first,
// then its RTP packets one by one, on the client's own thread.
#include <stdint.h>

#ifdef __cplusplus
extern "C" {
#endif

#define STAP_API __attribute__((visibility("default")))

// Results of STAP_Open (0 is success).
#define STAP_ERR_PARAM            0x80000001 // bad handle, argument or state
#define STAP_ERR_PROTOCOL_UNSUPP  0x80000002 // not an rtsp:// URL, or no usable medium/transport
#define STAP_ERR_CONNECT          0x80000003 // connection refused or failed
#define STAP_ERR_TIMEOUT          0x80000004 // no connection or reply within the time-out
#define STAP_ERR_SERVER           0x80000005 // the server refused the request
#define STAP_ERR_AUTH             0x80000006 // authentication refused or not possible
#define STAP_ERR_PLUGIN           0x80000010 // kept for callers; never returned

// Transmit modes.
#define STAP_MODE_TCP  0 // RTP interleaved on the RTSP connection
#define STAP_MODE_UDP  1 // RTP over UDP unicast
#define STAP_MODE_HTTP 2 // RTSP and RTP tunnelled through HTTP on the given port

// Data types of the data callback.
#define STAP_DATA_SDP   0 // session description text
#define STAP_DATA_VIDEO 1 // one RTP packet of a video medium
#define STAP_DATA_AUDIO 2 // one RTP packet of an audio medium

// Message types of the message callback: the stream is gone.
#define STAP_MSG_CLOSED 1 // the server closed the connection or ended the stream
#define STAP_MSG_LOST   2 // no data or no keep-alive reply within the time-out

typedef void (*STAP_DataCallBack)(int hSession, int nDataType, char* pData, int nSize, void* pUser);
typedef void (*STAP_MsgCallBack)(int hSession, int nMsgType, const char* pText, int nValue, void* pUser);

// A client for the URL; -1 on failure. The second argument is reserved (0).
STAP_API int STAP_Create(const char* szUrl, int nReserved);
// Connect and reply time-out in milliseconds (default 5000). 0 or -1.
STAP_API int STAP_SetTimeout(int hSession, int nTimeoutMs);
// Transport for the next STAP_Open; port is the HTTP port of mode 2 (0: the URL's).
// Default TCP. 0 or -1.
STAP_API int STAP_SetTransmitMode(int hSession, int nMode, int nPort);
// May be set before or after STAP_Open. 0 or -1.
STAP_API int STAP_SetMsgCallBack(int hSession, STAP_MsgCallBack pfn, void* pUser);
// Connects, describes, sets up and plays; returns once playing (0) or with an
// error code above. Data arrives on the client's thread until STAP_Close.
STAP_API int STAP_Open(int hSession, STAP_DataCallBack pfn, void* pUser);
// Ends the stream. Callable from any thread, also from inside a callback; when it
// returns no callback runs any more (from inside a callback: none after that one).
STAP_API int STAP_Close(int hSession);
// Closes and frees the client; the handle is invalid afterwards.
STAP_API int STAP_Destroy(int hSession);

#ifdef __cplusplus
}
#endif
