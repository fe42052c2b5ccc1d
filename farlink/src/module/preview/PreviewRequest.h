// The live-view request: the private bodies (72, 12 or 44 bytes, network byte
// order) and the RTSP URL of the standard road. Neither carries credentials:
// those go to the RTSP link only.
#pragma once

#include <cstddef>
#include <cstdint>

#include "module/preview/PreviewMode.h"

const uint32_t kPreviewLegacyBodyLength = 72;
const uint32_t kPreviewBodyLength = 12;
const uint32_t kPreviewStreamIdBodyLength = 44;

// The private body for the chosen road; its length, or 0 when `room` is short.
uint32_t BuildPrivateRequestBody(const PREVIEW_PARA& para, const PREVIEW_DEVICE_CAPS& caps, const PREVIEW_MODE& mode,
                                 uint8_t* out, size_t room);

// The path and the last part of the URL.
void BuildRtspPath(const PREVIEW_PARA& para, char* out, size_t room);
// "rtsp://host:port/path/..."; IPv6 addresses in brackets. The text length,
// or -1 (last error 17) when it does not fit.
int BuildRtspUrl(const PREVIEW_PARA& para, const PREVIEW_DEVICE_CAPS& caps, const char* address, uint16_t port,
                 char* out, size_t room);
