// Reply statuses of the private protocol turned into SDK error numbers.
#pragma once

#include <cstdint>

// Sets the thread's last error for the status; 0, or -1 for a status it does not
// know (the last error is then the status itself).
int ConvertCommandStatusToErrorCode(uint32_t status);
