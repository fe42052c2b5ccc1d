// The device commands that long-configuration sessions serve, one row each:
// the group, the processor, the record sizes and converters, and which
// threads the session needs.
#pragma once

#include <cstdint>

#include "module/longcfg/LongCfgConverters.h"

class CLongCfgSession;
typedef int (CLongCfgSession::*LONGCFG_PROCESSOR)(const uint8_t* msg, uint32_t len);

enum class LongCfgGroup : uint8_t { List, Ring, Callback, State, File };

struct LONGCFG_COMMAND {
    uint32_t command;
    LongCfgGroup group;
    LONGCFG_PROCESSOR process;
    uint32_t wireSize;  // one wire record (0: the command has no record sizes)
    uint32_t apiSize;   // one converted record
    LongCfgConv convert;
    LongCfgSendConv sendConvert;
    bool sendThread;      // SendRemoteConfig is served
    bool dataSendThread;  // a file follows the command
    bool pushMode;        // push-mode devices open the connection themselves
    uint32_t countLimit;  // records in one message at most (0: none)
    uint32_t fileOffset;  // file commands: where the 260-byte path starts in the condition
};

// The row of a device command, or null.
const LONGCFG_COMMAND* FindLongCfgCommand(uint32_t command);
// Every row, for the tests and the fuzz harness.
const LONGCFG_COMMAND* LongCfgCommandRows(uint32_t* count);
// The converters a command's start needs (null when all are there), named for the log.
const char* MissingLongCfgConverter(const LONGCFG_COMMAND& row);
