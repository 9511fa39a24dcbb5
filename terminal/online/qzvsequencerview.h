#pragma once
// What a command sequencer shows while it runs: implemented by the progress dialogs. A terminal
// job runs without one.

#include <string>

class CQZVSequencerView
{
public:
    virtual ~CQZVSequencerView() = default;

    virtual void SetStatusText(const std::string &text) = 0;
    virtual void AddLogLine(const std::string &line) = 0;
    virtual void SetProgress(int percent) = 0;

    // The download's questions before a write. Answers: true to go on.
    virtual bool ConfirmWrite() = 0;
    virtual bool AskPassword(std::string &password) = 0;
    virtual void ShowWrongPassword() = 0;
    // The download's end: ok, failed with the log shown, or cancelled (the dialog closes).
    enum class End { Done, Failed, Cancelled };
    virtual void DownloadEnded(End end) = 0;
};
