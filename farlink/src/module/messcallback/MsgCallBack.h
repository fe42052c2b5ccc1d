// The free functions through which the modules and the core report to the
// application, and the lifetime of the one CMsgCallBack. Before the instance
// exists and after it is gone every function does nothing and returns -1.
#pragma once

#include <cstdint>

#include "module/messcallback/MsgCallBackTypes.h"

class CMsgCallBack;

int CreateMsgCallBackInstance();
int DestroyMsgCallBackInstance();
CMsgCallBack* GetMsgCallBackInstance();

int MsgCallBack_SetDVRMessCallBack(MSG_CALLBACK_FORM0 fn);
int MsgCallBack_SetDVRMessCallBack_EX(MSG_CALLBACK_FORM1 fn);
int MsgCallBack_SetDVRMessCallBack_NEW(MSG_CALLBACK_FORM2 fn);
int MsgCallBack_SetDVRMessageCallBack(MSG_CALLBACK_FORM3 fn, void* user);
int MsgCallBack_SetDVRMessageCallBack_V30(MSG_CALLBACK_FORM4 fn, void* user);
int MsgCallBack_SetRegisterCallBack(REGISTER_CALLBACK fn, void* user);
int MsgCallBack_SetPreviewResponseCallBack(PREVIEW_RESPONSE_CALLBACK fn, void* user);
int MsgCallBack_SetPlaybackResponseCallBack(PLAYBACK_RESPONSE_CALLBACK fn, void* user);
int MsgCallBack_SetVoiceResponseCallBack(VOICE_RESPONSE_CALLBACK fn, void* user);
int MsgCallBack_SetAlarmSetupResponseCallBack(ALARM_SETUP_RESPONSE_CALLBACK fn, void* user);
int MsgCallBack_SetPicViewResponseCallBack(PICVIEW_RESPONSE_CALLBACK fn, void* user);
int MsgCallBack_SetExceptionCallBack_V30(uint32_t message, uintptr_t window, EXCEPTION_CALLBACK fn, void* user);
int MsgCallBack_SetDVRMessage(uint32_t message, uintptr_t window);

int MsgCallBack_AlarmMessage(const ALARM_MSG_HEAD* head, char* buffer, uint32_t length);
int MsgCallBack_RegisterMessage(int32_t userId, void* deviceRecord, void* outRecord);
int MsgCallBack_PreviewResponse(int32_t a, int32_t b, void* data);
int MsgCallBack_PlaybackResponse(int32_t a, int32_t b, void* data);
int MsgCallBack_VoiceResponse(int32_t a, int32_t b, int32_t c, int32_t d);
int MsgCallBack_AlarmSetupResponse(int32_t a, int32_t b);
int MsgCallBack_PicViewResponse(void* data);
int MsgCallBack_ExceptionMessage(uint32_t type, int32_t userId, int32_t handle, uint32_t error);
