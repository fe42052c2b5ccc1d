// The state word the three upgrade modules report.
#pragma once

#include <cstdint>

enum UPGRADE_STATE : int32_t {
    UPGRADE_NOT_BEGUN = -1,
    UPGRADE_SUCCEEDED = 1,
    UPGRADE_RUNNING = 2,
    UPGRADE_FAILED = 3,
    UPGRADE_NETWORK_FAILURE = 4,
    UPGRADE_LANGUAGE_MISMATCH = 5,
    UPGRADE_FAILED_STATUS_22 = 6,
};

// Device statuses on an upgrade link.
const uint32_t kUpgradeStatusDone = 1;
const uint32_t kUpgradeStatusFailed22 = 22;
const uint32_t kUpgradeStatusFailed = 23;
const uint32_t kUpgradeStatusProgress = 24;
const uint32_t kUpgradeStatusLanguage = 38;
const uint32_t kUpgradeStatusContinue = 66;

// The client version word every upgrade link carries.
const uint32_t kUpgradeLoginWord = 0x04013049;
