/*
 * Turns the chosen target parameters into the record the conversion library expects, tries that
 * record out on a short-lived handle, and maps failure results to language keys. The session
 * translates the container, video and audio indexes into the library's codes.
 */
#include "TargetMedia.h"

#include <cstring>

#include "ConvertSession.h"

RCL_MEDIA_INFO TargetMediaInfo(CConvertSession& session, const MEDIA_PARA& dst)
{
    // The three indexes must be set before the codes are read below, since the codes are those of
    // the session's current target.
    session.SetTargetContainerIndex(dst.nContainerIndex);
    session.SetTargetVideoIndex(dst.nVideoIndex);
    session.SetTargetAudioIndex(dst.nAudioIndex);
    RCL_MEDIA_INFO info;
    // Fields not assigned below reach the library as zero instead of stack leftovers.
    std::memset(&info, 0, sizeof info);
    info.nSystemFormat = session.GetTargetContainerCode();
    info.bHasVideo = 1;
    // An audio code of 0 means the target has no audio track.
    info.bHasAudio = session.GetTargetAudioCode() == 0 ? 0 : 1;
    info.nVideoFormat = session.GetTargetVideoCode();
    info.nAudioFormat = session.GetTargetAudioCode();
    info.nVideoBitrate = dst.nVideoBitrate;
    info.fFrameRate = dst.fFrameRate;
    info.nSampleRate = dst.nSampleRate;
    info.nAudioBitrate = dst.nAudioBitrate;
    info.wWidth = static_cast<uint16_t>(dst.nWidth);
    info.wHeight = static_cast<uint16_t>(dst.nHeight);
    info.wChannels = static_cast<uint16_t>(dst.nChannels);
    info.wBitsPerSample = 16;
    return info;
}

bool TargetAccepted(CConvertSession& session, const MEDIA_PARA& para)
{
    if (!session.CreateHandle())
        return false;
    const RCL_MEDIA_INFO info = TargetMediaInfo(session, para);
    // The answer is saved first so that the handle is destroyed whether the target was accepted or
    // not.
    const bool taken = session.SetTargetMediaInfo(&info);
    session.DestroyHandle();
    return taken;
}

// Call it for failures only: a result not listed, success included, gets the general key.
const char* FailureTextKey(int32_t result)
{
    switch (static_cast<uint32_t>(result)) {
    case RCL_ERR_FORMAT: return "FMT_FailSource";
    case RCL_ERR_CODEC: return "FMT_FailCodec";
    case RCL_ERR_UNSUPPORTED: return "FMT_FailContainer";
    case RCL_ERR_OUTPUT: return "FMT_FailWrite";
    case RCL_ERR_DISK_FULL: return "FMT_FailDiskFull";
    default: return "FMT_FailOther";
    }
}
