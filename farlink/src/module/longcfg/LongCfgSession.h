// One long-configuration exchange: a connection of its own on which the
// client sends one command with its body and the device answers with status
// and data messages until it reports the end. The connection's receive
// thread runs the command's processor (LongCfgCommands), the send thread
// passes SendRemoteConfig's messages to the wire, and the data-send thread
// sends the file of the file commands.
#pragma once

#include <atomic>
#include <cstdint>
#include <mutex>
#include <vector>

#include "base/baseengine/BaseSession.h"
#include "base/baseengine/ModuleTable.h"
#include "base/baseengine/SessionPool.h"
#include "module/longcfg/LongCfgCommands.h"
#include "module/longcfg/LongCfgRing.h"
#include "module/longcfg/LongCfgTypes.h"
#include "xrt/XrtBase.h"
#include "xrt/XrtFile.h"
#include "xrt/XrtSync.h"

class CLongCfgSession : public CBaseSession<CLongCfgSession>, public CPooledSession<CLongCfgSession> {
public:
    CLongCfgSession() = default;
    ~CLongCfgSession() override;

    int32_t GetUserID() override { return m_user; }
    int Stop() override;
    int Fini() override;

    // Keeps the index, makes the send lock and trigger and the ring.
    int InitSession(int32_t index);
    // The data-callback and handle-callback starts (one of the callbacks may be null).
    int LongCfgStart(int32_t user, uint32_t command, const void* cond, uint32_t condLen, LONGCFG_DATA_CALLBACK data,
                     LONGCFG_HANDLE_CALLBACK handle, void* userData);
    int StateStart(int32_t user, uint32_t command, const void* cond, uint32_t condLen, LONGCFG_STATE_CALLBACK state,
                   void* userData);
    // Keeps the user and the command with its row and record buffers; the first
    // step of every start (and all that a receive path needs without a link).
    int BindCommand(int32_t user, uint32_t command);
    void SetCallbacks(LONGCFG_DATA_CALLBACK data, LONGCFG_STATE_CALLBACK state, LONGCFG_HANDLE_CALLBACK handle,
                      void* userData);
    // A push-mode device opened the exchange's connection itself.
    int Attach3GLink(int32_t user, int32_t socket);

    int GetNextRemoteConfig(void* buffer, uint32_t length, int32_t* code);
    uint32_t GetState() const { return m_state.load(); }
    int SerialSend(uint32_t type, const void* buffer, uint32_t length);

    // The command's processor for one device message; msg null reports a failed
    // exchange. Non-zero: the exchange goes on.
    int ProcessRecvData(const uint8_t* msg, uint32_t len);
    static int32_t LongCfgRecvCallBack(void* session, void* data, uint32_t len, uint32_t event);

    // The processors of the five groups (LongCfgProcessors.cpp).
    int ProcessConfigList(const uint8_t* msg, uint32_t len);
    int ProcessInquestCDRWStatus(const uint8_t* msg, uint32_t len);
    int ProcessFCInfo(const uint8_t* msg, uint32_t len);
    int ProcessFindNasDirectory(const uint8_t* msg, uint32_t len);
    int ProcessVQDDiagnoseInfo(const uint8_t* msg, uint32_t len);
    int ProcessITSExDevStatus(const uint8_t* msg, uint32_t len);
    int ProcessHeatMapInfo(const uint8_t* msg, uint32_t len);
    int ProcessCallBackData(const uint8_t* msg, uint32_t len);
    int ProcessVehicleGps(const uint8_t* msg, uint32_t len);
    int ProcessCfg0x113030(const uint8_t* msg, uint32_t len);
    int ProcessPtzLockInfo(const uint8_t* msg, uint32_t len);
    int ProcessCfg0x113408(const uint8_t* msg, uint32_t len);
    int ProcessVehicleControlSet(const uint8_t* msg, uint32_t len);
    int ProcessErrorList(const uint8_t* msg, uint32_t len);
    int ProcessTransparentData(const uint8_t* msg, uint32_t len);
    int ProcessStreamInfoList(const uint8_t* msg, uint32_t len);
    int ProcessGopRetInfo(const uint8_t* msg, uint32_t len);
    int ProcessDeviceState(const uint8_t* msg, uint32_t len);
    int ProcessCfg0x116212(const uint8_t* msg, uint32_t len);
    int ProcessAlarmHostState(const uint8_t* msg, uint32_t len);
    int ProcessFileResult(const uint8_t* msg, uint32_t len);

