// Marks the calling thread as inside a link's receive callback for the scope's
// life. A stop or close of that link from inside its own callback must not wait for
// anything that itself waits for this thread.
#pragma once

class ICommandInterface;

class CLinkCallbackScope {
public:
    explicit CLinkCallbackScope(const ICommandInterface* link);
    ~CLinkCallbackScope();
    // true when the calling thread is inside a receive callback of `link`.
    static bool InCallbackOf(const ICommandInterface* link);

private:
    CLinkCallbackScope(const CLinkCallbackScope&) = delete;
    CLinkCallbackScope& operator=(const CLinkCallbackScope&) = delete;
    const ICommandInterface* m_previous;
};
