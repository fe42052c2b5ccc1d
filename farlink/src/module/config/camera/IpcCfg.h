// The network-camera (IPC) unit: its configuration command table and
// dispatcher, its remote-control table and converter, the camera records, the
// search conditions and results of the long configurations, and the batch
// PTZ-limit and privacy-mask records. Direction 1 is wire to API, 0 API to wire.
#pragma once

#include <cstddef>
#include <cstdint>

#include "module/config/ConfigBaseFun.h"
#include "module/config/engine/ConvSpan.h"

// ---- dispatch ----

// The configuration rows of the unit (3400/3401 in their current form).
extern const CmdRow kIpcCmdRows[];
extern const size_t kIpcCmdRowCount;
// The remote-control rows.
struct IpcCtrlRow {
    uint32_t apiCommand;
    uint32_t devCommand;
    uint32_t wireSize;
    uint32_t apiSize;
    const char* converter;
};
extern const IpcCtrlRow kIpcCtrlRows[];
extern const size_t kIpcCtrlRowCount;

int GetIPCParamCmdInfo(CONFIG_PARAM* ctx);
// -2 for a config id outside the unit, else the record converter's result.
int ConvertIPCParam(uint32_t configId, WireSpan wire, ApiSpan api, int direction, uint8_t recordVersion);
// The converter chain's form: 0 converted, non-zero otherwise.
int ConvertIPCParam(CONFIG_PARAM* ctx);
int GetIPCRemoteCtrlCmdInfo(REMOTE_CTRL_PARAM* ctx);
// The remote-control chain's form: 0 converted, -1 otherwise.
int ConvertIPCRemoteCtrlParam(REMOTE_CTRL_PARAM* ctx);

// ---- configuration records ----

int ConvertIPCCfg305(WireSpan wire, ApiSpan api, int direction);   // 0x3000, 1048 / 1048, get only
int ConvertIPCCfg306(WireSpan wire, ApiSpan api, int direction);   // 12289, 236 / 296
int ConvertIPCCfg308(WireSpan wire, ApiSpan api, int direction);   // 12290, 8 / 8
int ConvertIPCCfg310(WireSpan wire, ApiSpan api, int direction);   // 12332, 256 / 256, get only
int ConvertIPCCfg3211(WireSpan wire, ApiSpan api, int direction);  // 12293, 68
int ConvertIPCCfg3218(WireSpan wire, ApiSpan api, int direction);  // 12294, 36
int ConvertIPCCfg3221(WireSpan wire, ApiSpan api, int direction);  // 12295, 44
int ConvertIPCCfg3232(WireSpan wire, ApiSpan api, int direction);  // 12296, 1048
int ConvertIPCCfg3234(WireSpan wire, ApiSpan api, int direction);  // 12297, 36
int ConvertIPCCfg3281(WireSpan wire, ApiSpan api, int direction);  // 3281/3282, 136, versioned head
int ConvertIPCCfg3291(WireSpan wire, ApiSpan api, int direction);  // 3291/3292, 132
int ConvertIPCCfg3293(WireSpan wire, ApiSpan api, int direction);  // 3293/3294, 136

// ---- remote-control records (sent only) ----

int ConvertIPCCtrl3205(WireSpan wire, ApiSpan api, int direction);  // 40 / 40
int ConvertIPCCtrl3207(WireSpan wire, ApiSpan api, int direction);  // 24 / 24
int ConvertIPCCtrl3208(WireSpan wire, ApiSpan api, int direction);  // 24 / 24
int ConvertIPCCtrl3213(WireSpan wire, ApiSpan api, int direction);  // 56 / 60
int ConvertIPCCtrl3214(WireSpan wire, ApiSpan api, int direction);  // 52 / 56
int ConvertIPCCtrl3215(WireSpan wire, ApiSpan api, int direction);  // 56 / 60
int ConvertIPCCtrl3220(WireSpan wire, ApiSpan api, int direction);  // 80 / 80
// Versioned heads; the get direction answers -1 without an error.
int ConvertPTZClearCfg(WireSpan wire, ApiSpan api, int direction);  // 140
int ConvertIPCCtrl3283(WireSpan wire, ApiSpan api, int direction);  // 136
int ConvertZoomRatioCfg(WireSpan wire, ApiSpan api, int direction); // 136

// ---- long-configuration conditions (API to wire) and results (wire to API) ----

int ConvertHeatMapCond(WireSpan wire, ApiSpan api);    // 5083, 152
int ConvertPdcResultCond(WireSpan wire, ApiSpan api);  // 5089, 152
int ConvertPtzLockCond(WireSpan wire, ApiSpan api);    // 3290, 72

// The heat-map result in memory: the data behind the device's record is
// pointed at, not copied (it lives in the reply buffer).
struct IPC_HEATMAP_INFO {
    uint32_t dwSize;
    uint8_t struStartTime[8];
    uint8_t struEndTime[8];
    uint32_t dwArrayLen;
    uint8_t* pArrayData;
    uint32_t dwValue;
    uint8_t byRes[120];   // 156 bytes; alignment pads the record to 160
};
static_assert(offsetof(IPC_HEATMAP_INFO, pArrayData) == 24 && offsetof(IPC_HEATMAP_INFO, dwValue) == 32 &&
                  sizeof(IPC_HEATMAP_INFO) == 160,
              "heat-map result layout");
constexpr uint32_t kHeatMapWireSize = 156;
// The bytes the result occupies: the stated 156 (size word, pointer at 24,
// value at 32); the rest of the declared record is alignment padding, so a
// caller's or the session's 156-byte head holds it.
constexpr uint32_t kHeatMapApiSize = 156;

int ConvertHeatMapInfo(WireSpan wire, ApiSpan api);    // 0x113429
int ConvertPdcResultInfo(WireSpan wire, ApiSpan api);  // 0x113431, 284
int ConvertPtzLockInfo(WireSpan wire, ApiSpan api);    // 136

// ---- batches: count items back to back ----

int ConvertBatchPtzLimitCond(uint32_t count, WireSpan wire, ApiSpan api);      // 72 / 72 per item
int ConvertBatchPrivacyMasksCond(uint32_t count, WireSpan wire, ApiSpan api);  // 72 / 72
int ConvertBatchPtzLimitCfg(uint32_t count, WireSpan wire, ApiSpan api, int direction);     // 128 / 128
int ConvertBatchPrivacyMasksCfg(uint32_t count, WireSpan wire, ApiSpan api, int direction); // 212 / 252

// The batch records as members of the count family (count from the context).
int MBatchPtzLimitCfg(CONFIG_PARAM* ctx, WireSpan wire, ApiSpan api);
int MBatchPrivacyMasksCfg(CONFIG_PARAM* ctx, WireSpan wire, ApiSpan api);
