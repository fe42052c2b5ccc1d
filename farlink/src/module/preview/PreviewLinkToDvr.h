// The live-view request on the main link: open the link of the chosen road,
// send the request and read the stream head from the answer. Status 30 logs
// the user in again and status 955 follows the redirect, both a bounded number
// of times per call (the reconnect thread tries again each second).
#pragma once

#include <atomic>
#include <cstdint>

#include "base/protocol/LinkRecords.h"
#include "module/preview/PreviewMode.h"
#include "module/preview/PreviewReply.h"

// What the session hands in: the request, what the login said, and where the
// device is.
struct PREVIEW_LINK_INPUT {
    int32_t handle;
    const PREVIEW_PARA* para;
    PREVIEW_DEVICE_CAPS caps;
    XRT_ADDR_T deviceAddr;
    uint32_t deviceUserId;     // the user id the device gave at login
    uint32_t deviceVersion;
    const char* userName;      // RTSP credentials, for the RTSP link only
    const char* password;
    uint32_t connectTimeoutMs;
    LINK_RECV_CALLBACK callback;  // RecvDataCallBack of the session
    void* callbackUser;
    const std::atomic<int>* stopping;
};

// What the session keeps of it.
struct PREVIEW_LINK_STATE {
    int32_t mainLink;          // -1 none
    PREVIEW_MODE mode;
    uint32_t command;
    uint16_t rtspPort;
    PREVIEW_STREAM_HEAD head;
    PREVIEW_REDIRECT redirect;
    int32_t redirectActive;
};

void InitPreviewLinkState(PREVIEW_LINK_STATE* state);

// 0 with the main link open and the head read; -1 with the last error and no
// link left open (12: a main link is already open).
int PreviewLinkToDvr(const PREVIEW_LINK_INPUT& in, PREVIEW_LINK_STATE* state);
