/*
 * Appends the text, or the byte range of it that the request names, to the response; true leaves
 * the status to the caller, false means 416 is set and nothing was appended.
 */
#include "ShubRangedBody.h"

#include "ShubHttpStatus.h"

#include <cstdio>

bool SHUB_RangedBody(const std::string& text, SHUB_HttpRequest* request, SHUB_HttpResponse* response)
{
    const char* range = request->GetHeader("Range");
    int first = 0, last = 0;
    int n = range ? sscanf(range, "bytes=%d-%d", &first, &last) : 0;
    const long long size = static_cast<long long>(text.size());
    if (n < 1) {
        response->AppendBody(static_cast<int32_t>(text.size()), text.data());
        return true;
    }
    // An open range runs to the end: "bytes=4-" on 10 bytes gives last 9, so 6 bytes are sent.
    if (n == 1)
        last = static_cast<int>(size - 1);
    // A last byte before the first one is as unsatisfiable as one past the end.
    if (first < 0 || first >= size || last >= size || last < first) {
        response->SetCode(416);
        response->SetReason(SHUB_HttpStatusText(416));
        return false;
    }
    response->AppendBody(last - first + 1, text.data() + first);
    return true;
}
