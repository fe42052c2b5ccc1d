// TinyXML steps over a UTF-8 sequence by the length its lead byte announces,
// without looking for the end of the text on the way, so a text that ends
// inside a sequence is read past its end. Every parse of outside text goes
// through this: a copy with zero bytes behind it keeps those steps inside.
#pragma once

#include <cstddef>
#include <string>
#include <tinyxml.h>

inline const char* ParseXmlPadded(TiXmlDocument& doc, const char* text, size_t length, TiXmlEncoding encoding)
{
    // Eight zero bytes are more than the longest step.
    std::string copy(text, length);
    copy.append(8, '\0');
    return doc.Parse(copy.c_str(), nullptr, encoding);
}
