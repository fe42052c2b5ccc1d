/*
 * Records per thread which link's receive callback is running. Each scope restores the previous
 * link when it ends, so scopes can nest.
 */
#include "base/protocol/LinkCallbackScope.h"

namespace {

thread_local const ICommandInterface* t_callbackLink = nullptr;

}  // namespace

CLinkCallbackScope::CLinkCallbackScope(const ICommandInterface* link) : m_previous(t_callbackLink)
{
    t_callbackLink = link;
}

CLinkCallbackScope::~CLinkCallbackScope()
{
    t_callbackLink = m_previous;
}

bool CLinkCallbackScope::InCallbackOf(const ICommandInterface* link)
{
    return link != nullptr && t_callbackLink == link;
}
