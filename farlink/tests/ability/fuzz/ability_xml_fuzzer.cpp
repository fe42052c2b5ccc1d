// Fuzz target: an ability document as a device sends it, parsed by the
// navigator the converters use, walked element by element, copied and printed.
// The guarded parse's bound is checked against TinyXML's own tree as well.
#include <tinyxml.h>

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string>
#include <vector>

#include "module/ability/XmlNavigator.h"
#include "../../../../platform/xmlparse/XmlParsePadded.h"
#include "../../../../platform/xmlparse/tests/XmlTreeDepth.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    const std::string text(reinterpret_cast<const char*>(data), size);
    {
        TiXmlDocument doc;
        if (!ParseXmlGuarded(doc, text.data(), text.size(), TIXML_ENCODING_UNKNOWN) && !XmlTreeWithinBound(&doc))
            std::abort();
    }
    CXmlNavigator nav;
    if (!nav.Parse(text.c_str()))
        return 0;
    // Every element once, in document order, without recursion of our own.
    nav.ResetPos();
    int steps = 0;
    for (bool more = true; more && steps < 100000; ++steps) {
        (void)nav.GetTagName();
        (void)nav.GetData();
        (void)nav.GetFirstAttrib();
        if (nav.IntoElem())
            continue;
        while (!(more = nav.NextElem()) && nav.OutOfElem()) {
        }
    }
    CXmlNavigator copy(nav);
    copy.ResetPos();
    std::vector<char> out(1 << 16);
    uint32_t length = 0;
    copy.GetDocText(out.data(), uint32_t(out.size()), &length);
    (void)copy.GetSubDocText();
    return 0;
}
