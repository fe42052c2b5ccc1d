// The log switches: level, the console and debugger targets and the file target.
#include "ExportFrame.h"
#include "base/sdklog/LogModule.h"

using namespace flkexport;

namespace {

void SetLevelWhenValid(int64_t level)
{
    if (level >= 1 && level <= 3) {
        GetLogModule()->SetLogLevel(static_cast<uint32_t>(level));
    }
}

void SwitchTarget(int type, bool on)
{
    if (on) {
        GetLogModule()->OpenLogTarget(type, nullptr, 0, 0);
    } else {
        GetLogModule()->CloseLogTarget(type);
    }
}

}  // namespace

extern "C" {

int32_t FLK_SetLogPrint(int32_t bLogPrint)
{
    if (!Started()) {
        return FALSE;
    }
    SwitchTarget(CLogModule::kDebugger, bLogPrint != 0);
    return Succeed(TRUE);
}

int32_t FLK_SetLogToFile(int32_t nLogLevel, const char* strLogDir, int32_t bAutoDel)
{
    if (!Started()) {
        return FALSE;
    }
    CLogModule* log = GetLogModule();
    // The switch file, while it exists, decides everything about the log.
    if (log->IsLogSwitchFileUsed() != 0) {
        return Fail(FLK_ERR_LOG_SWITCH_FILE_IN_USE, FALSE);
    }
    SetLevelWhenValid(nLogLevel);
    SwitchTarget(CLogModule::kDebugger, nLogLevel != 0);
    if (nLogLevel != 0) {
        // A null directory is the log module's default folder.
        log->OpenLogTarget(CLogModule::kFile, strLogDir, CLogModule::kDefaultMaxFileSize, bAutoDel != 0 ? 1 : 0);
    } else {
        log->CloseLogTarget(CLogModule::kFile);
    }
    return Succeed(TRUE);
}

int32_t FLK_SetLogPrintAction(uint32_t nLogLevel, uint32_t nToDevice, int32_t bEnable, int32_t, int32_t)
{
    if (!Started()) {
        return FALSE;
    }
    SetLevelWhenValid(nLogLevel);
    if (nToDevice == 1) {
        SwitchTarget(CLogModule::kConsole, bEnable != 0);
    } else if (nToDevice == 2) {
        SwitchTarget(CLogModule::kDebugger, bEnable != 0);
    }
    return Succeed(TRUE);
}

}  // extern "C"
