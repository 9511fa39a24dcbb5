#pragma once
// The text report of one row of the actual-nominal comparison: every compared value of the
// nominal and the actual side in three fixed columns (caption, nominal from position 30, actual
// from position 60), lines whose two values differ marked for highlighting.

#include <cstdint>
#include <string>
#include <vector>

struct ModuleRecord;
struct ParamItem;

struct QZVDiffLine
{
    std::string text;
    bool highlight = false; // nominal and actual differ
    bool bold = false;      // the header line
};

class CQZVDiffReport
{
public:
    // Column positions and the width beyond which a parameter value is split over several lines.
    static constexpr int kNominalColumn = 30;
    static constexpr int kActualColumn = 60;
    static constexpr int kSplitWidth = 29;
    // The longest text kept of one column.
    static constexpr int kMaxColumnText = 1024;

    int m_slot = -1; // -1: the system report
    const ModuleRecord *m_nominal = nullptr;
    const ModuleRecord *m_actual = nullptr;
    bool m_compareIdle = true;
    bool m_compareFailSafe = true;
    const std::uint8_t *m_nominalSysData = nullptr;
    const std::uint8_t *m_actualSysData = nullptr;
    const std::uint8_t *m_nominalTraceParams = nullptr;
    const std::uint8_t *m_actualTraceParams = nullptr;
    int m_descriptionCount = 0;
    const ParamItem *m_descriptions = nullptr;
    // Asks the terminal for a parameter text the catalogue lacks (unset: the upload of the
    // document services).
    bool m_askTerminal = true;

    // The report's lines; false for a module report that lacks one of the two modules.
    bool Build(std::vector<QZVDiffLine> &out) const;
    // "System", or "Module #<slot>".
    std::string Title() const;

    // A three-column line: the caption cut at nominalColumn, the nominal text at nominalColumn
    // cut at actualColumn, then the actual text.
    static std::string FormatColumns(const std::string &caption, const std::string &nominal, const std::string &actual,
                                     int nominalColumn = kNominalColumn, int actualColumn = kActualColumn);
    // The parts of a long value: up to and including the first comma when that lies within the
    // first 30 characters, else 30 characters; a rest of 29 characters or less whole.
    static std::vector<std::pair<std::string, std::string>> SplitValues(const std::string &nominal,
                                                                        const std::string &actual);

private:
    void systemReport(std::vector<QZVDiffLine> &out) const;
    bool moduleReport(std::vector<QZVDiffLine> &out) const;
    std::string parameterText(const ParamItem &item) const;
};
