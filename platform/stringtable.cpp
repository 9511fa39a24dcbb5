#include "platform/stringtable.h"

#include "platform/codepage.h"

#include <QDir>
#include <QDirIterator>
#include <QFile>

#include <charconv>
#include <mutex>

namespace plat {

namespace {

std::string unescape(std::string_view text)
{
    std::string out;
    out.reserve(text.size());
    for (std::size_t i = 0; i < text.size(); ++i) {
        if (text[i] != '\\' || i + 1 >= text.size()) {
            out += text[i];
            continue;
        }
        switch (text[++i]) {
        case 'n':
            out += '\n';
            break;
        case 'r':
            out += '\r';
            break;
        case 't':
            out += '\t';
            break;
        case '\\':
            out += '\\';
            break;
        default:
            out += '\\';
            out += text[i];
            break;
        }
    }
    return out;
}

} // namespace

bool StringTable::loadFile(const std::string &path)
{
    QFile file(QString::fromStdString(path));
    if (!file.open(QIODevice::ReadOnly))
        return false;
    const QByteArray bytes = file.readAll();
    loadText(std::string_view(bytes.constData(), static_cast<std::size_t>(bytes.size())));
    return true;
}

bool StringTable::loadResource(const QString &path)
{
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly))
        return false;
    const QByteArray bytes = file.readAll();
    loadText(std::string_view(bytes.constData(), static_cast<std::size_t>(bytes.size())));
    return true;
}

void StringTable::loadText(std::string_view utf8Text)
{
    if (utf8Text.substr(0, 3) == "\xEF\xBB\xBF")
        utf8Text.remove_prefix(3);
    std::size_t pos = 0;
    while (pos < utf8Text.size()) {
        auto end = utf8Text.find('\n', pos);
        if (end == std::string_view::npos)
            end = utf8Text.size();
        std::string_view line = utf8Text.substr(pos, end - pos);
        pos = end + 1;
        if (!line.empty() && line.back() == '\r')
            line.remove_suffix(1);
        if (line.empty() || line.front() == '#')
            continue;
        const auto tab = line.find('\t');
        if (tab == std::string_view::npos)
            continue;
        std::string_view number = line.substr(0, tab);
        while (!number.empty() && number.back() == ' ')
            number.remove_suffix(1);
        int base = 10;
        if (number.size() > 2 && number[0] == '0' && (number[1] == 'x' || number[1] == 'X')) {
            base = 16;
            number.remove_prefix(2);
        }
        UINT id = 0;
        const auto [ptr, ec] = std::from_chars(number.data(), number.data() + number.size(), id, base);
        if (ec != std::errc() || ptr != number.data() + number.size() || number.empty())
            continue;
        const std::string_view text = line.substr(tab + 1);
        m_texts[id] = text.find('\\') == std::string_view::npos ? utf8ToAnsi(text) : utf8ToAnsi(unescape(text));
    }
}

bool StringTable::contains(UINT id) const
{
    return m_texts.count(id) != 0;
}

std::string StringTable::get(UINT id) const
{
    auto it = m_texts.find(id);
    return it == m_texts.end() ? std::string() : it->second;
}

void StringTable::set(UINT id, std::string text)
{
    m_texts[id] = std::move(text);
}

StringTable &programStrings()
{
    static StringTable table;
    static std::once_flag loaded;
    std::call_once(loaded, [] {
        // In name order, so that a later table's text wins; the suffix is checked here, since a
        // name filter builds a pattern matcher just for this.
        QStringList names;
        for (QDirIterator it(QStringLiteral(":/strings"), QDir::Files); it.hasNext();) {
            const QString name = it.next();
            if (name.endsWith(QLatin1String(".txt")))
                names.append(name);
        }
        names.sort();
        for (const QString &name : names)
            table.loadResource(name);
    });
    return table;
}

std::string LoadString(UINT id)
{
    return programStrings().get(id);
}

} // namespace plat
