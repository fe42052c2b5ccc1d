/*
 * Turns a server's authentication challenge into the Authorization value of later requests.
 * SetCredentials comes first, TakeChallenges picks a scheme and stores its parameters, and Header
 * computes the value for one request from them. Under a Digest challenge with qop, Header also
 * counts its answers, so each call should stand for one request sent, in order; a new Digest
 * challenge starts the count again.
 */
#include "RtspAuth.h"
#include "RtspText.h"

#include "Base64.h"
#include "Md5.h"

#include <cctype>
#include <cstdio>
#include <random>

namespace rtspcore {

namespace {

// ParseAuthParams takes the escapes out of values such as the realm, so they have to go back in
// here, or the value would end at an inner quote.
std::string Quote(const std::string& s)
{
    std::string out = "\"";
    for (char c : s) {
        if (c == '"' || c == '\\')
            out += '\\';
        out += c;
    }
    return out + "\"";
}

} // namespace

// Keys come out in lower case and in order of appearance, duplicates kept. A quoted value is read
// up to its closing quote, so commas inside it survive: qop="auth,auth-int" stays one value.
// Trailing text without an equals sign is dropped.
std::vector<std::pair<std::string, std::string>> ParseAuthParams(const std::string& text)
{
    std::vector<std::pair<std::string, std::string>> out;
    size_t i = 0;
    while (i < text.size()) {
        while (i < text.size() && (text[i] == ' ' || text[i] == '\t' || text[i] == ','))
            ++i;
        size_t eq = text.find('=', i);
        if (eq == std::string::npos)
            break;
        std::string key = Lower(Trim(text.substr(i, eq - i)));
        i = eq + 1;
        while (i < text.size() && (text[i] == ' ' || text[i] == '\t'))
            ++i;
        std::string value;
        if (i < text.size() && text[i] == '"') {
            ++i;
            while (i < text.size() && text[i] != '"') {
                if (text[i] == '\\' && i + 1 < text.size())
                    ++i;
                value += text[i++];
            }
            ++i;
        } else {
            size_t end = text.find(',', i);
            value = Trim(text.substr(i, end == std::string::npos ? std::string::npos : end - i));
            i = end == std::string::npos ? text.size() : end;
        }
        out.emplace_back(key, value);
    }
    return out;
}

void RtspAuth::SetCredentials(const std::string& user, const std::string& password)
{
    m_user = user;
    m_password = password;
    m_have = true;
}

// Looks at the first challenge of each scheme. Digest is taken only with a nonce and with MD5,
// MD5-sess or no algorithm named; otherwise a Basic challenge still serves, and with neither the
// scheme goes back to None.
bool RtspAuth::TakeChallenges(const std::vector<std::string>& challenges)
{
    const std::string* basic = nullptr;
    const std::string* digest = nullptr;
    for (const std::string& c : challenges) {
        std::string t = Trim(c);
        std::string scheme = Lower(t.substr(0, t.find(' ')));
        if (scheme == "digest" && !digest)
            digest = &c;
        else if (scheme == "basic" && !basic)
            basic = &c;
    }
    m_stale = false;
    if (digest) {
        std::string t = Trim(*digest);
        size_t sp = t.find(' ');
        auto params = ParseAuthParams(sp == std::string::npos ? std::string() : t.substr(sp + 1));
        std::string realm, nonce, opaque, algorithm, qop;
        bool stale = false;
        for (auto& kv : params) {
            if (kv.first == "realm") realm = kv.second;
            else if (kv.first == "nonce") nonce = kv.second;
            else if (kv.first == "opaque") opaque = kv.second;
            else if (kv.first == "algorithm") algorithm = kv.second;
            else if (kv.first == "qop") qop = kv.second;
            else if (kv.first == "stale") stale = Lower(kv.second) == "true";
        }
        std::string alg = Lower(algorithm);
        if (!nonce.empty() && (alg.empty() || alg == "md5" || alg == "md5-sess")) {
            m_scheme = Scheme::Digest;
            m_realm = realm;
            m_nonce = nonce;
            m_opaque = opaque;
            m_algorithm = algorithm;
            // Only "auth" protection is answered; a list offering it picks it.
            m_qop.clear();
            size_t p = 0;
            while (p <= qop.size()) {
                size_t e = qop.find(',', p);
                std::string one = Lower(Trim(qop.substr(p, e == std::string::npos ? std::string::npos : e - p)));
                if (one == "auth")
                    m_qop = "auth";
                if (e == std::string::npos)
                    break;
                p = e + 1;
            }
            m_stale = stale;
            // The count belongs to the nonce, so the next Header call that uses qop sends
            // nc=00000001. The client nonce is kept from one challenge to the next.
            m_nc = 0;
            if (m_cnonce.empty()) {
                std::random_device rd;
                char buf[17];
                // Two 32-bit values print as 16 hexadecimal digits, which fill buf together with
                // the terminator.
                snprintf(buf, sizeof buf, "%08x%08x", rd(), rd());
                m_cnonce = buf;
            }
            return true;
        }
    }
    if (basic) {
        m_scheme = Scheme::Basic;
        return true;
    }
    m_scheme = Scheme::None;
    return false;
}

std::string RtspAuth::Header(const std::string& method, const std::string& uri)
{
    if (!m_have)
        return std::string();
    if (m_scheme == Scheme::Basic)
        return "Basic " + Base64Encode(m_user + ":" + m_password);
    if (m_scheme != Scheme::Digest)
        return std::string();
    // The hashes take the raw strings while the header carries the quoted ones. method and uri
    // must be those of the request line, because the server computes its own ha2 from them.
    std::string ha1 = Md5::Hex(m_user + ":" + m_realm + ":" + m_password);
    // MD5-sess ties ha1 to both nonces, so it cannot be kept across challenges.
    if (Lower(m_algorithm) == "md5-sess")
        ha1 = Md5::Hex(ha1 + ":" + m_nonce + ":" + m_cnonce);
    std::string ha2 = Md5::Hex(method + ":" + uri);
    std::string out = "Digest username=" + Quote(m_user) + ", realm=" + Quote(m_realm) +
                      ", nonce=" + Quote(m_nonce) + ", uri=" + Quote(uri);
    std::string response;
    if (!m_qop.empty()) {
        char nc[9];
        snprintf(nc, sizeof nc, "%08x", ++m_nc);
        response = Md5::Hex(ha1 + ":" + m_nonce + ":" + nc + ":" + m_cnonce + ":" + m_qop + ":" + ha2);
        out += ", response=" + Quote(response) + ", qop=" + m_qop + ", nc=" + nc + ", cnonce=" + Quote(m_cnonce);
    } else {
        response = Md5::Hex(ha1 + ":" + m_nonce + ":" + ha2);
        out += ", response=" + Quote(response);
    }
    if (!m_algorithm.empty())
        out += ", algorithm=" + m_algorithm;
    if (!m_opaque.empty())
        out += ", opaque=" + Quote(m_opaque);
    return out;
}

} // namespace rtspcore
