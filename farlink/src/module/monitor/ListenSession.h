// One listener: a MonitorServer on a local address and port whose connections
// bring alarms (decoded and delivered), raw data (handed over unparsed), or the
// requests of push-mode devices.
#pragma once

#include <cstdint>
#include <mutex>

#include "module/messcallback/AlarmMsgHead.h"
#include "module/messcallback/MsgCallBackTypes.h"
#include "xrt/XrtSocket.h"

struct NAKED_DATA_INFO {
    char sSocketIP[128];
    uint16_t wSocketPort;  // host order
    uint8_t byRes[258];
};
static_assert(sizeof(NAKED_DATA_INFO) == 388 && offsetof(NAKED_DATA_INFO, wSocketPort) == 128, "raw data info layout");

typedef int32_t (*NAKED_DATA_CALLBACK)(int32_t kind, NAKED_DATA_INFO* info, char* data, uint32_t length, void* user);

struct LISTEN_TYPE_ROW;

// The heartbeat parameters a register callback answered: 0 s becomes 15 and a
// count of 0 becomes 3; a period that is not a multiple of 5 or above 180 s is
// refused with 17.
int TackleHeartParam(uint8_t* overtimes, uint16_t* heartbeatTime);

class CListenSession {
public:
    CListenSession();
    ~CListenSession();
    CListenSession(const CListenSession&) = delete;
    CListenSession& operator=(const CListenSession&) = delete;

    // mode 0: the session's own callback; 1: the global alarm callback.
    // byteOrder 0: message lengths little-endian; 1: big-endian.
    void SetParam(const char* address, uint16_t port, int32_t mode, MSG_CALLBACK_FORM4 callback, void* user,
                  int32_t transport, int32_t byteOrder, int32_t raw);
    int StartListen();
    int StopListen();
    bool IsSameAddress(const char* address, uint16_t port) const;
    void SetNakedDataCallBack(NAKED_DATA_CALLBACK callback, void* user);

    static void ListenRecvCallBack(XRT_ADDR_T* peer, void* session, char* data, uint32_t length, uint32_t error,
                                   int32_t sock, int32_t handedOver);
    int ProcessNakedData(char* data, uint32_t length, const XRT_ADDR_T* peer);
    // length: the message as the server framed it (its length word decoded in the
    // listener's byte order, never more than arrived).
    int ProcessListenAlarm(uint8_t* data, uint32_t length, const XRT_ADDR_T* peer, int32_t sock);
    // A push-head message of a TCP listener; the socket is closed unless a module took it.
    int Process3GQuest(const uint8_t* data, uint32_t length, const XRT_ADDR_T* peer, int32_t sock);

    // Each takes the content, its length, the normalised head and the socket;
    // 0 when the socket now belongs to a module, -1 when it was closed.
    int ProcessLogonQuest(const uint8_t* content, uint32_t length, const uint8_t* head, int32_t sock);
    int ProcessPreviewQuest(const uint8_t* content, uint32_t length, const uint8_t* head, int32_t sock);
    int ProcessPlayBackQuest(const uint8_t* content, uint32_t length, const uint8_t* head, int32_t sock);
    int ProcessVoiceQuest(const uint8_t* content, uint32_t length, const uint8_t* head, int32_t sock);
    int ProcessAlarmSetupQuest(const uint8_t* content, uint32_t length, const uint8_t* head, int32_t sock);
    int ProcessSerialQuest(const uint8_t* content, uint32_t length, const uint8_t* head, int32_t sock);
    int ProcessFormatQuest(const uint8_t* content, uint32_t length, const uint8_t* head, int32_t sock);
    int ProcessFileSearchQuest(const uint8_t* content, uint32_t length, const uint8_t* head, int32_t sock);
    int ProcessLogSearchQuest(const uint8_t* content, uint32_t length, const uint8_t* head, int32_t sock);
    int ProcessUpgradeQuest(const uint8_t* content, uint32_t length, const uint8_t* head, int32_t sock);
    int ProcessLongCfgQuest(const uint8_t* content, uint32_t length, const uint8_t* head, int32_t sock);
    int ProcessPicViewQuest(const uint8_t* content, uint32_t length, const uint8_t* head, int32_t sock);

private:
    int ParseAlarmer(int form, const uint8_t* prefix, const XRT_ADDR_T* peer, ALARMER_INFO* alarmer);
    void FormatMsgHeader(ALARM_MSG_HEAD* head, int32_t command, const ALARMER_INFO& alarmer);
    void DeliverAlarm(ALARM_MSG_HEAD* head, void* record, uint32_t length);
    void SendConfirm137(int32_t sock, const uint8_t* record, uint64_t length);

    char m_szAddress[128] = {};
    uint16_t m_wPort = 0;
    MSG_CALLBACK_FORM4 m_fnAlarm = nullptr;
    std::mutex m_rawLock;  // the raw callback and its user value, set while connections run
    NAKED_DATA_CALLBACK m_fnNaked = nullptr;
    int32_t m_bNakedSet = 0;
    void* m_pUser = nullptr;
    void* m_pNakedUser = nullptr;
    int32_t m_nTransport = 0;
    int32_t m_nServer = -1;
    int32_t m_nMode = 0;
    int32_t m_nByteOrder = 0;
    int32_t m_bRaw = 0;
};
