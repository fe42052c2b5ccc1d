#pragma once
// Answers to a server's WWW-Authenticate challenge: Basic and Digest (RFC 2617).
#include <string>
#include <vector>

namespace rtspcore {

class RtspAuth {
public:
    void SetCredentials(const std::string& user, const std::string& password);
    bool HasCredentials() const { return m_have; }

    // Takes the challenges of a 401 reply; Digest is preferred over Basic.
    // False when none of them is a scheme we can answer.
    bool TakeChallenges(const std::vector<std::string>& challenges);
    bool Active() const { return m_scheme != Scheme::None; }
    // True when the last challenge said the nonce was merely stale.
    bool Stale() const { return m_stale; }

    // The Authorization header value for one request, empty when not active.
    std::string Header(const std::string& method, const std::string& uri);

    // For tests: a fixed client nonce.
    void SetClientNonce(const std::string& cnonce) { m_cnonce = cnonce; }

private:
    enum class Scheme { None, Basic, Digest };
    Scheme m_scheme = Scheme::None;
    bool m_have = false;
    std::string m_user, m_password;
    std::string m_realm, m_nonce, m_opaque, m_algorithm, m_qop, m_cnonce;
    bool m_stale = false;
    unsigned m_nc = 0;
};

// Parses "key=value, key="quoted value"" parameter lists of a challenge.
std::vector<std::pair<std::string, std::string>> ParseAuthParams(const std::string& text);

} // namespace rtspcore
