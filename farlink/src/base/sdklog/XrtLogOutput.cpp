// The runtime's switch of the SDK log.
#include "base/sdklog/LogModule.h"
#include "xrt/XrtBase.h"

int XRT_ConfigLogOutput(uint32_t flags, const char* path)
{
    CLogModule* log = GetLogModule();
    if (flags == 0) {
        log->CloseLogTarget(CLogModule::kDebugger);
        log->CloseLogTarget(CLogModule::kFile);
        log->CloseLogModule(1);
        return 0;
    }
    log->InitLogModule();
    // The bits combine: 3 opens the debugger and the file, while 4 opens neither yet still
    // initialises the module and sets the level; path matters to the file target alone.
    if (flags & 1) {
        log->OpenLogTarget(CLogModule::kDebugger, nullptr, 0, 1);
    }
    if (flags & 2) {
        log->OpenLogTarget(CLogModule::kFile, path, 0, 1);
    }
    log->SetLogLevel(3);
    return 0;
}
