// What the device's answer to a live-view request says: the stream head (the
// 40-byte media header, the stream format and the ports), and the new address
// of a status-955 redirect. Nothing past what arrived is read; fields that did
// not arrive read as 0.
#pragma once

#include <cstddef>
#include <cstdint>

const uint32_t kMediaHeaderLength = 40;
const uint32_t kHeaderRoom = 100;
const uint32_t kExtraHeaderRoom = 2048;
const uint16_t kStreamFormatStandard = 4;

struct PREVIEW_STREAM_HEAD {
    uint8_t privateHeader[kHeaderRoom];
    uint32_t privateHeaderLength;
    uint8_t standardHeader[kHeaderRoom];
    uint32_t standardHeaderLength;
    uint8_t extraHeader[kExtraHeaderRoom];
    uint32_t extraHeaderLength;
    uint16_t streamFormat;
    uint32_t portOffset;       // effective mode 1
    uint16_t udpPort;          // effective mode 1
    uint16_t multicastPort;    // requested mode 2
};

// The reply body of the private road (after the reply header). 0, or -1 with
// last error 11 when the body cannot hold the length word and a 40-byte header.
int ParsePrivateStreamHead(int32_t handle, const uint8_t* body, size_t length, int32_t effectiveMode,
                           int32_t requestedMode, PREVIEW_STREAM_HEAD* head);
// The header the RTSP link reported, `length` bytes of it. 0, or -1 with last
// error 11 when fewer than 40 bytes came.
int ParseStandardStreamHead(int32_t handle, const uint8_t* header, size_t length, PREVIEW_STREAM_HEAD* head);

struct PREVIEW_REDIRECT {
    char host[16];
    char hostV6[128];
    uint16_t port;
    char url[1024];
};

// Private road: IPv4 word at 0, IPv6 bytes at 4, port at 24. Always 0.
int ParsePrivateRedirect(const uint8_t* body, size_t length, PREVIEW_REDIRECT* out);
// Standard road: "rtsp://host:port/...", leading spaces skipped. 0, or -1 with
// last error 17 when a part is missing or the host does not fit its field.
int ParseStandardRedirect(const char* text, size_t length, PREVIEW_REDIRECT* out);
