/*
 * Forwards intercom audio calls to the Intervox functions bound at run time and turns their
 * failures into a log line, a last error and -1. A caller creates the object, makes the two port
 * handles, registers its callbacks, starts both sides and then feeds play data; Stop undoes the
 * start. Start records in two flags which sides run, and Stop goes by them. The library reference
 * must be held as long as calls are made, because without one the function table may be empty and
 * a call would go through a null pointer.
 */
#include "module/intervox/IntercomInterface.h"

#include <new>

#include "base/globalcontrol/LastError.h"
#include "base/sdklog/SdkLog.h"
#include "module/intervox/IntervoxPublic.h"

namespace {

int32_t PortError(int32_t port) { return INTERVOX_FN(INTERVOX_GetLastError)(port); }

// Logs a failed call with the port and its Intervox error, sets the mapped
// last error and gives -1.
int Failed(int line, const char* format, int32_t port)
{
    const int32_t err = PortError(port);
    // A format passed in must take the port first and the error second, both as %d. Stop's
    // messages have their own order, so it logs by itself.
    WriteSdkLog(SDK_LOG_ERR, __FILE__, line, format, port, err);
    SetLastErrorNumber(IntercomInterface::MapError(err));
    return -1;
}

int ParamError()
{
    SetLastErrorNumber(FLK_ERR_PARAMETER);
    return -1;
}

}  // namespace

uint32_t IntercomInterface::MapError(int32_t intervoxError)
{
    // 99 has to be tested first, as the general rule would make it 699.
    if (intervoxError == 99) {
        return 619;
    }
    return intervoxError >= 0 ? 600u + static_cast<uint32_t>(intervoxError) : 17u;
}

// A count of 0 skips the loop and ends in the same error as cards that all fail to answer. A
// card's answer must be above 0 to count, so a negative one moves on to the next card.
int IntercomInterface::GetSoundCardInfo(uint32_t* cardCount, void* cardInfo)
{
    if (cardCount == nullptr || cardInfo == nullptr) {
        return ParamError();
    }
    if (INTERVOX_FN(INTERVOX_GetSoundCardNum)(cardCount) == 0) {
        WriteSdkLog(SDK_LOG_ERR, __FILE__, __LINE__, "Get Sound Card  failed");
        SetLastErrorNumber(FLK_ERR_AUDIO_NO_DEVICE);
        return -1;
    }
    for (uint32_t card = 1; card <= *cardCount; ++card) {
        if (INTERVOX_FN(INTERVOX_GetOneSoundCardInfo)(card, cardInfo) > 0) {
            return 0;
        }
    }
    WriteSdkLog(SDK_LOG_ERR, __FILE__, __LINE__, "Get Sound Card Info failed");
    SetLastErrorNumber(FLK_ERR_AUDIO_NO_DEVICE);
    return -1;
}

int IntercomInterface::CreateHandles(int32_t* capturePort, int32_t* playPort, void* cardInfo)
{
    if (cardInfo == nullptr || capturePort == nullptr || playPort == nullptr) {
        return ParamError();
    }
    if (INTERVOX_FN(INTERVOX_CreateCaptureHandle)(capturePort, cardInfo) == 0) {
        return Failed(__LINE__, "iCapturePort[%d] Intervox Create  Capture Handle Error[%d]", *capturePort);
    }
    // This failure is logged but does not return; the port numbers decide below: 3 and 4 give 0, 3
    // and -1 give -1.
    if (INTERVOX_FN(INTERVOX_CreatePlayHandle)(playPort, cardInfo) == 0) {
        Failed(__LINE__, "iPlayPort[%d] Intervox Create  Play Handle Error[%d]", *playPort);
    }
    return *capturePort >= 0 && *playPort >= 0 ? 0 : -1;
}

// Capture comes first, and play is not tried when it fails. If only play fails, m_captureStarted
// stays 1 while the call gives -1, so Stop still stops and releases the capture side.
int IntercomInterface::Start(int32_t capturePort, int32_t playPort)
{
    if (capturePort < 0 || playPort < 0) {
        return ParamError();
    }
    if (INTERVOX_FN(INTERVOX_StartCapture)(capturePort) == 0) {
        m_captureStarted = 0;
        return Failed(__LINE__, " iCapturePort[%d] Start Capture Err[%d]", capturePort);
    }
    m_captureStarted = 1;
    if (INTERVOX_FN(INTERVOX_StartPlay)(playPort) == 0) {
        m_playStarted = 0;
        return Failed(__LINE__, " iPlayPort[%d] Start Play Err[%d]", playPort);
    }
    m_playStarted = 1;
    return 0;
}

// The callback and user go to Intervox as they are, so what user points to must live as long as
// callbacks can arrive.
int IntercomInterface::RegisterOutputDataCallBack(int32_t capturePort, int32_t type, INTERVOX_DATA_CALLBACK callback,
                                                  void* user)
{
    if (capturePort < 0 || callback == nullptr) {
        return ParamError();
    }
    if (INTERVOX_FN(INTERVOX_RegisterOutputDataCallBack)(capturePort, type, callback, user) == 0) {
        return Failed(__LINE__, " iCapturePort[%d] Register OutputDataCB Err[%d]", capturePort);
    }
    return 0;
}

