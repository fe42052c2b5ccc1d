/*
 * Maps a status code to its fixed reason text by a linear search through a constant table, so
 * nothing is allocated and a returned pointer stays valid for the life of the process.
 */
#include "ShubRtspStatus.h"

namespace {

struct Entry {
    int32_t code;
    const char* text;
};

const Entry kTable[] = {
    {100, "Continue"},
    {200, "OK"},
    {201, "Created"},
    {250, "Low On Storage Space"},
    {300, "Multiple Choices"},
    {301, "Moved Permanently"},
    {302, "Moved Temporarily"},
    {303, "See Other"},
    {304, "Not Modified"},
    {305, "Use Proxy"},
    {400, "Bad Request"},
    {401, "Unauthorized"},
    {402, "Payment Required"},
    {403, "Forbidden"},
    {404, "Not Found"},
    {405, "Method Not Allowed"},
    {406, "Not Acceptable"},
    {407, "Proxy Authentication Required"},
    {408, "Request Time-out"},
    {409, "Conflict"},
    {410, "Gone"},
    {411, "Length Required"},
    {412, "Precondition Failed"},
    {413, "Request Entity Too Large"},
    {414, "Request-URI Too Large"},
    {415, "Unsupported Media Type"},
    {451, "Parameter Not Understood"},
    {452, "Conference Not Found"},
    {453, "Not Enough Bandwidth"},
    {454, "Session Not Found"},
    {455, "Method Not Valid In This State"},
    {456, "Header Field Not Valid For Resource"},
    {457, "Invalid Range"},
    {458, "Parameter Is Read-Only"},
    {459, "Aggregate Operation Not Allowed"},
    {460, "Only Aggregate Operation Allowed"},
    {461, "Unsupported Transport"},
    {462, "Destination Unreachable"},
    {500, "Internal Server Error"},
    {501, "Not Implemented"},
    {502, "Bad Gateway"},
    {503, "Service Unavailable"},
    {504, "Gateway Time-out"},
    {505, "RTSP Version not supported"},
    {551, "Option not supported"},
};
// Adding or removing a row fails to compile until the count here is changed with it.
static_assert(sizeof kTable / sizeof kTable[0] == 45, "the RTSP status table has 45 entries");

} // namespace

const char* SHUB_StatusText(int32_t code)
{
    // 551 is the highest code in the table, so larger codes skip the search; a row with a higher
    // code would be unreachable unless this bound is raised too.
    if (code > 551)
        return nullptr;
    // 454 stops at "Session Not Found", while 299 matches no row and falls through to null.
    for (const Entry& e : kTable)
        if (e.code == code)
            return e.text;
    return nullptr;
}
