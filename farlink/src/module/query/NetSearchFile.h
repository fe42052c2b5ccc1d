// A recording search (module 2): the condition of its command, the request
// body, the result buffer of wire records and their conversion for FindNext.
// The receive callback appends records and publishes the write position with a
// release store; FindNext reads records only below the position it acquired.
#pragma once

#include <atomic>
#include <cstdint>
#include <vector>

#include "module/query/NetSearchBase.h"
#include "module/query/RecordSearchRequest.h"

// What the engine knows of a recording command: its wire record and capacity.
using RECORD_SEARCH_COMMAND = SEARCH_COMMAND_ROW;
// The command's row, or null for a command this search does not carry.
const RECORD_SEARCH_COMMAND* FindRecordSearchCommand(uint32_t command);

class CNetSearchFile : public CNetSearchBase {
public:
    int Stop() override;
    int PrepareSearch() override;
    int GetNextRecord(void* record, uint32_t size, int32_t* code) override;
    int GetNextRecordV40(void* record, uint32_t size, int32_t* code) override;
    int SetSearchParam(int32_t user, int32_t index, uint32_t command, const void* cond, uint32_t len) override;
    int BuildRequest(uint8_t* buf, uint32_t* len, int32_t sessionIndex) override;
    bool StoreRecords(const uint8_t* records, uint32_t count, uint64_t recordTotal, uint32_t bytes) override;

    // Whether the name filter consumes this wire record.
    bool ShouldSkipRecord(const uint8_t* wire) const;

private:
    int NextRecord(void* record, uint32_t size, int32_t* code, bool v40);

    const RECORD_SEARCH_COMMAND* m_row = nullptr;
    uint8_t m_firstFilter = 0;
    uint8_t m_secondFilter = 0;
    uint8_t m_recordCond[kRecordCondSize] = {};
    uint8_t m_pushCond[kRecordPushCondSize] = {};
    uint8_t m_inquestV30Cond[kInquestV30CondSize] = {};
    // The area of the smart, IP-SAN and PC recorder searches.
    std::vector<uint8_t> m_otherCond;
};
