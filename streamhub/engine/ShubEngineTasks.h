#pragma once
// The tasks the I/O thread hands to the "work" executor for a connection.
#include "ShubTask.h"

struct SHUB_Session;

enum SHUB_EngineTaskKind { SHUB_TASK_START, SHUB_TASK_HANDLE, SHUB_TASK_CLOSE, SHUB_TASK_ERROR, SHUB_TASK_TIMEOUT };

// A self-deleting task for the session.
SHUB_Task* SHUB_MakeEngineTask(SHUB_EngineTaskKind kind, SHUB_Session* s);