    // The packets of a file of fileLen bytes at a packet size: the first carries
    // the word fileLen + 4. Exposed for the tests of the packet plan.
    static std::vector<uint32_t> FilePacketSizes(uint64_t fileLen, uint32_t packetSize);

    int32_t SessionIndex() const { return m_index; }
    uint32_t Command() const { return m_command; }
    bool Finished() const { return m_finished.load() != 0; }

private:
    int SendByShortCommand(const void* cond, uint32_t condLen);
    int GetRecordSizes();
    int LinkOpen(const void* body, uint32_t bodyLen);
    int LinkClose();
    void SetTimeouts(bool commandLimit);
    int StartThreads();
    void CountModuleLink();

    // Ring delivery: false when the session stops or fails meanwhile.
    bool PushRecord(const void* record, uint32_t len, uint32_t retryMs);
    // Converts each of count wire records of wireSize bytes from at and pushes it.
    // 1 all pushed, 0 a conversion failed, -1 the session ended meanwhile.
    int PushAll(const uint8_t* at, uint32_t count, uint32_t retryMs);
    // A ring command's data step: the count records at +12 must lie within the
    // message, else the session fails (-1); each is converted and pushed, a
    // record that does not convert logged by convertError (0, as is a ring that
    // stays full); then the state becomes stateAfter (0: kept) and the records
    // are acknowledged (1).
    int PushAndAck(const uint8_t* msg, uint32_t len, uint32_t count, const char* convertError,
                   uint32_t stateAfter = 0);
    int ConvertRecord(const uint8_t* wire, uint32_t wireLen, LongCfgConv conv, uint8_t* api, uint32_t apiLen);

    bool LengthMatches(const uint8_t* msg, uint32_t len) const;
    void SendAck(uint32_t code);
    void Finish(uint32_t ackCode);
    void SetState(uint32_t state) { m_state.exchange(state); }
    void Report(uint32_t type, void* buffer, uint32_t length);
    void ReportStatus(uint32_t status);
    void ReportTyped(uint32_t status);
    void ReportHandle(uint32_t type, void* buffer, uint32_t length);
    void ReportStateBoth(uint32_t state);
    int SendWire(const uint8_t* data, uint32_t len, int32_t timeoutMs, uint32_t* sent);

    int PrepareSendData(uint32_t type, const void* buffer, uint32_t length);
    int DoSendData();
    static uint32_t LongCfgSendThread(void* param);
    static uint32_t DataSendThread(void* param);
    void FileSend();
    void EndFileSend(std::vector<uint8_t>& packet);

    CLongCfgRing m_ring;
    int32_t m_index = -1;
    std::atomic<int32_t> m_link{-1};
    int32_t m_user = -1;
    // Set before the receive thread runs, read by it.
    std::atomic<uint32_t> m_timeoutLimit{0};
    uint32_t m_perReceiveMs = 5000;
    std::atomic<uint32_t> m_timeoutCount{0};
    uint32_t m_command = 0;
    const LONGCFG_COMMAND* m_row = nullptr;
    std::atomic<uint32_t> m_state{0};
    LONGCFG_DATA_CALLBACK m_dataCallback = nullptr;
    LONGCFG_STATE_CALLBACK m_stateCallback = nullptr;
    LONGCFG_HANDLE_CALLBACK m_handleCallback = nullptr;
    void* m_userData = nullptr;
    std::atomic<uint32_t> m_finished{0};
    std::atomic<uint32_t> m_failed{0};
    std::vector<uint8_t> m_wireRecord;
    std::vector<uint8_t> m_apiRecord;
    XRT_THREAD_T m_sendThread = nullptr;
    std::atomic<uint32_t> m_stopping{0};
    XRT_SEM_T m_sendTrigger = nullptr;
    std::atomic<uint32_t> m_sendPending{0};
    std::atomic<uint32_t> m_sendResult{0};
    std::mutex m_sendLock;
    const uint8_t* m_sendData = nullptr;
    uint32_t m_sendLength = 0;
    uint32_t m_sendType = 0xFFFFFFFF;
    char m_filePath[260] = {};
    XRT_FILE_T m_file = -1;
    XRT_THREAD_T m_dataSendThread = nullptr;
    std::atomic<uint32_t> m_stopFileSending{0};
    std::vector<uint8_t> m_sendBuffer;
    int32_t m_deviceSocket = -1;
    uint8_t m_attached = 0;
    bool m_moduleLinkCounted = false;
    // Acknowledgements, sent data and file packets never interleave on the socket.
    std::mutex m_wireLock;
};
