// Which road a live view takes: the private device protocol (TCP, UDP,
// multicast, RTP) or one of the RTSP kinds 4 to 8, and the live-view command
// that asks the device for the stream.
#pragma once

#include <cstdint>

#include "module/preview/PreviewPara.h"

// What the login told about the device's streams, as the user table keeps it.
struct PREVIEW_DEVICE_CAPS {
    uint32_t dwStreamProtocol;  // bits 8..15 main-stream code, 0..7 sub-stream code
    uint8_t byProtocolFlags;    // bits 0..2 transport hints
    uint8_t byStreamAbility;    // bit 7: RTSP over TCP goes as kind 7
    uint8_t byDeviceSupport;    // bit 3: the request carries the preview mode byte
    uint8_t byDeviceAbility;    // bit 2: the record-stream RTSP path
    uint8_t byExtraStreamFlags; // bits 0..3: stream types 2..5 are standard
};

struct PREVIEW_MODE {
    uint8_t byProtocolCode;
    uint8_t byProtocolFlags;
    int32_t nEffectiveMode;     // 0..3 private, 4..8 RTSP kinds
    int32_t bStandardPath;
};

const uint32_t kPreviewCmdLegacy = 0x111273;
const uint32_t kPreviewCmdSeparate = 0x30004;
const uint32_t kPreviewCmdBase = 0x30000;
const uint32_t kPreviewCmdZeroBase = 0x130000;

bool IsStdStream(uint32_t streamType, const PREVIEW_DEVICE_CAPS& caps);
// The RTSP link kind of a requested link mode (before the bit-7 rule).
int32_t ConvertRtspLinkMode(int32_t linkMode);
// 0, or -1 with last error 17 (link mode above 8; a private-only device asked
// for a mode above 3). `handle` only names the session in the log.
int CheckPreviewMode(int32_t handle, const PREVIEW_PARA& para, const PREVIEW_DEVICE_CAPS& caps, PREVIEW_MODE* out);
bool PreviewUsesLegacyRequest(const PREVIEW_PARA& para, const PREVIEW_DEVICE_CAPS& caps);
uint32_t ChoosePreviewCommand(const PREVIEW_PARA& para, const PREVIEW_DEVICE_CAPS& caps, const PREVIEW_MODE& mode);
// The link kind of the main link: 0 for the private modes, the kind itself on
// the RTSP road.
uint32_t PreviewMainLinkKind(const PREVIEW_MODE& mode);
