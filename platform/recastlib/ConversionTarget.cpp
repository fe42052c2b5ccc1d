/*
 * Turns a media description into the settings of a conversion's output, checking the codec
 * combination first and the figures second; a refusal leaves the caller's record untouched.
 */
#include "ConversionTarget.h"

#include <cmath>

#include "CodecCodes.h"

namespace rcl {

int32_t ReadTarget(const RCL_MEDIA_INFO& info, ConversionTarget* out)
{
    // Without bHasAudio a leftover audio format is ignored, so it cannot get a silent target
    // refused.
    const int32_t audio = info.bHasAudio ? info.nAudioFormat : AUD_NONE;
    if (!IsOfferedTarget(info.nSystemFormat, info.nVideoFormat, audio) ||
        IsRefusedTarget(info.nSystemFormat, info.nVideoFormat, audio))
        return RCL_ERR_UNSUPPORTED;
    // NaN compares false with both limits, so only the isfinite test stops it.
    if (info.nVideoBitrate < 0 || info.nSampleRate < 0 || info.nAudioBitrate < 0 || !std::isfinite(info.fFrameRate) ||
        info.fFrameRate < 0 || info.fFrameRate > 1000)
        return RCL_ERR_PARAM;
    ConversionTarget t;
    t.container = info.nSystemFormat;
    t.video = info.nVideoFormat;
    t.audio = audio;
    t.videoKbps = info.nVideoBitrate;
    t.frameRate = info.fFrameRate;
    t.width = info.wWidth;
    t.height = info.wHeight;
    t.sampleRate = info.nSampleRate;
    t.audioBitRate = info.nAudioBitrate;
    *out = t;
    return 0;
}

} // namespace rcl
