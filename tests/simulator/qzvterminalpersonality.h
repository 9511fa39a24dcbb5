#pragma once
// A QZV terminal: the "QZV ..." banner and its command set. The module commands grow in files of
// their own on top of the state object; this class only holds what the line protocol needs.

#include "tests/simulator/simpersonality.h"

namespace qzvsim {

struct QzvTerminalState
{
    // "QZV V1.20 ..." for a terminal, "QZVM..." for the M variant (remote platform 2).
    std::string banner = "QZV V1.20 CI 3";
};

class QzvTerminalPersonality : public SimPersonality
{
public:
    QzvTerminalPersonality();

    std::string banner() const override;
    QzvTerminalState &state() { return m_state; }
    void setBanner(const std::string &banner);

private:
    QzvTerminalState m_state;
};

} // namespace qzvsim
