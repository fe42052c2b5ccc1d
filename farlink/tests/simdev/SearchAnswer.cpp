/*
 * Builds the messages of a simulated search and the rule that plays them. SearchRule joins
 * complete messages into one stream that follows the status 1 reply.
 */
#include "SearchAnswer.h"

#include <memory>

namespace simdev {

Bytes SearchStatusMessage(uint32_t status)
{
    Bytes m;
    AppendBe32(m, 8);
    AppendBe32(m, status);
    return m;
}

Bytes SearchRecordsMessage(const std::vector<Bytes>& records)
{
    return SearchRecordsMessage(records, uint32_t(records.size()));
}

Bytes SearchRecordsMessage(const std::vector<Bytes>& records, uint32_t count)
{
    Bytes m(12, 0);
    for (const Bytes& r : records)
        m.insert(m.end(), r.begin(), r.end());
    // The total waits until the records are in: two 10-byte records make it 32, the 12 head bytes
    // included.
    PutBe32(&m[0], uint32_t(m.size()));
    PutBe32(&m[4], kSearchRecords);
    PutBe32(&m[8], count);
    return m;
}

Rule SearchRule(uint32_t cmd, const Bytes& body, const std::vector<Bytes>& messages, SearchEnd end)
{
    Rule r;
    r.command = cmd;
    r.bodyMatch.push_back({0, body});
    // Pins the length too, since the default of -1 lets a body of any length through.
    r.bodySize = int64_t(body.size());
    r.reply = ReplySpec::Status(1);
    Bytes all;
    for (const Bytes& m : messages)
        all.insert(all.end(), m.begin(), m.end());
    if (!all.empty()) {
        r.stream.kind = StreamKind::Content;
        r.stream.content = std::make_shared<const Bytes>(std::move(all));
        r.stream.chunkSize = 16384;
    }
    r.faults.close = end == SearchEnd::Close;
    return r;
}

} // namespace simdev
