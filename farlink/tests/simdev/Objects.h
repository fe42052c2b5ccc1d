// The objects the device serves to a download: five kinds, each asked for by
// its command and condition body, answered with the announced length and the
// content as stream messages (32-bit total length, 32-bit type, payload),
// type 20 for data and 21 at the end. Generated, small, from a seed.
#pragma once

#include "Bytes.h"
#include "Script.h"

#include <cstdint>
#include <limits>

namespace simdev {

// One stream-link message: total length, type, payload, all lengths big-endian.
Bytes StreamMessage(uint32_t type, const uint8_t* payload, size_t n);
inline Bytes StreamMessage(uint32_t type) { return StreamMessage(type, nullptr, 0); }

// The content as messages of at most `piece` payload bytes; message 21 after
// it when `end`.
Bytes DataMessages(const Bytes& content, size_t piece, bool end = true);

struct DownloadObject {
    uint32_t type = 0;     // 0..4
    uint32_t command = 0;  // the request that asks for it
    Bytes body;            // the condition body the device expects, byte for byte
    Bytes content;
};

// Object `type` of `size` bytes; its condition body comes from `seed` too.
DownloadObject MakeDownloadObject(uint32_t type, size_t size, uint32_t seed);

// Answers the object's request (its body begins with the object's; the
// recorder has the whole body) with status 1
// and the announced length (the content's size unless given), then streams
// `messages` (DataMessages of the content when empty) at `rate` bytes a
// second (0: as fast as the link takes them).
Rule DownloadRule(const DownloadObject& o, uint64_t rate = 0, const Bytes& messages = {},
                  uint32_t announced = std::numeric_limits<uint32_t>::max());

} // namespace simdev
