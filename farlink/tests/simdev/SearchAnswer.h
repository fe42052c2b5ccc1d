// How the simulated device answers a search: it checks the request body, replies
// with status 1 and then sends the search's messages on the same connection:
// each is [total length][status] and, for status 27, [count][records], all
// big-endian. What follows the messages is the test's choice: nothing more (the
// device falls silent), or a close.
#pragma once

#include "Bytes.h"
#include "Script.h"

#include <cstdint>
#include <vector>

namespace simdev {

const uint32_t kSearchBusy = 25;
const uint32_t kSearchDone = 26;
const uint32_t kSearchRecords = 27;
const uint32_t kSearchFailed = 14;

// A status message without records (14, 25, 26 or any other).
Bytes SearchStatusMessage(uint32_t status);
// A data message with the records laid end to end; count is the number written
// into the message (the records' number unless a test lies about it).
Bytes SearchRecordsMessage(const std::vector<Bytes>& records);
Bytes SearchRecordsMessage(const std::vector<Bytes>& records, uint32_t count);

enum class SearchEnd { Silent, Close };

// A rule for command cmd whose body must be exactly body; the answer is status 1,
// then the messages, then the end.
Rule SearchRule(uint32_t cmd, const Bytes& body, const std::vector<Bytes>& messages, SearchEnd end = SearchEnd::Silent);

} // namespace simdev
