// The message of every error number, built from FLK_ERROR_LIST. Texts are
// returned exactly as they stand, trailing blanks and spellings included;
// callers compare them.
#include "base/globalcontrol/ErrorMsgTable.h"

#include <algorithm>
#include <cstddef>

#include "FlkErrors.h"

namespace {
struct Msg {
    uint32_t number;
    const char* text;
};

#define FLK_MSG_ENTRY(number, name, text) {number, text},
constexpr Msg kMsgs[] = {FLK_ERROR_LIST(FLK_MSG_ENTRY)};
#undef FLK_MSG_ENTRY

constexpr bool Ascending()
{
    for (size_t i = 1; i < sizeof(kMsgs) / sizeof(kMsgs[0]); ++i) {
        if (kMsgs[i - 1].number >= kMsgs[i].number) {
            return false;
        }
    }
    return true;
}
// The lookup below halves the list.
static_assert(Ascending(), "FLK_ERROR_LIST must be in ascending order without repeats");
static_assert(sizeof(kMsgs) / sizeof(kMsgs[0]) == 533, "533 numbers have a message");

const char kUnknown[] = "Unknown Error";

}  // namespace

const char* ErrorMsgTable(uint32_t number)
{
    const Msg* end = kMsgs + sizeof(kMsgs) / sizeof(kMsgs[0]);
    const Msg* it =
        std::lower_bound(kMsgs, end, number, [](const Msg& m, uint32_t n) { return m.number < n; });
    return it != end && it->number == number ? it->text : kUnknown;
}
