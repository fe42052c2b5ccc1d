// A device profile: what the simulated device says about itself at login and how it
// checks the credentials it receives. One text file per profile under profiles/.
#pragma once

#include "Bytes.h"

#include <cstdint>
#include <map>
#include <string>
#include <vector>

namespace simdev {

enum class LoginForm {
    Old,        // mode-0 fields, status 1 at once
    Challenge,  // status 100 with a Base64 challenge, then HMAC-MD5 fields
    Cipher,     // status 39, then command 0x10010 with double-width cipher fields
};

enum class CheckWord {
    Sum,      // the byte sum, read as the reply head's raw word
    Swapped,  // the byte sum with its bytes reversed
    Wrong,    // a sum that does not match
};

enum class SessionMode {
    Old,  // 0x10000..0x1007F
    New,  // any value, counting up from the first
};

struct Account {
    std::string user;
    std::string password;
};

struct Profile {
    std::string name;
    LoginForm login = LoginForm::Old;
    uint32_t version = 0x02011A0D;  // the value word of every reply
    std::string serial;
    uint8_t type8 = 0;
    uint16_t type16 = 0;
    size_t bodyLength = 60;
    std::vector<Account> accounts;
    SessionMode sessionMode = SessionMode::Old;
    uint32_t sessionFirst = 0x10000;
    CheckWord checkWord = CheckWord::Sum;
    uint8_t streamMain = 0x0F;
    uint8_t streamSub = 0x0F;
    uint8_t packetType = 0;
    std::map<size_t, uint8_t> bodyBytes;  // further body bytes (capabilities and the like)
    unsigned challengeRepeats = 0;        // extra status-100 rounds after a right answer
    uint32_t challengeFinal = 1;          // status after them
    size_t challengeLength = 32;          // characters of each challenge before Base64

    // The login reply body for a session number.
    Bytes LoginBody(uint32_t session) const;
    // The raw word of a reply head with this status, value and body.
    uint32_t CheckWordFor(uint32_t status, uint32_t value, const Bytes& body) const;
};

bool ParseProfile(const std::string& text, Profile& out, std::string& error);
bool LoadProfile(const std::string& path, Profile& out, std::string& error);
// A bare name is looked up as <profile dir>/<name>.txt; anything with a '/' is a path.
bool LoadNamedProfile(const std::string& nameOrPath, Profile& out, std::string& error);

} // namespace simdev
