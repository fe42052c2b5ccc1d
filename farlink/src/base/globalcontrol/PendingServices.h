// Services that start and stop call but that are built elsewhere. Until each
// lands, PendingServices.cpp holds the path its own owner gives for "not there
// yet"; the owner replaces its part.
#pragma once

#include <cstdint>

// The message-callback object (built): made at the first start, freed at the last stop.
#include "module/messcallback/MsgCallBack.h"

// The completion queue of the asynchronous links (built).
#include "base/protocol/ProtocolAsyncIOManager.h"

// The Relaytap binding (built).
#include "base/protocol/TransUnitMgr.h"

// Configuration by number (command, channel, record of size bytes): the device
// ability version's query. 0 (FALSE) until the configuration exports exist.
int32_t QueryDvrConfig(int32_t userId, uint32_t command, int32_t channel, void* record, uint32_t size,
                       uint32_t* returned);

