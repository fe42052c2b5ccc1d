// The records a caller hands to a device command link. They live in memory only:
// LINK_PARAM holds no pointer and keeps its fixed size and offsets (other code reads
// the addresses at 32 and 60); the other three carry real pointers.
#pragma once

#include <cstddef>
#include <cstdint>

#include "xrt/XrtSocket.h"

// Receive callback of a link: (user value, data, length, error number) -> integer.
typedef int32_t (*LINK_RECV_CALLBACK)(void* pUser, void* pData, uint32_t dwLen, uint32_t dwError);

struct LINK_PARAM {
    uint32_t dwLinkMode;    // 0 TCP, 1 UDP, 2 multicast, 3 UDP, 4..8 RTSP
    uint32_t dwCommand;
    uint32_t dwUserID;
    uint32_t dwDevVersion;
    uint32_t dwUserWord;
    uint32_t dwLoginWord;
    int32_t iSocket;        // the socket to adopt with byPushLink
    uint8_t byPushLink;
    uint8_t byLinkFlag;
    uint8_t byRes1[2];
    XRT_ADDR_T struDevAddr;
    XRT_ADDR_T struLocalAddr;
    XRT_ADDR_T struMultiAddr;
    uint32_t dwConnectTimeout;  // ms, 0: the SDK's connect time-out
    uint32_t dwRes2[2];
};
static_assert(sizeof(LINK_PARAM) == 128, "LINK_PARAM size");
static_assert(offsetof(LINK_PARAM, iSocket) == 24 && offsetof(LINK_PARAM, byPushLink) == 28 &&
                  offsetof(LINK_PARAM, byLinkFlag) == 29,
              "LINK_PARAM word offsets");
static_assert(offsetof(LINK_PARAM, struDevAddr) == 32 && offsetof(LINK_PARAM, struLocalAddr) == 60 &&
                  offsetof(LINK_PARAM, struMultiAddr) == 88 && offsetof(LINK_PARAM, dwConnectTimeout) == 116,
              "LINK_PARAM address offsets");

struct SEND_BUF {
    void* pBuf;
    uint32_t len;
    uint32_t dwSent;
};

struct RECV_BUF {
    uint32_t dwTimeout;    // in: ms, 0 = the link's or the SDK's
    uint32_t nDvrStatus;   // out: status of the reply head
    uint32_t dwValue;      // in: 5 asks slot 5 for an HTTP reply; out: value word
    void* pBuf;            // null: the link allocates the body
    uint32_t len;
    uint32_t dwRes1;
    uint32_t dwRecvLen;    // out: 16 after the head, then the announced body length
    uint32_t bHostOrder;   // in: length words in host order
    uint32_t dwRawWord;    // out: second word of the reply head, unconverted
    uint32_t bCutToBuffer; // in: read only len bytes of a longer body
    uint32_t dwRes2;
};

struct SHORT_CMD_REQ {
    uint32_t dwSize;  // sizeof(SHORT_CMD_REQ)
    LINK_PARAM struLinkParam;
    SEND_BUF struSendBuf;
    RECV_BUF struRecvBuf;
};
