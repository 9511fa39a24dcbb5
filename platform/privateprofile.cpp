#include "platform/privateprofile.h"

#include "platform/paths.h"
#include "platform/textfold.h"

#include <QFile>
#include <QSaveFile>

#include <sys/stat.h>

#include <cstring>
#include <mutex>
#include <unordered_map>

namespace plat {

namespace {

bool isBlank(char c)
{
    return c == ' ' || c == '\t' || c == '\r' || c == '\f' || c == '\v';
}

std::string_view trim(std::string_view s)
{
    while (!s.empty() && isBlank(s.front()))
        s.remove_prefix(1);
    while (!s.empty() && isBlank(s.back()))
        s.remove_suffix(1);
    return s;
}

// A value read by name loses one pair of surrounding quotes, as the Windows functions do.
std::string_view stripQuotes(std::string_view s)
{
    if (s.size() >= 2 && (s.front() == '"' || s.front() == '\'') && s.back() == s.front())
        return s.substr(1, s.size() - 2);
    return s;
}

struct Entry
{
    std::string raw;   // the line as stored
    std::string key;   // trimmed text before '=' (the whole trimmed line when there is none)
    std::string value; // trimmed text after '='
    bool hasValue = false;
    bool comment = false; // blank lines and ';' comments
};

Entry parseEntry(std::string line)
{
    Entry e;
    const std::string_view t = trim(line);
    if (t.empty() || t.front() == ';') {
        e.comment = true;
    } else {
        const auto eq = t.find('=');
        if (eq == std::string_view::npos) {
            e.key = std::string(t);
        } else {
            e.key = std::string(trim(t.substr(0, eq)));
            e.value = std::string(trim(t.substr(eq + 1)));
            e.hasValue = true;
        }
    }
    e.raw = std::move(line);
    return e;
}

Entry makeEntry(std::string_view key, std::string_view value)
{
    Entry e;
    e.key = std::string(trim(key));
    e.value = std::string(trim(value));
    e.hasValue = true;
    e.raw = e.key + "=" + std::string(value);
    return e;
}

struct Section
{
    bool preamble = false; // the lines before the first section header
    std::string header;    // the header line as stored
    std::string name;
    std::vector<Entry> entries;
    mutable std::unordered_map<std::string, std::size_t> index; // folded key -> first entry
    mutable bool indexValid = false;

    const std::unordered_map<std::string, std::size_t> &keyIndex() const
    {
        if (!indexValid) {
            index.clear();
            for (std::size_t i = 0; i < entries.size(); ++i)
                if (!entries[i].comment)
                    index.emplace(foldCase(entries[i].key), i);
            indexValid = true;
        }
        return index;
    }

    const Entry *find(std::string_view key) const
    {
        const auto &idx = keyIndex();
        auto it = idx.find(foldCase(trim(key)));
        return it == idx.end() ? nullptr : &entries[it->second];
    }
};

} // namespace

struct IniFile::Data
{
    std::string path;
    std::vector<Section> sections;
    bool lf = false; // the file was stored with bare LF line ends
    mutable std::unordered_map<std::string, std::size_t> index; // folded name -> first section
    mutable bool indexValid = false;

    void invalidate() { indexValid = false; }

    const Section *find(std::string_view name) const
    {
        if (!indexValid) {
            index.clear();
            for (std::size_t i = 0; i < sections.size(); ++i)
                if (!sections[i].preamble)
                    index.emplace(foldCase(sections[i].name), i);
            indexValid = true;
        }
        auto it = index.find(foldCase(trim(name)));
        return it == index.end() ? nullptr : &sections[it->second];
    }

    Section *find(std::string_view name)
    {
        return const_cast<Section *>(static_cast<const Data *>(this)->find(name));
    }

    Section &findOrAppend(std::string_view name)
    {
        if (Section *s = find(name))
            return *s;
        Section s;
        s.name = std::string(trim(name));
        s.header = "[" + s.name + "]";
        sections.push_back(std::move(s));
        invalidate();
        return sections.back();
    }

