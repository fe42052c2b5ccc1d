// The base of every module's session: a vtable and nothing else. The module
// table holds pointers of the Session type; the concrete class adds the state.
#pragma once

#include <cstdint>

template <class Session>
class CBaseSession {
public:
    virtual ~CBaseSession() {}
    // The login index stored in the session.
    virtual int32_t GetUserID() = 0;
    // Ends the exchange; ends with DelModuleLink (module id, user) once the start had added it.
    virtual int Stop() = 0;
    // Releases what the session's initialisation made.
    virtual int Fini() = 0;
};
