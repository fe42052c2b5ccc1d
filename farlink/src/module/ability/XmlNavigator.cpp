/*
 * Wraps a TinyXML document and a cursor, m_cur, that the lookups move and the editing methods act
 * on. m_cur is a plain pointer into the tree owned by m_doc, so whatever deletes nodes or replaces
 * the document must also keep it valid. Parse and LoadFile leave no current element; ResetPos sets
 * it to the root, and FindElem starts there by itself. The adding methods move the cursor onto the
 * new element, and OutOfElem leads back up. Exceptions caught here become false, null, an empty
 * string or an error code.
 */
#include "module/ability/XmlNavigator.h"

#include <cstdio>
#include <cstring>
#include <new>
#include <string>
#include <tinyxml.h>
#include "../../../../platform/xmlparse/XmlParsePadded.h"

static_assert(CXmlNavigator::kMaxDepth == kXmlMaxDepth, "the navigator takes what the guarded parse takes");

namespace {

// Accept walks the node and everything below it, so the same function prints a single element or a
// whole document. Indents and line breaks count towards the size callers check.
std::string Print(const TiXmlNode* node)
{
    TiXmlPrinter printer;
    printer.SetIndent("    ");
    printer.SetLineBreak("\n");
    node->Accept(&printer);
    return printer.Str();
}

}  // namespace

// The allocation may fail and leave m_doc null, which is why the methods that use it test it
// first.
CXmlNavigator::CXmlNavigator() : m_doc(new (std::nothrow) TiXmlDocument) {}

CXmlNavigator::CXmlNavigator(const CXmlNavigator& other)
{
    try {
        if (other.m_doc)
            m_doc.reset(new TiXmlDocument(*other.m_doc));
        else
            m_doc.reset(new TiXmlDocument);
        m_cur = m_doc->RootElement();
    } catch (...) {
        m_doc.reset(new (std::nothrow) TiXmlDocument);
        m_cur = nullptr;
    }
}

CXmlNavigator::~CXmlNavigator()
{
    m_cur = nullptr;
}

bool CXmlNavigator::ResetPos()
{
    m_cur = m_doc ? m_doc->RootElement() : nullptr;
    return m_cur != nullptr;
}

bool CXmlNavigator::FindElem(const char* name)
{
    if (!name || !m_doc)
        return false;
    // The search includes the current element and goes on through its later siblings, without
    // going down. With siblings a, b, c and the cursor on b, "b" and "c" are found but "a" is not.
    // Without a cursor it starts at the root.
    TiXmlElement* start = m_cur ? m_cur : m_doc->RootElement();
    for (TiXmlElement* e = start; e; e = e->NextSiblingElement()) {
        if (std::strcmp(e->Value(), name) == 0) {
            m_cur = e;
            return true;
        }
    }
    return false;
}

bool CXmlNavigator::IntoElem()
{
    if (!m_cur)
        return false;
    // Text and comments are skipped, so an element holding nothing but text counts as having no
    // child here.
    TiXmlElement* child = m_cur->FirstChildElement();
    if (!child)
        return false;
    m_cur = child;
    return true;
}

bool CXmlNavigator::OutOfElem()
{
    if (!m_cur)
        return false;
    TiXmlNode* parent = m_cur->Parent();
    // The parent of the root is the document, which is not an element, so leaving the root clears
    // the cursor.
    m_cur = parent ? parent->ToElement() : nullptr;
    return m_cur != nullptr;
}

bool CXmlNavigator::NextElem()
{
    if (!m_cur)
        return false;
    TiXmlElement* next = m_cur->NextSiblingElement();
    if (!next)
        return false;
    m_cur = next;
    return true;
}

bool CXmlNavigator::PrevElem()
{
    if (!m_cur)
        return false;
    TiXmlNode* prev = m_cur->PreviousSibling();
    if (!prev)
        return false;
    m_cur = prev->ToElement();
    return true;
}

std::string CXmlNavigator::GetData() const
{
    try {
        if (!m_cur)
            return std::string();
        const TiXmlNode* first = m_cur->FirstChild();
        // The text counts when it is the very first child: "<a>x<b/></a>" gives "x",
        // "<a><b/>x</a>" gives an empty string. Callers cannot tell an empty element from a
        // missing cursor.
        if (!first || !first->ToText())
            return std::string();
        return first->Value();
    } catch (...) {
        return std::string();
    }
}

std::string CXmlNavigator::GetTagName() const
{
    try {
        return m_cur ? std::string(m_cur->Value()) : std::string();
    } catch (...) {
        return std::string();
    }
}

std::string CXmlNavigator::GetAttrib(const char* name) const
{
    try {
        if (!m_cur || !name)
            return std::string();
        const char* v = m_cur->Attribute(name);
        return v ? std::string(v) : std::string();
    } catch (...) {
        return std::string();
    }
}

std::string CXmlNavigator::GetFirstAttrib() const
{
    try {
        if (!m_cur)
            return std::string();
        const TiXmlAttribute* a = m_cur->FirstAttribute();
        return a ? std::string(a->Value()) : std::string();
    } catch (...) {
        return std::string();
    }
}

