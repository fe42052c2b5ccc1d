// Prints the size of each record of the public header and the offset of each
// field, for the ctypes description to compare.
#include <cstddef>
#include <cstdio>

#include "FarlinkApi.h"
#include "FlkAlarm.h"
#include "FlkAlarmHost.h"
#include "FlkConfigRecords.h"
#include "FlkListen.h"
#include "FlkPushRequest.h"
#include "FlkSearch.h"
#include "FlkTools.h"

// Writes one plain text line to standard output for each record size and each chosen field offset,
// in the order main lists them. Both macros turn their arguments into text and pair that text with
// a number the compiler works out, so the output describes the layout of this very build, with its
// packing and pointer width. Nothing is read or compared here, and a reader of the output matches
// lines by the printed names.
#define SIZE(T) std::printf("%s size %zu\n", #T, sizeof(T))
// The # operator takes the argument as it is spelled here, so FIELD(FLK_TIME, dwSecond) prints
// "FLK_TIME.dwSecond", a space and the offset. Both macros use %zu because sizeof and offsetof
// yield size_t. Renaming a field in a header stops this from compiling, and changing the name here
// changes the printed key as well.
#define FIELD(T, f) std::printf("%s.%s %zu\n", #T, #f, offsetof(T, f))

// Each record's size comes first and its fields follow, so a difference can be narrowed down: a
// wrong size with right offsets points at the part behind the last listed field.
int main()
{
    SIZE(FLK_DEVICE_INFO);
    FIELD(FLK_DEVICE_INFO, sSerialNumber);
    // A number inside a field name is not checked against anything here; the printed offset is
    // whatever the compiler assigns.
    FIELD(FLK_DEVICE_INFO, byInfo48);
    FIELD(FLK_DEVICE_INFO, byDevType8);
    FIELD(FLK_DEVICE_INFO, byInfo54);
    FIELD(FLK_DEVICE_INFO, byMainTransport);
    FIELD(FLK_DEVICE_INFO, bySubTransport);
    FIELD(FLK_DEVICE_INFO, byCapabilityA);
    FIELD(FLK_DEVICE_INFO, byCapabilityB);
    FIELD(FLK_DEVICE_INFO, byCapabilityE);
    FIELD(FLK_DEVICE_INFO, wDevType);
    FIELD(FLK_DEVICE_INFO, byCapabilityC);
    FIELD(FLK_DEVICE_INFO, byCapabilityD);
    FIELD(FLK_DEVICE_INFO, byInfo66);
    FIELD(FLK_DEVICE_INFO, byCapabilityF);
    FIELD(FLK_DEVICE_INFO, byInfo70);
    FIELD(FLK_DEVICE_INFO, byInfo73);
    FIELD(FLK_DEVICE_INFO, byInfo74);
    // The login test compares this record as a whole with the first 54 bytes of FLK_DEVICE_INFO,
    // so its size has to come out as 54.
    SIZE(FLK_DEVICE_INFO_SHORT);
    FIELD(FLK_DEVICE_INFO_SHORT, byInfo53);
    SIZE(FLK_LOGIN_PARAM);
    FIELD(FLK_LOGIN_PARAM, sDeviceAddress);
    FIELD(FLK_LOGIN_PARAM, wPort);
    FIELD(FLK_LOGIN_PARAM, sUserName);
    FIELD(FLK_LOGIN_PARAM, sPassword);
    // The callback and the user pointer are 8 bytes wide in a 64-bit build and 4 in a 32-bit one,
    // so their offsets and those of the fields behind them hold only for a reader with the same
    // pointer width.
    FIELD(FLK_LOGIN_PARAM, cbLoginResult);
    FIELD(FLK_LOGIN_PARAM, pUser);
    FIELD(FLK_LOGIN_PARAM, bUseAsynLogin);
    // Another test walks this record as consecutive 32-bit words starting at dwTotalLoginNum, so a
    // counter inserted in the middle would shift the later words as well as these offsets.
    SIZE(SDK_STATE);
    FIELD(SDK_STATE, dwTotalLoginNum);
    FIELD(SDK_STATE, dwTotalListenNum);
    FIELD(SDK_STATE, dwTotalInquestUploadNum);
    FIELD(SDK_STATE, dwRes);
    SIZE(SDK_ABILITY);
    FIELD(SDK_ABILITY, dwMaxListenNum);
    SIZE(SDK_LOCAL_CONFIG);
    FIELD(SDK_LOCAL_CONFIG, byEnableAbilityParse);
    FIELD(SDK_LOCAL_CONFIG, byVoiceComMode);
    FIELD(SDK_LOCAL_CONFIG, byEnableAbilityVersion);
    FIELD(SDK_LOCAL_CONFIG, byLoginKeyRecord);
    SIZE(LOCAL_CFG_PORT_RANGE);
    FIELD(LOCAL_CFG_PORT_RANGE, wHighPort);
    SIZE(LOCAL_CFG_MEM_POOL);
    FIELD(LOCAL_CFG_MEM_POOL, dwReleasePeriod);
    SIZE(LOCAL_CFG_TIMEOUTS);
    FIELD(LOCAL_CFG_TIMEOUTS, dwOther);
    SIZE(LOCAL_CFG_RTSP);
    FIELD(LOCAL_CFG_RTSP, byValue);
    SIZE(LOCAL_CFG_KEEP_ALIVE);
    FIELD(LOCAL_CFG_KEEP_ALIVE, dwFailCount);
    SIZE(FLK_IN_PARAM);
    FIELD(FLK_IN_PARAM, dwCondSize);
    // A pointer among 32-bit sizes can bring alignment padding with it, which is why the
    // neighbours on both sides are printed too.
    FIELD(FLK_IN_PARAM, lpInBuffer);
    FIELD(FLK_IN_PARAM, dwInBufferSize);
    FIELD(FLK_IN_PARAM, dwRecvTimeOut);
    SIZE(FLK_OUT_PARAM);
    FIELD(FLK_OUT_PARAM, dwOutBufferSize);
    FIELD(FLK_OUT_PARAM, lpStatusList);
    SIZE(FLK_ALARMER);
    FIELD(FLK_ALARMER, lUserID);
    FIELD(FLK_ALARMER, dwDeviceVersion);
    FIELD(FLK_ALARMER, wLinkPort);
    FIELD(FLK_ALARMER, sSocketIP);
    FIELD(FLK_ALARMER, wSocketPort);
    SIZE(FLK_SETUPALARM_PARAM);
    FIELD(FLK_SETUPALARM_PARAM, byDefendV40);
    FIELD(FLK_SETUPALARM_PARAM, byOptionD);
    SIZE(FLK_NAKED_DATA_INFO);
    FIELD(FLK_NAKED_DATA_INFO, wSocketPort);
    // With the size alone, two fields of equal width could change places in this record without
    // altering the output.
    SIZE(FLK_NAKED_DATA_PARAM);
    SIZE(FLK_PUSH_PREVIEW_REQUEST);
    FIELD(FLK_PUSH_PREVIEW_REQUEST, wPort);
    FIELD(FLK_PUSH_PREVIEW_REQUEST, byQueryMode);
    FIELD(FLK_PUSH_PREVIEW_REQUEST, byValue152);
    SIZE(FLK_PUSH_PREVIEW_RESULT);
    FIELD(FLK_PUSH_PREVIEW_RESULT, dwRequestID);
    SIZE(FLK_PUSH_PLAYBACK_REQUEST);
    FIELD(FLK_PUSH_PLAYBACK_REQUEST, struAddress);
    FIELD(FLK_PUSH_PLAYBACK_REQUEST, wPort);
    FIELD(FLK_PUSH_PLAYBACK_REQUEST, dwRequestID);
    SIZE(FLK_PUSH_VOICE_REQUEST);
    FIELD(FLK_PUSH_VOICE_REQUEST, wPort);
    SIZE(FLK_PUSH_ALARM_REQUEST);
    FIELD(FLK_PUSH_ALARM_REQUEST, wPort);
    SIZE(FLK_PUSH_MODE_PARAM);
    SIZE(FLK_ALARMHOST_LIST);
    // The offset of a field that follows an array also fixes the array's total length, so a
    // changed entry count or entry size shows up there.
    FIELD(FLK_ALARMHOST_LIST, byEntries);
    FIELD(FLK_ALARMHOST_LIST, byRes);
    SIZE(FLK_SMS_LIST);
    FIELD(FLK_SMS_LIST, pEntries);
    FIELD(FLK_SMS_LIST, dwEntriesSize);
    SIZE(FLK_DIAL_PARAM);
    FIELD(FLK_DIAL_PARAM, struAddress148);
    FIELD(FLK_DIAL_PARAM, struAddress292);
    FIELD(FLK_DIAL_PARAM, wValue436);
    FIELD(FLK_DIAL_PARAM, wValue464);
    FIELD(FLK_DIAL_PARAM, byText476);
    SIZE(FLK_JPEGPARA);
    FIELD(FLK_JPEGPARA, wPicQuality);
    SIZE(FLK_TIME);
    // One late offset covers everything in front of it: a field added or widened earlier moves it,
    // while a swap of two equally wide fields does not.
    FIELD(FLK_TIME, dwSecond);
    SIZE(FLK_STREAM_INFO);
    FIELD(FLK_STREAM_INFO, byID);
    FIELD(FLK_STREAM_INFO, dwChannel);
    FIELD(FLK_STREAM_INFO, byRes);
    SIZE(FLK_HISTORICDATA_INFO);
    FIELD(FLK_HISTORICDATA_INFO, dwCount);
    SIZE(FLK_RTSPCFG);
    FIELD(FLK_RTSPCFG, wPort);
    SIZE(FLK_SCALECFG);
    FIELD(FLK_SCALECFG, dwMinorScale);
    SIZE(FLK_DESC_NODE);
    FIELD(FLK_DESC_NODE, dwFreeSpace);
    SIZE(FLK_IPC_PROTO_LIST);
    FIELD(FLK_IPC_PROTO_LIST, struProto);
    FIELD(FLK_IPC_PROTO_LIST, dwProtoNum);
    FIELD(FLK_IPC_PROTO_LIST, dwRes);
    SIZE(FLK_MOBILE_DEV_STATUS);
    FIELD(FLK_MOBILE_DEV_STATUS, byData);
    SIZE(FLK_LIVE_CLIENT);
    FIELD(FLK_LIVE_CLIENT, lChannel);
    FIELD(FLK_LIVE_CLIENT, lLinkMode);
    FIELD(FLK_LIVE_CLIENT, hPlayWnd);
    FIELD(FLK_LIVE_CLIENT, sMultiCastIP);
    FIELD(FLK_LIVE_CLIENT, byProtoType);
    SIZE(FLK_LIVE_REQUEST);
    FIELD(FLK_LIVE_REQUEST, lChannel);
    FIELD(FLK_LIVE_REQUEST, dwStreamType);
    FIELD(FLK_LIVE_REQUEST, dwLinkMode);
    FIELD(FLK_LIVE_REQUEST, hPlayWnd);
    FIELD(FLK_LIVE_REQUEST, bBlocked);
    FIELD(FLK_LIVE_REQUEST, bRecordStream);
    FIELD(FLK_LIVE_REQUEST, byPreviewMode);
    FIELD(FLK_LIVE_REQUEST, byStreamID);
    FIELD(FLK_LIVE_REQUEST, byProtoType);
    FIELD(FLK_LIVE_REQUEST, dwDisplayBufNum);
    SIZE(FLK_DATETIME);
    FIELD(FLK_DATETIME, dwYear);
    FIELD(FLK_DATETIME, dwSecond);
    SIZE(FLK_CARD_CLIENT);
    FIELD(FLK_CARD_CLIENT, lLinkMode);
    FIELD(FLK_CARD_CLIENT, sMultiCastIP);
    FIELD(FLK_CARD_CLIENT, dwFlag);
    FIELD(FLK_CARD_CLIENT, dwDisplay);
    FIELD(FLK_CARD_CLIENT, dwRes);
    SIZE(FLK_POINT_FRAME);
    FIELD(FLK_POINT_FRAME, bCounter);
    SIZE(FLK_PTZ_PROTOCOL_ENTRY);
    FIELD(FLK_PTZ_PROTOCOL_ENTRY, byDescribe);
    SIZE(FLK_PTZ_PROTOCOL_LIST);
    FIELD(FLK_PTZ_PROTOCOL_LIST, struPtz);
    FIELD(FLK_PTZ_PROTOCOL_LIST, dwPtzNum);
    FIELD(FLK_PTZ_PROTOCOL_LIST, byRes);
    SIZE(FLK_FILECOND);
    FIELD(FLK_FILECOND, lChannel);
    FIELD(FLK_FILECOND, dwFileType);
    FIELD(FLK_FILECOND, dwSelector1);
    FIELD(FLK_FILECOND, dwSelector2);
    FIELD(FLK_FILECOND, sCardNumber);
    FIELD(FLK_FILECOND, struStartTime);
    FIELD(FLK_FILECOND, struStopTime);
    // Several field names also occur in FLK_FILECOND; the record name in front of the dot keeps
    // the printed keys distinct.
    SIZE(FLK_FILECOND_V40);
    FIELD(FLK_FILECOND_V40, sCardNumber);
    FIELD(FLK_FILECOND_V40, struStartTime);
    FIELD(FLK_FILECOND_V40, struStopTime);
    FIELD(FLK_FILECOND_V40, byOption);
    FIELD(FLK_FILECOND_V40, dwOption);
    FIELD(FLK_FILECOND_V40, dwOptionWords);
    FIELD(FLK_FILECOND_V40, dwCondWords);
    // The exit status is 0 whatever the numbers are, so a layout difference shows only when the
    // output is compared.
    return 0;
}
