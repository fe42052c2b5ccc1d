// The snapshot-camera (ITS) unit: its configuration command table and
// dispatcher, and the camera, CCD, trigger-side and address records it converts
// itself. Direction 1 is wire to API, 0 API to wire.
#pragma once

#include <cstddef>
#include <cstdint>

#include "module/config/ConfigBaseFun.h"
#include "module/config/engine/ConvSpan.h"

extern const CmdRow kSnapCmdRows[];
extern const size_t kSnapCmdRowCount;

// Devices below this version take the CCD composite road for 3001/3002.
constexpr uint32_t kVerSnapCcd = 0x02022D52;

int GetSnapParamCmdInfo(CONFIG_PARAM* ctx);
// -2 for a foreign config id, else the record converter's result.
int ConvertSnapParam(uint32_t configId, WireSpan wire, ApiSpan api, int direction, uint32_t deviceVersion,
                     uint8_t recordVersion);
int ConvertSnapParam(CONFIG_PARAM* ctx);

int ConvertSnapCfg4118(WireSpan wire, ApiSpan api, int direction);   // 96 / 108
int ConvertSnapCfg12291(WireSpan wire, ApiSpan api, int direction);  // CCD, 152
int ConvertSnapCfg12304(WireSpan wire, ApiSpan api, int direction);  // 8
int ConvertSnapCfg12305(WireSpan wire, ApiSpan api, int direction);  // 20
int ConvertSnapCfg12306(WireSpan wire, ApiSpan api, int direction);  // 16
int ConvertSnapCfg12307(WireSpan wire, ApiSpan api, int direction);  // 64
int ConvertSnapCfg12308(WireSpan wire, ApiSpan api, int direction);  // 64
int ConvertSnapCfg12309(WireSpan wire, ApiSpan api, int direction);  // 152
int ConvertContinuousShoot(WireSpan wire, ApiSpan api, int direction); // 12310, 40
int ConvertSnapCfg12311(WireSpan wire, ApiSpan api, int direction);  // 204
int ConvertSnapCfg12312(WireSpan wire, ApiSpan api, int direction);  // 76
int ConvertSnapCfg12313(WireSpan wire, ApiSpan api, int direction);  // 132 / 172
int ConvertSnapCfg12320(WireSpan wire, ApiSpan api, int direction);  // 32
int ConvertSnapCfg12321(WireSpan wire, ApiSpan api, int direction);  // address list, 584 / 2504
int ConvertSnapCfg12322(WireSpan wire, ApiSpan api, int direction);  // 164
int ConvertSnapCfg12323(WireSpan wire, ApiSpan api, int direction);  // camera, 320
int ConvertSnapCfg12324(WireSpan wire, ApiSpan api, int direction);  // 96 / 144
int ConvertSnapCfg12328(WireSpan wire, ApiSpan api, int direction);  // 36
int ConvertSnapCfg12329(WireSpan wire, ApiSpan api, int direction);  // 32
int ConvertSnapCfg12335(WireSpan wire, ApiSpan api, int direction);  // 164, by kind
int ConvertSnapCfg12336(WireSpan wire, ApiSpan api, int direction);  // 1216
int ConvertSnapCfg12337(WireSpan wire, ApiSpan api, int direction);  // 1540
int ConvertSnapCfg12338(WireSpan wire, ApiSpan api, int direction);  // 32, get only
int ConvertSnapCfg3131(WireSpan wire, ApiSpan api, int direction);   // 144, versioned head
int ConvertSnapCfg24577(WireSpan wire, ApiSpan api, int direction, uint8_t recordVersion);  // 24
int ConvertSnapCfg24578(WireSpan wire, ApiSpan api, int direction);  // 24, versioned head

// ---- batch, condition, session, remote-control and ability records ----

