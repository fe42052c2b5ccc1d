// The export frame, row by row: every export of the start, settings, address,
// version, log, login, resolve, live-view, decode-card, PTZ, playback and decoder-device families with harmless arguments, before the
// start and after the last cleanup, with each pointer missing, and the logouts
// with user IDs that are out of range, unused or stale.
#include <cstdlib>

#include "ExportTestSupport.h"
#include "FlkAlarm.h"
#include "FlkAlarmHost.h"
#include "FlkConfigRecords.h"
#include "FlkDeviceJobs.h"
#include "FlkInquest.h"
#include "FlkPicUpload.h"
#include "FlkRaid.h"
#include "FlkFrameFormat.h"
#include "FlkListen.h"
#include "FlkMatrixDisplay.h"
#include "FlkMatrixLogo.h"
#include "FlkMatrixResource.h"
#include "FlkMatrixStatus.h"
#include "FlkPushRequest.h"
#include "FlkSpeechCodec.h"
#include "FlkVoice.h"
#include "FlkFaceDataBase.h"
#include "FlkLongConfig.h"
#include "FlkMatrixDecode.h"
#include "FlkPlayback.h"
#include "FlkSearch.h"
#include "FlkTools.h"
#include "FlkVideoPlatform.h"
#include "FlkVideoWall.h"
#include "FlkVcaPtz.h"

using namespace exporttest;

