// CMarkup stand-in: an XML document read and written through TinyXML, with a
// current element at the current level and a current child inside it.
#pragma once
#include <string>

// The class is what libCMarkup.so exports; TinyXML stays inside.
#define CMARKUP_API __attribute__((visibility("default")))

class TiXmlDocument;
class TiXmlElement;
class TiXmlNode;

class CMARKUP_API CMarkup {
public:
    CMarkup();
    ~CMarkup();
    CMarkup(const CMarkup&) = delete;
    CMarkup& operator=(const CMarkup&) = delete;

    // Reads and parses a file; false when it cannot be read or parsed (the
    // document is then empty).
    bool Load(const std::string& path);
    // Replaces the document by the parsed text (a declaration alone makes an
    // empty document that keeps it); false when the text does not parse.
    bool SetDoc(const std::string& text);
    // The document text: the declaration, then every element on a line of
    // its own, lines ended by CR LF.
    std::string GetDoc() const;
    // Writes the document text, replacing the file atomically.
    bool Save(const std::string& path) const;

    // The next element of that name (any name when empty) at the current
    // level, searching after the one found last.
    bool FindElem(const std::string& name = std::string());
    // Into the current element: its children become the current level.
    bool IntoElem();
    // Back to the parent's level, the parent becoming the current element.
    bool OutOfElem();
    // The text of the current element; empty without one.
    std::string GetData() const;

    // A new element after the current one at the current level (the last one
    // when there is none); it becomes current.
    bool AddElem(const std::string& name, const std::string& data = std::string());
    // An attribute of the current element, after those it has.
    bool AddAttrib(const std::string& name, const std::string& value);
    // A new last child of the current element; it becomes the current child.
    bool AddChildElem(const std::string& name, const std::string& data = std::string());
    bool AddChildAttrib(const std::string& name, const std::string& value);

private:
    TiXmlNode* Level() const;

    TiXmlDocument* doc_;
    TiXmlElement* parent_ = nullptr; // null: the document level
    TiXmlElement* main_ = nullptr;
    TiXmlElement* child_ = nullptr;
};
