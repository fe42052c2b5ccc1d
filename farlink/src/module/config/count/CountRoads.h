// The counted commands whose selector answers the call itself or serves it
// with other commands. Each returns 1 (served: the caller's record and status
// words are written), 0 (the plain counted exchange follows) or -1 with the
// last error set.
#pragma once

#include "module/config/ConfigParam.h"

// 9113 to 9117 on devices without their commands: built from the user's login
// data, the matrix device status and, for 9114, the decoder ability.
int AnswerMatrixItemsLocally(CONFIG_PARAM* ctx);
// 6021/6022: one probe of the device command; a device that does not know it is
// served through the single-record commands 6013/6014.
int ProbeStreamRecordStatus(CONFIG_PARAM* ctx);
// 1018 on devices without the command: each item's cruise read by its channel
// and route and widened into the caller's record.
int ServeCruiseByRoute(CONFIG_PARAM* ctx);
// 6189 (get only): the work state query widened into the caller's record.
int ServeWorkState(CONFIG_PARAM* ctx);
// 6190/6191: always the older 1280/1281 record of the condition's channel.
int ServeOlderAlarmLists(CONFIG_PARAM* ctx);

// The records the local answers read.
constexpr uint32_t kMatrixStatusSize = 5316;
constexpr uint32_t kDecoderAbility608Size = 1184;
constexpr uint32_t kDecoderAbility624Size = 4032;
constexpr uint32_t kPtzCruiseSize = 128;
constexpr uint32_t kWorkStateSize = 57760;
constexpr uint32_t kWorkStateRecordSize = 490264;
constexpr uint32_t kAlarmListsRecordSize = 100148, kAlarmListsOlderSize = 1840;
