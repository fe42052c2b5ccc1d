// One command to a device without the link registry: open, exchange, close.
#pragma once

#include "base/protocol/LinkRecords.h"

class ShellExecuteCommand {
public:
    // The result of the open or of the exchange (0 or -1 with the last error set).
    static int CreateCommandInstance(SHORT_CMD_REQ* request);
};
