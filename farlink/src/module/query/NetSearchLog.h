// A log search (module 3): the condition of its command, the request body, the
// result buffer of wire records and their conversion by the caller's record
// size. As in the recording search, the receive callback publishes the write
// position with a release store and FindNext reads below what it acquired.
#pragma once

#include <atomic>
#include <cstdint>

#include "module/query/LogSearchRequest.h"
#include "module/query/NetSearchBase.h"

using LOG_SEARCH_COMMAND = SEARCH_COMMAND_ROW;
const LOG_SEARCH_COMMAND* FindLogSearchCommand(uint32_t command);

class CNetSearchLog : public CNetSearchBase {
public:
    int Stop() override;
    int PrepareSearch() override;
    int GetNextRecord(void* record, uint32_t size, int32_t* code) override;
    int GetNextRecordV40(void*, uint32_t, int32_t*) override { return 0; }
    int SetSearchParam(int32_t user, int32_t index, uint32_t command, const void* cond, uint32_t len) override;
    int BuildRequest(uint8_t* buf, uint32_t* len, int32_t sessionIndex) override;
    bool StoreRecords(const uint8_t* records, uint32_t count, uint64_t recordTotal, uint32_t bytes) override;

protected:
    // A log search keeps answering 1002 after status 14 until the time-outs run out.
    bool DeviceFailureIsFinal() const override { return false; }

private:
    int32_t LogAnswerWithoutRecord();

    uint8_t m_logCond[kLogCondSize] = {};
    uint8_t m_alarmHostCond[kAlarmHostCondSize] = {};
    uint8_t m_dataBaseCond[kDataBaseCondSize] = {};
    uint8_t m_faceMatchCond[kFaceMatchAlarmCondSize] = {};
    const LOG_SEARCH_COMMAND* m_row = nullptr;
};
