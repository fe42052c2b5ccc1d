#pragma once
// Relaytap: RTSP stream transport. A session describes, sets up and plays one
// URL, reports the description (with the 40-byte media header in hexadecimal)
// through the message callback and then hands on the RTP packets.
#include <stddef.h>
#include <stdint.h>

#ifdef __cplusplus
extern "C" {
#endif

#define RELAYTAP_API __attribute__((visibility("default")))

// Transport codes of Relaytap_Start.
#define RELAYTAP_TRANS_TCP        0 // RTP interleaved on the RTSP connection, packets as received
#define RELAYTAP_TRANS_TCP_FRAMED 1 // interleaved; each packet behind a 4-byte head (below)
#define RELAYTAP_TRANS_UDP        2 // RTP over UDP unicast
#define RELAYTAP_TRANS_MULTICAST  3 // RTP over UDP multicast, to the group the server names
#define RELAYTAP_TRANS_HTTP       4 // RTSP and RTP tunnelled through HTTP on the URL's port

// Transport 1 frame head: byte 0 = 3, byte 1 = the interleaved channel of the
// packet (0 first medium, 2 second, ...), bytes 2-3 = frame length including the
// head, little-endian; then the RTP packet.
#define RELAYTAP_FRAME_MARKER 3

// Message types.
#define RELAYTAP_MSG_DESCRIBE          1  // pInfo: RELAYTAP_DESCRIBE_INFO; or pText: a redirect URL
#define RELAYTAP_MSG_SSRC              11 // pText: a medium's SSRC in hexadecimal; nValue: its index
#define RELAYTAP_MSG_HEARTBEAT_TIMEOUT 62 // the stream is gone; nValue 1 closed by the server, 2 timed out

// Data types of the data callback.
#define RELAYTAP_DATA_VIDEO 1
#define RELAYTAP_DATA_AUDIO 2

// Last errors (Relaytap_GetLastErrorByTls).
#define RELAYTAP_ERR_NONE            0
#define RELAYTAP_ERR_PARAM           1      // bad argument, unknown session, not initialised
#define RELAYTAP_ERR_NOMEM           2
#define RELAYTAP_ERR_CONNECT         3      // connection refused, failed or timed out
#define RELAYTAP_ERR_UNAUTHORIZED    100401
#define RELAYTAP_ERR_NOT_FOUND       100404
#define RELAYTAP_ERR_FORCE_STOP      100406 // Relaytap_Stop during Relaytap_Start
#define RELAYTAP_ERR_PORT            100407 // no local port could be bound
#define RELAYTAP_ERR_DESCRIBE_SEND   100412
#define RELAYTAP_ERR_DESCRIBE_TIMEOUT 100413
#define RELAYTAP_ERR_DESCRIBE_DATA   100414
#define RELAYTAP_ERR_DESCRIBE_STATUS 100416 // also an unfollowed redirect
#define RELAYTAP_ERR_SETUP_SEND      100422
#define RELAYTAP_ERR_SETUP_TIMEOUT   100423
#define RELAYTAP_ERR_SETUP_DATA      100424
#define RELAYTAP_ERR_SETUP_BUSY      100426
#define RELAYTAP_ERR_SETUP_STATUS    100427
#define RELAYTAP_ERR_PLAY_SEND       100432
#define RELAYTAP_ERR_PLAY_TIMEOUT    100433
#define RELAYTAP_ERR_PLAY_DATA       100434
#define RELAYTAP_ERR_PLAY_STATUS     100436

// Given with RELAYTAP_MSG_DESCRIBE; lives only during the call.
typedef struct {
    uint32_t dwSize;          // 0: size of this record
    uint32_t dwSdpLen;        // 4: bytes of the description
    char szMediaHeader[80];   // 8: the media header as 80 upper-case hexadecimal digits
    char byZero[8];           // 88: zero
    const char* pSdp;         // 96: the description, NUL-terminated
} RELAYTAP_DESCRIBE_INFO;

// Local ports for one session; 0 means any. Host byte order.
typedef struct {
    uint16_t wControlTcp; // the RTSP connection
    uint16_t wTcp1;       // kept; no other TCP connection is made
    uint16_t wTcp2;
    uint16_t wUdp1;       // RTP port of the first medium (RTCP on the next)
    uint16_t wUdp2;       // RTP port of the second medium
    uint8_t byRes[30];
} RELAYTAP_BIND_PORT;

typedef int (*RELAYTAP_MsgCallBack)(int nSession, int nMsgType, void* pInfo, int nValue, const char* pText,
                                    int* pTextLen);
typedef int (*RELAYTAP_DataCallBack)(int nSession, int nDataType, int nTrack, const char* pData, int nLen);
typedef void (*RELAYTAP_LogFun)(int nLevel, const char* pText);

RELAYTAP_API int Relaytap_InitLib(void);
RELAYTAP_API int Relaytap_FiniLib(void);
RELAYTAP_API int Relaytap_SetTCPPortRange(int nFirst, int nLast);
RELAYTAP_API int Relaytap_SetUDPPortRange(int nFirst, int nLast);
RELAYTAP_API int Relaytap_SetWriteLogFun(RELAYTAP_LogFun pfn);
// Reply and data time-out in milliseconds (default 10000).
RELAYTAP_API int Relaytap_SetRecvTimeout(int nMs);
// Local address to bind; family 2 IPv4, 23 IPv6; an empty text clears it. 0 or -1.
RELAYTAP_API int Relaytap_SetLocalIP(const char* szAddr, int nFamily);
// A session number, or -1.
RELAYTAP_API int Relaytap_CreateSessionEx(RELAYTAP_MsgCallBack pfnMsg, RELAYTAP_DataCallBack pfnData, void* pReserved);
RELAYTAP_API int Relaytap_DestroySession(int nSession);
RELAYTAP_API int Relaytap_SetBindPort(int nSession, const RELAYTAP_BIND_PORT* pPorts);
// The caller's RTSP parameter record (a 32-bit word and a byte); kept, not used.
RELAYTAP_API int Relaytap_SetParams(int nSession, const void* pParams);
// Connects, describes, sets up and plays, on a thread of the session. Waits for
// that exchange up to half the receive time-out: -1 with the last error set when
// it failed by then (a refused connection, an error status, a redirect), 0 when
// the stream plays or the server has not finished yet. In that case the session
// goes on: the description comes with message 1 when the server answers, or
// message 62 (nValue 2 timed out, 1 refused) when the exchange fails.
// pCredentials: Base64 of "user:password", or empty to use those of the URL.
RELAYTAP_API int Relaytap_Start(int nSession, const char* szUrl, const char* szUserAgent, int nTransport,
                                const char* pCredentials);
// Ends the exchange or the stream; no callback runs after it returns (unless
// called from one).
RELAYTAP_API int Relaytap_Stop(int nSession);
RELAYTAP_API int Relaytap_GetLastErrorByTls(void);

#ifdef __cplusplus
}

static_assert(sizeof(RELAYTAP_BIND_PORT) == 40, "port record is 40 bytes");
static_assert(offsetof(RELAYTAP_DESCRIBE_INFO, szMediaHeader) == 8, "hex header from byte 8");
#endif
