// Requests from raw sockets.
#include "RtspFixture.h"

using namespace rtsptest;
