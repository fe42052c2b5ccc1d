// Device jobs the client watches: the device checks the job's command body,
// replies, then sends the job's messages with their timing, and afterwards
// falls silent or closes the link. Also the one-shot commands that only get a
// reply.
#pragma once

#include "Bytes.h"
#include "Script.h"

#include <cstdint>
#include <initializer_list>
#include <vector>

namespace simdev {

// [total length][status][words...], all big-endian.
Bytes JobStatusMessage(uint32_t status, std::initializer_list<uint32_t> words = {});
// A T1 test message: a 24-byte head (+0 total length, +16 payload length,
// +20 type; the device's own bytes at +4..+15) and the payload.
Bytes T1TestMessage(uint32_t type, const Bytes& payload = {}, uint32_t announced = 0xFFFFFFFF);

JobStep Step(double delayMs, const Bytes& bytes);

enum class JobEnd { Silent, Close, Reset };

// Answers `command` whose body is exactly `body` with `status`, then the steps,
// then the end. A body that differs gets the device's own answer (13).
Rule JobRule(uint32_t command, const Bytes& body, const std::vector<JobStep>& steps, JobEnd end = JobEnd::Silent,
             uint32_t status = 1);
// The same for a body of any content.
Rule AnyBodyJobRule(uint32_t command, const std::vector<JobStep>& steps, JobEnd end = JobEnd::Silent,
                    uint32_t status = 1);
// A one-shot command: the body must be exactly `body`; status 1, nothing more.
Rule OneShotRule(uint32_t command, const Bytes& body);
// The first `uses` requests of `command` get `status` alone (30: the device forgot the login).
Rule RefuseRule(uint32_t command, uint32_t status, int uses = 1);
// The ability query (0x11000) of one type, whose body starts with the type as a
// big-endian word: `status` and `reply`. Queries of other types are left to
// later rules, so that one device answers each type with its own record.
Rule AbilityRule(uint32_t type, const Bytes& reply, uint32_t status = 1);

// A device that hands out a stored file (an audio file): `command` whose body
// is exactly `body` gets status 1 with a 32-byte body announcing `announced`
// at +28, then the data as [8 + n][dataType][n bytes] messages of at most
// `chunk` bytes, then [8][endType] (none when endType is 0).
Rule FileSourceRule(uint32_t command, const Bytes& body, uint32_t announced, const Bytes& data, size_t chunk,
                    uint32_t dataType = 20, uint32_t endType = 5);

} // namespace simdev
