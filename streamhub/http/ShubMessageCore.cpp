/*
 * Stores a message's version, headers and body as copies of what callers pass in. Header names and
 * values sit in two parallel vectors, where the same index means the same header. Pointers from
 * the getters refer to this storage, so they must not be kept across a change to the part they
 * came from.
 */
#include "ShubMessageCore.h"

#include <strings.h>

#include <cstring>

bool SHUB_SameText(const char* a, const char* b) { return a && b && strcasecmp(a, b) == 0; }

SHUB_MessageCore::SHUB_MessageCore(int32_t kind, const char* version) : kind_(kind) { SetVersion(version); }

void SHUB_MessageCore::SetVersion(const char* text)
{
    size_t i = 0;
    for (; text && text[i] && i + 1 < sizeof version_; ++i)
        version_[i] = text[i];
    // i is at most 15 here, so the terminator fits; null text leaves an empty version.
    version_[i] = 0;
}

void SHUB_MessageCore::AddHeader(const char* name, const char* value)
{
    if (!name || !value)
        return;
    names_.emplace_back(name);
    values_.emplace_back(value);
}

const char* SHUB_MessageCore::GetHeader(const char* name) const
{
    if (!name)
        return nullptr;
    for (size_t i = 0; i < names_.size(); ++i)
        if (strcasecmp(names_[i].c_str(), name) == 0)
            return values_[i].c_str();
    return nullptr;
}

bool SHUB_MessageCore::RemoveHeader(const char* name)
{
    if (!name)
        return false;
    for (size_t i = 0; i < names_.size(); ++i) {
        if (strcasecmp(names_[i].c_str(), name) == 0) {
            // Both vectors must lose the same index, or later names would pair with the wrong
            // values.
            names_.erase(names_.begin() + static_cast<std::ptrdiff_t>(i));
            values_.erase(values_.begin() + static_cast<std::ptrdiff_t>(i));
            return true;
        }
    }
    return false;
}

bool SHUB_MessageCore::IsKeepAlive() const
{
    return SHUB_SameText(GetHeader("Proxy-Connection"), "Keep-Alive") ||
           SHUB_SameText(GetHeader("Connection"), "Keep-Alive");
}

void SHUB_MessageCore::AppendBody(int32_t length, const void* bytes)
{
    if (!bytes)
        return;
    // Data that may contain zero bytes needs its positive length, since strlen would stop at the
    // first one.
    size_t n = length > 0 ? static_cast<size_t>(length) : strlen(static_cast<const char*>(bytes));
    body_.append(static_cast<const char*>(bytes), n);
}
