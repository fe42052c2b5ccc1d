// One alarm channel: the link to one logged-in device on which it sends its
// alarms, armed by the arming command, watched by the time-out proxy and
// re-armed by a thread of its own after a loss. In push mode the session runs
// on the socket the device opened, without proxy and without re-arming.
#pragma once

#include <atomic>
#include <cstdint>

#include "base/baseengine/BaseSession.h"
#include "base/baseengine/SessionPool.h"
#include "export/include/FlkAlarmRecords.h"
#include "module/messcallback/AlarmMsgHead.h"
#include "xrt/XrtBase.h"
#include "xrt/XrtSync.h"

const uint32_t kAlarmArmCommandOld = 0x30400;
const uint32_t kAlarmArmCommand = 0x111020;
const uint32_t kAlarmArmVersionSplit = 0x0300209C;
const uint32_t kAlarmDefaultNoDataLimit = 6;

const uint32_t kExceptionAlarmLost = 0x8002;
const uint32_t kExceptionAlarmReconnect = 0x8006;
const uint32_t kExceptionAlarmRestored = 0x8016;

class CAlarmSession : public CBaseSession<CAlarmSession>, public CPooledSession<CAlarmSession> {
public:
    CAlarmSession();
    ~CAlarmSession() override;

    int32_t GetUserID() override { return m_nUserIndex.load(); }
    int Stop() override;
    int Fini() override;

    int InitSession(int32_t index, int32_t user, uint32_t command, int32_t socket);
    int StartAlarm(const ALARM_ARM_PARAM* param);

    static int32_t AlarmRecvCallBack(void* session, void* data, uint32_t length, uint32_t status);
    static int AlarmTimeoutCallBack(void* session, void* data, uint32_t length, uint32_t status);

    // The message decoder (one message of the link at a time, on its worker thread).
    int ProcessAlarm(const uint8_t* message, uint32_t received);
    void FormatMsgHeader(ALARM_MSG_HEAD* head, int32_t command);
    void FormatAlarmer(ALARMER_INFO* alarmer);

    uint32_t ArmCommand() const { return m_dwCommand; }
    int32_t LinkIndex() const { return m_nLink.load(); }

private:
    friend struct AlarmKindHandlers;

    int LinkToDVR();
    int LinkOnce(uint32_t* status);
    int CloseLink();
    int BuildArmBody(uint8_t* out, uint32_t* length);
    void SendException(uint32_t type);
    static uint32_t ReConnectThread(void* session);
    void ReConnect();
    int OnTimeoutTick();

    // Kind 23 and its fragments.
    void FreePicture();
    void ResetPictureAssembly();
    int ProcessSnapStart(const uint8_t* body, uint64_t bodyLength);
    int ProcessSnapFragment(const uint8_t* body, uint64_t bodyLength, uint32_t alarmLength);
    int ProcessSnapEnd();
    int ProcessSnapAlarm(uint8_t* record, uint64_t dataLength);
    int ProcessSnapAlarmHead(uint8_t* record, uint64_t dataLength);
    int SendAlarmConfirm(uint32_t kind, uint32_t alarmLength);
    int SendKind137Confirm(const uint8_t* body);
    int Deliver(int32_t command, void* record, uint32_t length);

    std::atomic<int32_t> m_nSessionIndex{-1};
    std::atomic<int32_t> m_nUserIndex{-1};
    uint32_t m_dwCommand = 0;
    std::atomic<int32_t> m_nLink{-1};
    std::atomic<uint32_t> m_dwNoDataCount{0};
    std::atomic<uint32_t> m_dwNoDataLimit{kAlarmDefaultNoDataLimit};
    XRT_THREAD_T m_hReconnectThread = nullptr;
    XRT_SEM_T m_hStopSem = nullptr;
    std::atomic<int32_t> m_bReconnecting{0};
    uint8_t* m_pPicBuf = nullptr;
    uint8_t* m_pPicWrite = nullptr;
    uint32_t m_dwPicTotal = 0;
    uint32_t m_dwPicReceived = 0;
    uint32_t m_dwNextFragment = 0;
    std::atomic<int32_t> m_bReconnectAbandoned{0};
    std::atomic<int32_t> m_bStop{0};
    ALARM_ARM_PARAM m_struArmParam{};
    std::atomic<uint8_t> m_byConfirm{0};
    uint8_t m_byPushMode = 0;
    int32_t m_nPushSocket = -1;
    uint8_t m_byPushAddress = 0;
    std::atomic<int32_t> m_bDataReceived{0};
    uint32_t m_dwWaitCounter = 0;
    char m_szDeviceAddr[128] = {};
};
