// What the device answers to the login commands, by its profile's login form.
#pragma once

#include "Bytes.h"
#include "Profile.h"
#include "ProtocolValues.h"
#include "Sessions.h"
#include "WireHeads.h"

#include <cstdint>
#include <string>

namespace simdev {

// Per connection: form B keeps its challenge on the connection it was sent on.
struct LoginState {
    bool challenged = false;
    std::string challenge;
    unsigned rounds = 0;
    uint32_t counter = 0;
};

struct LoginOutcome {
    Bytes reply;           // reply head and body
    uint32_t status = 0;
    uint32_t session = 0;  // set on status 1
    std::string note;      // why the device answered so
};

// The credential fields the client is expected to send, for checks and for the
// independent clients of the tests.
Bytes ScrambledFields(const Account& a, const ProtocolValues& v);
Bytes HmacFields(const Account& a, const std::string& challenge, const ProtocolValues& v);
Bytes CipherFields(const Account& a, const ProtocolValues& v);

LoginOutcome AnswerLogin(const Profile& p, const ProtocolValues& v, SessionTable& sessions,
                         LoginState& state, const RequestHead& head, const Bytes& body);

Bytes MakeReply(uint32_t status, uint32_t value, uint32_t rawWord, const Bytes& body);

} // namespace simdev
