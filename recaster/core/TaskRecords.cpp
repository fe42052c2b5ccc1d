#include "TaskRecords.h"

#include <cstring>

void RegisterTaskMetaTypes()
{
    qRegisterMetaType<ITEM_INFO>("ITEM_INFO");
    qRegisterMetaType<STREAM_ITEM_INFO>("STREAM_ITEM_INFO");
}

size_t Utf8PrefixLength(const char* text, size_t len, size_t limit)
{
    if (len <= limit)
        return len;
    size_t cut = limit;
    // Step back over continuation bytes to the lead byte of the character at the cut;
    // the character that starts there does not fit whole, so it goes.
    // A sequence is at most four bytes: text that is not UTF-8 is cut where it stands.
    for (int back = 0; back < 3 && cut > 0 && (static_cast<unsigned char>(text[cut]) & 0xC0) == 0x80; ++back)
        --cut;
    return (static_cast<unsigned char>(text[cut]) & 0xC0) == 0x80 ? limit : cut;
}

size_t CopyFieldText(char* field, size_t size, const char* text)
{
    if (!field || size == 0)
        return 0;
    if (!text) {
        field[0] = 0;
        return 0;
    }
    const size_t keep = Utf8PrefixLength(text, std::strlen(text), size - 1);
    std::memcpy(field, text, keep);
    field[keep] = 0;
    return keep;
}
