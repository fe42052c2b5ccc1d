// The one way into TinyXML for text from outside the program.
//
// Bounds first: a text larger than kXmlMaxBytes or with elements nested
// deeper than kXmlMaxDepth is refused before TinyXML sees it (TinyXML parses
// nesting by recursion and would run out of stack). No real settings, language
// or ability file comes near either bound.
//
// Then padding: TinyXML steps over a UTF-8 sequence by the length its lead
// byte announces, without looking for the end of the text on the way, so a
// text that ends inside a sequence is read past its end. A copy with zero
// bytes behind it keeps those steps inside.
#pragma once

#include <cstddef>
#include <cstring>
#include <string>
#include <tinyxml.h>

#include "XmlNesting.h"

constexpr size_t kXmlMaxBytes = size_t(16) << 20;
constexpr int kXmlMaxDepth = 256;

// Parses `text` into `doc` (emptied first). Returns null when TinyXML parsed
// it (the caller still looks at doc.Error()), else why it was refused: a text
// for the caller's log; `doc` then stays empty and reports an error.
// The text ends at its first zero byte, as TinyXML reads it.
inline const char* ParseXmlGuarded(TiXmlDocument& doc, const char* text, size_t length, TiXmlEncoding encoding)
{
    doc.Clear();
    doc.ClearError();
    const char* reason = nullptr;
    std::string copy;
    if (length > kXmlMaxBytes) {
        reason = "the XML text is larger than 16 MiB";
    } else {
        copy.assign(text, strnlen(text, length));
        // Eight zero bytes are more than the longest step.
        copy.append(8, '\0');
        const TiXmlEncoding settled = XmlSettledEncoding(copy.c_str(), encoding);
        // After a byte-order mark TinyXML settles on UTF-8 itself, and keeps the mark for saving.
        if (!(encoding == TIXML_ENCODING_UNKNOWN && copy.compare(0, 3, "\xEF\xBB\xBF") == 0))
            encoding = settled;
        if (!XmlNestingWithin(copy.c_str(), settled, kXmlMaxDepth))
            reason = "the XML elements nest deeper than 256 levels";
    }
    if (reason) {
        // An empty text gives the document its own "parsing empty" error.
        doc.Parse("", nullptr, TIXML_ENCODING_UNKNOWN);
        return reason;
    }
    doc.Parse(copy.c_str(), nullptr, encoding);
    return nullptr;
}
