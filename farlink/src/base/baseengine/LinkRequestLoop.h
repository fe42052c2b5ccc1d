// The request loop every module runs to open its link: open and send; a reply
// of 30 means the device forgot the login, so log in again and repeat; a reply
// of 955 names another address, so follow it and repeat. Both repeats are
// bounded, so a device that keeps answering either cannot hold a start forever.
#pragma once

#include <cstdint>
#include <functional>

const uint32_t kLinkReplyRelogon = 30;
const uint32_t kLinkReplyRedirect = 955;
const int kMaxRelogonsPerAttempt = 3;
const int kMaxRedirectsPerAttempt = 3;

struct LINK_REQUEST_STEPS {
    // Opens the link and sends the request. 0 when the device accepted it; else -1
    // with the last error set and *status the reply status (0 when none came).
    std::function<int(uint32_t* status)> openAndSend;
    // Reads the redirect from the last reply into the session; 0 when it could.
    std::function<int()> followRedirect;
    // Logs the user in again; 0 when the session works again.
    std::function<int(int32_t userId)> relogon;
};

// 0 when a request was accepted; -1 with the last error of the step that failed,
// or of the last reply when a bound was reached.
int LinkRequestLoop(int32_t userId, const LINK_REQUEST_STEPS& steps);

// The same with ReLogonDevice as the re-login.
int LinkRequestLoop(int32_t userId, std::function<int(uint32_t* status)> openAndSend,
                    std::function<int()> followRedirect);
