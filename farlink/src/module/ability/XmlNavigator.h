// One TinyXML document with one current element: the ability documents are
// walked by name and built by appending below the current element.
#pragma once

#include <cstdint>
#include <memory>
#include <string>

class TiXmlDocument;
class TiXmlElement;

class CXmlNavigator {
public:
    CXmlNavigator();
    CXmlNavigator(const CXmlNavigator& other);
    CXmlNavigator& operator=(const CXmlNavigator&) = delete;
    ~CXmlNavigator();

    // Positioning: false leaves the current element as it was unless noted.
    bool ResetPos();
    bool FindElem(const char* name);  // forward only, from the current element on
    bool IntoElem();
    bool OutOfElem();                 // at root level: no current element, false
    bool NextElem();
    bool PrevElem();

    std::string GetData() const;
    std::string GetTagName() const;
    std::string GetAttrib(const char* name) const;
    std::string GetFirstAttrib() const;
    // 0, 1006 without a current element, 1001 when text and NUL do not fit.
    int GetDocText(char* buffer, uint32_t capacity, uint32_t* length) const;
    std::string GetSubDocText() const;
    bool PrintDocument(char* buffer, uint32_t capacity, uint32_t* length) const;

    bool Parse(const char* text);
    bool LoadFile(const char* path);
    bool SaveFile(const char* path) const;

    TiXmlElement* AddRootElem(const char* name);
    bool AddChildElem(const char* name);
    bool AddElem(const char* name, const char* text);
    bool AddSubDoc(const CXmlNavigator& other);
    bool SetAttrib(const char* name, const char* value);
    bool SetChildData(const char* name, const char* text);

    bool RemoveElem();
    bool RemoveChildElem(const char* name);
    bool RemoveChildElemByData(const char* name, const char* text);
    bool RemoveChildElemAt(int n);
    bool RemovePrevElem();
    bool RemoveNextElem();

    // Deepest element nesting a text may have to be parsed: the parser, the
    // printer and the copy all recurse once per level.
    static const int kMaxDepth = 256;

private:
    std::unique_ptr<TiXmlDocument> m_doc;
    TiXmlElement* m_cur = nullptr;
};

// value 0 adds nothing (result 0); else AddElem + OutOfElem, whose result it is.
int AddNumberElem(CXmlNavigator& nav, const char* name, int value);
