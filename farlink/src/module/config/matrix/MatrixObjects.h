// The objects a matrix keeps: trunks, cameras, monitors, matrices, user groups,
// resources, users, serial parameters, the encode joint and the united-matrix
// entry. Direction 1 wire to API, 0 API to wire; 0, or -1 with the last error set.
#pragma once

#include <cstdint>

#include "module/config/engine/ConvSpan.h"

constexpr uint32_t kTrunkInfoSize = 72;
constexpr uint32_t kMatrixCameraWire = 108, kMatrixCameraApi = 128;
constexpr uint32_t kMatrixMonitorWire = 104, kMatrixMonitorApi = 124;
constexpr uint32_t kMatrixInfoWire = 256, kMatrixInfoApi = 396;
constexpr uint32_t kMatrixUserGroupWire = 1080, kMatrixUserGroupApi = 1108;
constexpr uint32_t kMatrixResourceSize = 2108;
constexpr uint32_t kMatrixUserSize = 72;
constexpr uint32_t kMatrixUartSize = 68;
constexpr uint32_t kEncodeJointWire = 56, kEncodeJointApi = 176;
constexpr uint32_t kUnitedMatrixWire = 43, kUnitedMatrixApi = 163;

// A wrong wire length is error 17 here; the API size is not checked.
int ConvertTrunkInfo(WireSpan wire, ApiSpan api, int direction);
int ConvertMatrixCameraInfo(WireSpan wire, ApiSpan api, int direction);
int ConvertMatrixMonitorInfo(WireSpan wire, ApiSpan api, int direction);
// The account fields travel scrambled; the API record holds them plain.
int ConvertMatrixInfo(WireSpan wire, ApiSpan api, int direction);
int ConvertMatrixUserGroupInfo(WireSpan wire, ApiSpan api, int direction);
int ConvertMatrixResourceInfo(WireSpan wire, ApiSpan api, int direction);
int ConvertMatrixUserInfo(WireSpan wire, ApiSpan api, int direction);
int ConvertMatrixUartParam(WireSpan wire, ApiSpan api, int direction);
int ConvertEncodeJoint(WireSpan wire, ApiSpan api, int direction);
// One entry without a head; its address converts in either direction.
int ConvertUnitedMatrixInfo(WireSpan wire, ApiSpan api, int direction);