    void parse(std::string_view text)
    {
        sections.clear();
        invalidate();
        lf = false;
        const auto firstLf = text.find('\n');
        if (firstLf != std::string_view::npos && (firstLf == 0 || text[firstLf - 1] != '\r'))
            lf = true;
        Section pre;
        pre.preamble = true;
        sections.push_back(std::move(pre));
        std::size_t pos = 0;
        while (pos < text.size()) {
            // CR LF, LF and a lone CR all end a line.
            auto end = text.find_first_of("\r\n", pos);
            const bool last = end == std::string_view::npos;
            if (last)
                end = text.size();
            std::string_view line = text.substr(pos, end - pos);
            if (last)
                pos = text.size();
            else if (text[end] == '\r' && end + 1 < text.size() && text[end + 1] == '\n')
                pos = end + 2;
            else
                pos = end + 1;
            const std::string_view t = trim(line);
            if (!t.empty() && t.front() == '[') {
                Section s;
                s.header = std::string(line);
                std::string_view inner = t.substr(1);
                const auto close = inner.rfind(']');
                if (close != std::string_view::npos)
                    inner = inner.substr(0, close);
                s.name = std::string(trim(inner));
                sections.push_back(std::move(s));
            } else {
                sections.back().entries.push_back(parseEntry(std::string(line)));
            }
        }
        if (sections.front().entries.empty() && sections.size() > 1)
            sections.erase(sections.begin());
    }
};

IniFile::IniFile() : d(std::make_unique<Data>()) {}

IniFile::IniFile(std::string path) : d(std::make_unique<Data>())
{
    d->path = std::move(path);
    load(d->path);
}

IniFile::~IniFile() = default;
IniFile::IniFile(const IniFile &other) : d(std::make_unique<Data>(*other.d)) {}

IniFile &IniFile::operator=(const IniFile &other)
{
    if (this != &other)
        d = std::make_unique<Data>(*other.d);
    return *this;
}

IniFile::IniFile(IniFile &&) noexcept = default;
IniFile &IniFile::operator=(IniFile &&) noexcept = default;

const std::string &IniFile::path() const
{
    return d->path;
}

bool IniFile::load(const std::string &path)
{
    d->path = path;
    d->parse({});
    QFile file(QString::fromStdString(path));
    if (!file.open(QIODevice::ReadOnly))
        return false;
    const QByteArray bytes = file.readAll();
    d->parse(std::string_view(bytes.constData(), static_cast<std::size_t>(bytes.size())));
    return true;
}

void IniFile::loadText(std::string_view text)
{
    d->parse(text);
}

bool IniFile::save() const
{
    return saveAs(d->path);
}

bool IniFile::saveAs(const std::string &path) const
{
    if (path.empty())
        return false;
    struct stat st;
    // A read-only file stays as it is (checked on the mode: the rename below would replace it,
    // and a privileged user passes every access check).
    if (::stat(path.c_str(), &st) == 0 && (st.st_mode & (S_IWUSR | S_IWGRP | S_IWOTH)) == 0)
        return false;
    QSaveFile file(QString::fromStdString(path));
    if (!file.open(QIODevice::WriteOnly))
        return false;
    const std::string content = text();
    if (file.write(content.data(), static_cast<qint64>(content.size())) != static_cast<qint64>(content.size())) {
        file.cancelWriting();
        return false;
    }
    return file.commit();
}

std::string IniFile::text() const
{
    const char *eol = d->lf ? "\n" : "\r\n";
    std::string out;
    for (const auto &s : d->sections) {
        if (!s.preamble) {
            out += s.header;
            out += eol;
        }
        for (const auto &e : s.entries) {
            out += e.raw;
            out += eol;
        }
    }
    return out;
}

bool IniFile::hasSection(std::string_view section) const
{
    return d->find(section) != nullptr;
}

bool IniFile::hasKey(std::string_view section, std::string_view key) const
{
    const Section *s = d->find(section);
    return s && s->find(key);
}

std::string IniFile::get(std::string_view section, std::string_view key, std::string_view def) const
{
    const Section *s = d->find(section);
    const Entry *e = s ? s->find(key) : nullptr;
    if (!e || !e->hasValue)
        return std::string(def);
    return std::string(stripQuotes(e->value));
}

namespace {

// The whole-number prefix of a text; false when it has none.
bool parseIntPrefix(std::string_view text, long long &value)
{
    std::size_t i = 0;
    while (i < text.size() && isBlank(text[i]))
        ++i;
    bool negative = false;
    if (i < text.size() && (text[i] == '-' || text[i] == '+'))
        negative = text[i++] == '-';
    if (i >= text.size() || text[i] < '0' || text[i] > '9')
        return false;
    long long v = 0;
    for (; i < text.size() && text[i] >= '0' && text[i] <= '9'; ++i)
        if (v < 0x7FFFFFFFFFFLL)
            v = v * 10 + (text[i] - '0');
    value = negative ? -v : v;
    return true;
}

} // namespace

int IniFile::getInt(std::string_view section, std::string_view key, int def) const
{
    const Section *s = d->find(section);
    const Entry *e = s ? s->find(key) : nullptr;
    long long v = 0;
    if (!e || !e->hasValue || !parseIntPrefix(stripQuotes(e->value), v))
        return def;
    return static_cast<int>(v);
}

void IniFile::set(std::string_view section, std::string_view key, std::string_view value)
{
    Section &s = d->findOrAppend(section);
    const auto &idx = s.keyIndex();
    auto it = idx.find(foldCase(trim(key)));
    if (it != idx.end()) {
        Entry &e = s.entries[it->second];
        // The stored spelling of the key stays.
        e = makeEntry(e.key, value);
        return;
    }
    // New keys go after the section's last entry, before the blank lines that close it.
    std::size_t at = s.entries.size();
    while (at > 0 && s.entries[at - 1].comment && trim(s.entries[at - 1].raw).empty())
        --at;
    s.entries.insert(s.entries.begin() + static_cast<std::ptrdiff_t>(at), makeEntry(key, value));
    s.indexValid = false;
}

void IniFile::removeKey(std::string_view section, std::string_view key)
{
    Section *s = d->find(section);
    if (!s)
        return;
    const auto &idx = s->keyIndex();
    auto it = idx.find(foldCase(trim(key)));
    if (it == idx.end())
        return;
    s->entries.erase(s->entries.begin() + static_cast<std::ptrdiff_t>(it->second));
    s->indexValid = false;
}

void IniFile::removeSection(std::string_view section)
{
    Section *s = d->find(section);
    if (!s)
        return;
    d->sections.erase(d->sections.begin() + (s - d->sections.data()));
    d->invalidate();
}

std::vector<std::string> IniFile::sectionNames() const
{
    std::vector<std::string> names;
    for (const auto &s : d->sections)
        if (!s.preamble)
            names.push_back(s.name);
    return names;
}

std::vector<std::string> IniFile::keys(std::string_view section) const
{
    std::vector<std::string> out;
    if (const Section *s = d->find(section))
        for (const auto &e : s->entries)
            if (!e.comment)
                out.push_back(e.key);
    return out;
}

std::vector<std::string> IniFile::sectionLines(std::string_view section) const
{
    std::vector<std::string> out;
    if (const Section *s = d->find(section))
        for (const auto &e : s->entries)
            if (!e.comment)
                out.push_back(e.hasValue ? e.key + "=" + e.value : e.key);
    return out;
}

std::vector<std::pair<std::string, std::string>> IniFile::entries(std::string_view section) const
{
    std::vector<std::pair<std::string, std::string>> out;
    if (const Section *s = d->find(section))
        for (const auto &e : s->entries)
            if (!e.comment)
                out.emplace_back(e.key, e.value);
    return out;
}

void IniFile::replaceSection(std::string_view section, const std::vector<std::string> &lines)
{
    Section &s = d->findOrAppend(section);
    // Keep the blank lines that separate it from the next section.
    std::vector<Entry> trailing;
    while (!s.entries.empty() && s.entries.back().comment && trim(s.entries.back().raw).empty()) {
        trailing.insert(trailing.begin(), std::move(s.entries.back()));
        s.entries.pop_back();
    }
    s.entries.clear();
    for (const auto &line : lines)
        s.entries.push_back(parseEntry(line));
    for (auto &e : trailing)
        s.entries.push_back(std::move(e));
    s.indexValid = false;
}

// ---- the private-profile functions ----

namespace {

struct CachedFile
{
    std::shared_ptr<IniFile> ini;
    bool exists = false;
    long long size = -1;
    long long mtimeNs = -1;
    ino_t inode = 0;
};

std::mutex g_cacheMutex;

std::unordered_map<std::string, CachedFile> &cache()
{
    static auto *c = new std::unordered_map<std::string, CachedFile>;
    return *c;
}

struct FileStamp
{
    bool exists = false;
    long long size = -1;
    long long mtimeNs = -1;
    ino_t inode = 0;
};

FileStamp stampOf(const std::string &path)
{
    FileStamp f;
    struct stat st;
    if (::stat(path.c_str(), &st) == 0 && S_ISREG(st.st_mode)) {
        f.exists = true;
        f.size = st.st_size;
        f.mtimeNs = static_cast<long long>(st.st_mtim.tv_sec) * 1000000000LL + st.st_mtim.tv_nsec;
        f.inode = st.st_ino;
    }
    return f;
}

std::string resolve(const std::string &file)
{
    const std::string slashed = toSlashes(file);
    struct stat st;
    if (::stat(slashed.c_str(), &st) == 0)
        return slashed;
    return findFileNoCase(slashed);
}

// Builds the look-up indexes that const readers would otherwise build lazily, so that a cached
// file can be read by several threads at once without any of them writing to it.
void warmUp(const IniFile &ini)
{
    ini.hasSection({});
    for (const auto &name : ini.sectionNames())
        ini.hasKey(name, {});
}

// The parsed file, read again when it changed on disk. Called with the cache lock held.
std::shared_ptr<IniFile> loadCached(const std::string &path)
{
    const FileStamp stamp = stampOf(path);
    auto &c = cache();
    auto it = c.find(path);
    if (it != c.end() && it->second.exists == stamp.exists && it->second.size == stamp.size
        && it->second.mtimeNs == stamp.mtimeNs && it->second.inode == stamp.inode)
        return it->second.ini;
    auto ini = std::make_shared<IniFile>();
    if (!stamp.exists || !ini->load(path))
        ini->loadText({});
    warmUp(*ini);
    if (c.size() > 256)
        c.clear();
    c[path] = CachedFile{ini, stamp.exists, stamp.size, stamp.mtimeNs, stamp.inode};
    return ini;
}

std::shared_ptr<const IniFile> readFile(const std::string &file)
{
    const std::string path = resolve(file);
    std::lock_guard lock(g_cacheMutex);
    return loadCached(path);
}

// Applies change to a copy of the parsed file and writes it; the cache takes the copy only when
// the write succeeded. (Readers may still hold the old one: they read it without the lock.)
template<typename Change>
bool modifyFile(const std::string &file, bool createWhenMissing, Change change)
{
    const std::string path = resolve(file);
    std::lock_guard lock(g_cacheMutex);
    const std::shared_ptr<IniFile> current = loadCached(path);
    if (!cache()[path].exists && !createWhenMissing)
        return true;
    auto ini = std::make_shared<IniFile>(*current);
    if (!change(*ini))
        return true;
    warmUp(*ini);
    if (!ini->saveAs(path))
        return false;
    const FileStamp stamp = stampOf(path);
    cache()[path] = CachedFile{ini, stamp.exists, stamp.size, stamp.mtimeNs, stamp.inode};
    return true;
}

// Copies a list of zero-terminated strings ending with an extra zero, the Windows way.
DWORD copyList(const std::vector<std::string> &items, char *buffer, DWORD size)
{
    if (!buffer || size == 0)
        return 0;
    if (size < 2) {
        buffer[0] = '\0';
        return 0;
    }
    DWORD pos = 0;
    for (const auto &item : items) {
        if (pos + item.size() + 1 > size - 1) {
            // Cut: the last string is cut short and the buffer still ends with two zeros. The
            // strings before may already reach the last byte but one, leaving no room at all.
            const DWORD room = pos < size - 2 ? size - 2 - pos : 0;
            std::memcpy(buffer + pos, item.data(), room);
            buffer[size - 2] = '\0';
            buffer[size - 1] = '\0';
            return size - 2;
        }
        std::memcpy(buffer + pos, item.data(), item.size());
        pos += static_cast<DWORD>(item.size());
        buffer[pos++] = '\0';
    }
    buffer[pos] = '\0';
    return pos;
}

} // namespace

std::string GetPrivateProfileString(std::string_view section, std::string_view key, std::string_view def,
                                    const std::string &file)
{
    const auto ini = readFile(file);
    return ini->get(section, key, trim(def));
}

DWORD GetPrivateProfileString(const char *section, const char *key, const char *def, char *buffer, DWORD size,
                              const char *file)
{
    if (!buffer || size == 0 || !file)
        return 0;
    const auto ini = readFile(file);
    if (!section)
        return copyList(ini->sectionNames(), buffer, size);
    if (!key)
        return copyList(ini->keys(section), buffer, size);
    const std::string value = ini->get(section, key, trim(def ? def : ""));
    const std::size_t n = value.size() < size - 1 ? value.size() : size - 1;
    std::memcpy(buffer, value.data(), n);
    buffer[n] = '\0';
    return static_cast<DWORD>(n);
}

UINT GetPrivateProfileInt(std::string_view section, std::string_view key, int def, const std::string &file)
{
    const auto ini = readFile(file);
    if (!ini->hasKey(section, key))
        return static_cast<UINT>(def);
    const std::string value = ini->get(section, key, {});
    if (trim(value).empty())
        return static_cast<UINT>(def);
    long long v = 0;
    if (!parseIntPrefix(value, v))
        return 0; // a value that is not a number reads as 0, as on Windows
    return static_cast<UINT>(static_cast<int>(v));
}

bool WritePrivateProfileString(const char *section, const char *key, const char *value, const std::string &file)
{
    if (!section)
        return key == nullptr && value == nullptr; // a flush: nothing is buffered here
    if (!key)
        return modifyFile(file, false, [&](IniFile &ini) {
            if (!ini.hasSection(section))
                return false;
            ini.removeSection(section);
            return true;
        });
    if (!value)
        return modifyFile(file, false, [&](IniFile &ini) {
            if (!ini.hasKey(section, key))
                return false;
            ini.removeKey(section, key);
            return true;
        });
    return modifyFile(file, true, [&](IniFile &ini) {
        ini.set(section, key, value);
        return true;
    });
}

std::vector<std::string> GetPrivateProfileSectionNames(const std::string &file)
{
    return readFile(file)->sectionNames();
}

std::vector<std::string> GetPrivateProfileKeys(std::string_view section, const std::string &file)
{
    return readFile(file)->keys(section);
}

std::vector<std::string> GetPrivateProfileSection(std::string_view section, const std::string &file)
{
    return readFile(file)->sectionLines(section);
}

bool WritePrivateProfileSection(std::string_view section, const std::vector<std::string> &lines,
                                const std::string &file)
{
    return modifyFile(file, true, [&](IniFile &ini) {
        ini.replaceSection(section, lines);
        return true;
    });
}

} // namespace plat
