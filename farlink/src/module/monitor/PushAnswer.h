// The answers of the push-mode device server: the request's head with its
// version, head length, flags, status and content length set, then the content.
#pragma once

#include <cstdint>

#include "xrt/XrtSocket.h"

// Push-head commands the device server serves.
const uint32_t kPushCmdLogin = 0x10000;
const uint32_t kPushCmdLoginB = 0x10010;
const uint32_t kPushCmdLogout = 0x10100;

// Closes a connection after its answer: gracefully, so that the answer is read
// before the close (the server's connections close abortively otherwise), and
// for every descriptor a failed module start may have kept of it.
void CloseAnswered(XRT_SOCKET_T sock);

// Answer statuses.
const uint8_t kPushDone = 1;
const uint8_t kPushRegisterRefused = 3;
const uint8_t kPushResponseRefused = 4;
const uint8_t kPushNoReconnect = 13;
const uint8_t kPushBadText = 14;
const uint8_t kPushNoUser = 30;
const uint8_t kPushNotStarted = 33;

struct PushAnswerForm {
    uint8_t version = 3;
    bool exactFlags = false;  // the flags byte is 0x80 itself, not the request's with 0x80
};

// head: the request's normalised 32-byte head. 0 when all bytes left.
int SendPushAnswer(XRT_SOCKET_T sock, const uint8_t* head, PushAnswerForm form, uint8_t status,
                   const uint8_t* content, uint32_t length);

// Handed to the preview response callback for a live view the device opened
// without the reconnect flag (host order).
struct PUSH_PREVIEW_RESPONSE {
    int32_t lChannel;
    uint8_t byLinkType;    // 0 for 0x30000, 1 for 0x30001
    uint8_t byStreamType;  // request byte 10
    uint8_t byByte17;      // request byte 17
    uint8_t byRes1;
    int32_t lRes2;
    uint32_t dwValue20;  // request word 20
};
static_assert(sizeof(PUSH_PREVIEW_RESPONSE) == 16, "push preview response size");

// Handed to the picture-view response callback for a picture view the device
// opened (host order). The request's text is cut to what the record holds.
const uint32_t kPushPicViewTextMax = 132;
struct PUSH_PICVIEW_RESPONSE {
    int32_t lUserID;
    uint32_t dwValue12;  // request words 12, 16, 20 and 24
    uint32_t dwValue16;
    uint32_t dwValue20;
    uint32_t dwValue24;
    int32_t lHandle;
    uint16_t wValue8;  // request word 8
    uint16_t wLength;  // bytes in byData
    uint8_t byData[kPushPicViewTextMax];
};
static_assert(sizeof(PUSH_PICVIEW_RESPONSE) == 160, "push picture view response size");
