// Steps of the runtime's common start and stop, owned by their subsystems.
#pragma once

namespace xrt {

int MsgQueueTableInit();
void MsgQueueTableFini();
int ThreadPoolTableInit();
void ThreadPoolTableFini();

} // namespace xrt
