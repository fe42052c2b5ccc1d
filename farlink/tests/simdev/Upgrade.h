// The device's upgrade side: it takes firmware on an upgrade link (after the
// start command's reply, every later byte is firmware), checks the length
// prefix, keeps a SHA-256 of the bytes behind it with the arrival time of
// every read, and reports progress (24), continue (66) or a result (1, 22,
// 23, 38 …) as the test asks. An alarm host takes 1024-byte chunks behind
// their own prefixes in lock step with its reports. Also the answers to the
// package identifier, device type and alarm host queries and to the push-mode
// resume query.
#pragma once

#include "Bytes.h"

#include <nettle/sha2.h>

#include <cstdint>
#include <memory>
#include <mutex>
#include <string>
#include <utility>
#include <vector>

namespace simdev {

struct Rule;

// A device message on an upgrade link: total length 16, status, step and
// sub-progress bytes at 8 and 9, overall progress at 12.
Bytes UpgradeReport(uint32_t status, uint8_t step = 0, uint8_t sub = 0, uint32_t progress = 0);

struct UpgradeSpec {
    bool alarmHost = false;
    // The alarm host reports only when the test sends the reports.
    bool quiet = false;
    // Plain upgrades: the first 4 bytes are the length prefix (count + 4).
    // Without it (a resume), expectLength gives the bytes that make the whole.
    bool prefix = true;
    uint64_t expectLength = 0;
    // A report of this status (24 or 66; 0: none) each time another
    // reportEvery bytes have come in (prefix included).
    uint32_t reportStatus = 0;
    uint64_t reportEvery = 0;
    uint8_t step = 3;
    uint8_t sub = 0;
    uint32_t progress = 50;
    // Sent once the whole file has come in; 0: nothing.
    uint32_t finalStatus = 0;
};

class UpgradeReceiver {
public:
    explicit UpgradeReceiver(const UpgradeSpec& s, uint64_t conn) : spec_(s), conn_(conn) {}
    // The alarm host's file length and first 40 bytes, from the start body.
    void SetAlarmStart(const Bytes& body);
    // Takes every byte; the reports to send go to out.
    void Feed(const uint8_t* p, size_t n, int64_t timeNs, std::vector<Bytes>& out);
    // The reports due before any firmware arrives (the alarm host's first).
    void Begin(std::vector<Bytes>& out);

    struct Result {
        uint64_t conn = 0;
        bool prefixSeen = false;
        uint32_t prefix = 0;
        bool prefixOk = true;  // the prefix announced what followed
        uint64_t firmwareBytes = 0;
        std::string sha256;    // hex, of the firmware bytes behind the prefix(es)
        std::vector<std::pair<uint64_t, int64_t>> arrivals;  // bytes so far, monotonic ns
        std::vector<uint32_t> blockPrefixes;                 // alarm host
        bool complete = false;
    };
    Result Snapshot() const;

private:
    void Finish(std::vector<Bytes>& out);

    UpgradeSpec spec_;
    uint64_t conn_;
    mutable std::mutex mu_;
    Bytes prefixBytes_;
    uint64_t total_ = 0;   // every byte, prefix included
    uint64_t nextReport_ = 0;
    Result r_;
    sha256_ctx hash_{};
    bool started_ = false;
    uint64_t alarmLength_ = 0;
    Bytes blockHead_;      // alarm host: the prefix of the block being read
    uint32_t blockLeft_ = 0;
    bool inBlock_ = false;
};

// 0x111163: the three package identifiers at reply offsets 16, 20 and 24 (64 bytes).
Rule PackageIdsRule(uint32_t a, uint32_t b, uint32_t c);
// 0x113028: the device type text at reply offset 4 (116 bytes).
Rule DeviceTypeRule(const std::string& type);
// 0x11124C: status 1 for an alarm host, else 13 (not supported).
Rule AlarmHostRule(bool alarmHost);
// The push-mode resume answer: continue offset, head length, the head.
Bytes ResumeAnswer(uint32_t continueAt, const Bytes& head);
// A start command answered with status 1, after which the link takes firmware.
Rule UpgradeStartRule(uint32_t command, const UpgradeSpec& spec);

} // namespace simdev
