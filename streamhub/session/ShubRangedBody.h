#pragma once
// The body of a playlist or manifest reply, cut by the request's "Range"
// header read as "bytes=%d-%d". A ranged reply keeps its status (the caller's
// 200) and carries no Content-Range.
#include "ShubHttpMessage.h"

#include <string>

// False when the range cannot be met: the status is then 416 with its text
// and the body empty.
bool SHUB_RangedBody(const std::string& text, SHUB_HttpRequest* request, SHUB_HttpResponse* response);
