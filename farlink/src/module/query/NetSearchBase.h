// The part every search session shares: the search connection with its receive
// callback, the busy and end marks, the device's failure and the time-outs, and
// the end logic of FindNext. The receive thread is the only writer of what the
// callback changes; FindNext reads it under the slot lock of the engine.
#pragma once

#include <atomic>
#include <cstdint>

#include "base/baseengine/BaseSession.h"
#include "module/query/SearchRecordStore.h"
#include "xrt/XrtSync.h"

class CNetSearchBase : public CBaseSession<CNetSearchBase> {
public:
    ~CNetSearchBase() override;

    int32_t GetUserID() override { return m_user; }
    int Stop() override;
    int Fini() override;

    // Creates both marks.
    virtual int PrepareSearch();
    virtual int GetNextRecord(void* record, uint32_t size, int32_t* code) = 0;
    virtual int GetNextRecordV40(void* record, uint32_t size, int32_t* code) = 0;
    virtual int SetSearchParam(int32_t user, int32_t index, uint32_t command, const void* cond, uint32_t len) = 0;
    // Writes the request body into buf (capacity *len) and sets *len; 0 or -1.
    virtual int BuildRequest(uint8_t* buf, uint32_t* len, int32_t sessionIndex) = 0;
    // Stores the records of one data message: count records in bytes bytes,
    // recordTotal the records announced so far, this message included. False when
    // the message is malformed: then it counts for nothing.
    virtual bool StoreRecords(const uint8_t* records, uint32_t count, uint64_t recordTotal, uint32_t bytes) = 0;

    // Opens the search connection and sends the request (or attaches a device's socket).
    int ConnectAndSend();
    // Push mode: the request goes as a one-shot command; the device connects back.
    int SendByShortCommand();
    // Push mode: the device's connection for this search has arrived.
    int AttachPushLink(int32_t user, int32_t socket);
    void ResetLink();
    void DestroyMarks();

    static int32_t NetSearchDataCallBack(void* session, void* data, uint32_t len, uint32_t event);

    int32_t SessionIndex() const { return m_index; }
    uint32_t Command() const { return m_command; }
    // The device's attach flag (byte 285 of the login data), read at SetSearchParam.
    bool PushMode() const { return m_pushMode != 0; }
    void MarkModuleLinkAdded() { m_moduleLinkAdded = true; }
    uint64_t RecordCount() const { return m_recordCount.load(std::memory_order_acquire); }

protected:
    // What FindNext answers when no stored record is left (the marks and failures).
    int32_t AnswerWithoutRecord();
    // One message of the connection, event 0.
    int OnMessage(const uint8_t* msg, uint32_t len);
    // Whether status 14 ends the search for FindNext: a recording answers 1004,
    // a log keeps answering 1002 until the time-outs run out.
    virtual bool DeviceFailureIsFinal() const { return true; }
    // Whether a stored record is still unread (the end mark may come after the last look).
    bool HasUnreadRecord() const { return m_store.HasUnread(); }
    // The stop of a search module: the connection is closed first, so the
    // callback no longer runs when the records go; then the user's module link.
    int StopSearch(uint32_t moduleId);
    // Byte 285 of the login data: the device opens the search connection itself.
    static uint8_t LoginPushMode(int32_t user);
    // The completion-queue link reports no receive time-outs: there the search
    // counts the device's silence itself and takes the link as lost after as long
    // as the time-outs would have taken.
    void CheckSilence();

    CSearchRecordStore m_store;
    std::atomic<uint64_t> m_recordCount{0};
    XRT_SEM_T m_busyMark = nullptr;
    XRT_SEM_T m_endMark = nullptr;
    std::atomic<int32_t> m_link{-1};
    int32_t m_index = -1;
    int32_t m_user = -1;
    uint32_t m_command = 0;
    uint8_t* m_request = nullptr;
    uint32_t m_requestLen = 0;
    std::atomic<uint32_t> m_timeouts{0};
    uint32_t m_timeoutLimit = 0;
    std::atomic<uint32_t> m_linkAlive{1};
    std::atomic<uint32_t> m_silenceLimitMs{0};
    std::atomic<uint32_t> m_lastHeardTick{0};
    std::atomic<uint32_t> m_ended{0};
    std::atomic<uint32_t> m_deviceFailed{0};
    int32_t m_deviceSocket = -1;
    uint8_t m_pushMode = 0;
    bool m_moduleLinkAdded = false;
};
