// Deepest element nesting of a tree TinyXML built, walked without recursion.
// TinyXML links what it read before a fault, so this is how deep its parse
// went: the judge of the guarded parse's bound in tests and fuzz targets.
#pragma once

#include <tinyxml.h>

#include "../XmlParsePadded.h"
#include <utility>
#include <vector>

inline int XmlTreeDepth(const TiXmlNode* root)
{
    int deepest = 0;
    std::vector<std::pair<const TiXmlNode*, int>> stack{{root, 0}};
    while (!stack.empty()) {
        auto [node, depth] = stack.back();
        stack.pop_back();
        if (node->ToElement() && ++depth > deepest)
            deepest = depth;
        for (const TiXmlNode* c = node->FirstChild(); c; c = c->NextSibling())
            stack.emplace_back(c, depth);
    }
    return deepest;
}

// The bound counts elements whose content TinyXML enters; below the deepest
// of them may hang a leaf (a self-closed element, or one whose start tag
// broke off), which costs TinyXML one call and no more.
inline bool XmlTreeWithinBound(const TiXmlNode* root) { return XmlTreeDepth(root) <= kXmlMaxDepth + 1; }
