// Serial channels (plain, alarm host, algorithm debug) as sessions of the
// serial engine, one-block sends as single commands, and the T1 self-test.
#include "ExportFrame.h"
#include "FlkDeviceJobs.h"
#include "base/usercontrol/CommandWithUser.h"
#include "module/T1Test/T1TestEngine.h"
#include "module/transfer/NetSerialSession.h"

using namespace flkexport;

// FLK_StartT1Test casts the public parameter to the engine's request without copying it. A field
// added to or moved in one of the two structures must be matched in the other, or the callback and
// its user pointer would be read from the wrong place.
static_assert(sizeof(FLK_T1TEST_PARAM) == sizeof(T1_TEST_REQUEST) &&
                  offsetof(FLK_T1TEST_PARAM, fnCallback) == offsetof(T1_TEST_REQUEST, fnCallback) &&
                  offsetof(FLK_T1TEST_PARAM, pUserData) == offsetof(T1_TEST_REQUEST, pUserData),
              "the T1 parameter is the engine's request");

namespace {

constexpr uint32_t kCmdSerialBlock = 0x30601;

// Init comes before the start, and a failed start is paid back with Fini at once. After a success
// the matching Fini is left to FLK_SerialStop, so a channel that is started must also be stopped.
int32_t StartChannel(const SERIAL_START_PARAM& record)
{
    CNetSerialEngine* engine = GetNetSerialEngineInstance();
    engine->Init();
    int32_t handle = -1;
    if (engine->SerialStart(&record, &handle) != 0) {
        engine->Fini();
        return -1;
    }
    return Succeed(handle);
}

// Shared by the serial, alarm host and algorithm debug sends, since their handles come from the
// same engine. The user is not checked here, as the call has a handle and no user id.
int32_t Send(int32_t handle, int32_t channel, const char* data, uint32_t length)
{
    if (!Started()) {
        return FALSE;
    }
    if (GetNetSerialEngineInstance()->SerialSend(handle, channel, data, length) != 0) {
        return FALSE;
    }
    return Succeed(TRUE);
}

int32_t SendBlock(int32_t userId, uint32_t portType, uint32_t channel, const char* data, uint32_t length)
{
    if (!Started()) {
        return FALSE;
    }
    // The length test must come before the copy, because request is a fixed array on the stack. A
    // length of 0 with a non-null pointer is accepted and sends the head alone.
    if (data == nullptr || length > kSerialPayloadMax) {
        return Fail(FLK_ERR_PARAMETER, FALSE);
    }
    uint8_t request[kSerialPacketMax];
    const uint32_t words[2] = {portType, channel};
    // Port type and channel go out high byte first, whatever the host's byte order.
    // FLK_SendTo232Port passes 1 and 0, which gives 00 00 00 01 00 00 00 00.
    for (int w = 0; w < 2; ++w) {
        request[4 * w] = uint8_t(words[w] >> 24);
        request[4 * w + 1] = uint8_t(words[w] >> 16);
        request[4 * w + 2] = uint8_t(words[w] >> 8);
        request[4 * w + 3] = uint8_t(words[w]);
    }
    std::memcpy(request + kSerialPacketHead, data, length);
    uint8_t scratch[4];
    uint32_t got = 0;
    if (SimpleCommandToDvr(userId, kCmdSerialBlock, request, length + kSerialPacketHead, 0, scratch, sizeof scratch,
                           &got, 0, 1) != 0) {
        return FALSE;
    }
    return Succeed(TRUE);
}

}  // namespace

