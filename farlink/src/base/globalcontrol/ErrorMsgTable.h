// Error numbers and their constant English messages.
#pragma once

#include <cstdint>

// The text of any number; "Unknown Error" outside the table. Never null.
const char* ErrorMsgTable(uint32_t number);
