// What the camera unit's record files share.
#pragma once

#include "module/config/camera/IpcCfg.h"
#include "module/config/engine/FieldKinds.h"

// A record with the versioned head on the wire and a size word in the API
// record. Get: the head's total must reach the record size (6). Set: the size
// word must be the API size (setError), the head gets the size, version 0.
int IpcVersionedRecord(const RecordDesc& d, const char* name, WireSpan wire, ApiSpan api, int direction,
                       uint8_t setError = 17);
