#pragma once
// The library's lexer for texts in IEC 61131-3 notation: operand and box texts, typed constants,
// comments and module signatures. It reads a zero-terminated text one token at a time, classifies
// each token and computes the value of literals. Problems give class 12 or a numbered message; the
// scanner never reads past the terminating zero.

#include <cstdint>
#include <functional>
#include <string>
#include <vector>

namespace ladder {

class Hash;

class Scanner
{
public:
    enum Class {
        Name = 0, Boolean = 1, Integer = 2, Real = 4, StringLit = 5, Duration = 6, Date = 7, TimeOfDay = 8,
        DateTime = 9, DirectAddress = 10, Keyword = 11, Error = 12, Declared = 13, Comment = 14, Pragma = 15,
        None = 16, End = 17,
    };
    static constexpr int CodeLineEnd = 22;
    static constexpr int CodeEnd = 161;

    // The text must stay alive and unchanged while the scanner works on it.
    Scanner(const char *text, bool lineMode = false, bool commentMode = false, bool pragmaMode = false);
    virtual ~Scanner() = default;
    void Reset(const char *text);

    virtual int NextToken();
    virtual int GetLine() const { return m_line; }
    virtual int GetColumn() const;

    int GetClass() const { return m_class; }
    int GetCode() const { return m_code; }
    int GetTokenCount() const { return m_tokenCount; }
    bool GetBool() const { return m_bool != 0; }
    uint32_t GetInteger() const { return m_integer; }
    double GetReal() const { return m_real; }
    uint32_t GetDuration() const { return m_duration; }
    int32_t GetDate() const { return m_date; }
    int32_t GetTimeOfDay() const { return m_timeOfDay; }
    int32_t GetDateTime() const { return m_dateTime; }
    const std::string &GetName() const { return m_name; }
    const std::string &GetCommentText() const { return m_comment; }
    const std::string &GetStringText() const { return m_string; }
    int GetTypedLiteralType() const { return m_typedType; }
    char GetAddressArea() const { return m_area; }
    char GetAddressSize() const { return m_size; }
    char GetAddressPrefix() const { return m_prefix; }
    int GetAddressFieldCount() const { return m_fieldCount; }
    int GetAddressField(int i) const { return i >= 0 && i < 5 ? m_fields[i] : 0; }
    int GetDeclaredWord(int i) const { return i == 0 ? m_declared[0] : m_declared[1]; }
    const char *GetPosition() const { return m_pos; }
    const char *GetTokenStart() const { return m_tokenStart; }
    void SetPosition(const char *position) { m_pos = position; }
    void SetLine(int line) { m_line = line; }
    void SkipSpace(bool alsoComments);

    void SetQuietStrings(bool on) { m_quietStrings = on; }
    void SetSuppressMessages(bool on) { m_suppressMessages = on; }
    void SetCHex(bool on) { m_cHex = on; }
    void SetPragmaHandler(std::function<void(const std::string &)> handler) { m_pragmaHandler = std::move(handler); }
    void SetMessageFormat(const char *format) { m_messageFormat = format ? format : ""; }
    // The ids of the messages given so far.
    const std::vector<int> &GetMessages() const { return m_messages; }

private:
    int finish(int cls) { m_class = cls; return cls; }
    void message(int id);
    int scanName();
    int scanNumber(bool typed);
    bool scanDigits(int base, uint32_t &value, bool &overflow);
    int scanReal();
    int scanDuration();
    int scanDate(bool inDateTime, int &days);
    int scanTimeOfDay(bool inDateTime, int64_t &ms);
    int scanDirectAddress();
    int scanString();
    int scanComment();
    int scanPragma();
    bool readDecimal(int64_t &value, int maxDigits = 18);
    char at(int offset = 0) const;

    const char *m_start = nullptr;
    const char *m_pos = nullptr;
    const char *m_tokenStart = nullptr;
    const char *m_spaceStart = nullptr;
    bool m_lineMode = false;
    bool m_commentMode = false;
    bool m_pragmaMode = false;
    bool m_quietStrings = false;
    bool m_suppressMessages = false;
    bool m_cHex = false;
    std::string m_messageFormat;
    std::function<void(const std::string &)> m_pragmaHandler;
    int m_line = 0;
    int m_tokenCount = 0;
    int m_class = None;
    int m_bool = 0;
    uint32_t m_integer = 0;
    double m_real = 0;
    uint32_t m_duration = 0;
    int32_t m_date = 0;
    int32_t m_timeOfDay = 0;
    int32_t m_dateTime = 0;
    char m_area = 0;
    char m_size = 0;
    char m_prefix = 0;
    int m_fieldCount = 0;
    int m_fields[5] = {0, 0, 0, 0, 0};
    int m_code = CodeEnd;
    std::string m_comment;
    std::string m_string;
    std::string m_name;
    int m_declared[2] = {0, 0};
    int m_typedType = CodeEnd;
    std::vector<int> m_messages;
};

// The process-wide name tables: keywords (first word the keyword code) and declared names.
Hash &ScannerKeywords();
Hash &ScannerDeclaredNames();
// Registers a declared name with its two words (a name already there is kept).
void DeclareScannerName(const char *name, int first, int second);

// The number of inputs a box of the first token's operator keeps: 1, 2, 3 or 0.
int OperatorInputClass(const char *text);
// 1 when the first token of the text is the keyword with code 136.
int IsKeywordCode136Text(const char *text);

} // namespace ladder
