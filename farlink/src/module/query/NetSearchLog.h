// A log search (module 3). Its command tables are not carried yet: every
// condition is refused with 17, so a start fails before it touches the device.
#pragma once

#include "module/query/NetSearchBase.h"

class CNetSearchLog : public CNetSearchBase {
public:
    int Stop() override;
    int GetNextRecord(void* record, uint32_t size, int32_t* code) override;
    int GetNextRecordV40(void*, uint32_t, int32_t*) override { return 0; }
    int SetSearchParam(int32_t user, int32_t index, uint32_t command, const void* cond, uint32_t len) override;
    int BuildRequest(uint8_t*, uint32_t*, int32_t) override { return -1; }
    bool StoreRecords(const uint8_t*, uint32_t, uint64_t, uint32_t) override { return false; }

protected:
    // A log search keeps answering 1002 after status 14 until the time-outs run out.
    bool DeviceFailureIsFinal() const override { return false; }
    bool HasUnreadRecord() const override { return false; }
};