int CXmlNavigator::GetDocText(char* buffer, uint32_t capacity, uint32_t* length) const
{
    if (!m_cur)
        return 1006;
    std::string text;
    try {
        text = Print(m_cur);
    } catch (...) {
        return 1001;
    }
    // The terminating NUL needs room too: 99 characters fit a capacity of 100, 100 do not.
    if (!buffer || text.size() + 1 > capacity)
        return 1001;
    // Zeroes the whole capacity, which also supplies the NUL, so capacity must not exceed the real
    // size of the buffer. The length reported below leaves the NUL out.
    std::memset(buffer, 0, capacity);
    std::memcpy(buffer, text.data(), text.size());
    if (length)
        *length = static_cast<uint32_t>(text.size());
    return 0;
}

std::string CXmlNavigator::GetSubDocText() const
{
    try {
        return m_cur ? Print(m_cur) : std::string();
    } catch (...) {
        return std::string();
    }
}

bool CXmlNavigator::PrintDocument(char* buffer, uint32_t capacity, uint32_t* length) const
{
    if (!m_doc || !buffer)
        return false;
    std::string text;
    try {
        // Prints from the document node, so the cursor plays no part and a declaration before the
        // root is included. Unlike GetDocText, bytes after the NUL are left untouched.
        text = Print(m_doc.get());
    } catch (...) {
        return false;
    }
    if (text.size() + 1 > capacity)
        return false;
    std::memcpy(buffer, text.c_str(), text.size() + 1);
    if (length)
        *length = static_cast<uint32_t>(text.size());
    return true;
}

bool CXmlNavigator::Parse(const char* text)
{
    // A fresh document: nothing of the previous one, its byte-order mark
    // included, carries over.
    m_cur = nullptr;
    // Replacing the document frees the old tree, so the cursor is cleared first. The old content
    // is gone even when text is null or the parse fails.
    m_doc.reset(new (std::nothrow) TiXmlDocument);
    if (!m_doc || !text)
        return false;
    try {
        if (ParseXmlGuarded(*m_doc, text, std::strlen(text), TIXML_ENCODING_UNKNOWN)) {
            m_doc->Clear();
            return false;
        }
    } catch (...) {
        m_doc->Clear();
        return false;
    }
    // A text without any root element, such as a lone declaration, is refused as well.
    if (m_doc->Error() || !m_doc->RootElement()) {
        // The parser leaves what it read before the fault linked in.
        m_doc->Clear();
        return false;
    }
    return true;
}

bool CXmlNavigator::LoadFile(const char* path)
{
    // The cursor is lost even if the file cannot be read. The old document stays until Parse is
    // reached, so after such a failure ResetPos returns to its root.
    m_cur = nullptr;
    if (!path)
        return false;
    FILE* f = std::fopen(path, "rb");
    if (!f)
        return false;
    std::string raw;
    try {
        char chunk[65536];
        size_t n;
        while ((n = std::fread(chunk, 1, sizeof chunk, f)) > 0)
            raw.append(chunk, n);
    } catch (...) {
        std::fclose(f);
        return false;
    }
    // fread returns 0 both at the end and on an error, so the stream has to be asked before it is
    // closed.
    bool readFailed = std::ferror(f) != 0;
    std::fclose(f);
    if (readFailed || raw.empty())
        return false;
    std::string text;
    try {
        text.reserve(raw.size());
        // Turns CR LF and a lone CR into LF: "a\r\nb\rc" becomes "a\nb\nc". The extra step over
        // the LF keeps a pair from becoming two line breaks.
        for (size_t i = 0; i < raw.size(); ++i) {
            if (raw[i] == '\r') {
                text.push_back('\n');
                if (i + 1 < raw.size() && raw[i + 1] == '\n')
                    ++i;
            } else {
                text.push_back(raw[i]);
            }
        }
    } catch (...) {
        return false;
    }
    if (text.find('\0') != std::string::npos)
        text.resize(text.find('\0'));
    return Parse(text.c_str());
}

bool CXmlNavigator::SaveFile(const char* path) const
{
    if (!m_doc || !path)
        return false;
    try {
        // TinyXML writes the byte-order mark when the parsed text had one.
        return m_doc->SaveFile(path);
    } catch (...) {
        return false;
    }
}

TiXmlElement* CXmlNavigator::AddRootElem(const char* name)
{
    if (!m_doc || !name)
        return nullptr;
    try {
        // The document takes ownership of the element; the returned pointer is valid as long as
        // the element stays in the tree.
        m_doc->LinkEndChild(new TiXmlElement(name));
    } catch (...) {
        return nullptr;
    }
    m_cur = m_doc->RootElement();
    return m_cur;
}

bool CXmlNavigator::AddChildElem(const char* name)
{
    if (!m_cur || !name)
        return false;
    try {
        TiXmlNode* n = m_cur->LinkEndChild(new TiXmlElement(name));
        if (!n)
            return false;
        // The cursor goes down to the new element, so the next call nests inside it. To add a
        // sibling, call OutOfElem first.
        m_cur = n->ToElement();
    } catch (...) {
        return false;
    }
    return true;
}

