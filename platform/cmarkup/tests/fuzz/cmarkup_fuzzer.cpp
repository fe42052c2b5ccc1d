// Fuzz target: the XML class reading a settings document of the input's
// bytes, walked element by element and written back as text. The guarded
// parse's bound is checked against TinyXML's own tree as well.
#include <tinyxml.h>

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string>

#include "Markup.h"
#include "../../../xmlparse/XmlParsePadded.h"
#include "../../../xmlparse/tests/XmlTreeDepth.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    const std::string text(reinterpret_cast<const char*>(data), size);
    {
        TiXmlDocument doc;
        if (!ParseXmlGuarded(doc, text.data(), text.size(), TIXML_ENCODING_UTF8) && !XmlTreeWithinBound(&doc))
            std::abort();
    }
    CMarkup m;
    if (!m.SetDoc(text))
        return 0;
    // Down the first elements, back up, and along each level.
    int depth = 0;
    while (depth < 1000 && m.FindElem() && m.IntoElem())
        ++depth;
    while (depth-- > 0) {
        (void)m.GetData();
        m.OutOfElem();
        while (m.FindElem())
            (void)m.GetData();
    }
    (void)m.GetDoc();
    return 0;
}
