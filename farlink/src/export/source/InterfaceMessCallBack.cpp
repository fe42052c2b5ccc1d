// Where the application is told what devices report unasked: the setters only
// store in the message-callback dispatcher, which delivers. Nothing is
// checked: a null function or window switches that delivery off.
#include "ExportFrame.h"
#include "FlkAlarm.h"
#include "module/messcallback/MsgCallBack.h"

using namespace flkexport;

namespace {

// Passes the application's callbacks and window handles on to the message-callback dispatcher.
// Each setter tests that the library is started, converts the function pointer with Dispatch where
// it has one, hands it over with the user pointer if the form has one, and returns through Stored.
// No state is kept here. The assertion holds the two alarmer records to one size and the same
// offsets for three fields, because the dispatcher's record reaches the application without
// conversion.
static_assert(sizeof(FLK_ALARMER) == sizeof(ALARMER_INFO) &&
                  offsetof(FLK_ALARMER, lUserID) == offsetof(ALARMER_INFO, lUserID) &&
                  offsetof(FLK_ALARMER, wLinkPort) == offsetof(ALARMER_INFO, wLinkPort) &&
                  offsetof(FLK_ALARMER, wSocketPort) == offsetof(ALARMER_INFO, wSocketPort),
              "the public alarmer record is the dispatcher's");

// The public callbacks differ from the dispatcher's only in the names of
// pointer types: the same arguments in the same registers.
template <typename To, typename From>
To Dispatch(From fn)
{
    // The step through void (*)() is the generic function type that compilers accept without a
    // cast warning. A null function stays null. The compiler cannot compare the two signatures, so
    // each call must name the dispatcher type that matches its public one.
    return reinterpret_cast<To>(reinterpret_cast<void (*)()>(fn));
}

int32_t Stored(int result)
{
    (void)result;  // the dispatcher's setters cannot fail
    // Gives TRUE and resets the last error; the setter has already run, as its call is this
    // function's argument.
    return Succeed(TRUE);
}

}  // namespace

extern "C" {

int32_t FLK_SetDVRMessage(uint32_t nMessage, uintptr_t hWnd)
{
    if (!Started()) {
        return FALSE;
    }
    return Stored(MsgCallBack_SetDVRMessage(nMessage, hWnd));
}

// Takes a window message and a function together; both go to the dispatcher in one call.
int32_t FLK_SetExceptionCallBack_V30(uint32_t nMessage, uintptr_t hWnd, FLK_EXCEPTION_CALLBACK fExceptionCallBack,
                                     void* pUser)
{
    if (!Started()) {
        return FALSE;
    }
    return Stored(MsgCallBack_SetExceptionCallBack_V30(nMessage, hWnd, Dispatch<EXCEPTION_CALLBACK>(fExceptionCallBack),
                                                       pUser));
}

// The plain, _EX and _NEW setters use callback forms 0, 1 and 2 and take no user pointer, so the
// application gets no context of its own through them.
int32_t FLK_SetDVRMessCallBack(FLK_MESS_CALLBACK fMessCallBack)
{
    if (!Started()) {
        return FALSE;
    }
    return Stored(MsgCallBack_SetDVRMessCallBack(Dispatch<MSG_CALLBACK_FORM0>(fMessCallBack)));
}

int32_t FLK_SetDVRMessCallBack_EX(FLK_MESS_CALLBACK_EX fMessCallBack_EX)
{
    if (!Started()) {
        return FALSE;
    }
    return Stored(MsgCallBack_SetDVRMessCallBack_EX(Dispatch<MSG_CALLBACK_FORM1>(fMessCallBack_EX)));
}

int32_t FLK_SetDVRMessCallBack_NEW(FLK_MESS_CALLBACK_NEW fMessCallBack_NEW)
{
    if (!Started()) {
        return FALSE;
    }
    return Stored(MsgCallBack_SetDVRMessCallBack_NEW(Dispatch<MSG_CALLBACK_FORM2>(fMessCallBack_NEW)));
}

// Form 3, and form 4 in the V30 setter below, come with a user pointer that is handed on unread.
int32_t FLK_SetDVRMessageCallBack(FLK_MESSAGE_CALLBACK fMessageCallBack, void* pUser)
{
    if (!Started()) {
        return FALSE;
    }
    return Stored(MsgCallBack_SetDVRMessageCallBack(Dispatch<MSG_CALLBACK_FORM3>(fMessageCallBack), pUser));
}

int32_t FLK_SetDVRMessageCallBack_V30(FLK_MESSAGE_CALLBACK_V30 fMessageCallBack, void* pUser)
{
    if (!Started()) {
        return FALSE;
    }
    return Stored(MsgCallBack_SetDVRMessageCallBack_V30(Dispatch<MSG_CALLBACK_FORM4>(fMessageCallBack), pUser));
}

// From here on the setters follow one pattern and differ in the callback type and the dispatcher
// function. A new one must change both together, since a mismatched type still compiles.
int32_t FLK_SetRegisterCallBack(FLK_REGISTER_CALLBACK fRegisterCallBack, void* pUser)
{
    if (!Started()) {
        return FALSE;
    }
    return Stored(MsgCallBack_SetRegisterCallBack(Dispatch<REGISTER_CALLBACK>(fRegisterCallBack), pUser));
}

int32_t FLK_SetPreviewResponseCallBack(FLK_PREVIEW_RESPONSE_CALLBACK fPreviewResponseCallBack, void* pUser)
{
    if (!Started()) {
        return FALSE;
    }
    return Stored(
        MsgCallBack_SetPreviewResponseCallBack(Dispatch<PREVIEW_RESPONSE_CALLBACK>(fPreviewResponseCallBack), pUser));
}

int32_t FLK_SetPlaybackResponseCallBack(FLK_PLAYBACK_RESPONSE_CALLBACK fPlaybackResponseCallBack, void* pUser)
{
    if (!Started()) {
        return FALSE;
    }
    return Stored(MsgCallBack_SetPlaybackResponseCallBack(
        Dispatch<PLAYBACK_RESPONSE_CALLBACK>(fPlaybackResponseCallBack), pUser));
}

int32_t FLK_SetVoiceResponseCallBack(FLK_VOICE_RESPONSE_CALLBACK fVoiceResponseCallBack, void* pUser)
{
    if (!Started()) {
        return FALSE;
    }
    return Stored(
        MsgCallBack_SetVoiceResponseCallBack(Dispatch<VOICE_RESPONSE_CALLBACK>(fVoiceResponseCallBack), pUser));
}

int32_t FLK_SetAlarmSetupResponseCallBack(FLK_ALARMSETUP_RESPONSE_CALLBACK fAlarmSetupResponseCallBack, void* pUser)
{
    if (!Started()) {
        return FALSE;
    }
    return Stored(MsgCallBack_SetAlarmSetupResponseCallBack(
        Dispatch<ALARM_SETUP_RESPONSE_CALLBACK>(fAlarmSetupResponseCallBack), pUser));
}

int32_t FLK_SetPicViewResponseCallBack(FLK_PICVIEW_RESPONSE_CALLBACK fPicViewResponseCallBack, void* pUser)
{
    if (!Started()) {
        return FALSE;
    }
    return Stored(
        MsgCallBack_SetPicViewResponseCallBack(Dispatch<PICVIEW_RESPONSE_CALLBACK>(fPicViewResponseCallBack), pUser));
}

}  // extern "C"
