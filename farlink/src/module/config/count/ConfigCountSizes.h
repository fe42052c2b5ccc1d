// The sizing of the counted configuration calls: every size of the exchange
// derived from the item count, the caller's buffers checked against it.
#pragma once

#include <cstddef>
#include <cstdint>

#include "module/config/ConfigParam.h"

// The shared sizing with n = max(count, 1) and only the record size checked.
// Sets dwCommToDVR and the config id when they are not 0. 0, or -1 (error 17).
int SetCountCfgSizes(CONFIG_PARAM* ctx, uint32_t devCommand, uint32_t configId, bool get, uint32_t wireItem,
                     uint32_t apiItem, uint32_t condItem);

// The selectors whose rows are the count rows, by name, in chain order.
extern const char* const kCountSelectorNames[];
extern const size_t kCountSelectorCount;
