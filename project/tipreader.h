#pragma once
// The tips file of the tip of the day and the reader's place in it, kept in the user profile
// (section "Tip" + language suffix: StartUp, FilePos, TimeStamp).

#include <cstdio>
#include <string>

class CTipReader
{
public:
    // Opens "<folder>/<suffix>/tips.txt", else "<folder>/tips.txt" (folder: the program folder when
    // empty), and reads the tip to show first.
    explicit CTipReader(const std::string &suffix, const std::string &folder = {});
    ~CTipReader(); // stores the position after the last tip read
    CTipReader(const CTipReader &) = delete;
    CTipReader &operator=(const CTipReader &) = delete;

    bool HasFile() const { return m_file != nullptr; }
    const std::string &GetTip() const { return m_tip; }
    // Reads the following tip, starting over at the end of the file. False (tip text 5004 or 5005)
    // when the file holds no tip at all or cannot be read again.
    bool NextTip();
    bool GetShowAtStartup() const { return m_showAtStartup; }
    void StoreShowAtStartup(bool show);
    const std::string &GetSection() const { return m_section; }

private:
    void readNext();
    void fail(unsigned id, bool message);

    std::string m_section;
    std::string m_tip;
    std::FILE *m_file = nullptr;
    bool m_showAtStartup = true;
};
