// What a search start takes and what FindNext answers. The start record lives
// in memory only (it carries the caller's pointer to the condition).
#pragma once

#include <cstdint>

struct SEARCH_START_INFO {
    uint32_t dwRes1;         // not read by the engine
    uint32_t dwCommand;      // device command of the search
    uint32_t dwRes2;         // not read by the engine
    const void* pCondition;  // the condition in its API-side form
    uint32_t dwCondLen;
};

// Search kinds: the recording searches and the log searches, one module each.
const uint32_t kSearchKindFile = 0;
const uint32_t kSearchKindLog = 1;

// FindNext result codes.
const int32_t kFindSuccess = 1000;
const int32_t kFindNoFile = 1001;
const int32_t kFindSearching = 1002;
const int32_t kFindNoMore = 1003;
const int32_t kFindException = 1004;

// Statuses of the messages on a search connection.
const uint32_t kSearchStatusFailed = 14;
const uint32_t kSearchStatusBusy = 25;
const uint32_t kSearchStatusDone = 26;
const uint32_t kSearchStatusData = 27;