bool CXmlNavigator::AddElem(const char* name, const char* text)
{
    if (!m_cur || !name)
        return false;
    try {
        // The unique_ptr frees the element if creating the text node throws; release hands it to
        // the tree, which owns it from then on.
        std::unique_ptr<TiXmlElement> e(new TiXmlElement(name));
        e->LinkEndChild(new TiXmlText(text ? text : ""));
        TiXmlNode* n = m_cur->LinkEndChild(e.release());
        if (!n)
            return false;
        m_cur = n->ToElement();
    } catch (...) {
        return false;
    }
    return true;
}

bool CXmlNavigator::AddSubDoc(const CXmlNavigator& other)
{
    if (!m_cur || !other.m_cur)
        return false;
    try {
        // Copies the subtree at the other cursor, so the source stays unchanged and both trees own
        // their own nodes. The cursor ends on the copy's top element.
        TiXmlNode* copy = other.m_cur->Clone();
        if (!copy)
            return false;
        TiXmlNode* n = m_cur->LinkEndChild(copy);
        if (!n)
            return false;
        m_cur = n->ToElement();
    } catch (...) {
        return false;
    }
    return true;
}

bool CXmlNavigator::SetAttrib(const char* name, const char* value)
{
    if (!m_cur || !name)
        return false;
    try {
        m_cur->SetAttribute(name, value ? value : "");
    } catch (...) {
        return false;
    }
    return true;
}

bool CXmlNavigator::SetChildData(const char* name, const char* text)
{
    // Despite the name, the lookup is FindElem's: the current element or a later sibling, not a
    // child of it. The cursor stays on the element found.
    if (!FindElem(name))
        return false;
    try {
        TiXmlNode* first = m_cur->FirstChild();
        if (first) {
            first->SetValue(text ? text : "");
        } else {
            // An element without content gains one text node.
            m_cur->LinkEndChild(new TiXmlText(text ? text : ""));
        }
    } catch (...) {
        return false;
    }
    return true;
}

bool CXmlNavigator::RemoveElem()
{
    if (!m_cur)
        return false;
    TiXmlNode* parent = m_cur->Parent();
    if (!parent)
        return false;
    // RemoveChild deletes the node, so m_cur dangles until the next line moves it to the parent.
    // Removing the root leaves no current element but still returns true.
    parent->RemoveChild(m_cur);
    m_cur = parent->ToElement();
    return true;
}

bool CXmlNavigator::RemoveChildElem(const char* name)
{
    if (!m_cur || !name)
        return false;
    TiXmlElement* child = m_cur->FirstChildElement(name);
    if (!child)
        return false;
    return m_cur->RemoveChild(child);
}

bool CXmlNavigator::RemoveChildElemByData(const char* name, const char* text)
{
    if (!m_cur || !name)
        return false;
    for (TiXmlElement* c = m_cur->FirstChildElement(name); c; c = c->NextSiblingElement(name)) {
        const TiXmlNode* first = c->FirstChild();
        // An element without leading text counts as empty, so a null or empty text matches it. The
        // first match is removed, and returning at once avoids stepping on from a deleted node.
        const char* data = first && first->ToText() ? first->Value() : "";
        if (std::strcmp(data, text ? text : "") == 0)
            return m_cur->RemoveChild(c);
    }
    return false;
}

bool CXmlNavigator::RemoveChildElemAt(int n)
{
    if (!m_cur)
        return false;
    // Positions count from 1, and smaller values mean the first child. A position past the end
    // removes nothing and still returns true: with three children, 5 changes nothing.
    if (n < 1)
        n = 1;
    int i = 1;
    for (TiXmlElement* c = m_cur->FirstChildElement(); c; c = c->NextSiblingElement(), ++i) {
        if (i == n) {
            m_cur->RemoveChild(c);
            // Needed because the loop step would otherwise read the sibling of the element just
            // deleted.
            break;
        }
    }
    return true;
}

bool CXmlNavigator::RemovePrevElem()
{
    if (!m_cur)
        return false;
    TiXmlNode* prev = m_cur->PreviousSibling();
    if (!prev || !m_cur->Parent())
        return false;
    return m_cur->Parent()->RemoveChild(prev);
}

bool CXmlNavigator::RemoveNextElem()
{
    if (!m_cur)
        return false;
    TiXmlElement* next = m_cur->NextSiblingElement();
    if (!next || !m_cur->Parent())
        return false;
    // The neighbour is deleted, not the current element, so the cursor keeps its place.
    return m_cur->Parent()->RemoveChild(next);
}

int AddNumberElem(CXmlNavigator& nav, const char* name, int value)
{
    if (value == 0)
        return 0;
    // The longest value, "-2147483648", takes 11 characters and the NUL, which fits.
    char text[16];
    std::snprintf(text, sizeof text, "%d", value);
    if (!nav.AddElem(name, text))
        return 0;
    // AddElem has moved the cursor onto the new element; going back up lets consecutive calls add
    // siblings instead of nesting them.
    return nav.OutOfElem() ? 1 : 0;
}
