/*
 * Repeats one open-and-send try until it succeeds, its status offers no remedy, a remedy fails or
 * a limit is reached. Re-logins and redirects are counted apart, each against its own limit, so a
 * device that keeps giving the same answer cannot keep the loop going.
 */
#include "base/baseengine/LinkRequestLoop.h"

#include "base/globalcontrol/LastError.h"
#include "base/sdklog/SdkLog.h"
#include "base/usercontrol/CommandWithUser.h"

int LinkRequestLoop(int32_t userId, const LINK_REQUEST_STEPS& steps)
{
    int relogons = 0;
    int redirects = 0;
    for (;;) {
        // A fresh 0 each round keeps an earlier refusal from being taken for this try's answer.
        uint32_t status = 0;
        if (steps.openAndSend(&status) == 0) {
            return 0;
        }
        uint32_t replyError = GetLastErrorNumber();
        if (status == kLinkReplyRelogon) {
            // With a limit of 2, say, the third such answer ends the loop with that answer's own
            // error.
            if (relogons == kMaxRelogonsPerAttempt) {
                WriteSdkLog(SDK_LOG_ERR, __FILE__, __LINE__, "user[%d] still answered %u after %d re-logins", userId,
                            status, relogons);
                SetLastErrorNumber(replyError);
                return -1;
            }
            ++relogons;
            // An empty step counts as a failed one; the last error is not restored here.
            if (!steps.relogon || steps.relogon(userId) != 0) {
                return -1;
            }
            continue;
        }
        if (status == kLinkReplyRedirect) {
            if (redirects == kMaxRedirectsPerAttempt) {
                WriteSdkLog(SDK_LOG_ERR, __FILE__, __LINE__, "user[%d] still redirected after %d redirects", userId,
                            redirects);
                SetLastErrorNumber(replyError);
                return -1;
            }
            ++redirects;
            if (!steps.followRedirect || steps.followRedirect() != 0) {
                return -1;
            }
            continue;
        }
        return -1;
    }
}

int LinkRequestLoop(int32_t userId, std::function<int(uint32_t* status)> openAndSend,
                    std::function<int()> followRedirect)
{
    // Filled by position: the try, the redirect step, the re-login step. A null redirect step
    // makes a redirect answer end the loop.
    LINK_REQUEST_STEPS steps{std::move(openAndSend), std::move(followRedirect), &ReLogonDevice};
    return LinkRequestLoop(userId, steps);
}
