// How deep TinyXML would nest the elements of a text, found without recursion.
// TinyXML parses each element by a call inside its parent's call, so a deep
// text runs it out of stack. The scan below walks the text the way TinyXML's
// parser does (the same node kinds, quotes, entities and UTF-8 steps), since
// any place where the two read differently could hide elements from the count.
// It follows TinyXML only as far as TinyXML gets: where TinyXML stops with an
// error, the scan stops too.
#pragma once

#include <cctype>
#include <cstddef>
#include <cstring>
#include <tinyxml.h>
#include <utility>
#include <vector>

namespace xmlnesting {

inline bool IsSpace(unsigned char c) { return std::isspace(c) != 0; }
inline bool IsAlpha(unsigned char c) { return c < 127 ? std::isalpha(c) != 0 : true; }
inline bool IsAlnum(unsigned char c) { return c < 127 ? std::isalnum(c) != 0 : true; }

// TinyXML's length of a UTF-8 sequence by its lead byte (1 for invalid ones).
inline int Utf8Length(unsigned char c)
{
    if (c >= 0xC2 && c <= 0xDF)
        return 2;
    if (c >= 0xE0 && c <= 0xEF)
        return 3;
    if (c >= 0xF0 && c <= 0xF4)
        return 4;
    return 1;
}

inline bool StartsWithNoCase(const char* p, const char* tag)
{
    for (; *tag; ++p, ++tag)
        if (!*p || std::tolower(static_cast<unsigned char>(*p)) != std::tolower(static_cast<unsigned char>(*tag)))
            return false;
    return true;
}

inline bool StartsWith(const char* p, const char* tag) { return std::strncmp(p, tag, std::strlen(tag)) == 0; }

class Scanner {
public:
    Scanner(bool utf8, int limit) : utf8_(utf8), limit_(limit) {}

    // False when the elements nest deeper than the limit. `p` ends in at
    // least eight zero bytes (TinyXML steps up to that far past the end).
    bool WithinLimit(const char* p)
    {
        p = SkipSpace(p);
        // The document: nodes one after another until text or the end.
        while (*p) {
            if (*p != '<')
                return true;
            p = Node(p);
            if (!p)
                return !tooDeep_;
            // The content of the open elements.
            while (!names_.empty()) {
                p = SkipSpace(p);
                if (!*p)
                    return true;
                if (*p != '<') {
                    p = Text(p);
                } else if (p[1] == '/') {
                    p = CloseTag(p);
                } else {
                    p = Node(p);
                }
                if (!p)
                    return !tooDeep_;
            }
            p = SkipSpace(p);
        }
        return true;
    }

private:
    const char* SkipSpace(const char* p) const
    {
        const unsigned char* u = reinterpret_cast<const unsigned char*>(p);
        for (;;) {
            // TinyXML passes over byte-order marks and two non-characters in UTF-8.
            if (utf8_ && u[0] == 0xEF &&
                ((u[1] == 0xBB && u[2] == 0xBF) || (u[1] == 0xBF && (u[2] == 0xBE || u[2] == 0xBF)))) {
                u += 3;
            } else if (*u && IsSpace(*u)) {
                ++u;
            } else {
                return reinterpret_cast<const char*>(u);
            }
        }
    }

    // One character of a text or attribute value, as TinyXML's GetChar
    // steps over it; null where TinyXML fails.
    const char* Char(const char* p) const
    {
        int n = utf8_ ? Utf8Length(static_cast<unsigned char>(*p)) : 1;
        if (n > 1)
            return p + n;
        if (*p != '&')
            return p + 1;
        if (p[1] == '#' && p[2]) {
            const bool hex = p[2] == 'x';
            if (hex && !p[3])
                return nullptr;
            const char* semi = std::strchr(p + (hex ? 3 : 2), ';');
            if (!semi)
                return nullptr;
            for (const char* q = semi - 1; *q != (hex ? 'x' : '#'); --q)
                if (!(hex ? std::isxdigit(static_cast<unsigned char>(*q)) : std::isdigit(static_cast<unsigned char>(*q))))
                    return nullptr;
            return semi + 1;
        }
        for (const char* e : {"&amp;", "&lt;", "&gt;", "&quot;", "&apos;"})
            if (StartsWith(p, e))
                return p + std::strlen(e);
        return p + 1;
    }

    // Characters up to `end`, then past it, as TinyXML's ReadText.
    const char* ReadText(const char* p, char end) const
    {
        while (p && *p && *p != end)
            p = Char(p);
        return p ? p + 1 : nullptr;
    }

    const char* Name(const char* p) const
    {
        if (!*p || !(IsAlpha(static_cast<unsigned char>(*p)) || *p == '_'))
            return nullptr;
        while (*p && (IsAlnum(static_cast<unsigned char>(*p)) || *p == '_' || *p == '-' || *p == '.' || *p == ':'))
            ++p;
        return p;
    }

    const char* Attribute(const char* p) const
    {
        p = SkipSpace(p);
        p = Name(p);
        if (!p || !*p)
            return nullptr;
        p = SkipSpace(p);
        if (*p != '=')
            return nullptr;
        p = SkipSpace(p + 1);
        if (!*p)
            return nullptr;
        if (*p == '"' || *p == '\'')
            return ReadText(p + 1, *p);
        while (*p && !IsSpace(static_cast<unsigned char>(*p)) && *p != '/' && *p != '>') {
            if (*p == '"' || *p == '\'')
                return nullptr;
            ++p;
        }
        return p;
    }

