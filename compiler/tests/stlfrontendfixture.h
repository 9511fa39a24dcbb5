#pragma once
// A project folder on disk for front-end tests: writes NAME.AWL (and, when asked, C.BEL and
// CR.CFG), runs the statement-list compile chain on the test's thread with a back end that only
// keeps the token file's text, and reads back what the compile left: the log's error lines, the
// token text, the cross reference and which files remain.

#include "compiler/stlcompiledriver.h"
#include "project/alloclist.h"

#include <QTemporaryDir>

#include <cstdio>
#include <fstream>
#include <sstream>
#include <string>
#include <utility>
#include <vector>

namespace stltest {

struct LoggedError
{
    int line;
    std::string message;
};

inline std::string g_capturedTokens;

// Stands in for the back end: keeps the token file as the back end would read it.
inline int captureTokens(std::FILE *, const char *, std::FILE *tokens, const char *, const char *, const char *)
{
    g_capturedTokens.clear();
    if (!tokens)
        return 1;
    std::rewind(tokens);
    char buffer[4096];
    std::size_t n;
    while ((n = std::fread(buffer, 1, sizeof buffer, tokens)) > 0)
        g_capturedTokens.append(buffer, n);
    return 0;
}

inline std::string readFile(const std::string &path)
{
    std::ifstream in(path, std::ios::binary);
    std::ostringstream text;
    text << in.rdbuf();
    return text.str();
}

inline bool fileExists(const std::string &path)
{
    std::ifstream in(path, std::ios::binary);
    return in.good();
}

inline void writeFile(const std::string &path, const std::string &bytes)
{
    std::ofstream out(path, std::ios::binary);
    out << bytes;
}

struct CompileResult
{
    bool started = false;
    int errors = 0;
    std::string log;
    std::vector<LoggedError> logged; // the " Line: n<message>" lines of the log
    std::string tokens;              // the token file as the back end saw it (empty without one)
    std::string xref;
    bool xrefKept = false;
    bool tokenFileKept = false;
    int linesRead = 0;

    std::string messages() const
    {
        std::string all;
        for (const LoggedError &e : logged)
            all += std::to_string(e.line) + ":" + e.message + "\n";
        return all;
    }
};

class FrontEndProject
{
public:
    explicit FrontEndProject(std::string name = "ZU0P01V1") : m_name(std::move(name)) {}

    std::string folder() const { return m_dir.path().toStdString(); }
    std::string path(const std::string &file) const { return folder() + "/" + file; }

    // Allocation-list entries (operand, symbol) written as the project's C.BEL.
    void setSymbols(const std::vector<std::pair<std::string, std::string>> &symbols)
    {
        CAllocList list;
        list.Load(path("C.BEL").c_str());
        for (const auto &[operand, symbol] : symbols) {
            auto *entry = new AllocEntry;
            entry->SetOperand(operand.c_str());
            entry->SetSymbol(symbol.c_str());
            entry->ParseOperandFields();
            list.Add(entry);
        }
        list.SaveAll();
    }

    void setFieldbusConfig(const std::string &bytes) { writeFile(path("CR.CFG"), bytes); }

    CompileResult compile(const std::string &source, bool captureBackEnd = true)
    {
        writeFile(path(m_name + ".AWL"), source);
        return compileExisting(captureBackEnd);
    }

    CompileResult compileExisting(bool captureBackEnd = true)
    {
        CompileResult result;
        StlCompileDriver driver;
        driver.setTarget("YKV");
        driver.setBackEnd(captureBackEnd ? &captureTokens : nullptr);
        driver.setMessageOutput(&ignoreMessage);
        g_capturedTokens.clear();
        result.started = driver.compileNow(folder().c_str(), m_name.c_str());
        result.errors = driver.errors();
        result.linesRead = driver.linesRead();
        result.tokens = g_capturedTokens;
        result.log = readFile(path(m_name + ".LOG"));
        result.xrefKept = fileExists(path(m_name + ".XREF"));
        result.tokenFileKept = fileExists(path(m_name + ".INT"));
        if (result.xrefKept)
            result.xref = readFile(path(m_name + ".XREF"));
        std::istringstream lines(result.log);
        std::string line;
        while (std::getline(lines, line)) {
            const std::string mark = " Line: ";
            if (line.rfind(mark, 0) != 0)
                continue;
            std::size_t end = mark.size();
            int number = 0;
            while (end < line.size() && line[end] >= '0' && line[end] <= '9')
                number = number * 10 + (line[end++] - '0');
            result.logged.push_back({number, line.substr(end)});
        }
        return result;
    }

private:
    static void ignoreMessage(int, const char *) {}

    QTemporaryDir m_dir;
    std::string m_name;
};

} // namespace stltest
