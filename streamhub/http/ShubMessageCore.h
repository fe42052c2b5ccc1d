#pragma once
// What the HTTP and RTSP messages share: kind, version, body and the header
// list, plus the request and response fields that both protocols carry.
#include <cstdint>
#include <string>
#include <utility>
#include <vector>

class SHUB_MessageCore {
public:
    enum : int32_t { kRequest = 0, kResponse = 1 };

    virtual ~SHUB_MessageCore() = default;

    int32_t Kind() const { return kind_; }
    const char* Version() const { return version_; }
    // Cut to 15 characters.
    void SetVersion(const char* text);

    // Copies of both; nothing when either is null. Duplicates are kept in
    // arrival order.
    void AddHeader(const char* name, const char* value);
    // The value of the first header of that name, letter case ignored; null
    // when none.
    const char* GetHeader(const char* name) const;
    // Removes the first header of that name; true when one was removed.
    bool RemoveHeader(const char* name);
    int32_t HeaderCount() const { return static_cast<int32_t>(names_.size()); }
    const char* HeaderName(int32_t i) const { return names_[static_cast<size_t>(i)].c_str(); }
    const char* HeaderValue(int32_t i) const { return values_[static_cast<size_t>(i)].c_str(); }
    // "Proxy-Connection" or "Connection" is "Keep-Alive" (letter case ignored).
    bool IsKeepAlive() const;

    // length bytes, or the text up to its NUL when length is below 1; nothing
    // for null bytes. The body stays NUL-terminated past its length.
    void AppendBody(int32_t length, const void* bytes);
    const char* Body() const { return body_.c_str(); }
    int32_t BodyLength() const { return static_cast<int32_t>(body_.size()); }

protected:
    SHUB_MessageCore(int32_t kind, const char* version);

private:
    int32_t kind_;
    char version_[16] = {};
    std::string body_;
    std::vector<std::string> names_;
    std::vector<std::string> values_;
};

// The request fields, over either protocol's message class.
template <class Base>
class SHUB_RequestOf : public Base {
public:
    SHUB_RequestOf() : Base(SHUB_MessageCore::kRequest) {}

    const char* Method() const { return method_; }
    void SetMethod(const char* text) { CopyCut(method_, sizeof method_, text); }
    const char* PeerAddress() const { return peer_; }
    void SetPeerAddress(const char* text) { CopyCut(peer_, sizeof peer_, text); }
    // The URL up to its first "?"; the whole second word of the start line.
    const char* Path() const { return path_.c_str(); }
    const char* Url() const { return url_.c_str(); }
    void SetUrl(const std::string& url)
    {
        url_ = url;
        path_ = url.substr(0, url.find('?'));
    }

    // A parameter without "=" has an empty value.
    void AddParam(const char* name, const char* value)
    {
        if (!name || !value)
            return;
        paramNames_.emplace_back(name);
        paramValues_.emplace_back(value);
    }
    int32_t ParamCount() const { return static_cast<int32_t>(paramNames_.size()); }
    const char* ParamName(int32_t i) const { return paramNames_[static_cast<size_t>(i)].c_str(); }
    const char* ParamValue(int32_t i) const { return paramValues_[static_cast<size_t>(i)].c_str(); }
    // The value of the first parameter of that name (exact), or null.
    const char* GetParam(const char* name) const
    {
        for (size_t i = 0; i < paramNames_.size(); ++i)
            if (paramNames_[i] == name)
                return paramValues_[i].c_str();
        return nullptr;
    }

    static void CopyCut(char* to, size_t size, const char* text)
    {
        size_t i = 0;
        for (; text && text[i] && i + 1 < size; ++i)
            to[i] = text[i];
        to[i] = 0;
    }

private:
    char method_[16] = {};
    char peer_[16] = {};
    std::string path_;
    std::string url_;
    std::vector<std::string> paramNames_;
    std::vector<std::string> paramValues_;
};

// The response fields, over either protocol's message class.
template <class Base>
class SHUB_ResponseOf : public Base {
public:
    SHUB_ResponseOf() : Base(SHUB_MessageCore::kResponse) { SetReason("OK"); }

    int32_t Code() const { return code_; }
    void SetCode(int32_t code) { code_ = code; }
    const char* Reason() const { return reason_; }
    // Cut to 127 characters; null gives an empty reason.
    void SetReason(const char* text) { SHUB_RequestOf<Base>::CopyCut(reason_, sizeof reason_, text); }

private:
    int32_t code_ = 200;
    char reason_[128] = {};
};

// Letter case ignored; false when either is null.
bool SHUB_SameText(const char* a, const char* b);

// Splits "a=1&b&c=" into parameters: each piece at its first "=", a piece
// without one with an empty value; empty pieces are skipped.
template <class Request>
void SHUB_AddParams(Request* req, const char* text, size_t length)
{
    size_t i = 0;
    while (i < length) {
        size_t end = i;
        while (end < length && text[end] != '&')
            ++end;
        if (end > i) {
            std::string piece(text + i, end - i);
            size_t eq = piece.find('=');
            if (eq == std::string::npos)
                req->AddParam(piece.c_str(), "");
            else
                req->AddParam(piece.substr(0, eq).c_str(), piece.c_str() + eq + 1);
        }
        i = end + 1;
    }
}
