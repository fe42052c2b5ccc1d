/*
 * Passes an operation's arguments on to the owned implementation, or returns that operation's
 * listed fallback result when the pointer is null.
 */
#include "PlayCntrlProxy.h"

CPlayCntrlProxy::CPlayCntrlProxy(CPlayControl* impl) : m_pImpl(impl) {}

CPlayCntrlProxy::~CPlayCntrlProxy() { delete m_pImpl; }

#define PLAY_CONTROL_FORWARD(ret, name, params, args, fail) \
    ret CPlayCntrlProxy::name params { return m_pImpl ? m_pImpl->name args : fail; }
PLAY_CONTROL_OPERATIONS(PLAY_CONTROL_FORWARD)
#undef PLAY_CONTROL_FORWARD
