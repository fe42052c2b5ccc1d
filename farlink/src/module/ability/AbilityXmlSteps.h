// Small building steps shared by the converters that copy parts between
// documents: copies go through text, as the navigator's idiom has it.
#pragma once

#include <string>

#include "module/ability/XmlNavigator.h"

namespace abilityxml {

// Appends a copy of the element printed in text below target's current
// element; target stays where it was.
inline bool AppendText(CXmlNavigator& target, const std::string& text)
{
    if (text.empty())
        return false;
    CXmlNavigator scratch;
    if (!scratch.Parse(text.c_str()) || !scratch.ResetPos())
        return false;
    if (!target.AddSubDoc(scratch))
        return false;
    target.OutOfElem();
    return true;
}

// The source's current element, copied below target's current element.
inline bool AppendCopy(CXmlNavigator& target, const CXmlNavigator& source)
{
    return AppendText(target, source.GetSubDocText());
}

// A leaf with text below the current element; the current element stays.
inline void AddLeaf(CXmlNavigator& nav, const char* name, const char* text)
{
    if (nav.AddElem(name, text))
        nav.OutOfElem();
}

// Finds name on the current level and goes into it; false when either fails
// (a found element without children stays current).
inline bool Enter(CXmlNavigator& nav, const char* name)
{
    return nav.FindElem(name) && nav.IntoElem();
}

// When the source has name on its level, a copy of it goes below target.
inline void CopyIfPresent(CXmlNavigator& target, CXmlNavigator& source, const char* name)
{
    if (source.FindElem(name))
        AppendCopy(target, source);
}

}  // namespace abilityxml
