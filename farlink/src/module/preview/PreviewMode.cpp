/*
 * Works out from the request and the login's capabilities how a stream travels and which command
 * asks for it. CheckPreviewMode comes first: it reduces the stream type to one protocol code and
 * fills a PREVIEW_MODE, which ChoosePreviewCommand and PreviewMainLinkKind then read. Nothing is
 * kept between calls except the last error of a refusal.
 */
#include "module/preview/PreviewMode.h"

#include "base/globalcontrol/LastError.h"
#include "base/sdklog/SdkLog.h"

bool IsStdStream(uint32_t streamType, const PREVIEW_DEVICE_CAPS& caps)
{
    switch (streamType) {
    case 0:
        return (caps.dwStreamProtocol & 0xF000u) != 0;
    case 1:
        return (caps.dwStreamProtocol & 0x00F0u) != 0;
    case 2:
    case 3:
    case 4:
    case 5:
        // Stream type 2 tests bit 0 and type 5 tests bit 3.
        return ((caps.byExtraStreamFlags >> (streamType - 2)) & 1u) != 0;
    default:
        return false;
    }
}

int32_t ConvertRtspLinkMode(int32_t linkMode)
{
    switch (linkMode) {
    case 1:
    case 3:
        return 5;
    case 2:
        return 6;
    case 4:
        return 7;
    case 5:
        return 8;
    default:
        return 4;
    }
}

namespace {

// Types 0 and 1 have a byte of their own: 0xFF0F gives 0xFF for main and 0x0F for sub. Further
// streams borrow the low four bits of the sub-stream code, and their own flag sets the high four,
// so the same word gives 0xFF or 0x0F.
uint8_t ProtocolCode(uint32_t streamType, const PREVIEW_DEVICE_CAPS& caps)
{
    if (streamType == 0) {
        return static_cast<uint8_t>(caps.dwStreamProtocol >> 8);
    }
    if (streamType == 1) {
        return static_cast<uint8_t>(caps.dwStreamProtocol);
    }
    uint8_t code = static_cast<uint8_t>(caps.dwStreamProtocol & 0x0Fu);
    if (IsStdStream(streamType, caps)) {
        code |= 0xF0u;
    }
    return code;
}

} // namespace

int CheckPreviewMode(int32_t handle, const PREVIEW_PARA& para, const PREVIEW_DEVICE_CAPS& caps, PREVIEW_MODE* out)
{
    if (para.nPreviewMode > 8) {
        SetLastErrorNumber(FLK_ERR_PARAMETER);
        return -1;
    }
    WriteSdkLog(SDK_LOG_INF, __FILE__, __LINE__, "StreamMode[%d], StreamProtocol[0x%x]",
                static_cast<int>(para.dwStreamType), caps.dwStreamProtocol);
    PREVIEW_MODE m{};
    m.byProtocolFlags = caps.byProtocolFlags;
    m.byProtocolCode = ProtocolCode(para.dwStreamType, caps);
    // A requested 3 is handled as 1 from here on, so 3 does not come out as an effective mode.
    const int32_t linkMode = para.nPreviewMode == 3 ? 1 : para.nPreviewMode;
    m.nEffectiveMode = linkMode;
    if (m.byProtocolCode == 0xFF && para.byProtoType == 0) {
        if (linkMode == 4) {
            m.nEffectiveMode = 0;
        } else if (linkMode == 5) {
            m.bStandardPath = 1;
        }
    } else if (m.byProtocolCode == 0xFF) {
        m.bStandardPath = 1;
    } else if (m.byProtocolCode == 0x0F || m.byProtocolCode == 0x00) {
        if (linkMode > 3) {
            WriteSdkLog(SDK_LOG_ERR, __FILE__, __LINE__, "[%d] m_PreviewPara.nPreviewMode > PRT_RTP", handle);
            SetLastErrorNumber(FLK_ERR_PARAMETER);
            return -1;
        }
    } else {
        m.bStandardPath = 1;
    }
    if (m.bStandardPath) {
        m.nEffectiveMode = ConvertRtspLinkMode(linkMode);
        // A request for mode 0 converts to kind 4, and the ability bit then turns it into 7.
        if (m.nEffectiveMode == 4 && (caps.byStreamAbility & 0x80u) != 0) {
            m.nEffectiveMode = 7;
        }
    }
    *out = m;
    return 0;
}

bool PreviewUsesLegacyRequest(const PREVIEW_PARA& para, const PREVIEW_DEVICE_CAPS& caps)
{
    return para.byPreviewMode == 1 && (caps.byDeviceSupport & 0x08u) == 0;
}

namespace {
uint32_t ByMode(uint32_t base, int32_t mode)
{
    // Mode 2 on base 0x30000 gives 0x30002; mode 0 and the RTSP kinds 4 to 8 keep the bare base.
    return mode >= 1 && mode <= 3 ? base + static_cast<uint32_t>(mode) : base;
}
} // namespace

uint32_t ChoosePreviewCommand(const PREVIEW_PARA& para, const PREVIEW_DEVICE_CAPS& caps, const PREVIEW_MODE& mode)
{
    // The order matters: the legacy request wins over a separate stream, and both win over the
    // source kind.
    if (PreviewUsesLegacyRequest(para, caps)) {
        return kPreviewCmdLegacy;
    }
    if (para.bSeparateStream) {
        return kPreviewCmdSeparate;
    }
    switch (para.dwSourceKind) {
    case PREVIEW_SOURCE_STREAM_ID:
        // Uses the requested mode, not the effective one, so a 3 gives 0x30003 here but 0x30001
        // for a channel on the private road.
        return ByMode(kPreviewCmdBase, para.nPreviewMode);
    case PREVIEW_SOURCE_ZERO_CHANNEL:
        return ByMode(kPreviewCmdZeroBase, mode.nEffectiveMode);
    default:
        return ByMode(kPreviewCmdBase, mode.nEffectiveMode);
    }
}

uint32_t PreviewMainLinkKind(const PREVIEW_MODE& mode)
{
    return mode.nEffectiveMode >= 0 && mode.nEffectiveMode <= 3 ? 0u : static_cast<uint32_t>(mode.nEffectiveMode);
}
