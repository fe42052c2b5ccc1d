/*
 * Finds the reason text for a status code by a linear search of a constant table, so the order of
 * the rows does not affect the result.
 */
#include "ShubHttpStatus.h"

namespace {

struct Entry {
    int32_t code;
    const char* text;
};

// The texts as the server has always sent them, misspellings included:
// clients read the code, and the words are part of the server's output.
const Entry kTable[] = {
    {100, "Continue"},
    {101, "Switching Protocol"},
    {200, "OK"},
    {201, "Created"},
    {202, "Accepted"},
    {203, "No-Authorizatative Information"},
    {204, "No Content"},
    {205, "Reset Content"},
    {206, "Partial Content"},
    {300, "Multiple Choice"},
    {301, "Moved Permanently"},
    {302, "Found"},
    {303, "See Other"},
    {304, "Not Modified"},
    {305, "Use Proxy"},
    {307, "Temproary Redirect"},
    {400, "Bad Request"},
    {401, "UnAuthorized"},
    {402, "Payment Required"},
    {403, "Fobbiden"},
    {404, "Not Found"},
    {405, "Method Not Allowed"},
    {406, "Not Acceptable"},
    {407, "Proxy Authorization Required"},
    {408, "Required Time-out"},
    {409, "Conflict"},
    {410, "Gone"},
    {411, "Length Required"},
    {412, "Precondition Failed"},
    {413, "Request Entity Too Large"},
    {414, "Request_URI Too Large"},
    {415, "UnSupported Media Type"},
    {416, "Requested Range Not Satisfiable"},
    {417, "Expectation Failed"},
    {500, "Internal Server Error"},
    {501, "Not Implemented"},
    {502, "Bad Gateway"},
    {503, "Service Not Unavailable"},
    {504, "Gateway Time-Out"},
    {505, "HTTP Version Not Supported"},
};
// Adding or dropping a row stops the build until this count is changed with it.
static_assert(sizeof kTable / sizeof kTable[0] == 40, "the HTTP status table has 40 entries");

} // namespace

// The text has static storage: callers must not free it, and it stays valid for the whole run.
const char* SHUB_HttpStatusText(int32_t code)
{
    for (const Entry& e : kTable)
        if (e.code == code)
            return e.text;
    // Codes in the gaps, such as 306, end here too. SetReason turns the null into an empty reason,
    // but other callers must check before using it as text.
    return nullptr;
}