extern "C" {

// Failure is -1 and not FALSE, because the success value is a handle. The port number is passed on
// unchecked; the command in the record is what tells the engine which kind of channel to open.
int32_t FLK_SerialStart(int32_t lUserID, int32_t lSerialPort, FLK_SERIAL_DATA_CALLBACK fSerialDataCallBack,
                        void* pUser)
{
    if (!Started() || !UserLoggedIn(lUserID)) {
        return -1;
    }
    SERIAL_START_PARAM record;
    record.user = lUserID;
    record.serialType = uint32_t(lSerialPort);
    record.command = kSerialStartCommand;
    record.dataCallBack = fSerialDataCallBack;
    record.dataUser = pUser;
    return StartChannel(record);
}

int32_t FLK_SerialSend(int32_t lSerialHandle, int32_t lChannel, char* pSendBuf, uint32_t dwBufSize)
{
    return Send(lSerialHandle, lChannel, pSendBuf, dwBufSize);
}

// Fini answers the Init made in StartChannel, so it runs after a successful stop and not after a
// refused one. Calling it for a handle that did not stop would upset the pairing.
int32_t FLK_SerialStop(int32_t lSerialHandle)
{
    if (!Started()) {
        return FALSE;
    }
    CNetSerialEngine* engine = GetNetSerialEngineInstance();
    if (engine->SerialStop(lSerialHandle) != 0) {
        return FALSE;
    }
    engine->Fini();
    return Succeed(TRUE);
}

int32_t FLK_AlarmHostSerialStart(int32_t lUserID, int32_t lSerialType, FLK_ALARMHOST_SERIAL_CALLBACK fSerialDataCallBack,
                                 void* pUser)
{
    if (!Started() || !UserLoggedIn(lUserID)) {
        return -1;
    }
    // Types 1 and 2 are accepted and others are refused before the engine is touched. The plain
    // serial and debug starts have no such range test.
    if (lSerialType < 1 || lSerialType > 2) {
        return Fail(FLK_ERR_PARAMETER, -1);
    }
    SERIAL_START_PARAM record;
    record.user = lUserID;
    record.serialType = uint32_t(lSerialType);
    record.command = kAlarmHostSerialStartCommand;
    // The alarm host callback has its own type, so it and its user pointer go in separate fields
    // from dataCallBack and dataUser.
    record.alarmHostUser = pUser;
    record.alarmHostCallBack = fSerialDataCallBack;
    return StartChannel(record);
}

int32_t FLK_AlarmHostSerialSend(int32_t lSerialHandle, int32_t lChannel, char* pSendBuf, uint32_t dwBufSize)
{
    return Send(lSerialHandle, lChannel, pSendBuf, dwBufSize);
}

// The same stop serves here because the alarm host channel was opened by StartChannel on the same
// engine and owes the same Fini.
int32_t FLK_AlarmHostSerialStop(int32_t lSerialHandle) { return FLK_SerialStop(lSerialHandle); }

int32_t FLK_AlgoDebugStart(int32_t lUserID, int32_t lType, FLK_SERIAL_DATA_CALLBACK fDataCallBack, void* pUser)
{
    if (!Started() || !UserLoggedIn(lUserID)) {
        return -1;
    }
    SERIAL_START_PARAM record;
    record.user = lUserID;
    record.serialType = uint32_t(lType);
    // This command is what sets a debug channel apart from a plain serial one; the callback type
    // and the record fields are the same.
    record.command = kAlgoDebugStartCommand;
    record.dataCallBack = fDataCallBack;
    record.dataUser = pUser;
    return StartChannel(record);
}

int32_t FLK_AlgoDebugSend(int32_t lHandle, int32_t lChannel, char* pSendBuf, uint32_t dwBufSize)
{
    return Send(lHandle, lChannel, pSendBuf, dwBufSize);
}

int32_t FLK_AlgoDebugStop(int32_t lHandle) { return FLK_SerialStop(lHandle); }

int32_t FLK_SendTo232Port(int32_t lUserID, char* pSendBuf, uint32_t dwBufSize)
{
    return SendBlock(lUserID, 1, 0, pSendBuf, dwBufSize);
}

int32_t FLK_SendToSerialPort(int32_t lUserID, uint32_t dwSerialPort, uint32_t dwSerialIndex, char* pSendBuf,
                             uint32_t dwBufSize)
{
    return SendBlock(lUserID, dwSerialPort, dwSerialIndex, pSendBuf, dwBufSize);
}

int32_t FLK_StartT1Test(int32_t lUserID, FLK_T1TEST_PARAM* pT1TestParam)
{
    if (!Started() || !UserLoggedIn(lUserID)) {
        return -1;
    }
    if (pT1TestParam == nullptr) {
        return Fail(FLK_ERR_PARAMETER, -1);
    }
    CT1TestEngine* engine = GetT1TestEngineInstance();
    engine->Init();
    int32_t handle = -1;
    if (engine->StartT1Test(lUserID, reinterpret_cast<const T1_TEST_REQUEST*>(pT1TestParam), &handle) != 0) {
        return -1;
    }
    return Succeed(handle);
}

// The status pointer is handed to the engine as it came, with no null test here. The engine's
// refusal returns FALSE and leaves the error number as the engine left it.
int32_t FLK_GetT1TestStatus(int32_t lHandle, int32_t* pStatus)
{
    if (!Started()) {
        return FALSE;
    }
    if (GetT1TestEngineInstance()->GetT1TestStatus(lHandle, pStatus) != 0) {
        return FALSE;
    }
    return Succeed(TRUE);
}

int32_t FLK_StopTT1Test(int32_t lHandle)
{
    if (!Started()) {
        return FALSE;
    }
    CT1TestEngine* engine = GetT1TestEngineInstance();
    if (engine->StopT1Test(lHandle) != 0) {
        return FALSE;
    }
    // Reached after a successful stop, to match the Init in FLK_StartT1Test.
    engine->Fini();
    return Succeed(TRUE);
}

}  // extern "C"
