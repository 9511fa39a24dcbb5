#pragma once
// The three byte arrays of the terminal's generic Ethernet module in an L5K file with their
// comment lines: the configuration array (system data, trace parameters, one entry per module)
// and the input and output arrays of its connection.

#include <cstdint>
#include <string>
#include <vector>

class CQZVKonfDoc;
struct ModuleRecord;
struct ParamItem;

class L5kConfigData
{
public:
    explicit L5kConfigData(CQZVKonfDoc &doc);

    // Fills all arrays and comment lists from the document (resets the comment state first).
    void Build();

    std::vector<std::int8_t> m_config;
    std::vector<std::string> m_configComments;
    std::vector<std::int8_t> m_input;
    std::vector<std::string> m_inputComments;
    std::vector<std::int8_t> m_output;
    std::vector<std::string> m_outputComments;

    // The pieces, public for the tests of their rules.
    void PadCommentBits(std::vector<std::string> &comments);
    void AddParamComments(const ParamItem *item, std::vector<std::string> &comments, int base,
                          const std::vector<ParamItem *> &items, int position, const std::uint8_t mask[2],
                          bool byteHeader, char channelLetter);
    void AddFailSafeData(const ModuleRecord *rec, std::vector<std::string> &comments, std::vector<std::int8_t> &bytes);
    void AddIoData(const ModuleRecord *rec, int slot, std::vector<std::string> &comments,
                   std::vector<std::int8_t> &bytes, bool input);

    // "COMMENT.DATA[e] := "text"" and "COMMENT.DATA[e].b := "text"", the text escaped for L5K.
    static std::string ElementComment(int element, const std::string &text);
    static std::string BitComment(int element, int bit, const std::string &text);

private:
    void addSystemAndTrace();
    void addModule(ModuleRecord *rec, int slot);

    CQZVKonfDoc &m_doc;
};
