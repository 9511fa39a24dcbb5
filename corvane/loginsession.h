#pragma once
// The login's state machine, apart from its dialog: it sends the probe and the login commands
// with the dialog's window as target and advances on the reply postings that come back.

#include "platform/wintypes.h"

#include <memory>
#include <string>

class QTimer;

namespace corvane {

// Field ids of the login dialogs.
enum LoginField { kFieldTarget = 1022, kFieldVersion = 1023, kFieldProject = 1024, kFieldState = 1025 };

class LoginSession
{
public:
    // What the session needs of its dialog.
    class View
    {
    public:
        virtual ~View() = default;
        virtual void setField(int id, const std::string &text) = 0; // Windows-1252
        virtual void setRetryEnabled(bool enabled) = 0;
        // Asks for the password; false when cancelled. The text is at most 29 characters.
        virtual bool askPassword(std::string &password) = 0;
        virtual void showPasswordWarning() = 0;
        virtual void beep() = 0;
        virtual void closeLater() = 0;
    };

    LoginSession(View &view, HWND dialogWindow);
    ~LoginSession();

    void start();
    void retry();
    // A posting of "JQX4CIWindowMsg" to the dialog's window.
    void onReply(WPARAM wParam);

private:
    void loginStep(WPARAM wParam, const std::string &text);
    void stepProbe(int kind, const std::string &text);
    void stepStateQuery(int kind, const std::string &text);
    void stepPasswordCheck(int kind, const std::string &text);
    void askAndSendPassword(bool first);
    void sendBuildDateQuery();
    void loginSucceeded();
    void loginRetry();
    // The search cycle has failed for good: Retry, the failure text to the caller.
    void failCycle();
    void badReply();
    // An error or time-out retries the login, any other kind but a plain reply is a bad one.
    bool plainReply(int kind);
    void startSearchCycle();
    // False when the request could not be sent or queued (the line is closed); the cycle has
    // then failed.
    bool sendProbe();
    // A far end that answered with a banner we cannot use is asked again one probe time-out later.
    void sendProbeLater();
    void send(const std::string &command, int nextState);
    bool checkSent(int result);
    void setStatus(UINT textId, const std::string &suffix = {});
    void clearFields();

    View &m_view;
    HWND m_window = nullptr;
    int m_passwordAttempts = 0;
    // Success or failure has been told; nothing more comes from this cycle until Retry.
    bool m_cycleOver = false;
    std::unique_ptr<QTimer> m_probeTimer;
};

} // namespace corvane