namespace {

// The initialiser runs for its side effect during static initialisation, so the variable is in the
// environment before main and before a test body runs. The last argument 1 makes setenv replace a
// value already set outside, and the constant becomes true when setenv returns 0. C++ does not
// order this against static initialisers in other translation units, so code that reads the
// variable in its own static initialiser could run first.
const bool kScaled = setenv("FARLINK_TIME_SCALE", "0.01", 1) == 0;

// One check of the conformance tables: a call with its arguments already bound, plus the two
// things a refusal is judged by, the returned value and the error left behind. RunRows reads these
// fields, and HarmlessRows and NullRows fill them by position, so a change in the field order must
// be carried into both tables.
struct Row {
    // Shown by SCOPED_TRACE when the row fails. The tables pass string literals, which live for
    // the whole run, so keeping only the pointer is enough. Where one export has several rows, the
    // text after its name tells the cases apart, as in "FLK_Login address" and "FLK_Login user".
    const char* name;
    // Building a table calls no export; the call happens when RunRows invokes this function. The
    // int64_t result gives one type to exports that return flags, signed handles and unsigned
    // numbers, and it widens by value: a signed -1 stays -1, while an unsigned 0xFFFFFFFF becomes
    // 4294967295.
    std::function<int64_t()> call;
    // The value the export itself returns on refusal, which differs between exports: FALSE for the
    // flag-like ones, -1 for most that hand out a handle or a number, 0 for FLK_GetChanHandle_Card
    // and 0xFFFFFFFF for the two version queries. Because of the widening in call, -1 and
    // 0xFFFFFFFFu are not interchangeable here. FLK_StopUploadFile expects -1, unlike
    // FLK_StopDownloadFile, which expects FALSE.
    int64_t failure;
    // Compared with FLK_GetLastError straight after the call. The tables use 3 for a library that
    // is not started, 17 for a missing or bad argument, and 23 in the single row for playback
    // control code 19.
    uint32_t error;  // the error the row expects
};

char g_ips[16][16];
// Also 16 slots of 16 bytes, but as raw bytes: 16 bytes is the size of a binary IPv6 address,
// whereas its text form can need more than twice that.
uint8_t g_ips6[16][16];
// The globals from here on are the arguments of the rows. They have static storage, so those
// without an initialiser start as all zero bytes and the rows hand over defined memory. They are
// shared between rows and between tests, so a call that succeeds and writes to one changes what
// later rows pass.
SDK_STATE g_state;
SDK_ABILITY g_ability;
// One record serves both the set row and the get row; both are expected to be refused before they
// use it.
SDK_LOCAL_CONFIG g_config;
// Valid content for the keep-alive type, used by the set and the get row. NullRows also passes it
// with type 11 and with LOCAL_CFG_TYPE_ENTRY_COUNT, so there the pointer is good and the type is
// the only thing left to refuse.
LOCAL_CFG_KEEP_ALIVE g_keepAlive = {30000, 3};
// Output for one address in text: 15 characters at most for IPv4 plus the terminator. The resolve
// rows in both tables share it.
char g_ipOut[16];
char g_nameOut[64];
// Output that only the _EX form of the address lookup has. NullRows leaves it out in one row to
// see that it is required, and passes it in the row with both lengths 0 so that the lengths alone
// cause the refusal.
uint32_t g_portOut;
// It starts as 1 and is replaced with the simulated device's port by each test that runs a table.
// The rows and V40 read it when they are called and not when the table is built, so it has to be
// set before RunRows.
uint16_t g_resolvePort = 1;  // a resolve server that must see no traffic
// This record has to pass the argument check. The live-view records are looked at before the start
// check, as the last rows of HarmlessRows show with a null client, so a record that check rejects
// would give 17 where the rows expect 3.
FLK_LIVE_CLIENT g_client = {1, 0, 0, nullptr, 0, {0, 0, 0}};
// It must pass the argument check for the same reason as g_client: FLK_RealPlay_V40 answers 17 for
// a null request even before the start, and the row with this record expects 3.
FLK_LIVE_REQUEST g_request = {1, 0, 0, 0, 0, 0, 0, {0}, 0, {0, 0}, 0};
// Used both as an input and as an output. The range calls get the same record for begin and end,
// and the OSD time calls get it as the place to write to. That works because these rows are
// expected to be refused, so the zero value stays.
FLK_DATETIME g_time;
FLK_FILECOND g_fileCond;
FLK_FILECOND_V40 g_fileCond40;
// A general buffer for the search, face database, alarm host and decoder rows, which pass it as a
// record, a result or raw data. The codec rows split it into input and output by an offset:
// FLK_EncodeG722Frame reads from the start and writes at 2000, which leaves 10072 of the 12072
// bytes behind the output pointer.
uint8_t g_search[12072];
// Room for the largest matrix record (the V40 sub-system table).
alignas(8) uint8_t g_matrix[87852];
// A spare output word shared by unrelated rows: long-configuration state, picture size, search
// progress and the decoder's enable flags. No row reads it back.
uint32_t g_longState;
// Four bytes used in both directions: the PTZ and voice send rows pass it as data with length 1,
// and FLK_GetCurrentAudioCompress gets it as an output.
char g_code[4];
FLK_POINT_FRAME g_frame;
FLK_PTZ_PROTOCOL_LIST g_protocols;
// Raw output space for FLK_GetPTZCruise, the only row that uses it.
uint8_t g_cruise[128];
uint32_t g_serial;
FLK_CARD_CLIENT g_card;
// Shared by the reverse playback by time and by the V40 download by time; the latter also gets a
// path under /tmp that must stay unwritten because the call is refused.
FLK_PLAYCOND g_playCond;
FLK_PLAYCOND_V40 g_playCond40;
FLK_PLAYCOND_PCNVR g_playCondPcNvr;
// Used in both tables. In NullRows it is the valid half of the pair when the identifier is
// missing, so the refusal can only come from the missing pointer.
FLK_RECORD_LABEL g_label;
// Output for the identifier of a new label. NullRows passes it while the label is null, and passes
// null for it while the label is good, which proves that both pointers are checked.
uint8_t g_labelId[64];
// Passed only in the row that is refused before the start; the NullRows row for the same export
// passes null in its place.
FLK_LOCK_BY_NAME g_lock;
// Output words of FLK_PlayBackControl. They are also passed with control code 19, so the error 23
// expected there is about the code and not about a missing output.
uint32_t g_controlOut[2];
// Shared by the lock and the unlock row for files by time, together with g_lockRange.
FLK_LOCK_BY_TIME_COND g_lockCond = {76, {}, {}, {}, 0, {}, {}};
// The counterpart of g_lockCond for locks by stream, also shared by a lock and an unlock row.
FLK_LOCK_STREAM_BY_TIME_COND g_lockStreamCond = {144, {}, {}, 0, {}, 0, {}, {}, 0, {}, {}};
// One range record for four rows: lock and unlock by time, and lock and unlock of a stream by
// time.
FLK_LOCK_TIME_RANGE g_lockRange = {72, {}, {}, {}};
// Both G.726 init rows pass the address of this one slot. That is enough because neither is
// expected to create a handle; the G.726 frame rows pass a null handle of their own and do not
// read this one.
void* g_codecHandle;
// Output list for two rows, the device types and the device protocols of an alarm host.
FLK_ALARMHOST_LIST g_hostList;
float g_volts;
FLK_PUSH_PREVIEW_REQUEST g_pushPreview;
FLK_PUSH_PREVIEW_RESULT g_pushResult;
// The only push request here with a value of its own; the preview, voice and alarm requests beside
// it stay all zero.
FLK_PUSH_PLAYBACK_REQUEST g_pushPlayback = {1, {0}, {}, {}, 0, {0}, 0};
FLK_PUSH_VOICE_REQUEST g_pushVoice;
FLK_PUSH_ALARM_REQUEST g_pushAlarm;
FLK_PUSH_MODE_PARAM g_pushMode;
FLK_SPRING_JPEG g_springJpeg;
// Used by both the get and the set row for dial parameters. Braces fill it by position, so a field
// added to the record shifts the meaning of the values after it.
FLK_DIAL_PARAM g_dial = {532, {0}, {0}, 0, {0}, {0}, {0}, {0}, {}, {}, 0, 0, {0}, 0, 0, 0, {0}, {0}, {0}};
// Passed as both the begin and the end of the message list query, so the range has equal ends.
FLK_SMS_TIME g_smsTime;
// This record holds a pointer into another global, g_search, so a successful query would write its
// entries there. The buffer has static storage, so its address stays good for the whole run.
FLK_SMS_LIST g_smsList = {0, 0, {0}, g_search, 100};
// Shared by a call that reads a message into it and a call that sends it.
FLK_SMS_CONTENT g_sms;
// Records of the device-job families, large enough for the longest (the virtual disk list).
uint8_t g_job[33800];
// Four words because FLK_ClientGetVideoEffect has four separate outputs. The progress and state
// rows use only the first one, and FLK_CalcArraySize gets the whole array.
uint32_t g_jobWords[4];
// Three integers for the three outputs of FLK_GetFormatProgress. NullRows keeps the first and the
// third and drops the middle one, so a check of only the first or the last pointer would not pass.
int32_t g_jobInts[3];

// Builds a V40 login record that is complete except for a callback, and passes it on. With asyn 0
// the record is an ordinary login, and HarmlessRows expects -1 with error 3 because nothing is
// started. With asyn 1 it asks for an asynchronous login that has no callback, and NullRows
// expects -1 with error 17.
int32_t V40(uint32_t asyn)
{
    FLK_LOGIN_PARAM p;
    // The record is a local and starts with undefined bytes. Clearing it makes each field not set
    // below zero, and the row for a missing callback depends on that: leftover stack bytes could
    // look like a callback.
    std::memset(&p, 0, sizeof p);
    // strcpy does not check sizes, so this text and the user name and password below must fit
    // their arrays in the record with a terminator. The address is one of the loopback range, so a
    // login that slipped through would stay on this machine.
    std::strcpy(p.sDeviceAddress, "127.0.0.2");
    // Read at the time of the call, so it is the port the running test stored and not the initial
    // 1.
    p.wPort = g_resolvePort;
    std::strcpy(p.sUserName, kUser);
    std::strcpy(p.sPassword, kPassword);
    // The flag goes in as given; it is the only difference between the two uses of this helper.
    p.bUseAsynLogin = asyn;
    // The device information output is left out, since the rows look only at the return value and
    // the error.
    return FLK_Login_V40(&p, nullptr);
}

// The array has 4 bytes with the terminator, while the resolve rows pass length 3, so the length
// counts only the letters. The same array also stands for the serial number in the row where both
// lengths are 0 and both pointers are good.
const uint8_t kName[] = "cam";
// The configuration rows use it as condition, input and output at once. They name at most 116
// bytes, which fits in 128. The overlap does no harm because the rows are refused before a record
// is read or written.
uint8_t g_record[128];
// The status output of the device configuration calls. The rows ask for one entry, so the four
// words are more than enough.
uint32_t g_statusList[4];
// The size output of the configuration reads, also lent to the scale query as its result word.
uint32_t g_returned;
// The condition (4 bytes) and the input record (116 bytes) both point at g_record, matching the
// arguments that the plain FLK_SetDeviceConfig row passes one by one.
FLK_IN_PARAM g_inParam = {g_record, 4, g_record, 116, 0};
// The output side of the same call: g_record again, with 116 bytes, and the status list.
FLK_OUT_PARAM g_outParam = {g_record, 116, g_statusList};

// Every export of these families with arguments that would do no harm once started.
std::vector<Row> HarmlessRows()
{
    // The lambdas below that use [&] capture this reference, and through it the global
    // g_resolvePort, so they stay valid after the function has returned and see the port current
    // at the call. A plain local copy would be destroyed on return and leave those rows with a
    // dangling reference.
    uint16_t& port = g_resolvePort;
    // Many rows pass null pointers, yet expect 3: the start check has to come first.
    // FLK_UploadFile_V40 shows it, as the same arguments give 3 here and 17 in NullRows. Order
    // matters for the four release rows. Their functions return nothing, so the lambdas supply -1
    // and only the error is tested: it must still be the 3 left by the row before them. The rows
    // that expect 17 stand at the end; one placed directly before the release rows would break
    // them.
    return {
        {"FLK_Cleanup", [] { return FLK_Cleanup(); }, FALSE, 3},
        {"FLK_GetSDKVersion", [] { return FLK_GetSDKVersion(); }, 0xFFFFFFFFu, 3},
        {"FLK_GetSDKBuildVersion", [] { return FLK_GetSDKBuildVersion(); }, 0xFFFFFFFFu, 3},
        {"FLK_GetSDKState", [] { return FLK_GetSDKState(&g_state); }, FALSE, 3},
        {"FLK_GetSDKAbility", [] { return FLK_GetSDKAbility(&g_ability); }, FALSE, 3},
        {"FLK_SetConnectTime", [] { return FLK_SetConnectTime(3000, 1); }, FALSE, 3},
        {"FLK_SetReconnect", [] { return FLK_SetReconnect(30000, 1); }, FALSE, 3},
        {"FLK_SetRecvTimeOut", [] { return FLK_SetRecvTimeOut(kRecvTimeout); }, FALSE, 3},
        {"FLK_LoadAdditionalLib", [] { return FLK_LoadAdditionalLib(2, "libRemuxlib.so"); }, FALSE, 3},
        {"FLK_SetSDKLocalConfig", [] { return FLK_SetSDKLocalConfig(&g_config); }, FALSE, 3},
        {"FLK_GetSDKLocalConfig", [] { return FLK_GetSDKLocalConfig(&g_config); }, FALSE, 3},
        {"FLK_SetSDKLocalCfg", [] { return FLK_SetSDKLocalCfg(LOCAL_CFG_TYPE_KEEP_ALIVE, &g_keepAlive); }, FALSE, 3},
        {"FLK_GetSDKLocalCfg", [] { return FLK_GetSDKLocalCfg(LOCAL_CFG_TYPE_KEEP_ALIVE, &g_keepAlive); }, FALSE, 3},
        {"FLK_GetLocalIP", [] { return FLK_GetLocalIP(g_ips, nullptr, nullptr); }, FALSE, 3},
        {"FLK_SetValidIP", [] { return FLK_SetValidIP(0, 0); }, FALSE, 3},
        {"FLK_GetLocalIPv6", [] { return FLK_GetLocalIPv6(g_ips6, nullptr, nullptr); }, FALSE, 3},
        {"FLK_SetValidIPv6", [] { return FLK_SetValidIPv6(0, 0); }, FALSE, 3},
        {"FLK_SetLogPrint", [] { return FLK_SetLogPrint(0); }, FALSE, 3},
        {"FLK_SetLogToFile", [] { return FLK_SetLogToFile(0, nullptr, 0); }, FALSE, 3},
        {"FLK_SetLogPrintAction", [] { return FLK_SetLogPrintAction(0, 0, 0, 0, 0); }, FALSE, 3},
        {"FLK_Login", [&] { return FLK_Login("127.0.0.2", port, kUser, kPassword, nullptr); }, -1, 3},
        {"FLK_Login_V30", [&] { return FLK_Login_V30("127.0.0.2", port, kUser, kPassword, nullptr); }, -1, 3},
        {"FLK_Login_V40", [] { return V40(0); }, -1, 3},
        {"FLK_Logout", [] { return FLK_Logout(0); }, FALSE, 3},
        {"FLK_Logout_V30", [] { return FLK_Logout_V30(0); }, FALSE, 3},
        {"FLK_EnableRelogon", [] { return FLK_EnableRelogon(TRUE, 0); }, FALSE, 3},
        {"FLK_GetDVRIPByResolveSvr",
         [&] { return FLK_GetDVRIPByResolveSvr("127.0.0.2", port, kName, 3, nullptr, 0, g_ipOut); }, FALSE, 3},
        {"FLK_GetDVRIPByResolveSvr_EX",
         [&] { return FLK_GetDVRIPByResolveSvr_EX("127.0.0.2", port, kName, 3, nullptr, 0, g_ipOut, &g_portOut); },
         FALSE, 3},
        {"FLK_GetDVRNAMEByResolveSvr", [&] { return FLK_GetDVRNAMEByResolveSvr("127.0.0.2", port, "10.0.0.1", g_nameOut); },
         FALSE, 3},
        {"FLK_GetDVRConfig", [] { return FLK_GetDVRConfig(0, 1040, 1, g_record, 116, &g_returned); }, FALSE, 3},
        {"FLK_SetDVRConfig", [] { return FLK_SetDVRConfig(0, 1041, 1, g_record, 116); }, FALSE, 3},
        {"FLK_GetDeviceConfig",
         [] { return FLK_GetDeviceConfig(0, 1040, 1, g_record, 4, g_statusList, g_record, 116); }, FALSE, 3},
        {"FLK_GetDeviceStatus",
         [] { return FLK_GetDeviceStatus(0, 1040, 1, g_record, 4, g_statusList, g_record, 116); }, FALSE, 3},
        {"FLK_SetDeviceConfig",
         [] { return FLK_SetDeviceConfig(0, 1040, 1, g_record, 4, g_statusList, g_record, 116); }, FALSE, 3},
        {"FLK_SetDeviceConfigEx", [] { return FLK_SetDeviceConfigEx(0, 1040, 1, &g_inParam, &g_outParam); }, FALSE, 3},
        {"FLK_RemoteControl", [] { return FLK_RemoteControl(0, 20005, nullptr, 0); }, FALSE, 3},
        {"FLK_TestDVRAlive", [] { return FLK_TestDVRAlive(0); }, FALSE, 3},
        {"FLK_RebootDVR", [] { return FLK_RebootDVR(0); }, FALSE, 3},
        {"FLK_GetConfigFile_V30", [] { return FLK_GetConfigFile_V30(0, nullptr, 0, &g_returned); }, FALSE, 3},
        {"FLK_CaptureJPEGPicture", [] { return FLK_CaptureJPEGPicture(0, 1, nullptr, nullptr); }, FALSE, 3},
        {"FLK_GetDiskList", [] { return FLK_GetDiskList(0, nullptr); }, FALSE, 3},
        {"FLK_GetScaleCFG", [] { return FLK_GetScaleCFG(0, &g_returned); }, FALSE, 3},
        {"FLK_SetScaleCFG", [] { return FLK_SetScaleCFG(0, 1); }, FALSE, 3},
        {"FLK_GetIPCProtoList", [] { return FLK_GetIPCProtoList(0, nullptr); }, FALSE, 3},
        {"FLK_GetDVRWorkState", [] { return FLK_GetDVRWorkState(0, nullptr); }, FALSE, 3},
        {"FLK_GetDVRWorkState_V30", [] { return FLK_GetDVRWorkState_V30(0, nullptr); }, FALSE, 3},
        {"FLK_GetVcaDevWorkState", [] { return FLK_GetVcaDevWorkState(0, nullptr); }, FALSE, 3},
        {"FLK_ClientGetframeformat", [] { return FLK_ClientGetframeformat(0, nullptr); }, FALSE, 3},
        {"FLK_ClientSetframeformat", [] { return FLK_ClientSetframeformat(0, nullptr); }, FALSE, 3},
        {"FLK_ClientGetframeformat_V30", [] { return FLK_ClientGetframeformat_V30(0, nullptr); }, FALSE, 3},
        {"FLK_ClientSetframeformat_V30", [] { return FLK_ClientSetframeformat_V30(0, nullptr); }, FALSE, 3},
        {"FLK_GetAtmFrameFormat_V30", [] { return FLK_GetAtmFrameFormat_V30(0, 1, nullptr); }, FALSE, 3},
        {"FLK_SetAtmFrameFormat_V30", [] { return FLK_SetAtmFrameFormat_V30(0, 1, nullptr); }, FALSE, 3},
        {"FLK_GetAtmProtocol", [] { return FLK_GetAtmProtocol(0, nullptr); }, FALSE, 3},
        {"FLK_CorrectDeadPixel", [] { return FLK_CorrectDeadPixel(0, 1, nullptr); }, FALSE, 3},
        {"FLK_ContinuousShoot", [] { return FLK_ContinuousShoot(0, nullptr); }, FALSE, 3},
        {"FLQ_SetShutter", [] { return FLQ_SetShutter(0, 1, nullptr); }, FALSE, 3},
        {"FLK_DelRecordLabel", [] { return FLK_DelRecordLabel(0, nullptr); }, FALSE, 3},
        {"FLK_ModifyRecordLabel", [] { return FLK_ModifyRecordLabel(0, nullptr); }, FALSE, 3},
        {"FLK_InquiryRecordTimeSpan", [] { return FLK_InquiryRecordTimeSpan(0, 1, nullptr, nullptr); }, FALSE, 3},
        {"FLK_ManualSnap", [] { return FLK_ManualSnap(0, nullptr, nullptr); }, FALSE, 3},
        {"FLK_GetHistoricData", [] { return FLK_GetHistoricData(0, 1, nullptr); }, FALSE, 3},
        {"FLK_GetPtzPosition", [] { return FLK_GetPtzPosition(0, 1, 1, nullptr); }, FALSE, 3},
        {"FLK_SetPtzPosition", [] { return FLK_SetPtzPosition(0, 1, 1, nullptr); }, FALSE, 3},
        {"FLK_GetPatrolTrack", [] { return FLK_GetPatrolTrack(0, 1, 1, nullptr); }, FALSE, 3},
        {"FLK_SetPatrolTrack", [] { return FLK_SetPatrolTrack(0, 1, 1, nullptr); }, FALSE, 3},
        {"FLK_GetPositionLimitAngle", [] { return FLK_GetPositionLimitAngle(0, 1, 1, nullptr); }, FALSE, 3},
        {"FLK_SetPositionLimitAngle", [] { return FLK_SetPositionLimitAngle(0, 1, 1, nullptr); }, FALSE, 3},
        {"FLK_GetPatrolLimitAngle", [] { return FLK_GetPatrolLimitAngle(0, 1, 1, nullptr); }, FALSE, 3},
        {"FLK_SetPatrolLimitAngle", [] { return FLK_SetPatrolLimitAngle(0, 1, 1, nullptr); }, FALSE, 3},
        {"FLK_GetPositionRule", [] { return FLK_GetPositionRule(0, 1, 1, nullptr); }, FALSE, 3},
        {"FLK_SetPositionRule", [] { return FLK_SetPositionRule(0, 1, 1, nullptr); }, FALSE, 3},
        {"FLK_GetPositionRule_V41", [] { return FLK_GetPositionRule_V41(0, 1, 1, nullptr); }, FALSE, 3},
        {"FLK_SetPositionRule_V41", [] { return FLK_SetPositionRule_V41(0, 1, 1, nullptr); }, FALSE, 3},
        {"FLK_GetVCAVersion", [] { return FLK_GetVCAVersion(0, 1, nullptr); }, FALSE, 3},
        {"FLK_GetVCADrawMode", [] { return FLK_GetVCADrawMode(0, 1, nullptr); }, FALSE, 3},
        {"FLK_SetVCADrawMode", [] { return FLK_SetVCADrawMode(0, 1, nullptr); }, FALSE, 3},
        {"FLK_GetTrackMode", [] { return FLK_GetTrackMode(0, 1, nullptr); }, FALSE, 3},
        {"FLK_SetTrackMode", [] { return FLK_SetTrackMode(0, 1, nullptr); }, FALSE, 3},
        {"FLK_GetBMPByTime", [] { return FLK_GetBMPByTime(0, 1, nullptr, nullptr); }, -1, 3},
        {"FLK_RealPlay", [] { return FLK_RealPlay(0, &g_client); }, -1, 3},
        {"FLK_RealPlay_V30", [] { return FLK_RealPlay_V30(0, &g_client, nullptr, nullptr, 0); }, -1, 3},
        {"FLK_RealPlay_V40", [] { return FLK_RealPlay_V40(0, &g_request, nullptr, nullptr); }, -1, 3},
        {"FLK_ZeroStartPlay", [] { return FLK_ZeroStartPlay(0, &g_client, nullptr, nullptr, 0); }, -1, 3},
        {"FLK_StopRealPlay", [] { return FLK_StopRealPlay(0); }, FALSE, 3},
        {"FLK_ZeroStopPlay", [] { return FLK_ZeroStopPlay(0); }, FALSE, 3},
        {"FLK_StartRealStream", [] { return FLK_StartRealStream(0, nullptr, nullptr, nullptr); }, -1, 3},
        {"FLK_SetRealDataCallBack", [] { return FLK_SetRealDataCallBack(0, nullptr, nullptr); }, FALSE, 3},
        {"FLK_SetStandardDataCallBack", [] { return FLK_SetStandardDataCallBack(0, nullptr, nullptr); }, FALSE, 3},
        {"FLK_SaveRealData", [] { return FLK_SaveRealData(0, "/nonexistent/x"); }, FALSE, 3},
        {"FLK_SaveRealData_V30", [] { return FLK_SaveRealData_V30(0, 1, "/nonexistent/x"); }, FALSE, 3},
        {"FLK_StopSaveRealData", [] { return FLK_StopSaveRealData(0); }, FALSE, 3},
        {"FLK_GetRealPlayOsdTime", [] { return FLK_GetRealPlayOsdTime(0, &g_time); }, FALSE, 3},
        {"FLK_RealPlayPause", [] { return FLK_RealPlayPause(0); }, FALSE, 3},
        {"FLK_RealPlayRestart", [] { return FLK_RealPlayRestart(0, 0); }, FALSE, 3},
        {"FLK_RigisterDrawFun", [] { return FLK_RigisterDrawFun(0, nullptr, nullptr); }, FALSE, 3},
        {"FLK_SetPlayerBufNumber", [] { return FLK_SetPlayerBufNumber(0, 1); }, FALSE, 3},
        {"FLK_ThrowBFrame", [] { return FLK_ThrowBFrame(0, 0); }, FALSE, 3},
        {"FLK_OpenSound", [] { return FLK_OpenSound(0); }, FALSE, 3},
        {"FLK_CloseSound", [] { return FLK_CloseSound(); }, FALSE, 3},
        {"FLK_OpenSoundShare", [] { return FLK_OpenSoundShare(0); }, FALSE, 3},
        {"FLK_CloseSoundShare", [] { return FLK_CloseSoundShare(0); }, FALSE, 3},
        {"FLK_Volume", [] { return FLK_Volume(0, 100); }, FALSE, 3},
        {"FLK_CapturePicture", [] { return FLK_CapturePicture(0, "/nonexistent/x.bmp"); }, FALSE, 3},
        {"FLK_CapturePictureBlock", [] { return FLK_CapturePictureBlock(0, "/nonexistent/x.bmp", 0); }, FALSE, 3},
        {"FLK_GetRealPlayerIndex", [] { return FLK_GetRealPlayerIndex(0); }, -1, 3},
        {"FLK_SetAudioMode", [] { return FLK_SetAudioMode(1); }, FALSE, 3},
        {"FLK_SetShowMode", [] { return FLK_SetShowMode(0, 0); }, FALSE, 3},
        {"FLK_SetCapturePictureMode", [] { return FLK_SetCapturePictureMode(0); }, FALSE, 3},
        {"FLK_MakeKeyFrame", [] { return FLK_MakeKeyFrame(0, 1); }, FALSE, 3},
        {"FLK_MakeKeyFrameSub", [] { return FLK_MakeKeyFrameSub(0, 1); }, FALSE, 3},
        {"FLK_ZeroMakeKeyFrame", [] { return FLK_ZeroMakeKeyFrame(0, 1); }, FALSE, 3},
        {"FLK_ZeroTurnOver", [] { return FLK_ZeroTurnOver(0, 1, 1); }, FALSE, 3},
        {"FLK_IsSupport", [] { return FLK_IsSupport(); }, -1, 3},
        {"FLK_InitDevice_Card", [] { return FLK_InitDevice_Card(nullptr); }, FALSE, 3},
        {"FLK_ReleaseDevice_Card", [] { return FLK_ReleaseDevice_Card(); }, FALSE, 3},
        {"FLK_InitDDraw_Card", [] { return FLK_InitDDraw_Card(0, 0); }, FALSE, 3},
        {"FLK_ReleaseDDraw_Card", [] { return FLK_ReleaseDDraw_Card(); }, FALSE, 3},
        {"FLK_RefreshSurface_Card", [] { return FLK_RefreshSurface_Card(); }, FALSE, 3},
        {"FLK_ClearSurface_Card", [] { return FLK_ClearSurface_Card(); }, FALSE, 3},
        {"FLK_RestoreSurface_Card", [] { return FLK_RestoreSurface_Card(); }, FALSE, 3},
        {"FLK_ResetDSP_Card", [] { return FLK_ResetDSP_Card(0); }, FALSE, 3},
        {"FLK_SetDspErrMsg_Card", [] { return FLK_SetDspErrMsg_Card(0, 0); }, FALSE, 3},
        {"FLK_GetSerialNum_Card", [] { return FLK_GetSerialNum_Card(0, &g_serial); }, FALSE, 3},
        {"FLK_GetCardLastError_Card", [] { return FLK_GetCardLastError_Card(); }, -1, 3},
        {"FLK_RealPlay_Card", [] { return FLK_RealPlay_Card(0, &g_card, 0); }, -1, 3},
        {"FLK_RealPlay_Card_V30", [] { return FLK_RealPlay_Card_V30(0, &g_card, 0, 0, 0, nullptr, nullptr); }, -1, 3},
        {"FLK_ResetPara_Card", [] { return FLK_ResetPara_Card(0, nullptr); }, FALSE, 3},
        {"FLK_OpenSound_Card", [] { return FLK_OpenSound_Card(0); }, FALSE, 3},
        {"FLK_CloseSound_Card", [] { return FLK_CloseSound_Card(0); }, FALSE, 3},
        {"FLK_SetVolume_Card", [] { return FLK_SetVolume_Card(0, 1); }, FALSE, 3},
        {"FLK_AudioPreview_Card", [] { return FLK_AudioPreview_Card(0, 1); }, FALSE, 3},
        {"FLK_GetChanHandle_Card", [] { return FLK_GetChanHandle_Card(0); }, 0, 3},
        {"FLK_CapturePicture_Card", [] { return FLK_CapturePicture_Card(0, "/nonexistent/x.bmp"); }, FALSE, 3},
        {"FLK_InitDDrawDevice", [] { return FLK_InitDDrawDevice(); }, FALSE, 3},
        {"FLK_ReleaseDDrawDevice", [] { return FLK_ReleaseDDrawDevice(); }, FALSE, 3},
        {"FLK_GetDDrawDeviceTotalNums", [] { return FLK_GetDDrawDeviceTotalNums(); }, -1, 3},
        {"FLK_SetDDrawDevice", [] { return FLK_SetDDrawDevice(0, 0); }, FALSE, 3},
        {"FLK_GetPTZCtrl", [] { return FLK_GetPTZCtrl(0); }, FALSE, 3},
        {"FLK_GetPTZCtrl_Other", [] { return FLK_GetPTZCtrl_Other(0, 1); }, FALSE, 3},
        {"FLK_PTZControl", [] { return FLK_PTZControl(0, 21, 0); }, FALSE, 3},
        {"FLK_PTZControl_Other", [] { return FLK_PTZControl_Other(0, 1, 21, 0); }, FALSE, 3},
        {"FLK_PTZControl_EX", [] { return FLK_PTZControl_EX(0, 21, 0); }, FALSE, 3},
        {"FLK_TransPTZ", [] { return FLK_TransPTZ(0, g_code, 1); }, FALSE, 3},
        {"FLK_TransPTZ_Other", [] { return FLK_TransPTZ_Other(0, 1, g_code, 1); }, FALSE, 3},
        {"FLK_TransPTZ_EX", [] { return FLK_TransPTZ_EX(0, g_code, 1); }, FALSE, 3},
        {"FLK_PTZPreset", [] { return FLK_PTZPreset(0, 8, 1); }, FALSE, 3},
        {"FLK_PTZPreset_Other", [] { return FLK_PTZPreset_Other(0, 1, 8, 1); }, FALSE, 3},
        {"FLK_PTZPreset_EX", [] { return FLK_PTZPreset_EX(0, 8, 1); }, FALSE, 3},
        {"FLK_PTZCruise", [] { return FLK_PTZCruise(0, 31, 1, 1, 1); }, FALSE, 3},
        {"FLK_PTZCruise_Other", [] { return FLK_PTZCruise_Other(0, 1, 31, 1, 1, 1); }, FALSE, 3},
        {"FLK_PTZCruise_EX", [] { return FLK_PTZCruise_EX(0, 31, 1, 1, 1); }, FALSE, 3},
        {"FLK_PTZTrack", [] { return FLK_PTZTrack(0, 36); }, FALSE, 3},
        {"FLK_PTZTrack_Other", [] { return FLK_PTZTrack_Other(0, 1, 36); }, FALSE, 3},
        {"FLK_PTZTrack_EX", [] { return FLK_PTZTrack_EX(0, 36); }, FALSE, 3},
        {"FLK_PTZControlWithSpeed", [] { return FLK_PTZControlWithSpeed(0, 21, 0, 1); }, FALSE, 3},
        {"FLK_PTZControlWithSpeed_Other", [] { return FLK_PTZControlWithSpeed_Other(0, 1, 21, 0, 1); }, FALSE, 3},
        {"FLK_PTZControlWithSpeed_EX", [] { return FLK_PTZControlWithSpeed_EX(0, 21, 0, 1); }, FALSE, 3},
        {"FLK_PTZSelZoomIn", [] { return FLK_PTZSelZoomIn(0, &g_frame); }, FALSE, 3},
        {"FLK_PTZSelZoomIn_EX", [] { return FLK_PTZSelZoomIn_EX(0, 1, &g_frame); }, FALSE, 3},
        {"FLK_GetPTZProtocol", [] { return FLK_GetPTZProtocol(0, &g_protocols); }, FALSE, 3},
        {"FLK_GetPTZCruise", [] { return FLK_GetPTZCruise(0, 1, 1, g_cruise); }, FALSE, 3},
        // Playback, downloads and locks.
        {"FLK_PlayBackByName", [] { return FLK_PlayBackByName(0, "f", 0); }, -1, 3},
        {"FLK_PlayBackReverseByName", [] { return FLK_PlayBackReverseByName(0, "f", 0); }, -1, 3},
        {"FLK_PlayBackByTime", [] { return FLK_PlayBackByTime(0, 1, &g_time, &g_time, 0); }, -1, 3},
        {"FLK_PlayBackByTime_NEW", [] { return FLK_PlayBackByTime_NEW(0, 1, &g_time, &g_time, 0, 0, 0); }, -1, 3},
        {"FLK_PlayBackReverseByTime_V40", [] { return FLK_PlayBackReverseByTime_V40(0, 0, &g_playCond); }, -1, 3},
        {"FLK_PlayBackByTime_V40", [] { return FLK_PlayBackByTime_V40(0, &g_playCond40); }, -1, 3},
        {"FLK_PlayBackByTime_PCNVR", [] { return FLK_PlayBackByTime_PCNVR(0, &g_playCondPcNvr); }, -1, 3},
        {"FLK_GetFileByName", [] { return FLK_GetFileByName(0, "f", "/tmp/never-written"); }, -1, 3},
        {"FLK_GetFileByTime", [] { return FLK_GetFileByTime(0, 1, &g_time, &g_time, "/tmp/never-written"); }, -1, 3},
        {"FLK_GetFileByTime_V40", [] { return FLK_GetFileByTime_V40(0, "/tmp/never-written", &g_playCond); }, -1, 3},
        {"FLK_StopPlayBack", [] { return FLK_StopPlayBack(0); }, FALSE, 3},
        {"FLK_StopGetFile", [] { return FLK_StopGetFile(0); }, FALSE, 3},
        {"FLK_SetPlayDataCallBack", [] { return FLK_SetPlayDataCallBack(0, nullptr, 0); }, FALSE, 3},
        {"FLK_SetPlayDataCallBack_V40", [] { return FLK_SetPlayDataCallBack_V40(0, nullptr, nullptr); }, FALSE, 3},
        {"FLK_RigisterPlayBackDrawFun", [] { return FLK_RigisterPlayBackDrawFun(0, nullptr, nullptr); }, FALSE, 3},
        {"FLK_PlayBackSaveData", [] { return FLK_PlayBackSaveData(0, "/tmp/never-written"); }, FALSE, 3},
        {"FLK_StopPlayBackSave", [] { return FLK_StopPlayBackSave(0); }, FALSE, 3},
        {"FLK_GetPlayBackOsdTime", [] { return FLK_GetPlayBackOsdTime(0, &g_time); }, FALSE, 3},
        {"FLK_PlayBackCaptureFile", [] { return FLK_PlayBackCaptureFile(0, "/tmp/never-written"); }, FALSE, 3},
        {"FLK_CapturePlaybackPictureBlock",
         [] { return FLK_CapturePlaybackPictureBlock(0, "/tmp/never-written", 0); }, FALSE, 3},
        {"FLK_RefreshPlay", [] { return FLK_RefreshPlay(0); }, FALSE, 3},
        {"FLK_GetPlayBackPlayerIndex", [] { return FLK_GetPlayBackPlayerIndex(0); }, -1, 3},
        {"FLK_GetDownloadPos", [] { return FLK_GetDownloadPos(0); }, -1, 3},
        {"FLK_GetPlayBackPos", [] { return FLK_GetPlayBackPos(0); }, -1, 3},
        {"FLK_InsertRecordLabel", [] { return FLK_InsertRecordLabel(0, &g_label, g_labelId); }, FALSE, 3},
        {"FLK_PlayBackControl", [] { return FLK_PlayBackControl(0, 25, 0, g_controlOut); }, FALSE, 3},
        {"FLK_PlayBackControl_V40", [] { return FLK_PlayBackControl_V40(0, 25, nullptr, 0, nullptr, 0); }, FALSE, 3},
        {"FLK_LockFileByName", [] { return FLK_LockFileByName(0, "f"); }, FALSE, 3},
        {"FLK_UnlockFileByName", [] { return FLK_UnlockFileByName(0, "f"); }, FALSE, 3},
        {"FLK_LockFileByNameV40", [] { return FLK_LockFileByNameV40(0, 1, &g_lock); }, FALSE, 3},
        {"FLK_LockFileByTime", [] { return FLK_LockFileByTime(0, &g_lockCond, &g_lockRange); }, FALSE, 3},
        {"FLK_UnlockFileByTime", [] { return FLK_UnlockFileByTime(0, &g_lockCond, &g_lockRange); }, FALSE, 3},
        {"FLK_LockStreamFileByTime", [] { return FLK_LockStreamFileByTime(0, &g_lockStreamCond, &g_lockRange); },
         FALSE, 3},
        {"FLK_UnlockStreamFileByTime",
         [] { return FLK_UnlockStreamFileByTime(0, &g_lockStreamCond, &g_lockRange); }, FALSE, 3},
        // Searches and long configurations.
        {"FLK_FindFile", [] { return FLK_FindFile(0, 1, 0, &g_time, &g_time); }, -1, 3},
        {"FLK_FindNextFile", [] { return FLK_FindNextFile(0, g_search); }, -1, 3},
        {"FLK_FindFile_V30", [] { return FLK_FindFile_V30(0, &g_fileCond); }, -1, 3},
        {"FLK_FindNextFile_V30", [] { return FLK_FindNextFile_V30(0, g_search); }, -1, 3},
        {"FLK_FindFile_V40", [] { return FLK_FindFile_V40(0, &g_fileCond40); }, -1, 3},
        {"FLK_FindNextFile_V40", [] { return FLK_FindNextFile_V40(0, g_search); }, -1, 3},
        {"FLK_FindFileByCard", [] { return FLK_FindFileByCard(0, 1, 0, 1, "1", &g_time, &g_time); }, -1, 3},
        {"FLK_FindNextFile_Card", [] { return FLK_FindNextFile_Card(0, g_search); }, -1, 3},
        {"FLK_FindFile_PCNVR", [] { return FLK_FindFile_PCNVR(0, g_search); }, -1, 3},
        {"FLK_FindNextFile_PCNVR", [] { return FLK_FindNextFile_PCNVR(0, g_search); }, -1, 3},
        {"FLK_FindFileByEvent", [] { return FLK_FindFileByEvent(0, g_search); }, -1, 3},
        {"FLK_FindNextEvent", [] { return FLK_FindNextEvent(0, g_search); }, -1, 3},
        {"FLK_SmartSearch", [] { return FLK_SmartSearch(0, g_search); }, -1, 3},
        {"FLK_SearchNextInfo", [] { return FLK_SearchNextInfo(0, g_search); }, -1, 3},
        {"FLK_StopSearch", [] { return FLK_StopSearch(0); }, FALSE, 3},
        {"FLK_InquestFindFile", [] { return FLK_InquestFindFile(0); }, -1, 3},
        {"FLK_InquestFindFile_V30", [] { return FLK_InquestFindFile_V30(0, g_search); }, -1, 3},
        {"FLK_InquestFindNextFile", [] { return FLK_InquestFindNextFile(0, g_search); }, -1, 3},
        {"FLK_InquestFindClose", [] { return FLK_InquestFindClose(0); }, FALSE, 3},
        {"FLK_FindIpSanDirectory", [] { return FLK_FindIpSanDirectory(0, g_search); }, -1, 3},
        {"FLK_FindNextDirectory", [] { return FLK_FindNextDirectory(0, g_search); }, -1, 3},
        {"FLK_FindDirectoryClose", [] { return FLK_FindDirectoryClose(0); }, FALSE, 3},
        {"FLK_FindPicture", [] { return FLK_FindPicture(0, g_search); }, -1, 3},
        {"FLK_FindNextPicture", [] { return FLK_FindNextPicture(0, g_search); }, -1, 3},
        {"FLK_CloseFindPicture", [] { return FLK_CloseFindPicture(0); }, FALSE, 3},
        {"FLK_FindRecordLabel", [] { return FLK_FindRecordLabel(0, g_search); }, -1, 3},
        {"FLK_FindNextLabel", [] { return FLK_FindNextLabel(0, g_search); }, -1, 3},
        {"FLK_StopFindLabel", [] { return FLK_StopFindLabel(0); }, FALSE, 3},
        {"FLK_FindBlackList", [] { return FLK_FindBlackList(0, g_search); }, -1, 3},
        {"FLK_FindNextBlackList", [] { return FLK_FindNextBlackList(0, g_search); }, -1, 3},
        {"FLK_FindBlackListClose", [] { return FLK_FindBlackListClose(0); }, FALSE, 3},
        {"FLK_FindSnapPicture", [] { return FLK_FindSnapPicture(0, g_search); }, -1, 3},
        {"FLK_AdvanceFindSnapPicture", [] { return FLK_AdvanceFindSnapPicture(0, g_search); }, -1, 3},
        {"FLK_FindNextSnapPic", [] { return FLK_FindNextSnapPic(0, g_search); }, -1, 3},
        {"FLK_FindSnapPicClose", [] { return FLK_FindSnapPicClose(0); }, FALSE, 3},
        {"FLK_FindFaceMatchAlarm", [] { return FLK_FindFaceMatchAlarm(0, g_search); }, -1, 3},
        {"FLK_FindNextFaceMatchAlarm", [] { return FLK_FindNextFaceMatchAlarm(0, g_search); }, -1, 3},
        {"FLK_FindFaceMatchAlarmClose", [] { return FLK_FindFaceMatchAlarmClose(0); }, FALSE, 3},
        {"FLK_FindClose", [] { return FLK_FindClose(0); }, FALSE, 3},
        {"FLK_FindClose_V30", [] { return FLK_FindClose_V30(0); }, FALSE, 3},
        {"FLK_FindClose_PCNVR", [] { return FLK_FindClose_PCNVR(0); }, FALSE, 3},
        {"FLK_FindDVRLog", [] { return FLK_FindDVRLog(0, 0, 0, 0, &g_time, &g_time); }, -1, 3},
        {"FLK_FindNextLog", [] { return FLK_FindNextLog(0, g_search); }, -1, 3},
        {"FLK_FindLogClose", [] { return FLK_FindLogClose(0); }, FALSE, 3},
        {"FLK_FindDVRLog_V30", [] { return FLK_FindDVRLog_V30(0, 0, 0, 0, &g_time, &g_time, 0); }, -1, 3},
        {"FLK_FindNextLog_V30", [] { return FLK_FindNextLog_V30(0, g_search); }, -1, 3},
        {"FLK_FindLogClose_V30", [] { return FLK_FindLogClose_V30(0); }, FALSE, 3},
        {"FLK_FindDVRLog_Matrix", [] { return FLK_FindDVRLog_Matrix(0, 0, 0, 0, g_search, &g_time, &g_time); }, -1, 3},
        {"FLK_FindNextLog_MATRIX", [] { return FLK_FindNextLog_MATRIX(0, g_search); }, -1, 3},
        {"FLK_FindPDCInfo", [] { return FLK_FindPDCInfo(0, 1, &g_time, &g_time); }, -1, 3},
        {"FLK_FindNextPDCInfo", [] { return FLK_FindNextPDCInfo(0, g_search); }, -1, 3},
        {"FLK_FindPDCClose", [] { return FLK_FindPDCClose(0); }, FALSE, 3},
        {"FLK_FindAlarmHostLog", [] { return FLK_FindAlarmHostLog(0, 0, g_search); }, -1, 3},
        {"FLK_FindAlarmHostLogClose", [] { return FLK_FindAlarmHostLogClose(0); }, FALSE, 3},
        {"FLK_StartRemoteConfig", [] { return FLK_StartRemoteConfig(0, 6204, nullptr, 0, nullptr, nullptr); }, -1, 3},
        {"FLK_GetNextRemoteConfig", [] { return FLK_GetNextRemoteConfig(0, g_search, 16); }, -1, 3},
        {"FLK_SendRemoteConfig", [] { return FLK_SendRemoteConfig(0, 0, reinterpret_cast<char*>(g_search), 4); },
         FALSE, 3},
        {"FLK_GetRemoteConfigState", [] { return FLK_GetRemoteConfigState(0, &g_longState); }, FALSE, 3},
        {"FLK_StopRemoteConfig", [] { return FLK_StopRemoteConfig(0); }, FALSE, 3},
        {"FLK_CloseLongCfgHandle", [] { return FLK_CloseLongCfgHandle(0); }, FALSE, 3},
        {"FLK_GetPicture", [] { return FLK_GetPicture(0, "p", "/tmp/never-written"); }, FALSE, 3},
        {"FLK_GetPicture_V30", [] { return FLK_GetPicture_V30(0, "p", nullptr, 0, &g_longState); }, FALSE, 3},
        {"FLK_RaidPullDiskStart", [] { return FLK_RaidPullDiskStart(0, 1, nullptr, nullptr); }, -1, 3},
        {"FLK_ScanRaidStart", [] { return FLK_ScanRaidStart(0, nullptr, nullptr); }, -1, 3},
        {"FLK_SetAccessCameraInfo", [] { return FLK_SetAccessCameraInfo(0, 1, g_search, nullptr, nullptr); }, -1, 3},
        {"FLK_GetVehicleGpsInfo", [] { return FLK_GetVehicleGpsInfo(0, g_search, nullptr, nullptr); }, -1, 3},
        {"FLK_AddBlackList", [] { return FLK_AddBlackList(0, 1, nullptr); }, FALSE, 3},
        {"FLK_UpdateBlackList", [] { return FLK_UpdateBlackList(0, 1, nullptr); }, FALSE, 3},
        {"FLK_GetBlackListPicture", [] { return FLK_GetBlackListPicture(0, 1, nullptr); }, FALSE, 3},
        {"FLK_DelBlackList", [] { return FLK_DelBlackList(0, 1, 2); }, FALSE, 3},
        {"FLK_GetFaceMatchPic", [] { return FLK_GetFaceMatchPic(0, g_search, nullptr); }, FALSE, 3},
        {"FLK_FindMatchPicture", [] { return FLK_FindMatchPicture(0, g_search, nullptr); }, FALSE, 3},
        {"FLK_FindBackgroundPic",
         [] { return FLK_FindBackgroundPic(0, 1, reinterpret_cast<char*>(g_search), &g_longState); }, FALSE, 3},
        {"FLK_AddFaceDBRecord", [] { return FLK_AddFaceDBRecord(0, 1, g_search); }, FALSE, 3},
        {"FLK_UpdateFaceDBRecord", [] { return FLK_UpdateFaceDBRecord(0, 1, g_search); }, FALSE, 3},
        {"FLK_DeleteFaceDBRecord", [] { return FLK_DeleteFaceDBRecord(0, 1, g_search); }, FALSE, 3},
        {"FLK_AddDataBase", [] { return FLK_AddDataBase(0, g_search); }, FALSE, 3},
        {"FLK_UpdateDataBase", [] { return FLK_UpdateDataBase(0, g_search); }, FALSE, 3},
        {"FLK_DeleteDataBase", [] { return FLK_DeleteDataBase(0, g_search); }, FALSE, 3},
        {"FLK_DeleteSnapDBRecord", [] { return FLK_DeleteSnapDBRecord(0, 1, g_search); }, FALSE, 3},
        {"FLK_InquireFaceDBRecord", [] { return FLK_InquireFaceDBRecord(0, g_search, nullptr, nullptr); }, -1, 3},
        {"FLK_SearchFaceDB", [] { return FLK_SearchFaceDB(0, g_search, nullptr, nullptr); }, -1, 3},
        {"FLK_InquireSnapDBRecord", [] { return FLK_InquireSnapDBRecord(0, 1, g_search, nullptr, nullptr); }, -1, 3},
        {"FLK_SearchSnapDB", [] { return FLK_SearchSnapDB(0, g_search, nullptr, nullptr); }, -1, 3},
        {"FLK_GetInquireFaceDBProgress", [] { return FLK_GetInquireFaceDBProgress(0, &g_longState); }, FALSE, 3},
        {"FLK_GetSearchFaceDBProgress", [] { return FLK_GetSearchFaceDBProgress(0, &g_longState); }, FALSE, 3},
        {"FLK_GetInquireSnapDBProgress", [] { return FLK_GetInquireSnapDBProgress(0, &g_longState); }, FALSE, 3},
        {"FLK_GetSearchSnapDBProgress", [] { return FLK_GetSearchSnapDBProgress(0, &g_longState); }, FALSE, 3},
        {"FLK_StopSearchDB", [] { return FLK_StopSearchDB(0); }, FALSE, 3},
        {"FLK_FindDataBase", [] { return FLK_FindDataBase(0, g_search); }, -1, 3},
        {"FLK_FindNextDataBase", [] { return FLK_FindNextDataBase(0, g_search); }, -1, 3},
        {"FLK_FindDataBaseClose", [] { return FLK_FindDataBaseClose(0); }, FALSE, 3},
        {"FLK_SetDVRMessage", [] { return FLK_SetDVRMessage(0, 0); }, FALSE, 3},
        {"FLK_SetExceptionCallBack_V30", [] { return FLK_SetExceptionCallBack_V30(0, 0, nullptr, nullptr); }, FALSE, 3},
        {"FLK_SetDVRMessCallBack", [] { return FLK_SetDVRMessCallBack(nullptr); }, FALSE, 3},
        {"FLK_SetDVRMessCallBack_EX", [] { return FLK_SetDVRMessCallBack_EX(nullptr); }, FALSE, 3},
        {"FLK_SetDVRMessCallBack_NEW", [] { return FLK_SetDVRMessCallBack_NEW(nullptr); }, FALSE, 3},
        {"FLK_SetDVRMessageCallBack", [] { return FLK_SetDVRMessageCallBack(nullptr, nullptr); }, FALSE, 3},
        {"FLK_SetDVRMessageCallBack_V30", [] { return FLK_SetDVRMessageCallBack_V30(nullptr, nullptr); }, FALSE, 3},
        {"FLK_SetRegisterCallBack", [] { return FLK_SetRegisterCallBack(nullptr, nullptr); }, FALSE, 3},
        {"FLK_SetPreviewResponseCallBack", [] { return FLK_SetPreviewResponseCallBack(nullptr, nullptr); }, FALSE, 3},
        {"FLK_SetPlaybackResponseCallBack", [] { return FLK_SetPlaybackResponseCallBack(nullptr, nullptr); }, FALSE, 3},
        {"FLK_SetVoiceResponseCallBack", [] { return FLK_SetVoiceResponseCallBack(nullptr, nullptr); }, FALSE, 3},
        {"FLK_SetAlarmSetupResponseCallBack", [] { return FLK_SetAlarmSetupResponseCallBack(nullptr, nullptr); }, FALSE,
         3},
        {"FLK_SetPicViewResponseCallBack", [] { return FLK_SetPicViewResponseCallBack(nullptr, nullptr); }, FALSE, 3},
        {"FLK_SetupAlarmChan", [] { return FLK_SetupAlarmChan(0); }, -1, 3},
        {"FLK_SetupAlarmChan_V30", [] { return FLK_SetupAlarmChan_V30(0); }, -1, 3},
        {"FLK_SetupAlarmChan_V41", [] { return FLK_SetupAlarmChan_V41(0, nullptr); }, -1, 3},
        {"FLK_CloseAlarmChan", [] { return FLK_CloseAlarmChan(0); }, FALSE, 3},
        {"FLK_CloseAlarmChan_V30", [] { return FLK_CloseAlarmChan_V30(0); }, FALSE, 3},
        {"FLK_StartListen", [] { return FLK_StartListen("127.0.0.1", 0); }, FALSE, 3},
        {"FLK_StopListen", [] { return FLK_StopListen(); }, FALSE, 3},
        {"FLK_StartListen_V30", [] { return FLK_StartListen_V30("127.0.0.1", 0, nullptr, nullptr); }, -1, 3},
        {"FLK_StopListen_V30", [] { return FLK_StopListen_V30(0); }, FALSE, 3},
        {"FLK_StartServer", [] { return FLK_StartServer("127.0.0.1", 0, 0); }, -1, 3},
        {"FLK_StopServer", [] { return FLK_StopServer(0); }, FALSE, 3},
        {"FLK_StartRecvNakedDataListen", [] { return FLK_StartRecvNakedDataListen(1, nullptr); }, -1, 3},
        {"FLK_StopRecvNakedDataListen", [] { return FLK_StopRecvNakedDataListen(0); }, FALSE, 3},
        {"FLK_SetNakedDataRecvCallBack", [] { return FLK_SetNakedDataRecvCallBack(0, nullptr, nullptr); }, FALSE, 3},
        {"FLK_StartVoiceCom", [] { return FLK_StartVoiceCom(0, nullptr, nullptr); }, -1, 3},
        {"FLK_StartVoiceCom_V30", [] { return FLK_StartVoiceCom_V30(0, 1, 0, nullptr, nullptr); }, -1, 3},
        {"FLK_StartVoiceCom_MR", [] { return FLK_StartVoiceCom_MR(0, nullptr, nullptr); }, -1, 3},
        {"FLK_StartVoiceCom_MR_V30", [] { return FLK_StartVoiceCom_MR_V30(0, 1, nullptr, nullptr); }, -1, 3},
        {"FLK_StopVoiceCom", [] { return FLK_StopVoiceCom(0); }, FALSE, 3},
        {"FLK_SetVoiceComClientVolume", [] { return FLK_SetVoiceComClientVolume(0, 1); }, FALSE, 3},
        {"FLK_VoiceComSendData", [] { return FLK_VoiceComSendData(0, g_code, 1); }, FALSE, 3},
        {"FLK_SetVoiceDataCallBack", [] { return FLK_SetVoiceDataCallBack(0, 0, nullptr, nullptr); }, FALSE, 3},
        {"FLK_GetCurrentAudioCompress", [] { return FLK_GetCurrentAudioCompress(0, g_code); }, FALSE, 3},
        {"FLK_ClientAudioStart", [] { return FLK_ClientAudioStart(); }, FALSE, 3},
        {"FLK_ClientAudioStart_V30", [] { return FLK_ClientAudioStart_V30(nullptr, nullptr); }, FALSE, 3},
        {"FLK_ClientAudioStop", [] { return FLK_ClientAudioStop(); }, FALSE, 3},
        {"FLK_AddDVR", [] { return FLK_AddDVR(0); }, FALSE, 3},
        {"FLK_AddDVR_V30", [] { return FLK_AddDVR_V30(0, 1); }, -1, 3},
        {"FLK_DelDVR", [] { return FLK_DelDVR(0); }, FALSE, 3},
        {"FLK_DelDVR_V30", [] { return FLK_DelDVR_V30(0); }, FALSE, 3},
        {"FLK_EncodeG711Frame", [] { return FLK_EncodeG711Frame(1, g_search, g_search + 400); }, FALSE, 3},
        {"FLK_DecodeG711Frame", [] { return FLK_DecodeG711Frame(1, g_search, g_search + 400); }, FALSE, 3},
        {"FLK_InitG722Decoder", [] { return int64_t(FLK_InitG722Decoder(16000)); }, -1, 3},
        {"FLK_DecodeG722Frame", [] { return FLK_DecodeG722Frame(-1, g_search, g_search + 400); }, FALSE, 3},
        {"FLK_InitG722Encoder", [] { return int64_t(FLK_InitG722Encoder()); }, -1, 3},
        {"FLK_EncodeG722Frame", [] { return FLK_EncodeG722Frame(-1, g_search, g_search + 2000); }, FALSE, 3},
        {"FLK_InitG726Decoder", [] { return int64_t(FLK_InitG726Decoder(&g_codecHandle)); }, -1, 3},
        {"FLK_DecodeG726Frame", [] { return FLK_DecodeG726Frame(nullptr, g_search, g_search + 400, 1); }, FALSE, 3},
        {"FLK_InitG726Encoder", [] { return int64_t(FLK_InitG726Encoder(&g_codecHandle)); }, -1, 3},
        {"FLK_EncodeG726Frame", [] { return FLK_EncodeG726Frame(nullptr, g_search, g_search + 1000, 1); }, FALSE, 3},
        // The release functions do nothing before the start and leave the error as it was.
        {"FLK_ReleaseG722Decoder", [] { FLK_ReleaseG722Decoder(1); return int64_t(-1); }, -1, 3},
        {"FLK_ReleaseG722Encoder", [] { FLK_ReleaseG722Encoder(1); return int64_t(-1); }, -1, 3},
        {"FLK_ReleaseG726Decoder", [] { FLK_ReleaseG726Decoder(1); return int64_t(-1); }, -1, 3},
        {"FLK_ReleaseG726Encoder", [] { FLK_ReleaseG726Encoder(1); return int64_t(-1); }, -1, 3},
        {"FLK_PreviewRequest", [] { return FLK_PreviewRequest(0, 1, &g_pushPreview, &g_pushResult); }, FALSE, 3},
        {"FLK_PlaybackRequest", [] { return FLK_PlaybackRequest(0, &g_pushPlayback); }, FALSE, 3},
        {"FLK_VoiceRequest", [] { return FLK_VoiceRequest(0, &g_pushVoice); }, FALSE, 3},
        {"FLK_AlarmSetupRequest", [] { return FLK_AlarmSetupRequest(0, &g_pushAlarm); }, FALSE, 3},
        {"FLK_ClosePreview", [] { return FLK_ClosePreview(0, 1); }, FALSE, 3},
        {"FLK_ClosePlayBack", [] { return FLK_ClosePlayBack(0, 1); }, FALSE, 3},
        {"FLK_SetPushModeParam", [] { return FLK_SetPushModeParam(&g_pushMode); }, FALSE, 3},
        {"FLK_SpringJPEGPicture", [] { return FLK_SpringJPEGPicture(0, 1, &g_springJpeg); }, FALSE, 3},
        {"FLK_GetDialParam", [] { return FLK_GetDialParam(0, g_code, &g_dial); }, FALSE, 3},
        {"FLK_SetDialParam", [] { return FLK_SetDialParam(0, g_code, &g_dial); }, FALSE, 3},
        {"FLK_GetSmsListInfo", [] { return FLK_GetSmsListInfo(0, &g_smsTime, &g_smsTime, &g_smsList); }, FALSE, 3},
        {"FLK_GetSmsContent", [] { return FLK_GetSmsContent(0, 1, &g_sms); }, FALSE, 3},
        {"FLK_SendSms", [] { return FLK_SendSms(0, &g_sms); }, FALSE, 3},
        {"FLK_AlarmHostSetupAlarmChan", [] { return FLK_AlarmHostSetupAlarmChan(0, g_search); }, FALSE, 3},
        {"FLK_AlarmHostCloseAlarmChan", [] { return FLK_AlarmHostCloseAlarmChan(0, g_search); }, FALSE, 3},
        {"FLK_BypassAlarmChan", [] { return FLK_BypassAlarmChan(0, g_search); }, FALSE, 3},
        {"FLK_UnBypassAlarmChan", [] { return FLK_UnBypassAlarmChan(0, g_search); }, FALSE, 3},
        {"FLK_AlarmHostAssistantControl", [] { return FLK_AlarmHostAssistantControl(0, 1, 1, 1); }, FALSE, 3},
        {"FLK_SetAirCondition", [] { return FLK_SetAirCondition(0, 1, g_search); }, FALSE, 3},
        {"FLK_GetDeviceTypeList", [] { return FLK_GetDeviceTypeList(0, &g_hostList); }, FALSE, 3},
        {"FLK_GetDeviceProtoList", [] { return FLK_GetDeviceProtoList(0, 1, &g_hostList); }, FALSE, 3},
        {"FLK_GetBatteryVoltage", [] { return FLK_GetBatteryVoltage(0, &g_volts); }, FALSE, 3},
        {"FLK_SetAlarmDeviceUser", [] { return FLK_SetAlarmDeviceUser(0, 1, g_search); }, FALSE, 3},
        {"FLK_GetAlarmDeviceUser", [] { return FLK_GetAlarmDeviceUser(0, 1, g_search); }, FALSE, 3},
        {"FLK_SetKeyboardUser", [] { return FLK_SetKeyboardUser(0, 1, g_search); }, FALSE, 3},
        {"FLK_GetKeyboardUser", [] { return FLK_GetKeyboardUser(0, 1, g_search); }, FALSE, 3},
        {"FLK_SetOperateUser", [] { return FLK_SetOperateUser(0, 1, g_search); }, FALSE, 3},
        {"FLK_GetOperateUser", [] { return FLK_GetOperateUser(0, 1, g_search); }, FALSE, 3},
        {"FLK_SetAlarmHostOut", [] { return FLK_SetAlarmHostOut(0, 1, 1); }, FALSE, 3},
        {"FLK_MatrixAlarmOffMonitor", [] { return FLK_MatrixAlarmOffMonitor(0, 1, 1); }, FALSE, 3},
        {"FLK_ControlGateway", [] { return FLK_ControlGateway(0, 1, 1); }, FALSE, 3},
        {"FLK_AlarmHostSubSystemSetupAlarmChan", [] { return FLK_AlarmHostSubSystemSetupAlarmChan(0, 1); }, FALSE, 3},
        {"FLK_AlarmHostSubSystemCloseAlarmChan", [] { return FLK_AlarmHostSubSystemCloseAlarmChan(0, 1); }, FALSE, 3},
        {"FLK_AlarmHostArrayBypass", [] { return FLK_AlarmHostArrayBypass(0); }, FALSE, 3},
        {"FLK_AlarmHostArrayBypassResume", [] { return FLK_AlarmHostArrayBypassResume(0); }, FALSE, 3},
        {"FLK_AlarmHostGetReportMode", [] { return FLK_AlarmHostGetReportMode(0, g_search, 44); }, FALSE, 3},
        {"FLK_AlarmHostSetReportMode", [] { return FLK_AlarmHostSetReportMode(0, 1, g_search, 44); }, FALSE, 3},
        {"FLK_AlarmHostClearAlarm", [] { return FLK_AlarmHostClearAlarm(0, 1); }, FALSE, 3},
        // The decoder-device exports.
        {"FLK_StartDecode", [] { return FLK_StartDecode(0, 1, g_search); }, FALSE, 3},
        {"FLK_SetDecInfo", [] { return FLK_SetDecInfo(0, 1, g_search); }, FALSE, 3},
        {"FLK_GetDecInfo", [] { return FLK_GetDecInfo(0, 1, g_search); }, FALSE, 3},
        {"FLK_StartDecSpecialCon", [] { return FLK_StartDecSpecialCon(0, 1, g_search); }, FALSE, 3},
        {"FLK_StopDecSpecialCon", [] { return FLK_StopDecSpecialCon(0, 1, g_search); }, FALSE, 3},
        {"FLK_GetDecCurLinkStatus", [] { return FLK_GetDecCurLinkStatus(0, 1, g_search); }, FALSE, 3},
        {"FLK_MatrixGetDecChanStatus", [] { return FLK_MatrixGetDecChanStatus(0, 1, g_search); }, FALSE, 3},
        {"FLK_MatrixSetRemotePlay", [] { return FLK_MatrixSetRemotePlay(0, 1, g_search); }, FALSE, 3},
        {"FLK_MatrixSetRemotePlay_V41", [] { return FLK_MatrixSetRemotePlay_V41(0, 1, g_search); }, FALSE, 3},
        {"FLK_MatrixStartDynamic", [] { return FLK_MatrixStartDynamic(0, 1, g_search); }, FALSE, 3},
        {"FLK_MatrixStartDynamic_V30", [] { return FLK_MatrixStartDynamic_V30(0, 1, g_search); }, FALSE, 3},
        {"FLK_MatrixStartDynamic_EX", [] { return FLK_MatrixStartDynamic_EX(0, 1, g_search); }, FALSE, 3},
        {"FLK_MatrixStartDynamic_V41", [] { return FLK_MatrixStartDynamic_V41(0, 1, g_search); }, FALSE, 3},
        {"FLK_MatrixSetLoopDecChanInfo", [] { return FLK_MatrixSetLoopDecChanInfo(0, 1, g_search); }, FALSE, 3},
        {"FLK_MatrixGetLoopDecChanInfo", [] { return FLK_MatrixGetLoopDecChanInfo(0, 1, g_search); }, FALSE, 3},
        {"FLK_MatrixSetLoopDecChanInfo_V30", [] { return FLK_MatrixSetLoopDecChanInfo_V30(0, 1, g_search); }, FALSE, 3},
        {"FLK_MatrixGetLoopDecChanInfo_V30", [] { return FLK_MatrixGetLoopDecChanInfo_V30(0, 1, g_search); }, FALSE, 3},
        {"FLK_MatrixSetLoopDecChanInfo_EX", [] { return FLK_MatrixSetLoopDecChanInfo_EX(0, 1, g_search); }, FALSE, 3},
        {"FLK_MatrixGetLoopDecChanInfo_EX", [] { return FLK_MatrixGetLoopDecChanInfo_EX(0, 1, g_search); }, FALSE, 3},
        {"FLK_MatrixSetLoopDecChanInfo_V41", [] { return FLK_MatrixSetLoopDecChanInfo_V41(0, 1, g_search); }, FALSE, 3},
        {"FLK_MatrixGetLoopDecChanInfo_V41", [] { return FLK_MatrixGetLoopDecChanInfo_V41(0, 1, g_search); }, FALSE, 3},
        {"FLK_MatrixGetDecChanInfo", [] { return FLK_MatrixGetDecChanInfo(0, 1, g_search); }, FALSE, 3},
        {"FLK_MatrixGetDecChanInfo_V30", [] { return FLK_MatrixGetDecChanInfo_V30(0, 1, g_search); }, FALSE, 3},
        {"FLK_MatrixGetDecChanInfo_V41", [] { return FLK_MatrixGetDecChanInfo_V41(0, 1, g_search); }, FALSE, 3},
        {"FLK_StopDecode", [] { return FLK_StopDecode(0, 1); }, FALSE, 3},
        {"FLK_GetDecoderState", [] { return FLK_GetDecoderState(0, 1, (FLK_DECODER_STATE*)g_search); }, FALSE, 3},
        {"FLK_SetDecTransPort", [] { return FLK_SetDecTransPort(0, g_search); }, FALSE, 3},
        {"FLK_GetDecTransPort", [] { return FLK_GetDecTransPort(0, g_search); }, FALSE, 3},
        {"FLK_MatrixSetTranInfo", [] { return FLK_MatrixSetTranInfo(0, g_search); }, FALSE, 3},
        {"FLK_MatrixGetTranInfo", [] { return FLK_MatrixGetTranInfo(0, g_search); }, FALSE, 3},
        {"FLK_MatrixSetTranInfo_V30", [] { return FLK_MatrixSetTranInfo_V30(0, g_search); }, FALSE, 3},
        {"FLK_MatrixGetTranInfo_V30", [] { return FLK_MatrixGetTranInfo_V30(0, g_search); }, FALSE, 3},
        {"FLK_DecPlayBackCtrl", [] { return FLK_DecPlayBackCtrl(0, 1, 1, 0, &g_longState, g_search); }, FALSE, 3},
        {"FLK_DecCtrlDec", [] { return FLK_DecCtrlDec(0, 1, 1); }, FALSE, 3},
        {"FLK_DecCtrlScreen", [] { return FLK_DecCtrlScreen(0, 1, 1); }, FALSE, 3},
        {"FLK_MatrixSetDecChanEnable", [] { return FLK_MatrixSetDecChanEnable(0, 1, 1); }, FALSE, 3},
        {"FLK_MatrixSetVideoStandard", [] { return FLK_MatrixSetVideoStandard(0, 1, 1); }, FALSE, 3},
        {"FLK_MatrixSetLoopDecChanEnable", [] { return FLK_MatrixSetLoopDecChanEnable(0, 1, 1); }, FALSE, 3},
        {"FLK_MatrixGetDecChanEnable", [] { return FLK_MatrixGetDecChanEnable(0, 1, &g_longState); }, FALSE, 3},
        {"FLK_MatrixGetVideoStandard", [] { return FLK_MatrixGetVideoStandard(0, 1, &g_longState); }, FALSE, 3},
        {"FLK_MatrixGetLoopDecChanEnable", [] { return FLK_MatrixGetLoopDecChanEnable(0, 1, &g_longState); }, FALSE, 3},
        {"FLK_MatrixGetLoopDecEnable", [] { return FLK_MatrixGetLoopDecEnable(0, &g_longState); }, FALSE, 3},
        {"FLK_MatrixGetDecChanCfg", [] { return FLK_MatrixGetDecChanCfg(0, 1, (FLK_DECCHAN_CFG*)g_search); }, FALSE, 3},
        {"FLK_MatrixSetDecChanCfg", [] { return FLK_MatrixSetDecChanCfg(0, 1, (FLK_DECCHAN_CFG*)g_search); }, FALSE, 3},
        {"FLK_MatrixPicAdjust", [] { return FLK_MatrixPicAdjust(0, 1, 1, 1); }, FALSE, 3},
        {"FLK_MatrixSetRemotePlayControl", [] { return FLK_MatrixSetRemotePlayControl(0, 1, 1, 0, &g_longState); }, FALSE, 3},
        {"FLK_MatrixGetRemotePlayStatus", [] { return FLK_MatrixGetRemotePlayStatus(0, 1, (FLK_REMOTE_PLAY_STATUS*)g_search); }, FALSE, 3},
        {"FLK_MatrixStopDynamic", [] { return FLK_MatrixStopDynamic(0, 1); }, FALSE, 3},
        {"FLK_MatrixStartPassiveDecode", [] { return FLK_MatrixStartPassiveDecode(0, 1, (FLK_PASSIVE_LINK_PARAM*)g_search); }, -1, 3},
        {"FLK_MatrixSendData", [] { return FLK_MatrixSendData(0, (char*)g_search, 10); }, FALSE, 3},
        {"FLK_MatrixGetPassiveDecodeStatus", [] { return FLK_MatrixGetPassiveDecodeStatus(0); }, -1, 3},
        {"FLK_MatrixStopPassiveDecode", [] { return FLK_MatrixStopPassiveDecode(0); }, FALSE, 3},
        {"FLK_MatrixPassiveDecodeControl", [] { return FLK_MatrixPassiveDecodeControl(0, 1, (FLK_PASSIVE_CTRL_PARAM*)g_search); }, FALSE, 3},
        {"FLK_StartPassiveTransCode", [] { return FLK_StartPassiveTransCode(0, (FLK_STREAM_INFO*)g_search, g_search, (FLK_PASSIVE_TRANS_PARAM*)g_search, nullptr, nullptr); }, -1, 3},
        {"FLK_TransCodeInputData", [] { return FLK_TransCodeInputData(0, (char*)g_search, 10); }, FALSE, 3},
        {"FLK_StopPassiveTransCode", [] { return FLK_StopPassiveTransCode(0); }, FALSE, 3},
        {"FLK_GetPassiveTransChanNum", [] { return FLK_GetPassiveTransChanNum(0); }, -1, 3},
        // The decoder, matrix, video-wall and video-platform exports.
        {"FLK_MatrixGetDeviceStatus", [] { return FLK_MatrixGetDeviceStatus(0, reinterpret_cast<FLK_MATRIX_DEVICE_STATUS*>(g_matrix)); }, FALSE, 3},
        {"FLK_MatrixGetDeviceStatus_V41", [] { return FLK_MatrixGetDeviceStatus_V41(0, reinterpret_cast<FLK_MATRIX_DEVICE_STATUS_V41*>(g_matrix)); }, FALSE, 3},
        {"FLK_MatrixGetDisplayCfg", [] { return FLK_MatrixGetDisplayCfg(0, 1, reinterpret_cast<FLK_MATRIX_DISPLAY_CFG*>(g_matrix)); }, FALSE, 3},
        {"FLK_MatrixSetDisplayCfg", [] { return FLK_MatrixSetDisplayCfg(0, 1, reinterpret_cast<FLK_MATRIX_DISPLAY_CFG*>(g_matrix)); }, FALSE, 3},
        {"FLK_MatrixGetDisplayCfg_V40", [] { return FLK_MatrixGetDisplayCfg_V40(0, 1, reinterpret_cast<FLK_MATRIX_DISPLAY_CFG_V40*>(g_matrix)); }, FALSE, 3},
        {"FLK_MatrixSetDisplayCfg_V40", [] { return FLK_MatrixSetDisplayCfg_V40(0, 1, reinterpret_cast<FLK_MATRIX_DISPLAY_CFG_V40*>(g_matrix)); }, FALSE, 3},
        {"FLK_MatrixGetDisplayCfg_V41", [] { return FLK_MatrixGetDisplayCfg_V41(0, 1, reinterpret_cast<FLK_MATRIX_DISPLAY_CFG_V41*>(g_matrix)); }, FALSE, 3},
        {"FLK_MatrixSetDisplayCfg_V41", [] { return FLK_MatrixSetDisplayCfg_V41(0, 1, reinterpret_cast<FLK_MATRIX_DISPLAY_CFG_V41*>(g_matrix)); }, FALSE, 3},
        {"FLK_MatrixDiaplayControl", [] { return FLK_MatrixDiaplayControl(0, 1, 1, 1); }, FALSE, 3},
        {"FLK_ScreenZoomIn", [] { return FLK_ScreenZoomIn(0, reinterpret_cast<FLK_MATRIX_ZOOM*>(g_matrix)); }, FALSE, 3},
        {"FLK_MatrixGetSceneCfg", [] { return FLK_MatrixGetSceneCfg(0, 1, reinterpret_cast<FLK_MATRIX_SCENE_CFG*>(g_matrix)); }, FALSE, 3},
        {"FLK_MatrixSetSceneCfg", [] { return FLK_MatrixSetSceneCfg(0, 1, reinterpret_cast<FLK_MATRIX_SCENE_CFG*>(g_matrix)); }, FALSE, 3},
        {"FLK_MatrixSceneControl", [] { return FLK_MatrixSceneControl(0, 1, 1, 1); }, FALSE, 3},
        {"FLK_MatrixGetCurrentSceneMode", [] { return FLK_MatrixGetCurrentSceneMode(0, reinterpret_cast<uint32_t*>(g_matrix)); }, FALSE, 3},
        {"FLK_MatrixGetAllCameraInfo", [] { return FLK_MatrixGetAllCameraInfo(0, reinterpret_cast<FLK_MATRIX_LIST*>(g_matrix)); }, FALSE, 3},
        {"FLK_MatrixGetAllMonitorInfo", [] { return FLK_MatrixGetAllMonitorInfo(0, reinterpret_cast<FLK_MATRIX_LIST*>(g_matrix)); }, FALSE, 3},
        {"FLK_MatrixGetAllMatrixInfo", [] { return FLK_MatrixGetAllMatrixInfo(0, reinterpret_cast<FLK_MATRIX_LIST*>(g_matrix)); }, FALSE, 3},
        {"FLK_MatrixGetAllTrunkInfo", [] { return FLK_MatrixGetAllTrunkInfo(0, reinterpret_cast<FLK_MATRIX_LIST*>(g_matrix)); }, FALSE, 3},
        {"FLK_GetCameraListInfo", [] { return FLK_GetCameraListInfo(0, 1, 1, reinterpret_cast<FLK_MATRIX_LIST*>(g_matrix)); }, FALSE, 3},
        {"FLK_GetMonitorListInfo", [] { return FLK_GetMonitorListInfo(0, 1, 1, reinterpret_cast<FLK_MATRIX_LIST*>(g_matrix)); }, FALSE, 3},
        {"FLK_GetTrunkListInfo", [] { return FLK_GetTrunkListInfo(0, 1, 1, reinterpret_cast<FLK_MATRIX_LIST*>(g_matrix), reinterpret_cast<uint32_t*>(g_matrix)); }, FALSE, 3},
        {"FLK_MatrixGetSingleCameraInfo", [] { return FLK_MatrixGetSingleCameraInfo(0, 1, g_matrix); }, FALSE, 3},
        {"FLK_MatrixAddCamera", [] { return FLK_MatrixAddCamera(0, 1, g_matrix, 1); }, FALSE, 3},
        {"FLK_MatrixModCameraInfo", [] { return FLK_MatrixModCameraInfo(0, g_matrix); }, FALSE, 3},
        {"FLK_MatrixDelCamera", [] { return FLK_MatrixDelCamera(0, 1); }, FALSE, 3},
        {"FLK_MatrixGetSingleMonitorInfo", [] { return FLK_MatrixGetSingleMonitorInfo(0, 1, g_matrix); }, FALSE, 3},
        {"FLK_MatrixAddMonitor", [] { return FLK_MatrixAddMonitor(0, 1, g_matrix, 1); }, FALSE, 3},
        {"FLK_MatrixModMonitorInfo", [] { return FLK_MatrixModMonitorInfo(0, g_matrix); }, FALSE, 3},
        {"FLK_MatrixDelMonitor", [] { return FLK_MatrixDelMonitor(0, 1); }, FALSE, 3},
        {"FLK_GetSingleMatrixInfo", [] { return FLK_GetSingleMatrixInfo(0, 1, g_matrix); }, FALSE, 3},
        {"FLK_AddMatrix", [] { return FLK_AddMatrix(0, g_matrix); }, FALSE, 3},
        {"FLK_ModMatrixInfo", [] { return FLK_ModMatrixInfo(0, g_matrix); }, FALSE, 3},
        {"FLK_DelMatrix", [] { return FLK_DelMatrix(0, 1); }, FALSE, 3},
        {"FLK_MatrixGetUartParam", [] { return FLK_MatrixGetUartParam(0, 1, g_matrix); }, FALSE, 3},
        {"FLK_MatrixSetUartParam", [] { return FLK_MatrixSetUartParam(0, 1, g_matrix); }, FALSE, 3},
        {"FLK_MatrixGetUserInfo", [] { return FLK_MatrixGetUserInfo(0, 1, g_matrix); }, FALSE, 3},
        {"FLK_MatrixAddUser", [] { return FLK_MatrixAddUser(0, 1, g_matrix); }, FALSE, 3},
        {"FLK_MatrixModUserInfo", [] { return FLK_MatrixModUserInfo(0, 1, g_matrix); }, FALSE, 3},
        {"FLK_MatrixDelUser", [] { return FLK_MatrixDelUser(0, 1); }, FALSE, 3},
        {"FLK_MatrixGetResourceInfo", [] { return FLK_MatrixGetResourceInfo(0, 1, g_matrix); }, FALSE, 3},
        {"FLK_MatrixAddResourceInfo", [] { return FLK_MatrixAddResourceInfo(0, 1, g_matrix); }, FALSE, 3},
        {"FLK_MatrixModResourceInfo", [] { return FLK_MatrixModResourceInfo(0, 1, g_matrix); }, FALSE, 3},
        {"FLK_MatrixDelResourceInfo", [] { return FLK_MatrixDelResourceInfo(0, 1); }, FALSE, 3},
        {"FLK_MatrixGetUserGroupInfo", [] { return FLK_MatrixGetUserGroupInfo(0, 1, g_matrix); }, FALSE, 3},
        {"FLK_MatrixAddUserGroupInfo", [] { return FLK_MatrixAddUserGroupInfo(0, 1, g_matrix); }, FALSE, 3},
        {"FLK_MatrixModUserGroupInfo", [] { return FLK_MatrixModUserGroupInfo(0, 1, g_matrix); }, FALSE, 3},
        {"FLK_MatrixDelUserGroup", [] { return FLK_MatrixDelUserGroup(0, 1); }, FALSE, 3},
        {"FLK_MatrixGetTrunkInfo", [] { return FLK_MatrixGetTrunkInfo(0, 1, g_matrix); }, FALSE, 3},
        {"FLK_MatrixAddTrunk", [] { return FLK_MatrixAddTrunk(0, g_matrix); }, FALSE, 3},
        {"FLK_MatrixModTrunkInfo", [] { return FLK_MatrixModTrunkInfo(0, g_matrix); }, FALSE, 3},
        {"FLK_MatrixTrunkCtrl", [] { return FLK_MatrixTrunkCtrl(0, 1, 1); }, FALSE, 3},
        {"FLK_MatrixTrunkStatusQuery", [] { return FLK_MatrixTrunkStatusQuery(0, 1, reinterpret_cast<uint8_t*>(g_matrix)); }, FALSE, 3},
        {"FLK_GetAllValidWinInfo", [] { return FLK_GetAllValidWinInfo(0, reinterpret_cast<FLK_VCS_LIST*>(g_matrix)); }, FALSE, 3},
        {"FLK_ScreenWinCtrl", [] { return FLK_ScreenWinCtrl(0, 1, 1, g_matrix); }, FALSE, 3},
        {"FLK_GetScreenInputStatus", [] { return FLK_GetScreenInputStatus(0, reinterpret_cast<FLK_VCS_LIST*>(g_matrix)); }, FALSE, 3},
        {"FLK_PicControl", [] { return FLK_PicControl(0, 1, 1, 1); }, FALSE, 3},
        {"FLK_ScreenCtrl", [] { return FLK_ScreenCtrl(0, 1, g_matrix); }, FALSE, 3},
        {"FLK_GetInputSignalList", [] { return FLK_GetInputSignalList(0, 1, reinterpret_cast<FLK_VCS_LIST_EX*>(g_matrix)); }, FALSE, 3},
        {"FLK_GetPlanList", [] { return FLK_GetPlanList(0, 1, reinterpret_cast<FLK_VCS_LIST_EX*>(g_matrix)); }, FALSE, 3},
        {"FLK_GetDevList", [] { return FLK_GetDevList(0, reinterpret_cast<FLK_VCS_DEV_LIST*>(g_matrix)); }, FALSE, 3},
        {"FLK_GetScreenList", [] { return FLK_GetScreenList(0, reinterpret_cast<FLK_VCS_LIST*>(g_matrix)); }, FALSE, 3},
        {"FLK_SetScreenRelation", [] { return FLK_SetScreenRelation(0, g_matrix); }, FALSE, 3},
        {"FLK_TextShowCtrl", [] { return FLK_TextShowCtrl(0, 1, g_matrix); }, FALSE, 3},
        {"FLK_AddNetSignal", [] { return FLK_AddNetSignal(0, g_matrix, g_matrix, 1); }, FALSE, 3},
        {"FLK_UploadLogo", [] { return FLK_UploadLogo(0, 1, reinterpret_cast<FLK_MATRIX_LOGO*>(g_matrix), reinterpret_cast<char*>(g_matrix)); }, FALSE, 3},
        {"FLK_UploadLogo_NEW", [] { return FLK_UploadLogo_NEW(0, 1, reinterpret_cast<FLK_MATRIX_LOGO_V2*>(g_matrix), reinterpret_cast<char*>(g_matrix)); }, FALSE, 3},
        {"FLK_LogoSwitch", [] { return FLK_LogoSwitch(0, 1, 1); }, FALSE, 3},
        {"FLK_GetPTZProtocol_Ex", [] { return FLK_GetPTZProtocol_Ex(0, 1, reinterpret_cast<FLK_PTZ_PROTOCOL_LIST*>(g_matrix)); }, FALSE, 3},
        {"FLK_MatrixGetSubSystemInfo", [] { return FLK_MatrixGetSubSystemInfo(0, g_matrix); }, FALSE, 3},
        {"FLK_MatrixSetSubSystemInfo", [] { return FLK_MatrixSetSubSystemInfo(0, g_matrix); }, FALSE, 3},
        {"FLK_MatrixGetSubSystemInfo_V40", [] { return FLK_MatrixGetSubSystemInfo_V40(0, g_matrix); }, FALSE, 3},
        {"FLK_MatrixSetSubSystemInfo_V40", [] { return FLK_MatrixSetSubSystemInfo_V40(0, g_matrix); }, FALSE, 3},
        {"FLK_MatrixGetSubDecSystemJoinInfo", [] { return FLK_MatrixGetSubDecSystemJoinInfo(0, g_matrix); }, FALSE, 3},
        {"FLK_MatrixGetSubDecSystemJoinInfo_V40", [] { return FLK_MatrixGetSubDecSystemJoinInfo_V40(0, g_matrix); }, FALSE, 3},
        {"FLK_MatrixGetSubDecSystemJoinInfo_V41", [] { return FLK_MatrixGetSubDecSystemJoinInfo_V41(0, g_matrix); }, FALSE, 3},
        {"FLK_MatrixSetLoopPlanArray", [] { return FLK_MatrixSetLoopPlanArray(0, 1, g_matrix); }, FALSE, 3},
        {"FLK_MatrixGetLoopPlanArray", [] { return FLK_MatrixGetLoopPlanArray(0, 1, g_matrix); }, FALSE, 3},
        {"FLK_MatrixStartDynamicAssociateDecode", [] { return FLK_MatrixStartDynamicAssociateDecode(0, 1, g_matrix); }, FALSE, 3},
        {"FLK_MatrixSetCodeSplitter", [] { return FLK_MatrixSetCodeSplitter(0, 1, g_matrix); }, FALSE, 3},
        {"FLK_MatrixGetCodeSplitter", [] { return FLK_MatrixGetCodeSplitter(0, 1, g_matrix); }, FALSE, 3},
        {"FLK_SetCodeSplitterAssociate", [] { return FLK_SetCodeSplitterAssociate(0, 1, 1, g_matrix); }, FALSE, 3},
        {"FLK_GetCodeSplitterAssociate", [] { return FLK_GetCodeSplitterAssociate(0, 1, 1, g_matrix); }, FALSE, 3},
        {"FLK_MatrixSetAlarmShowMode", [] { return FLK_MatrixSetAlarmShowMode(0, g_matrix); }, FALSE, 3},
        {"FLK_MatrixGetAlarmShowMode", [] { return FLK_MatrixGetAlarmShowMode(0, g_matrix); }, FALSE, 3},
        {"FLK_MatrixAlarmShowControl", [] { return FLK_MatrixAlarmShowControl(0, 1, 1); }, FALSE, 3},
        {"FLK_MatrixAlarmTurn", [] { return FLK_MatrixAlarmTurn(0, 1, 1); }, FALSE, 3},
        {"FLK_GetUnitedMatrixInfo", [] { return FLK_GetUnitedMatrixInfo(0, g_matrix); }, FALSE, 3},
        {"FLK_MatrixGetUnitedMatrixInfo", [] { return FLK_MatrixGetUnitedMatrixInfo(0, g_matrix); }, FALSE, 3},
        {"FLK_MatrixSetUnitedMatrixInfo", [] { return FLK_MatrixSetUnitedMatrixInfo(0, g_matrix); }, FALSE, 3},
        {"FLK_MatrixSpanSwitch", [] { return FLK_MatrixSpanSwitch(0, 1, g_matrix); }, FALSE, 3},
        {"FLK_MatrixStartSwitch", [] { return FLK_MatrixStartSwitch(0, g_matrix); }, FALSE, 3},
        {"FLK_AlarmJoinedRecord", [] { return FLK_AlarmJoinedRecord(0, 1, 1, 1, 1); }, FALSE, 3},
        {"FLK_GetGlobalNum", [] { return FLK_GetGlobalNum(0, reinterpret_cast<uint32_t*>(g_matrix), reinterpret_cast<uint32_t*>(g_matrix)); }, FALSE, 3},
        {"FLK_MatrixGetEncodeJoint", [] { return FLK_MatrixGetEncodeJoint(0, 1, g_matrix); }, FALSE, 3},
        {"FLK_MatrixSetConfigFile", [] { return FLK_MatrixSetConfigFile(0, reinterpret_cast<FLK_MATRIX_CONFIG_FILE_HEAD*>(g_matrix), reinterpret_cast<char*>(g_matrix), 1); }, FALSE, 3},
        {"FLK_MatrixGetConfigFile", [] { return FLK_MatrixGetConfigFile(0, reinterpret_cast<FLK_MATRIX_CONFIG_FILE_HEAD*>(g_matrix), reinterpret_cast<char*>(g_matrix), 1, reinterpret_cast<uint32_t*>(g_matrix)); }, FALSE, 3},
        // The device jobs.
        {"FLK_FormatDisk", [] { return FLK_FormatDisk(0, 1); }, -1, 3},
        {"FLK_GetFormatProgress", [] { return FLK_GetFormatProgress(0, &g_jobInts[0], &g_jobInts[1], &g_jobInts[2]); },
         FALSE, 3},
        {"FLK_CloseFormatHandle", [] { return FLK_CloseFormatHandle(0); }, FALSE, 3},
        {"FLK_Upgrade", [] { return FLK_Upgrade(0, "x.bin"); }, -1, 3},
        {"FLK_AdapterUpgrade", [] { return FLK_AdapterUpgrade(0, "x.bin"); }, -1, 3},
        {"FLK_VcalibUpgrade", [] { return FLK_VcalibUpgrade(0, 1, "x.bin"); }, -1, 3},
        {"FLK_OpticalUpgrade", [] { return FLK_OpticalUpgrade(0, "x.bin", g_job); }, -1, 3},
        {"FLK_GetUpgradeState", [] { return FLK_GetUpgradeState(0); }, -1, 3},
        {"FLK_GetUpgradeProgress", [] { return FLK_GetUpgradeProgress(0); }, -1, 3},
        {"FLK_GetUpgradeStep", [] { return FLK_GetUpgradeStep(0, &g_jobInts[0]); }, -1, 3},
        {"FLK_CloseUpgradeHandle", [] { return FLK_CloseUpgradeHandle(0); }, FALSE, 3},
        {"FLK_SetNetworkEnvironment", [] { return FLK_SetNetworkEnvironment(0); }, FALSE, 3},
        {"FLK_SerialStart", [] { return FLK_SerialStart(0, 1, nullptr, nullptr); }, -1, 3},
        {"FLK_SerialSend", [] { return FLK_SerialSend(0, 1, reinterpret_cast<char*>(g_job), 4); }, FALSE, 3},
        {"FLK_SerialStop", [] { return FLK_SerialStop(0); }, FALSE, 3},
        {"FLK_AlarmHostSerialStart", [] { return FLK_AlarmHostSerialStart(0, 1, nullptr, nullptr); }, -1, 3},
        {"FLK_AlarmHostSerialSend", [] { return FLK_AlarmHostSerialSend(0, 1, reinterpret_cast<char*>(g_job), 4); },
         FALSE, 3},
        {"FLK_AlarmHostSerialStop", [] { return FLK_AlarmHostSerialStop(0); }, FALSE, 3},
        {"FLK_AlgoDebugStart", [] { return FLK_AlgoDebugStart(0, 1, nullptr, nullptr); }, -1, 3},
        {"FLK_AlgoDebugSend", [] { return FLK_AlgoDebugSend(0, 1, reinterpret_cast<char*>(g_job), 4); }, FALSE, 3},
        {"FLK_AlgoDebugStop", [] { return FLK_AlgoDebugStop(0); }, FALSE, 3},
        {"FLK_SendTo232Port", [] { return FLK_SendTo232Port(0, reinterpret_cast<char*>(g_job), 4); }, FALSE, 3},
        {"FLK_SendToSerialPort", [] { return FLK_SendToSerialPort(0, 1, 0, reinterpret_cast<char*>(g_job), 4); },
         FALSE, 3},
        {"FLK_StartT1Test", [] { return FLK_StartT1Test(0, reinterpret_cast<FLK_T1TEST_PARAM*>(g_job)); }, -1, 3},
        {"FLK_GetT1TestStatus", [] { return FLK_GetT1TestStatus(0, &g_jobInts[0]); }, FALSE, 3},
        {"FLK_StopTT1Test", [] { return FLK_StopTT1Test(0); }, FALSE, 3},
        {"FLK_UploadFile_V40", [] { return FLK_UploadFile_V40(0, 1, nullptr, 0, "x.bin", nullptr, 0); }, -1, 3},
        {"FLK_UploadFile", [] { return FLK_UploadFile(0, 1, nullptr, 0, "x.bin"); }, -1, 3},
        {"FLK_GetUploadState", [] { return FLK_GetUploadState(0, &g_jobWords[0]); }, -1, 3},
        {"FLK_UploadClose", [] { return FLK_UploadClose(0); }, FALSE, 3},
        {"FLK_StartDownload", [] { return FLK_StartDownload(0, 2, nullptr, 0, "x.bin"); }, -1, 3},
        {"FLK_GetDownloadState", [] { return FLK_GetDownloadState(0, &g_jobWords[0]); }, -1, 3},
        {"FLK_StopDownload", [] { return FLK_StopDownload(0); }, FALSE, 3},
        {"FLK_StartUploadAudio", [] { return FLK_StartUploadAudio(0, 1, 1, "x.wav"); }, -1, 3},
        {"FLK_StartDownloadAudio", [] { return FLK_StartDownloadAudio(0, 1, "x.wav"); }, -1, 3},
        {"FLK_GetAudioProgress", [] { return FLK_GetAudioProgress(0); }, -1, 3},
        {"FLK_StopAudioOperate", [] { return FLK_StopAudioOperate(0); }, FALSE, 3},
        {"FLK_AudioCtrl", [] { return FLK_AudioCtrl(0, 1, 2); }, FALSE, 3},
        {"FLK_StartUploadFile", [] { return FLK_StartUploadFile(0, reinterpret_cast<FLK_AUDIO_UPLOAD_PARAM*>(g_job)); },
         -1, 3},
        {"FLK_GetUploadFileProgress", [] { return FLK_GetUploadFileProgress(0); }, -1, 3},
        {"FLK_GetUploadFileState", [] { return FLK_GetUploadFileState(0); }, -1, 3},
        {"FLK_StopUploadFile", [] { return FLK_StopUploadFile(0); }, -1, 3},
        {"FLK_StartDownloadFile", [] {
             // The job buffer stands for the parameter record. Its content is not meant to matter,
             // since the row expects the start check to refuse the call.
             return FLK_StartDownloadFile(0, reinterpret_cast<FLK_AUDIO_DOWNLOAD_PARAM*>(g_job));
         },
         -1, 3},
        {"FLK_GetDownloadFileProgress", [] { return FLK_GetDownloadFileProgress(0); }, -1, 3},
        {"FLK_GetDownloadFileState", [] { return FLK_GetDownloadFileState(0); }, -1, 3},
        {"FLK_StopDownloadFile", [] { return FLK_StopDownloadFile(0); }, FALSE, 3},
        {"FLK_Backup", [] { return FLK_Backup(0, 2, g_job, 120); }, -1, 3},
        {"FLK_BackupByName", [] { return FLK_BackupByName(0, g_job); }, -1, 3},
        {"FLK_BackupByTime", [] { return FLK_BackupByTime(0, g_job); }, -1, 3},
        {"FLK_BackupPicture", [] { return FLK_BackupPicture(0, g_job); }, -1, 3},
        {"FLK_GetBackupProgress", [] { return FLK_GetBackupProgress(0, &g_jobWords[0]); }, FALSE, 3},
        {"FLK_StopBackup", [] { return FLK_StopBackup(0); }, FALSE, 3},
        {"FLK_StartEmailTest", [] { return FLK_StartEmailTest(0); }, -1, 3},
        {"FLK_GetEmailTestProgress", [] { return FLK_GetEmailTestProgress(0, &g_jobWords[0]); }, FALSE, 3},
        {"FLK_StopEmailTest", [] { return FLK_StopEmailTest(0); }, FALSE, 3},
        {"FLK_InquestGetCDRWScheme", [] { return FLK_InquestGetCDRWScheme(0, g_job); }, FALSE, 3},
        {"FLK_InquestSetCDRWScheme", [] { return FLK_InquestSetCDRWScheme(0, g_job); }, FALSE, 3},
        {"FLK_InquestDeleteFile", [] { return FLK_InquestDeleteFile(0, g_job); }, FALSE, 3},
        {"FLK_InquestCDWByFile", [] { return FLK_InquestCDWByFile(0, g_job); }, FALSE, 3},
        {"FLK_InquestStartCDW", [] { return FLK_InquestStartCDW(0, 1); }, FALSE, 3},
        {"FLK_InquestStopCDW", [] { return FLK_InquestStopCDW(0, 1); }, FALSE, 3},
        {"FLK_InquestGetCDWState", [] { return FLK_InquestGetCDWState(0, g_job); }, FALSE, 3},
        {"FLK_InquestGetPIPStatus", [] { return FLK_InquestGetPIPStatus(0, g_job); }, FALSE, 3},
        {"FLK_InquestSetPIPStatus", [] { return FLK_InquestSetPIPStatus(0, g_job); }, FALSE, 3},
        {"FLK_InquestCheckSecretKey", [] { return FLK_InquestCheckSecretKey(0, &g_jobWords[0]); }, FALSE, 3},
        {"FLK_InquestSetSecretKey", [] { return FLK_InquestSetSecretKey(0, g_job); }, FALSE, 3},
        {"FLK_InquestStreamEncrypt", [] { return FLK_InquestStreamEncrypt(0, 1, 1); }, FALSE, 3},
        {"FLK_InquestGetEncryptState", [] { return FLK_InquestGetEncryptState(0, 1, &g_jobWords[0]); }, FALSE, 3},
        {"FLK_InquestDeleteFile_V30", [] { return FLK_InquestDeleteFile_V30(0, g_job, g_job); }, FALSE, 3},
        {"FLK_InquestGetPIPStatus_V30", [] { return FLK_InquestGetPIPStatus_V30(0, g_job, g_job); }, FALSE, 3},
        {"FLK_InquestSetPIPStatus_V30", [] { return FLK_InquestSetPIPStatus_V30(0, g_job, g_job); }, FALSE, 3},
        {"FLK_InquestGetPIPStatus_V40", [] { return FLK_InquestGetPIPStatus_V40(0, g_job, g_job); }, FALSE, 3},
        {"FLK_InquestSetPIPStatus_V40", [] { return FLK_InquestSetPIPStatus_V40(0, g_job, g_job); }, FALSE, 3},
        {"FLK_InquestGetSystemInfo", [] { return FLK_InquestGetSystemInfo(0, g_job); }, FALSE, 3},
        {"FLK_InquestSetSystemInfo", [] { return FLK_InquestSetSystemInfo(0, g_job); }, FALSE, 3},
        {"FLK_InquestSendMessage", [] { return FLK_InquestSendMessage(0, g_job, g_job); }, FALSE, 3},
        {"FLK_InquestStartCDW_V30", [] { return FLK_InquestStartCDW_V30(0, g_job, 1); }, FALSE, 3},
        {"FLK_InquestStopCDW_V30", [] { return FLK_InquestStopCDW_V30(0, g_job, 1); }, FALSE, 3},
        {"FLK_InquestGetCDWState_V30", [] { return FLK_InquestGetCDWState_V30(0, g_job, g_job); }, FALSE, 3},
        {"FLK_InquestGetDeviceVersion", [] { return FLK_InquestGetDeviceVersion(0, g_job); }, FALSE, 3},
        {"FLK_SetSDKSecretKey", [] { return FLK_SetSDKSecretKey(0, "0123456789abcdef"); }, FALSE, 3},
        {"FLK_InquestUploadFile", [] { return FLK_InquestUploadFile(0, "x.bin"); }, -1, 3},
        {"FLK_InquestUploadFile_V30", [] { return FLK_InquestUploadFile_V30(0, g_job, "x.bin"); }, -1, 3},
        {"FLK_InquestUploadClose", [] { return FLK_InquestUploadClose(0); }, FALSE, 3},
        {"FLK_InquestGetUploadState", [] { return FLK_InquestGetUploadState(0, &g_jobWords[0]); }, -1, 3},
        {"FLK_InquestResumeEvent", [] { return FLK_InquestResumeEvent(0, g_job); }, -1, 3},
        {"FLK_InquestGetResumeProgress", [] { return FLK_InquestGetResumeProgress(0, &g_jobWords[0]); }, FALSE, 3},
        {"FLK_InquestStopResume", [] { return FLK_InquestStopResume(0); }, FALSE, 3},
        {"FLK_PicUpload", [] { return FLK_PicUpload(0, "x.jpg", reinterpret_cast<FLK_PICTURE_UPLOAD*>(g_job)); },
         -1, 3},
        {"FLK_GetPicUploadProgress", [] { return FLK_GetPicUploadProgress(0); }, -1, 3},
        {"FLK_GetPicUploadState", [] { return FLK_GetPicUploadState(0); }, -1, 3},
        {"FLK_CloseUploadHandle", [] { return FLK_CloseUploadHandle(0); }, FALSE, 3},
        {"FLK_StartScreenPic", [] { return FLK_StartScreenPic(0, 1, nullptr, nullptr); }, -1, 3},
        {"FLK_StopScreenPic", [] { return FLK_StopScreenPic(0); }, FALSE, 3},
        {"FLK_StartPicPreview", [] {
             // The last two pointers are null and the row still expects 3, so the missing start
             // must be reported ahead of any objection to them.
             return FLK_StartPicPreview(0, reinterpret_cast<FLK_PICTURE_PREVIEW*>(g_job), nullptr, nullptr);
         },
         -1, 3},
        {"FLK_SetPicViewDataCallBack", [] { return FLK_SetPicViewDataCallBack(0, nullptr, nullptr); }, FALSE, 3},
        {"FLK_PicViewRequest", [] { return FLK_PicViewRequest(0, reinterpret_cast<FLK_PIC_VIEW_REQUEST*>(g_job)); },
         FALSE, 3},
        {"FLK_StartUpgrade", [] {
             // As with the picture preview, null is passed for the last two pointers and the
             // answer must still be 3. FLK_StopUpgrade in the next row gets the same record.
             return FLK_StartUpgrade(0, reinterpret_cast<FLK_DVCS_UPGRADE*>(g_job), nullptr, nullptr);
         },
         -1, 3},
        {"FLK_StopUpgrade", [] { return FLK_StopUpgrade(0, reinterpret_cast<FLK_DVCS_UPGRADE*>(g_job), 0); }, FALSE, 3},
        {"FLK_StartNetworkFlowTest", [] { return FLK_StartNetworkFlowTest(0, g_job, nullptr, nullptr); }, -1, 3},
        {"FLK_StopNetworkFlowTest", [] { return FLK_StopNetworkFlowTest(0); }, FALSE, 3},
        {"FLK_ClientSetVideoEffect", [] { return FLK_ClientSetVideoEffect(0, 1, 1, 1, 1); }, FALSE, 3},
        {"FLK_ClientGetVideoEffect", [] {
             // Each output gets its own word, so the arguments are complete and only the missing
             // start can be the reason for the refusal. NullRows repeats the call with the last
             // pointer missing and expects 17.
             return FLK_ClientGetVideoEffect(0, &g_jobWords[0], &g_jobWords[1], &g_jobWords[2], &g_jobWords[3]);
         },
         FALSE, 3},
        {"FLK_SetVideoEffect", [] { return FLK_SetVideoEffect(0, 1, 1, 1, 1, 1); }, FALSE, 3},
        {"FLK_GetVideoEffect", [] { return FLK_GetVideoEffect(0, 1, &g_jobWords[0], nullptr, nullptr, nullptr); },
         FALSE, 3},
        {"FLK_CreateArray", [] { return FLK_CreateArray(0, g_job); }, FALSE, 3},
        {"FLK_MigrateArray", [] { return FLK_MigrateArray(0, g_job); }, FALSE, 3},
        {"FLK_RebuildArray", [] { return FLK_RebuildArray(0, g_job); }, FALSE, 3},
        {"FLK_DelArray", [] { return FLK_DelArray(0, 1); }, FALSE, 3},
        {"FLK_CalcArraySize", [] { return FLK_CalcArraySize(0, g_job, g_jobWords); }, FALSE, 3},
        {"FLK_GetArraySpaceAlloc", [] {
             // The buffer is written through this type only if the call succeeds, which the row
             // rules out; it was sized for the longest record of the job families.
             return FLK_GetArraySpaceAlloc(0, 1, reinterpret_cast<FLK_ARRAY_SPACE_ALLOC_INFO*>(g_job));
         },
         FALSE, 3},
        {"FLK_CreateVD", [] { return FLK_CreateVD(0, g_job); }, FALSE, 3},
        {"FLK_CreateVDEx", [] { return FLK_CreateVDEx(0, g_job); }, FALSE, 3},
        {"FLK_DelVD", [] { return FLK_DelVD(0, 1); }, FALSE, 3},
        {"FLK_RepairVD", [] { return FLK_RepairVD(0, 1); }, FALSE, 3},
        {"FLK_SetSpareDisk", [] { return FLK_SetSpareDisk(0, g_job); }, FALSE, 3},
        {"FLK_GetPDList", [] { return FLK_GetPDList(0, reinterpret_cast<FLK_PD_LIST*>(g_job)); }, FALSE, 3},
        {"FLK_GetArrayList", [] { return FLK_GetArrayList(0, reinterpret_cast<FLK_ARRAY_LIST*>(g_job)); }, FALSE, 3},
        {"FLK_GetVDList", [] { return FLK_GetVDList(0, reinterpret_cast<FLK_VD_LIST*>(g_job)); }, FALSE, 3},
        {"FLK_ExpandDisk", [] { return FLK_ExpandDisk(0, 1); }, -1, 3},
        {"FLK_GetExpandProgress", [] { return FLK_GetExpandProgress(0, &g_jobWords[0]); }, FALSE, 3},
        {"FLK_CloseExpandHandle", [] { return FLK_CloseExpandHandle(0); }, FALSE, 3},
        {"FLK_RaidFastConfig", [] { return FLK_RaidFastConfig(0, "fast"); }, -1, 3},
        {"FLK_FastConfigProcess", [] { return FLK_FastConfigProcess(0, &g_jobWords[0]); }, FALSE, 3},
        {"FLK_CloseFastConfig", [] { return FLK_CloseFastConfig(0); }, FALSE, 3},
        // The live-view records are checked before the start.
        {"FLK_RealPlay_V40 null request first", [] { return FLK_RealPlay_V40(0, nullptr, nullptr, nullptr); }, -1, 17},
        {"FLK_ZeroStartPlay null client first", [] { return FLK_ZeroStartPlay(0, nullptr, nullptr, nullptr, 0); }, -1,
         17},
        // The login texts are checked before the start.
        {"FLK_Login_V30 null address first", [&] { return FLK_Login_V30(nullptr, port, kUser, kPassword, nullptr); }, -1,
         17},
        {"FLK_Login long password first", [&] { return FLK_Login("127.0.0.2", port, kUser, "0123456789abcdefg", nullptr); },
         -1, 17},
    };
}

// Each pointer missing, once started: error 17 before any traffic.
std::vector<Row> NullRows()
{
    // The same binding as in HarmlessRows: the [&] lambdas must reach the global through a
    // reference, since they run after this function has returned.
    uint16_t& port = g_resolvePort;
    // These rows need a started library, because otherwise the start check would answer 3. In the
    // rows for one pointer the other arguments are usable, so the refusal can be traced to that
    // pointer. User 0 and handle 0 belong to nobody here, yet 17 is expected, so the argument
    // check must come before the lookup of the user or handle. Some rows test values: index 16 for
    // 16 addresses, 1017 bytes for the serial port, and types 5, 7 and 11. The row for kind 0
    // clears the first 4 bytes of g_job itself, so it does not depend on earlier use.
    return {
        {"FLK_GetSDKState", [] { return FLK_GetSDKState(nullptr); }, FALSE, 17},
        {"FLK_GetSDKAbility", [] { return FLK_GetSDKAbility(nullptr); }, FALSE, 17},
        {"FLK_LoadAdditionalLib", [] { return FLK_LoadAdditionalLib(0, nullptr); }, FALSE, 17},
        {"FLK_SetSDKLocalConfig", [] { return FLK_SetSDKLocalConfig(nullptr); }, FALSE, 17},
        {"FLK_GetSDKLocalConfig", [] { return FLK_GetSDKLocalConfig(nullptr); }, FALSE, 17},
        {"FLK_SetSDKLocalCfg", [] { return FLK_SetSDKLocalCfg(LOCAL_CFG_TYPE_KEEP_ALIVE, nullptr); }, FALSE, 17},
        {"FLK_GetSDKLocalCfg", [] { return FLK_GetSDKLocalCfg(LOCAL_CFG_TYPE_KEEP_ALIVE, nullptr); }, FALSE, 17},
        {"FLK_GetLocalIP", [] { return FLK_GetLocalIP(nullptr, nullptr, nullptr); }, FALSE, 17},
        {"FLK_GetLocalIPv6", [] { return FLK_GetLocalIPv6(nullptr, nullptr, nullptr); }, FALSE, 17},
        {"FLK_Login address", [&] { return FLK_Login(nullptr, port, kUser, kPassword, nullptr); }, -1, 17},
        {"FLK_Login user", [&] { return FLK_Login("127.0.0.2", port, nullptr, kPassword, nullptr); }, -1, 17},
        {"FLK_Login password", [&] { return FLK_Login("127.0.0.2", port, kUser, nullptr, nullptr); }, -1, 17},
        {"FLK_Login_V30 address", [&] { return FLK_Login_V30(nullptr, port, kUser, kPassword, nullptr); }, -1, 17},
        {"FLK_Login_V30 user", [&] { return FLK_Login_V30("127.0.0.2", port, nullptr, kPassword, nullptr); }, -1, 17},
        {"FLK_Login_V30 password", [&] { return FLK_Login_V30("127.0.0.2", port, kUser, nullptr, nullptr); }, -1, 17},
        {"FLK_Login_V40 record", [] { return FLK_Login_V40(nullptr, nullptr); }, -1, 17},
        {"FLK_Login_V40 callback", [] { return V40(1); }, -1, 17},
        {"FLK_GetDVRIPByResolveSvr server",
         [&] { return FLK_GetDVRIPByResolveSvr(nullptr, port, kName, 3, nullptr, 0, g_ipOut); }, FALSE, 17},
        {"FLK_GetDVRIPByResolveSvr address out",
         [&] { return FLK_GetDVRIPByResolveSvr("127.0.0.2", port, kName, 3, nullptr, 0, nullptr); }, FALSE, 17},
        {"FLK_GetDVRIPByResolveSvr name with a length",
         [&] { return FLK_GetDVRIPByResolveSvr("127.0.0.2", port, nullptr, 3, nullptr, 0, g_ipOut); }, FALSE, 17},
        {"FLK_GetDVRIPByResolveSvr serial with a length",
         [&] { return FLK_GetDVRIPByResolveSvr("127.0.0.2", port, kName, 3, nullptr, 4, g_ipOut); }, FALSE, 17},
        {"FLK_GetDVRIPByResolveSvr_EX port out",
         [&] { return FLK_GetDVRIPByResolveSvr_EX("127.0.0.2", port, kName, 3, nullptr, 0, g_ipOut, nullptr); }, FALSE,
         17},
        {"FLK_GetDVRIPByResolveSvr_EX both lengths 0",
         [&] { return FLK_GetDVRIPByResolveSvr_EX("127.0.0.2", port, kName, 0, kName, 0, g_ipOut, &g_portOut); },
         FALSE, 17},
        {"FLK_GetDVRNAMEByResolveSvr server", [&] { return FLK_GetDVRNAMEByResolveSvr(nullptr, port, "10.0.0.1", g_nameOut); },
         FALSE, 17},
        {"FLK_GetDVRNAMEByResolveSvr device", [&] { return FLK_GetDVRNAMEByResolveSvr("127.0.0.2", port, nullptr, g_nameOut); },
         FALSE, 17},
        {"FLK_GetDVRNAMEByResolveSvr name out", [&] { return FLK_GetDVRNAMEByResolveSvr("127.0.0.2", port, "10.0.0.1", nullptr); },
         FALSE, 17},
        // Playback records and control inputs, checked before the handle or the user.
        {"FLK_InsertRecordLabel label", [] { return FLK_InsertRecordLabel(0, nullptr, g_labelId); }, FALSE, 17},
        {"FLK_InsertRecordLabel identifier", [] { return FLK_InsertRecordLabel(0, &g_label, nullptr); }, FALSE, 17},
        {"FLK_PlayBackControl_V40 volume", [] { return FLK_PlayBackControl_V40(0, 11, nullptr, 0, nullptr, 0); },
         FALSE, 17},
        {"FLK_PlayBackControl_V40 position", [] { return FLK_PlayBackControl_V40(0, 12, nullptr, 0, nullptr, 0); },
         FALSE, 17},
        {"FLK_PlayBackControl_V40 B frames", [] { return FLK_PlayBackControl_V40(0, 20, nullptr, 0, nullptr, 0); },
         FALSE, 17},
        {"FLK_PlayBackControl_V40 control value",
         [] { return FLK_PlayBackControl_V40(0, 24, nullptr, 0, nullptr, 0); }, FALSE, 17},
        {"FLK_PlayBackControl code 19", [] { return FLK_PlayBackControl(0, 19, 0, g_controlOut); }, FALSE, 23},
        {"FLK_LockFileByName", [] { return FLK_LockFileByName(0, nullptr); }, FALSE, 17},
        {"FLK_UnlockFileByName", [] { return FLK_UnlockFileByName(0, nullptr); }, FALSE, 17},
        {"FLK_LockFileByNameV40", [] { return FLK_LockFileByNameV40(0, 1, nullptr); }, FALSE, 17},
        // Values out of range.
        {"FLK_SetValidIP index 16", [] { return FLK_SetValidIP(16, 0); }, FALSE, 17},
        // The device jobs whose arguments are checked before the user.
        {"FLK_GetFormatProgress", [] { return FLK_GetFormatProgress(0, &g_jobInts[0], nullptr, &g_jobInts[2]); },
         FALSE, 17},
        {"FLK_GetUpgradeStep", [] { return FLK_GetUpgradeStep(0, nullptr); }, -1, 17},
        {"FLK_SetNetworkEnvironment 2", [] { return FLK_SetNetworkEnvironment(2); }, FALSE, 17},
        {"FLK_SendTo232Port", [] { return FLK_SendTo232Port(0, nullptr, 4); }, FALSE, 17},
        {"FLK_SendTo232Port 1017 bytes", [] { return FLK_SendTo232Port(0, reinterpret_cast<char*>(g_job), 1017); },
         FALSE, 17},
        {"FLK_SendToSerialPort", [] { return FLK_SendToSerialPort(0, 1, 0, nullptr, 4); }, FALSE, 17},
        {"FLK_Backup", [] { return FLK_Backup(0, 1, nullptr, 3832); }, -1, 17},
        {"FLK_BackupByName", [] { return FLK_BackupByName(0, nullptr); }, -1, 17},
        {"FLK_BackupByTime", [] { return FLK_BackupByTime(0, nullptr); }, -1, 17},
        {"FLK_BackupPicture", [] { return FLK_BackupPicture(0, nullptr); }, -1, 17},
        {"FLK_InquestResumeEvent", [] { return FLK_InquestResumeEvent(0, nullptr); }, -1, 17},
        {"FLK_InquestResumeEvent kind 0", [] { std::memset(g_job, 0, 4); return FLK_InquestResumeEvent(0, g_job); },
         -1, 17},
        {"FLK_GetBackupProgress", [] { return FLK_GetBackupProgress(0, nullptr); }, FALSE, 17},
        {"FLK_GetEmailTestProgress", [] { return FLK_GetEmailTestProgress(0, nullptr); }, FALSE, 17},
        {"FLK_InquestUploadFile", [] { return FLK_InquestUploadFile(0, nullptr); }, -1, 17},
        {"FLK_InquestUploadFile_V30", [] { return FLK_InquestUploadFile_V30(0, nullptr, "x.bin"); }, -1, 17},
        {"FLK_InquestGetUploadState", [] { return FLK_InquestGetUploadState(0, nullptr); }, -1, 17},
        {"FLK_UploadFile_V40 user", [] { return FLK_UploadFile_V40(0, 1, nullptr, 0, "x.bin", nullptr, 0); }, -1, 17},
        {"FLK_ClientGetVideoEffect", [] {
             // Only the fourth output is missing. An export that checked just its first pointer
             // would accept this call, so the row shows that the check reaches the last one.
             return FLK_ClientGetVideoEffect(0, &g_jobWords[0], &g_jobWords[1], &g_jobWords[2], nullptr);
         },
         FALSE, 17},
        {"FLK_CreateVD", [] { return FLK_CreateVD(0, nullptr); }, FALSE, 17},
        {"FLK_SetSpareDisk", [] { return FLK_SetSpareDisk(0, nullptr); }, FALSE, 17},
        {"FLK_GetPDList", [] { return FLK_GetPDList(0, nullptr); }, FALSE, 17},
        {"FLK_GetArrayList", [] { return FLK_GetArrayList(0, nullptr); }, FALSE, 17},
        {"FLK_GetVDList", [] { return FLK_GetVDList(0, nullptr); }, FALSE, 17},
        {"FLK_GetExpandProgress", [] { return FLK_GetExpandProgress(0, nullptr); }, FALSE, 17},
        {"FLK_FastConfigProcess", [] { return FLK_FastConfigProcess(0, nullptr); }, FALSE, 17},
        {"FLK_SetValidIPv6 index 16", [] { return FLK_SetValidIPv6(16, 0); }, FALSE, 17},
        {"FLK_LoadAdditionalLib type 5", [] { return FLK_LoadAdditionalLib(5, "libX.so"); }, FALSE, 17},
        {"FLK_SetSDKLocalCfg type 11", [] { return FLK_SetSDKLocalCfg(11, &g_keepAlive); }, FALSE, 17},
        {"FLK_GetSDKLocalCfg type 11", [] { return FLK_GetSDKLocalCfg(11, &g_keepAlive); }, FALSE, 17},
        {"FLK_GetSDKLocalCfg type 7", [] { return FLK_GetSDKLocalCfg(LOCAL_CFG_TYPE_ENTRY_COUNT, &g_keepAlive); }, FALSE,
         17},
    };
}

// Runs a table from top to bottom, calling each export once. It neither starts nor stops the
// library: the caller must have put it in the state the table expects and stored the device's port
// in g_resolvePort. The expectations do not stop the loop, so one run reports all the exports that
// answer wrongly.
void RunRows(const std::vector<Row>& rows)
{
    // By reference, so the std::function in each row is not copied. The rows must run one after
    // the other in table order, because they share the last error and the global buffers.
    for (const Row& r : rows) {
        // Adds the row's name to failures reported inside this pass of the loop. Without it a
        // failure would show only this function's line, which is the same for hundreds of rows.
        SCOPED_TRACE(r.name);
        // The macro evaluates the call once, so the export runs exactly once per row. Both sides
        // are int64_t, so the comparison has no hidden sign conversion.
        EXPECT_EQ(r.failure, r.call());
        // This must directly follow the call: another export in between could replace the last
        // error. It is checked even when the return value was wrong, which helps to see why a call
        // got through.
        EXPECT_EQ(r.error, FLK_GetLastError());
    }
}

// Options for the device that the table tests use as a trap: it can take connections, but the
// tests expect none. It has to be a working server, because a count of 0 proves something only if
// a call that got through could have connected.
simdev::DeviceOptions QuietServer()
{
    // A local copy of the profile's options, so the two changes below affect only devices made
    // from this function. The logout test uses the profile unchanged.
    simdev::DeviceOptions o = ProfileOptions("old");
    // Lets the device act as the resolve server too, because the resolve rows are pointed at the
    // same port as the login rows.
    o.resolve = true;
    o.tcp6 = false;
    return o;
}

// Runs the same table twice, before a start and after the last cleanup, so a library that was
// stopped must answer just like one that was never started. The test needs the library stopped
// when it begins: the first row expects FLK_Cleanup itself to fail with 3, and it would succeed if
// an earlier test had left a start open.
TEST(Conformance, BeforeTheStartAndAfterTheLastCleanupEveryExportRefusesWith3)
{
    // Lives until the end of the test, so connections from both passes land in one count.
    simdev::Device d(QuietServer());
    // Must come before the first RunRows: the login and resolve rows take the port from this
    // global, and with the initial 1 they would aim past the device, so the count at the end would
    // prove nothing.
    g_resolvePort = d.TcpPort();
    // The first pass. No start has been made in this test yet.
    RunRows(HarmlessRows());
    // Started twice on purpose. Both calls must succeed, so a second start while one is open is
    // not an error. ASSERT is used because the second pass would mean nothing if the library had
    // never run.
    ASSERT_EQ(TRUE, FLK_Init());
    ASSERT_EQ(TRUE, FLK_Init());
    // Starts are counted, so two of them need two cleanups and each must return TRUE. One cleanup
    // more is the first row of the next pass, which has to fail with 3: with 2 starts and 2
    // cleanups there is nothing left to end.
    ASSERT_EQ(TRUE, FLK_Cleanup());
    ASSERT_EQ(TRUE, FLK_Cleanup());
    // The table is built again and run with the same expectations. This pass catches state that
    // survives a cleanup, such as a handle 0 that is still accepted.
    RunRows(HarmlessRows());
    // One check covers both passes and the starts and cleanups between them. It complements the
    // error codes: an export could return 3 and still have dialled the device first.
    EXPECT_EQ(0u, Connections(d)) << "a refused call reached the network";
}

// Checks that the two functions that report errors are exempt from the start check: they work
// without a start, and reading does not disturb what they report.
TEST(Conformance, TheErrorReadersWorkWithoutAStart)
{
    // A cleanup without a start is refused, which gives the test a known error, 3, to read. The
    // return value is left unchecked here because the first row of HarmlessRows covers it.
    FLK_Cleanup();
    // The first read must find the 3 and not report a failure of its own, although the library is
    // not started.
    EXPECT_EQ(3u, FLK_GetLastError());
    // The same read again: a reader that cleared the error would return something else the second
    // time.
    EXPECT_EQ(3u, FLK_GetLastError()) << "reading the error does not change it";
    // Set to 0, which differs from the expected 3, so the check below can pass only if the call
    // really wrote the number.
    uint32_t number = 0;
    // Gives both forms of the error in one call, the number through the pointer and the text as
    // the result.
    const char* text = FLK_GetErrorMsg(&number);
    // ASSERT and not EXPECT, because strlen below would read through the null pointer.
    ASSERT_NE(nullptr, text);
    // The number agrees with FLK_GetLastError, so both readers look at the same stored error.
    EXPECT_EQ(3u, number);
    // Only that there is some text is checked, so the wording of the messages can change without
    // breaking the test.
    EXPECT_NE(0u, std::strlen(text));
    // The number is an optional output: with a null pointer the call must still return the text
    // and not refuse it as a missing argument.
    EXPECT_NE(nullptr, FLK_GetErrorMsg(nullptr));
    // Read once more at the end to show that the text reader, with and without the number, leaves
    // the error alone too.
    EXPECT_EQ(3u, FLK_GetLastError());
}

// Adds nothing to the shared fixture except a suite name. It is needed because GoogleTest does not
// allow TEST and TEST_F in one suite, and Conformance already uses TEST. The test below makes no
// start of its own, so it relies on the fixture for a started library.
class StartedConformance : public Started {};

// The counterpart to the first test, with a started library: the arguments are now what is
// refused. No user is logged in, so the rows also show that bad arguments are reported before a
// missing user. The name speaks of 17, but one row of the table, playback control code 19, expects
// 23.
TEST_F(StartedConformance, EachMissingPointerOrBadValueGives17BeforeAnyTraffic)
{
    // Reachable for the login and resolve rows, so a call that dialled before it checked its
    // arguments would show up in the count.
    simdev::Device d(QuietServer());
    // Set before the table runs, for the same reason as in the first test.
    g_resolvePort = d.TcpPort();
    // Also leaves the last error at 17, from the final row, which gives the check at the end of
    // this test its value.
    RunRows(NullRows());
    // Taken before the two calls below, so it covers exactly the rows of the table.
    EXPECT_EQ(0u, Connections(d));
    // The optional outputs may be missing.
    EXPECT_EQ(TRUE, FLK_GetLocalIP(g_ips, nullptr, nullptr));
    // Together with the NullRows rows this fixes which pointers are needed: a null address table
    // is refused with 17, while the other two may be null and the call still succeeds.
    EXPECT_EQ(TRUE, FLK_GetLocalIPv6(g_ips6, nullptr, nullptr));
    // The rows left 17 behind, so a 0 here shows that a successful call resets the last error and
    // does not merely leave it as it was.
    EXPECT_EQ(0u, FLK_GetLastError());
}

// Follows user IDs through their life: one lost to a restart, one logged out, one never given out
// and two that cannot exist. A number outside the range is a bad argument, 17; a number inside it
// without a logged-in user is 47. The test makes its own starts and does not use the fixture,
// because it has to clean up and start again in the middle.
TEST(UserConformance, TheLogoutsRefuseIdsOutOfRangeUnusedAndStale)
{
    ASSERT_EQ(TRUE, FLK_Init());
    // Must follow the start, since the export refuses with 3 before it, and precede the login
    // whose waiting time it limits.
    FLK_SetRecvTimeOut(kRecvTimeout);
    // The plain profile, without the resolve role: this test logs in for real, so traffic is
    // expected and not counted. The device is declared outside the restart and keeps its port, so
    // both logins reach the same one.
    simdev::Device d(ProfileOptions("old"));
    // Kept only to be tried again after the restart. The null last argument leaves out the device
    // information, which a login does not need.
    int32_t stale = FLK_Login_V30("127.0.0.2", d.TcpPort(), kUser, kPassword, nullptr);
    // Valid IDs start at 0 and a failed login gives -1. ASSERT stops here because without a real
    // login there would be no stale ID to test.
    ASSERT_GE(stale, 0);
    // A cleanup and a new start end every user.
    ASSERT_EQ(TRUE, FLK_Cleanup());
    // The second start. The logins of the first one must not carry over, while numbering may begin
    // anew and give the old number to a new user.
    ASSERT_EQ(TRUE, FLK_Init());
    // A fresh login for the case of an ID that was valid and then logged out. It may get the same
    // number as stale, which the last part of the test allows for.
    int32_t out = FLK_Login_V30("127.0.0.2", d.TcpPort(), kUser, kPassword, nullptr);
    ASSERT_GE(out, 0);
    // The only logout in the test that should succeed. From here on the ID is in range but without
    // a user, which is why the table below expects 47 for it.
    ASSERT_EQ(TRUE, FLK_Logout(out));
    // Cases for both logout exports. The values -1 and 2048 lie on either side of the accepted
    // numbers and give 17. The value 1500 is inside the range, and this test, with two logins,
    // does not get near it, so it gives 47. The last entry uses the run-time value of out, so the
    // table is a local built after the logout.
    const struct {
        const char* name;
        int32_t id;
        uint32_t error;
    } ids[] = {{"-1", -1, 17}, {"2048", 2048, 17}, {"never used", 1500, 47}, {"logged out", out, 47}};
    // The two exports share one signature, which the braced list needs to deduce a single pointer
    // type. With 4 IDs each, that makes 8 refusals that must agree between the old and the V30
    // name.
    for (auto* logout : {&FLK_Logout, &FLK_Logout_V30}) {
        // The second export runs over the same IDs as the first, so a refused logout must also
        // leave no trace: an ID that gave 47 once has to give 47 again.
        for (const auto& c : ids) {
            // Names the ID case in a failure; the expected error alone would not, because two
            // cases share 17 and two share 47.
            SCOPED_TRACE(c.name);
            // The return value is FALSE for both kinds of refusal, so only the error read next
            // tells a bad number from an unused one.
            EXPECT_EQ(FALSE, logout(c.id));
            // Read right after the logout, before another export can replace it.
            EXPECT_EQ(c.error, FLK_GetLastError());
        }
    }
    // The stale ID is not logged in again after the new start (the new login may
    // have been given the same number: it is logged out by now).
    EXPECT_EQ(FALSE, FLK_Logout(stale));
    // The answer is 47 either way. If stale has a different number from out, the restart ended
    // that user. If both are the same number, the logout above did. It is not 17, because the
    // number was valid and is still in range.
    EXPECT_EQ(47u, FLK_GetLastError());
    // Left uninitialised, so it may be read only after the query below has succeeded.
    SDK_STATE s;
    // ASSERT, because after a failure the field checked next would hold undefined bytes.
    ASSERT_EQ(TRUE, FLK_GetSDKState(&s));
    // Two logins were made: one ended by the cleanup, one by its logout. A total of 0 shows that
    // neither is still counted and that the refused logouts did not upset the count.
    EXPECT_EQ(0u, s.dwTotalLoginNum);
    // Pairs with the second start. Because starts are counted, a missing cleanup would leave the
    // library running, and a later test that expects error 3 without a start would fail.
    EXPECT_EQ(TRUE, FLK_Cleanup());
}

}  // namespace
