/*
 * Deletes a session's handler, then its channel, but not its io context.
 */
#include "ShubSession.h"

#include "ShubHandler.h"
#include "ShubIOChannel.h"

SHUB_Session::~SHUB_Session()
{
    delete handler;
    delete channel;
}
