// Names of device classes by the type number a device reports.
#pragma once

#include <cstdint>

const uint32_t kDeviceTypeNameCount = 163;

// The class name, or "UNKNOWN TYPE" for a number not in the table. Never null.
const char* DeviceTypeName(uint32_t type);