// The versioned rule of these records: a wire version 0 has exactly the size, a
// later one more; the fields move only at effective version 0.
int ConvertITSCfg5084(uint32_t count, WireSpan wire, ApiSpan api, int direction, uint8_t recordVersion);  // 680 / 824
int ConvertITSCond5084(uint32_t count, WireSpan wire, ApiSpan api, int direction, uint8_t recordVersion); // 36
int ConvertITSLongCfgItem(WireSpan wire, ApiSpan api, int direction, uint8_t recordVersion);              // 164
// A set converts byteLength / 380 records.
int ConvertVehicleControlInfo(WireSpan wire, ApiSpan api, int direction, uint8_t recordVersion, uint32_t byteLength);
int ConvertVehicleControlCond(WireSpan wire, ApiSpan api, int direction);   // 200 from 80
int ConvertITSEndEvCmdCfg(WireSpan wire, ApiSpan api, int direction, uint8_t recordVersion);     // 68
int ConvertITSEndEvDataDelCfg(WireSpan wire, ApiSpan api, int direction, uint8_t recordVersion); // 32
int ConvertSnapCameraAbility(WireSpan wire, ApiSpan api, int direction);    // 768, 40
int ConvertSnapCameraAbility2(WireSpan wire, ApiSpan api, int direction);   // 769, 24
int ConvertVPDShutter(WireSpan wire, ApiSpan api, int direction);           // 68, no head

int GetSnapRemoteCtrlCmdInfo(REMOTE_CTRL_PARAM* ctx);
int ConvertSnapRemoteCtrlParam(REMOTE_CTRL_PARAM* ctx);
int MemberITSCfg5084(CONFIG_PARAM* ctx, WireSpan wire, ApiSpan api);

// ---- the composite roads ----

// 3001/3002 below kVerSnapCcd and 3255/3256 without bit 0x40 of supportC: 1
// when the command was completed through the other commands, else -1.
int ConvertCCDParamCfg(CONFIG_PARAM* ctx);
int ConvertITSCfg3255Old(CONFIG_PARAM* ctx);
// The CCD record (152) against the camera record (320) with the camera
// parameters of 1084/1085 and the ability 768; a set also stores 1085.
int ConvertVTPParam(CONFIG_PARAM* ctx, uint8_t* ccd152, uint8_t* rec320, int direction);
// The 492-byte record at +24 of the 2012-byte one; 0, or -1 with error 17.
int ConvertITSComposite2012(uint8_t* rec492, uint8_t* rec2012, int direction);
// The 108-byte record of 4118 against the 588-byte entry of 6162; 0, or -1 with error 17.
int ConvertSnapCompositeEntry(uint8_t* entry588, uint8_t* rec108, int direction);
// 6162/6163 without bit 0x02 of supportD: each entry through 134/135 or
// 6103/6104, its status in the list. SEL_SERVED when one succeeded.
int GetSnapCompositeCfg6162(CONFIG_PARAM* ctx);

// The ITS composite record (API 492, wire 496). The older form (wire byte 154
// 0) takes two bytes from 3203 and one from 3354; the newer carries them in
// its extension. A set with the store flag first stores 3204 and 3355. 23 from
// the sub-records is no failure.
int GetITSCompositeCfg3368(WireSpan wire, ApiSpan api, int32_t userId, int32_t channel, int direction);
int ConvertITSCompositeCfg3369(WireSpan wire, ApiSpan api, int direction, int32_t userId, int32_t channel,
                               int store);
int MemberITSComposite(CONFIG_PARAM* ctx, WireSpan wire, ApiSpan api);

// ---- the trigger records ----

// wire 3152 / API 4352, the destination zeroed; an unknown mode is error 17.
int ConvertITSTriggerCfg(WireSpan wire, ApiSpan api, int direction);
// 3188 / 4388: a 32-bit length head, the trigger record at +4.
int ConvertITSCfg12326(WireSpan wire, ApiSpan api, int direction);
// count entries of 3496 / 4640 (0: one) of mode 0x20000; an entry of another
// mode fails the batch with 17, the later entries are still converted.
int ConvertVideoTriggerParam(uint32_t count, WireSpan wire, ApiSpan api, int direction);
int MemberVideoTrigger(CONFIG_PARAM* ctx, WireSpan wire, ApiSpan api);
// 3255/3256 with bit 0x40 of supportC (wire 2024 with a 16-bit head, API
// 2012): two trigger blocks and three composite records, the first storing
// the sub-records on a set.
int ConvertCfg12332(WireSpan wire, ApiSpan api, int direction, int32_t userId, int32_t channel);
int MemberCfg12332(CONFIG_PARAM* ctx, WireSpan wire, ApiSpan api);
