// The target a task hands the conversion library, built once for the file
// task and the target page's check, and what a failed result failed at.
#pragma once
#include <cstdint>

#include "RecastlibApi.h"
#include "TaskRecords.h"

class CConvertSession;

// Sets the session's three target indexes from the parameters and returns
// the target record made of them.
RCL_MEDIA_INFO TargetMediaInfo(CConvertSession& session, const MEDIA_PARA& para);

// Whether the conversion library takes the target, asked on a handle of the
// session's own that is gone again afterwards.
bool TargetAccepted(CConvertSession& session, const MEDIA_PARA& para);

// The language key of the text naming what a failed result failed at.
const char* FailureTextKey(int32_t result);