    const char* Declaration(const char* p) const
    {
        p += 5;
        while (p && *p) {
            if (*p == '>')
                return p + 1;
            p = SkipSpace(p);
            if (*p && (StartsWithNoCase(p, "version") || StartsWithNoCase(p, "encoding") ||
                       StartsWithNoCase(p, "standalone"))) {
                p = Attribute(p);
            } else {
                while (*p && *p != '>' && !IsSpace(static_cast<unsigned char>(*p)))
                    ++p;
            }
        }
        return nullptr;
    }

    // Text in an element, up to the next '<'.
    const char* Text(const char* p) const
    {
        p = ReadText(p, '<');
        return p && *p ? p - 1 : nullptr;
    }

    const char* CloseTag(const char* p)
    {
        const Name_& name = names_.back();
        if (std::strncmp(p + 2, name.first, name.second) != 0)
            return nullptr;
        p = SkipSpace(p + 2 + name.second);
        if (*p != '>')
            return nullptr;
        names_.pop_back();
        return p + 1;
    }

    // A node at '<'; an element's start tag only, whose content the caller
    // walks. Null where TinyXML stops.
    const char* Node(const char* p)
    {
        if (StartsWithNoCase(p, "<?xml"))
            return Declaration(p);
        if (StartsWith(p, "<!--")) {
            const char* e = std::strstr(p + 4, "-->");
            return e ? e + 3 : nullptr;
        }
        if (StartsWith(p, "<![CDATA[")) {
            const char* e = std::strstr(p + 9, "]]>");
            return e ? e + 3 : nullptr;
        }
        if (StartsWith(p, "<!") || !(IsAlpha(static_cast<unsigned char>(p[1])) || p[1] == '_')) {
            const char* e = std::strchr(p + 1, '>');
            return e ? e + 1 : nullptr;
        }
        p = SkipSpace(p + 1);
        const char* name = p;
        p = Name(p);
        if (!p || !*p)
            return nullptr;
        const size_t nameLength = size_t(p - name);
        for (;;) {
            p = SkipSpace(p);
            if (!*p)
                return nullptr;
            if (*p == '/')
                return p[1] == '>' ? p + 2 : nullptr;
            if (*p == '>') {
                if (int(names_.size()) >= limit_) {
                    tooDeep_ = true;
                    return nullptr;
                }
                names_.emplace_back(name, nameLength);
                return p + 1;
            }
            p = Attribute(p);
            if (!p || !*p)
                return nullptr;
        }
    }

    bool utf8_;
    int limit_;
    bool tooDeep_ = false;
    // The names of the open elements, in the text.
    using Name_ = std::pair<const char*, size_t>;
    std::vector<Name_> names_;
};

}  // namespace xmlnesting

// True when the elements of `text` (ending in at least eight zero bytes) nest
// no deeper than `limit`, read as TinyXML reads them in `encoding` (LEGACY or
// UTF8; the caller settles UNKNOWN first).
inline bool XmlNestingWithin(const char* text, TiXmlEncoding encoding, int limit)
{
    return xmlnesting::Scanner(encoding == TIXML_ENCODING_UTF8, limit).WithinLimit(text);
}

// The encoding TinyXML settles on for a text given UNKNOWN: UTF-8 after a
// byte-order mark or a declaration naming UTF-8 or no encoding, the legacy
// one otherwise. Handing this to TinyXML keeps it from switching midway.
inline TiXmlEncoding XmlSettledEncoding(const char* text, TiXmlEncoding encoding)
{
    if (encoding != TIXML_ENCODING_UNKNOWN)
        return encoding;
    const unsigned char* u = reinterpret_cast<const unsigned char*>(text);
    if (u[0] == 0xEF && u[1] == 0xBB && u[2] == 0xBF)
        return TIXML_ENCODING_UTF8;
    const char* p = text;
    while (*p && xmlnesting::IsSpace(static_cast<unsigned char>(*p)))
        ++p;
    if (!xmlnesting::StartsWithNoCase(p, "<?xml"))
        return TIXML_ENCODING_LEGACY;
    const char* end = std::strchr(p, '>');
    const char* at = p;
    while ((at = std::strstr(at + 1, "encoding")) && (!end || at < end)) {
        const char* q = at + 8;
        while (xmlnesting::IsSpace(static_cast<unsigned char>(*q)))
            ++q;
        if (*q != '=')
            continue;
        ++q;
        while (xmlnesting::IsSpace(static_cast<unsigned char>(*q)))
            ++q;
        if (*q != '"' && *q != '\'')
            continue;
        ++q;
        const bool utf8 = *q == q[-1] || xmlnesting::StartsWithNoCase(q, "UTF-8") || xmlnesting::StartsWithNoCase(q, "UTF8");
        return utf8 ? TIXML_ENCODING_UTF8 : TIXML_ENCODING_LEGACY;
    }
    return TIXML_ENCODING_UTF8;
}
