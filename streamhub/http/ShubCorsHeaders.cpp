/*
 * Appends a fixed set of headers to a response; AddHeader does not replace, so a second call on
 * the same response would repeat them.
 */
#include "ShubCorsHeaders.h"

#include "ShubHttpMessage.h"

void SHUB_AddCorsHeaders(SHUB_HttpResponse* resp, const char* contentType, bool exposeDate)
{
    // AddHeader skips a null value, so a null contentType adds no line here.
    resp->AddHeader("Content-Type", contentType);
    // Browsers hide Date from cross-origin scripts unless it is listed here.
    if (exposeDate)
        resp->AddHeader("Access-Control-Expose-Headers", "Date");
    resp->AddHeader("Access-Control-Allow-Headers",
                    "Overwrite, Destination, Content-Type, Depth, User-Agent, X-File-Size, X-Requested-With, "
                    "If-Modified-Since, X-File-Name, Cache-Control, Range");
    resp->AddHeader("Access-Control-Allow-Origin", "*");
    resp->AddHeader("Access-Control-Allow-Methods",
                    "PROPFIND, PROPPATCH, COPY, MOVE, DELETE, MKCOL, LOCK, UNLOCK, PUT, GETLIB, VERSION-CONTROL, "
                    "CHECKIN, CHECKOUT, UNCHECKOUT, REPORT, UPDATE, CANCELUPLOAD, HEAD, OPTIONS, GET, POST");
    resp->AddHeader("Access-Control-Allow-Credentials", "true");
    resp->AddHeader("Accept-Ranges", "bytes");
    resp->AddHeader("Cache-Control", "no-cache");
}