int IntercomInterface::RegisterCaptureDataCallBack(int32_t capturePort, INTERVOX_DATA_CALLBACK callback, void* user)
{
    if (capturePort < 0 || callback == nullptr) {
        return ParamError();
    }
    if (INTERVOX_FN(INTERVOX_RegisterCaptureDataCallBack)(capturePort, callback, user) == 0) {
        return Failed(__LINE__, " iCapturePort[%d] Register pcm OutputDataCB Err[%d]", capturePort);
    }
    return 0;
}

int IntercomInterface::RegisterDecodeDataCallBack(int32_t playPort, INTERVOX_DATA_CALLBACK callback, void* user)
{
    if (playPort < 0 || callback == nullptr) {
        return ParamError();
    }
    if (INTERVOX_FN(INTERVOX_RegisterDecodeDataCallBack)(playPort, callback, user) == 0) {
        return Failed(__LINE__, " iPlayPort[%d] Register Decode DataCB Err[%d]", playPort);
    }
    return 0;
}

int IntercomInterface::OpenStream(int32_t playPort, int32_t type)
{
    if (playPort < 0) {
        return ParamError();
    }
    if (INTERVOX_FN(INTERVOX_OpenStream)(playPort, type) == 0) {
        return Failed(__LINE__, " nPlayPort[%d] Open Stream Err[%d]", playPort);
    }
    return 0;
}

// The port alone is checked here; data and length reach Intervox as given, and a refusal comes
// back as -1 with the mapped error.
int IntercomInterface::InputStreamData(int32_t playPort, const void* data, uint32_t length)
{
    if (playPort < 0) {
        return ParamError();
    }
    if (INTERVOX_FN(INTERVOX_InputStreamData)(playPort, data, length) == 0) {
        return Failed(__LINE__, "PlayPort[%d] Input Stream data Error[%d]", playPort);
    }
    return 0;
}

// The range of the volume is left to Intervox to judge.
int IntercomInterface::SetVolume(int32_t playPort, float volume)
{
    if (playPort < 0) {
        return ParamError();
    }
    if (INTERVOX_FN(INTERVOX_SetVolume)(playPort, volume) == 0) {
        return Failed(__LINE__, " iCapturePort[%d] Set Volume Err[%d]", playPort);
    }
    return 0;
}

// A side that was not started is skipped, so with neither started this gives 0 even for negative
// ports. A failed Intervox call is remembered in result and the rest goes on; after several
// failures the last error is that of the latest one.
int IntercomInterface::Stop(int32_t capturePort, int32_t playPort)
{
    int result = 0;
    if (m_captureStarted != 0) {
        if (capturePort < 0) {
            return ParamError();
        }
        if (INTERVOX_FN(INTERVOX_StopCapture)(capturePort) == 0) {
            const int32_t err = PortError(capturePort);
            WriteSdkLog(SDK_LOG_ERR, __FILE__, __LINE__, "StopCapture  Failed Err[%d] iCapturePort[%d]", err,
                        capturePort);
            SetLastErrorNumber(MapError(err));
            result = -1;
        }
        if (INTERVOX_FN(INTERVOX_ReleaseCaptureHandle)(capturePort) == 0) {
            const int32_t err = PortError(capturePort);
            WriteSdkLog(SDK_LOG_ERR, __FILE__, __LINE__, "Release Capture Handle Failed Err[%d] iCapturePort[%d]",
                        err, capturePort);
            SetLastErrorNumber(MapError(err));
            result = -1;
        }
    }
    if (m_playStarted != 0) {
        if (playPort < 0) {
            return ParamError();
        }
        // The log lines name the capture port's error; the last error is the play port's.
        if (INTERVOX_FN(INTERVOX_StopPlay)(playPort) == 0) {
            WriteSdkLog(SDK_LOG_ERR, __FILE__, __LINE__, "StopCapture Failed Err[%d] iPlayPort[%d]",
                        PortError(capturePort), playPort);
            SetLastErrorNumber(MapError(PortError(playPort)));
            result = -1;
        }
        if (INTERVOX_FN(INTERVOX_ReleasePlayHandle)(playPort) == 0) {
            WriteSdkLog(SDK_LOG_ERR, __FILE__, __LINE__, "ReleasePlayHandle Failed Err[%d] iCapturePort[%d]",
                        PortError(capturePort), capturePort);
            SetLastErrorNumber(MapError(PortError(playPort)));
            result = -1;
        }
    }
    return result;
}

// The library is loaded first because the object's methods call through its table. With nothrow a
// failed allocation comes back as null, and the reference just taken is then given back so the
// count stays balanced.
IntercomInterface* CreateIntercomInterface()
{
    if (IntervoxLoadLib() != 0) {
        return nullptr;
    }
    IntercomInterface* intercom = new (std::nothrow) IntercomInterface();
    if (intercom == nullptr) {
        IntervoxUnloadLib();
    }
    return intercom;
}

// The destructor stops no device, so Stop belongs before this call; once the last reference is
// dropped the table is empty, and a later Intervox call would use a null entry.
int DestroyIntercomInterface(IntercomInterface* intercom)
{
    if (intercom == nullptr) {
        SetLastErrorNumber(FLK_ERR_PARAMETER);
        return -1;
    }
    delete intercom;
    IntervoxUnloadLib();
    return 0;
}
