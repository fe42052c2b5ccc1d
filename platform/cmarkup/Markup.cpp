/*
 * Holds one TinyXML tree and a cursor over it made of three pointers: the parent whose children
 * form the current level, the current element among them, and a child added inside that. Searching
 * and adding work from the cursor and move it, so the order of calls decides where a new element
 * or attribute lands. Load goes through SetDoc, and Save writes what GetDoc prints.
 */
#include "Markup.h"

#include <tinyxml.h>

#include <cstdio>
#include <fstream>
#include <sstream>
#include <cstdlib>
#include <sys/stat.h>
#include <unistd.h>
#include "../xmlparse/XmlParsePadded.h"

CMarkup::CMarkup() : doc_(new TiXmlDocument) {}

CMarkup::~CMarkup() { delete doc_; }

TiXmlNode* CMarkup::Level() const { return parent_ ? static_cast<TiXmlNode*>(parent_) : doc_; }

bool CMarkup::Load(const std::string& path)
{
    std::ifstream f(path, std::ios::binary);
    std::stringstream ss;
    // Inserting a buffer that yields no characters sets the failbit of ss, so an empty file is
    // refused too, although SetDoc accepts empty text.
    if (f)
        ss << f.rdbuf();
    // A folder opens but does not read.
    if (!f || f.bad() || ss.fail()) {
        SetDoc(std::string());
        return false;
    }
    return SetDoc(ss.str());
}

bool CMarkup::SetDoc(const std::string& text)
{
    delete doc_;
    doc_ = new TiXmlDocument;
    // All three point into the tree just deleted, so they must be cleared before anything uses the
    // cursor.
    parent_ = main_ = child_ = nullptr;
    if (text.empty())
        return true;
    if (ParseXmlGuarded(*doc_, text.data(), text.size(), TIXML_ENCODING_UTF8) || doc_->Error()) {
        // A failed parse may leave part of a tree behind; a fresh document keeps callers from
        // seeing it.
        delete doc_;
        doc_ = new TiXmlDocument;
        return false;
    }
    return true;
}

std::string CMarkup::GetDoc() const
{
    TiXmlPrinter p;
    p.SetIndent("");
    p.SetLineBreak("\r\n");
    doc_->Accept(&p);
    return p.Str();
}

bool CMarkup::Save(const std::string& path) const
{
    std::string text = GetDoc();
    // A temporary file of its own beside the target, so that writers of the
    // same file at once never mix their texts.
    std::string tmp = path + ".XXXXXX";
    int fd = mkstemp(&tmp[0]);
    if (fd < 0)
        return false;
    size_t off = 0;
    // write may take fewer bytes than asked, so the loop goes on from off; an error ends it with
    // off short, which makes ok false below.
    while (off < text.size()) {
        ssize_t n = write(fd, text.data() + off, text.size() - off);
        if (n <= 0)
            break;
        off += static_cast<size_t>(n);
    }
    // mkstemp creates the file with mode 0600, which the rename would carry over to the target.
    fchmod(fd, 0644);
    int closed = close(fd);
    bool ok = off == text.size() && closed == 0;
    if (!ok || std::rename(tmp.c_str(), path.c_str()) != 0) {
        std::remove(tmp.c_str());
        return false;
    }
    return true;
}

bool CMarkup::FindElem(const std::string& name)
{
    // With a, b, a at one level, finding "a" twice gives the first and the third; a third call
    // returns false and leaves the cursor on the third.
    TiXmlElement* e = main_ ? main_->NextSiblingElement() : Level()->FirstChildElement();
    for (; e; e = e->NextSiblingElement())
        if (name.empty() || name == e->Value())
            break;
    if (!e)
        return false;
    main_ = e;
    child_ = nullptr;
    return true;
}

bool CMarkup::IntoElem()
{
    if (!main_)
        return false;
    parent_ = main_;
    main_ = nullptr;
    child_ = nullptr;
    return true;
}

bool CMarkup::OutOfElem()
{
    if (!parent_)
        return false;
    main_ = parent_;
    TiXmlNode* up = parent_->Parent();
    // Above a top-level element is the document, for which ToElement gives null, the mark of the
    // document level.
    parent_ = up ? up->ToElement() : nullptr;
    child_ = nullptr;
    return true;
}

std::string CMarkup::GetData() const
{
    if (!main_)
        return std::string();
    const char* t = main_->GetText();
    return t ? std::string(t) : std::string();
}

namespace {
TiXmlElement Make(const std::string& name, const std::string& data)
{
    TiXmlElement e(name.c_str());
    if (!data.empty())
        e.InsertEndChild(TiXmlText(data.c_str()));
    return e;
}
} // namespace

bool CMarkup::AddElem(const std::string& name, const std::string& data)
{
    if (name.empty())
        return false;
    TiXmlElement e = Make(name, data);
    TiXmlNode* n = main_ ? Level()->InsertAfterChild(main_, e) : Level()->InsertEndChild(e);
    if (!n)
        return false;
    // TinyXML inserts a copy of e, so the cursor must take the returned node, not the local one.
    main_ = n->ToElement();
    child_ = nullptr;
    return true;
}

bool CMarkup::AddAttrib(const std::string& name, const std::string& value)
{
    if (!main_ || name.empty())
        return false;
    main_->SetAttribute(name.c_str(), value.c_str());
    return true;
}

bool CMarkup::AddChildElem(const std::string& name, const std::string& data)
{
    if (!main_ || name.empty())
        return false;
    TiXmlNode* n = main_->InsertEndChild(Make(name, data));
    if (!n)
        return false;
    child_ = n->ToElement();
    return true;
}

bool CMarkup::AddChildAttrib(const std::string& name, const std::string& value)
{
    // Only AddChildElem sets child_; moving the current element clears it.
    if (!child_ || name.empty())
        return false;
    child_->SetAttribute(name.c_str(), value.c_str());
    return true;
}
