// The application's callbacks as Farlink calls them. Every user value is
// pointer-sized; every callback returns a 32-bit value.
#pragma once

#include <cstdint>

#include "module/messcallback/AlarmMsgHead.h"

// Forms 0 to 3 get no ALARMER_INFO: this one knows the device by its address text alone.
typedef int32_t (*MSG_CALLBACK_FORM0)(int32_t command, char* deviceAddr, char* buffer, uint32_t length);
// Names the device by user id instead of by address.
typedef int32_t (*MSG_CALLBACK_FORM1)(int32_t command, int32_t userId, char* buffer, uint32_t length);
// Adds the port, which tells apart devices that share one address.
typedef int32_t (*MSG_CALLBACK_FORM2)(int32_t command, char* deviceAddr, char* buffer, uint32_t length,
                                      uint16_t devicePort);
typedef int32_t (*MSG_CALLBACK_FORM3)(int32_t command, char* deviceAddr, char* buffer, uint32_t length, void* user);
// A listener started with its own callback calls this form directly. There the alarmer lies in the
// caller's stack frame and the buffer in memory of that same call, so the application must copy
// what it wants to keep.
typedef int32_t (*MSG_CALLBACK_FORM4)(int32_t command, ALARMER_INFO* alarmer, char* buffer, uint32_t length,
                                      void* user);
typedef int32_t (*REGISTER_CALLBACK)(int32_t userId, void* deviceRecord, void* outRecord, void* user);
typedef int32_t (*PREVIEW_RESPONSE_CALLBACK)(int32_t a, int32_t b, void* data, void* user);
typedef int32_t (*PLAYBACK_RESPONSE_CALLBACK)(int32_t a, int32_t b, void* data, void* user);
typedef int32_t (*VOICE_RESPONSE_CALLBACK)(int32_t a, int32_t b, int32_t c, int32_t d, void* user);
typedef int32_t (*ALARM_SETUP_RESPONSE_CALLBACK)(int32_t a, int32_t b, void* user);
typedef int32_t (*PICVIEW_RESPONSE_CALLBACK)(void* data, void* user);
// The error number given to MsgCallBack_ExceptionMessage is not among these parameters.
typedef int32_t (*EXCEPTION_CALLBACK)(uint32_t type, int32_t userId, int32_t handle, void* user);
