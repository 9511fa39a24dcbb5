#include "platform/privateprofile.h"

#include "platform/paths.h"
#include "platform/safesave.h"
#include "platform/textfold.h"

#include <QFile>

#include <sys/stat.h>

#include <cstdint>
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

// Names are compared without regard to case; the index hashes and compares that way, so that a
// look-up needs no folded copy of the name.
struct NoCaseHash
{
    using is_transparent = void;
    std::size_t operator()(std::string_view s) const noexcept
    {
        std::uint64_t h = 14695981039346656037ULL;
        for (char ch : s) {
            const auto c = static_cast<unsigned char>(ch);
            h ^= c < 0x80 ? (c >= 'A' && c <= 'Z' ? c + 32 : c) : foldByte(c);
            h *= 1099511628211ULL;
        }
        return static_cast<std::size_t>(h);
    }
};

struct NoCaseEqual
{
    using is_transparent = void;
    bool operator()(std::string_view a, std::string_view b) const noexcept { return equalNoCase(a, b); }
};

using NoCaseIndex = std::unordered_map<std::string, std::size_t, NoCaseHash, NoCaseEqual>;

struct Entry
{
    // The line as stored: a piece of the parsed text (kept alive by the file's data) or own text.
    const char *parsed = nullptr;
    std::size_t parsedSize = 0;
    std::string own;
    // The trimmed text before '=' (the whole trimmed line when there is none) and the trimmed
    // text after it, as places in the line.
    std::size_t keyBegin = 0;
    std::size_t keySize = 0;
    std::size_t valueBegin = 0;
    std::size_t valueSize = 0;
    bool hasValue = false;
    bool comment = false; // blank lines and ';' comments

    std::string_view raw() const { return parsed ? std::string_view(parsed, parsedSize) : std::string_view(own); }
    std::string_view key() const { return {raw().data() + keyBegin, keySize}; }
    std::string_view value() const { return {raw().data() + valueBegin, valueSize}; }
};

// Finds the key and value in the entry's line.
void splitEntry(Entry &e, std::string_view line)
{
    const std::string_view t = trim(line);
    if (t.empty() || t.front() == ';') {
        e.comment = true;
        return;
    }
    std::string_view key = t;
    const auto eq = t.find('=');
    if (eq != std::string_view::npos) {
        key = trim(t.substr(0, eq));
        const std::string_view value = trim(t.substr(eq + 1));
        e.valueBegin = static_cast<std::size_t>(value.data() - line.data());
        e.valueSize = value.size();
        e.hasValue = true;
    }
    e.keyBegin = static_cast<std::size_t>(key.data() - line.data());
    e.keySize = key.size();
}

Entry parseEntry(std::string line)
{
    Entry e;
    e.own = std::move(line);
    splitEntry(e, e.own);
    return e;
}

// An entry whose line lies in text that outlives it, made in place.
void addStoredEntry(std::vector<Entry> &entries, std::string_view line)
{
    Entry &e = entries.emplace_back();
    e.parsed = line.data();
    e.parsedSize = line.size();
    splitEntry(e, line);
}

Entry makeEntry(std::string_view key, std::string_view value)
{
    Entry e;
    const std::string_view k = trim(key);
    const std::string_view v = trim(value);
    e.own.reserve(k.size() + 1 + value.size());
    e.own.append(k);
    e.own += '=';
    e.own.append(value);
    e.keySize = k.size();
    e.valueBegin = k.size() + 1 + static_cast<std::size_t>(v.data() - value.data());
    e.valueSize = v.size();
    e.hasValue = true;
    return e;
}

struct Section
{
    bool preamble = false; // the lines before the first section header
    std::string header;    // the header line as stored
    std::string name;
    std::vector<Entry> entries;
    // Where the section's text lies in the file's last text, valid while it is not dirty: a
    // rewrite copies untouched sections as they are instead of building their lines again.
    std::size_t begin = 0;
    std::size_t end = 0;
    bool dirty = true;
    mutable NoCaseIndex index; // key -> first entry
    mutable bool indexValid = false;

    const NoCaseIndex &keyIndex() const
    {
        if (!indexValid) {
            index.clear();
            index.reserve(entries.size());
            for (std::size_t i = 0; i < entries.size(); ++i)
                if (!entries[i].comment)
                    index.emplace(entries[i].key(), i);
            indexValid = true;
        }
        return index;
    }

    const Entry *find(std::string_view key) const
    {
        const auto &idx = keyIndex();
        auto it = idx.find(trim(key));
        return it == idx.end() ? nullptr : &entries[it->second];
    }
};

} // namespace

struct IniFile::Data
{
    std::string path;
    std::vector<Section> sections;
    bool lf = false; // the file was stored with bare LF line ends
    // The text last parsed, which parsed entries point into; shared by copies, never changed.
    std::shared_ptr<const std::string> parsedText;
    // The text last read or written, which clean sections point into.
    std::shared_ptr<const std::string> source;
    mutable NoCaseIndex index; // name -> first section
    mutable bool indexValid = false;

    void invalidate() { indexValid = false; }

    std::string_view sourceText() const { return source ? std::string_view(*source) : std::string_view(); }

    const Section *find(std::string_view name) const
    {
        if (!indexValid) {
            index.clear();
            index.reserve(sections.size());
            for (std::size_t i = 0; i < sections.size(); ++i)
                if (!sections[i].preamble)
                    index.emplace(sections[i].name, i);
            indexValid = true;
        }
        auto it = index.find(trim(name));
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
        if (text.empty()) {
            parsedText.reset();
            source.reset();
        } else {
            parsedText = std::make_shared<const std::string>(text);
            source = parsedText;
            text = *parsedText;
        }
        const auto firstLf = text.find('\n');
        if (firstLf != std::string_view::npos && (firstLf == 0 || text[firstLf - 1] != '\r'))
            lf = true;

        // First the lines, then the sections and entries with room for all of them at once.
        struct Line
        {
            std::size_t begin;
            std::size_t size;
            bool header;
            // A line whose end differs from the one the file is written with makes its section
            // one that is built again on a rewrite.
            bool ownEnd;
        };
        std::vector<Line> lines;
        lines.reserve(text.size() / 24 + 1);
        std::size_t headers = 0;
        const char *const data = text.data();
        const std::size_t size = text.size();
        // CR LF, LF and a lone CR all end a line; the next of each is looked up again only once
        // passed, so a file with one kind of line end is searched once for the other.
        auto findFrom = [&](char c, std::size_t from) {
            const void *hit = from < size ? std::memchr(data + from, c, size - from) : nullptr;
            return hit ? static_cast<std::size_t>(static_cast<const char *>(hit) - data) : size;
        };
        std::size_t nextCr = findFrom('\r', 0);
        std::size_t nextLf = firstLf == std::string_view::npos ? size : firstLf;
        std::size_t pos = 0;
        while (pos < size) {
            if (nextCr < pos)
                nextCr = findFrom('\r', pos);
            if (nextLf < pos)
                nextLf = findFrom('\n', pos);
            const std::size_t end = nextCr < nextLf ? nextCr : nextLf;
            Line line{pos, end - pos, false, false};
            if (end == size) {
                pos = size;
            } else if (data[end] == '\r' && end + 1 < size && data[end + 1] == '\n') {
                pos = end + 2;
                line.ownEnd = !lf;
            } else {
                line.ownEnd = lf && data[end] == '\n';
                pos = end + 1;
            }
            const std::string_view t = trim(text.substr(line.begin, line.size));
            line.header = !t.empty() && t.front() == '[';
            headers += line.header;
            lines.push_back(line);
        }

        // The entries of the section that starts at line `from`.
        auto entriesFrom = [&](std::size_t from) {
            std::size_t count = 0;
            while (from < lines.size() && !lines[from].header)
                ++from, ++count;
            return count;
        };
        sections.reserve(headers + 1);
        Section pre;
        pre.preamble = true;
        pre.dirty = false;
        pre.entries.reserve(entriesFrom(0));
        sections.push_back(std::move(pre));
        for (std::size_t i = 0; i < lines.size(); ++i) {
            const Line &line = lines[i];
            const std::string_view stored = text.substr(line.begin, line.size);
            if (line.header) {
                sections.back().end = line.begin;
                Section s;
                s.header = std::string(stored);
                std::string_view inner = trim(stored).substr(1);
                const auto close = inner.rfind(']');
                if (close != std::string_view::npos)
                    inner = inner.substr(0, close);
                s.name = std::string(trim(inner));
                s.begin = line.begin;
                s.dirty = false;
                s.entries.reserve(entriesFrom(i + 1));
                sections.push_back(std::move(s));
            } else {
                addStoredEntry(sections.back().entries, stored);
            }
            if (!line.ownEnd)
                sections.back().dirty = true;
        }
        sections.back().end = text.size();
        if (sections.front().entries.empty() && sections.size() > 1)
            sections.erase(sections.begin());
    }

    // The file's text: clean sections copied from the last text, the others built from their
    // lines. bounds receives where each section's text lies in the result.
    std::string render(std::vector<std::pair<std::size_t, std::size_t>> *bounds) const
    {
        const char *eol = lf ? "\n" : "\r\n";
        const std::string_view last = sourceText();
        std::string out;
        out.reserve(last.size() + 256);
        if (bounds)
            bounds->reserve(sections.size());
        for (const auto &s : sections) {
            const std::size_t begin = out.size();
            if (!s.dirty) {
                out.append(last.substr(s.begin, s.end - s.begin));
            } else {
                if (!s.preamble) {
                    out += s.header;
                    out += eol;
                }
                for (const auto &e : s.entries) {
                    out += e.raw();
                    out += eol;
                }
            }
            if (bounds)
                bounds->emplace_back(begin, out.size());
        }
        return out;
    }

    // The written text becomes the last text, every section clean.
    void adopt(std::string text, const std::vector<std::pair<std::size_t, std::size_t>> &bounds)
    {
        source = std::make_shared<const std::string>(std::move(text));
        for (std::size_t i = 0; i < sections.size() && i < bounds.size(); ++i) {
            sections[i].begin = bounds[i].first;
            sections[i].end = bounds[i].second;
            sections[i].dirty = false;
        }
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

bool IniFile::save()
{
    return saveAs(d->path);
}

bool IniFile::saveAs(const std::string &path)
{
    if (path.empty())
        return false;
    struct stat st;
    // A read-only file stays as it is (checked on the mode: the rename below would replace it,
    // and a privileged user passes every access check).
    if (::stat(path.c_str(), &st) == 0 && (st.st_mode & (S_IWUSR | S_IWGRP | S_IWOTH)) == 0)
        return false;
    std::vector<std::pair<std::size_t, std::size_t>> bounds;
    std::string content = d->render(&bounds);
    if (!WriteFileSafely(path, content))
        return false;
    d->adopt(std::move(content), bounds);
    return true;
}

std::string IniFile::text() const
{
    return d->render(nullptr);
}

bool IniFile::isUnchanged() const
{
    return d->render(nullptr) == d->sourceText();
}

void IniFile::buildIndexes() const
{
    d->find(std::string_view{});
    for (const auto &s : d->sections)
        s.keyIndex();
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
    return std::string(stripQuotes(e->value()));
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
    if (!e || !e->hasValue || !parseIntPrefix(stripQuotes(e->value()), v))
        return def;
    return static_cast<int>(v);
}

void IniFile::set(std::string_view section, std::string_view key, std::string_view value)
{
    Section &s = d->findOrAppend(section);
    const auto &idx = s.keyIndex();
    auto it = idx.find(trim(key));
    if (it != idx.end()) {
        Entry &e = s.entries[it->second];
        // The stored spelling of the key stays.
        e = makeEntry(e.key(), value);
        s.dirty = true;
        return;
    }
    // New keys go after the section's last entry, before the blank lines that close it.
    std::size_t at = s.entries.size();
    while (at > 0 && s.entries[at - 1].comment && trim(s.entries[at - 1].raw()).empty())
        --at;
    s.entries.insert(s.entries.begin() + static_cast<std::ptrdiff_t>(at), makeEntry(key, value));
    s.indexValid = false;
    s.dirty = true;
}

void IniFile::removeKey(std::string_view section, std::string_view key)
{
    Section *s = d->find(section);
    if (!s)
        return;
    const auto &idx = s->keyIndex();
    auto it = idx.find(trim(key));
    if (it == idx.end())
        return;
    s->entries.erase(s->entries.begin() + static_cast<std::ptrdiff_t>(it->second));
    s->indexValid = false;
    s->dirty = true;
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
                out.emplace_back(e.key());
    return out;
}

std::vector<std::string> IniFile::sectionLines(std::string_view section) const
{
    std::vector<std::string> out;
    if (const Section *s = d->find(section))
        for (const auto &e : s->entries)
            if (!e.comment)
                out.push_back(e.hasValue ? std::string(e.key()) + "=" + std::string(e.value()) : std::string(e.key()));
    return out;
}

std::vector<std::pair<std::string, std::string>> IniFile::entries(std::string_view section) const
{
    std::vector<std::pair<std::string, std::string>> out;
    if (const Section *s = d->find(section))
        for (const auto &e : s->entries)
            if (!e.comment)
                out.emplace_back(e.key(), e.value());
    return out;
}

void IniFile::replaceSection(std::string_view section, const std::vector<std::string> &lines)
{
    Section &s = d->findOrAppend(section);
    // Keep the blank lines that separate it from the next section.
    std::vector<Entry> trailing;
    while (!s.entries.empty() && s.entries.back().comment && trim(s.entries.back().raw()).empty()) {
        trailing.insert(trailing.begin(), std::move(s.entries.back()));
        s.entries.pop_back();
    }
    s.entries.clear();
    for (const auto &line : lines)
        s.entries.push_back(parseEntry(line));
    for (auto &e : trailing)
        s.entries.push_back(std::move(e));
    s.indexValid = false;
    s.dirty = true;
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
    int batches = 0;      // open PrivateProfileBatch objects on the file
    bool pending = false; // changes held back by a batch, not yet on disk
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
    ini.buildIndexes();
}

void remember(const std::string &path, std::shared_ptr<IniFile> ini)
{
    auto &c = cache();
    if (c.size() > 256) {
        // Files with held-back changes stay: their changes exist nowhere else.
        for (auto it = c.begin(); it != c.end();)
            it = it->second.batches > 0 || it->second.pending ? std::next(it) : c.erase(it);
    }
    const FileStamp stamp = stampOf(path);
    CachedFile &entry = c[path];
    entry.ini = std::move(ini);
    entry.exists = stamp.exists;
    entry.size = stamp.size;
    entry.mtimeNs = stamp.mtimeNs;
    entry.inode = stamp.inode;
}

// The parsed file, read again when it changed on disk. Called with the cache lock held.
std::shared_ptr<IniFile> loadCached(const std::string &path)
{
    auto &c = cache();
    auto it = c.find(path);
    if (it != c.end() && (it->second.batches > 0 || it->second.pending))
        return it->second.ini; // the batch's view wins over the disk until it is written
    const FileStamp stamp = stampOf(path);
    if (it != c.end() && it->second.exists == stamp.exists && it->second.size == stamp.size
        && it->second.mtimeNs == stamp.mtimeNs && it->second.inode == stamp.inode)
        return it->second.ini;
    auto ini = std::make_shared<IniFile>();
    if (!stamp.exists || !ini->load(path))
        ini->loadText({});
    warmUp(*ini);
    remember(path, ini);
    return ini;
}

std::shared_ptr<const IniFile> readFile(const std::string &file)
{
    const std::string path = resolve(file);
    std::lock_guard lock(g_cacheMutex);
    return loadCached(path);
}

// Writes a cached file with held-back changes. Called with the cache lock held.
bool writePending(const std::string &path, CachedFile &entry)
{
    if (!entry.pending)
        return true;
    // Changes that leave the text as the file still holds it need no write (a setting written
    // again with its old value, a window closed where it was opened).
    const FileStamp onDisk = stampOf(path);
    if (onDisk.exists && entry.exists && onDisk.size == entry.size && onDisk.mtimeNs == entry.mtimeNs
        && onDisk.inode == entry.inode && entry.ini->isUnchanged()) {
        entry.pending = false;
        return true;
    }
    if (!entry.ini->saveAs(path))
        return false;
    entry.pending = false;
    const FileStamp stamp = stampOf(path);
    entry.exists = stamp.exists;
    entry.size = stamp.size;
    entry.mtimeNs = stamp.mtimeNs;
    entry.inode = stamp.inode;
    return true;
}

// Applies change to the parsed file and writes it (or holds the write back while a batch is open
// on the file). The file is changed in place when no reader holds it, else a copy is changed; a
// failed write drops the cached file, so the next read takes the old file from disk again.
template<typename Change>
bool modifyFile(const std::string &file, bool createWhenMissing, Change change)
{
    const std::string path = resolve(file);
    std::lock_guard lock(g_cacheMutex);
    std::shared_ptr<IniFile> current = loadCached(path);
    CachedFile &entry = cache()[path];
    if (!entry.exists && !entry.pending && !createWhenMissing)
        return true;
    // Readers take their reference under the lock, so a count of two (the cache and this one)
    // cannot grow while the lock is held.
    const bool alone = current.use_count() == 2;
    std::shared_ptr<IniFile> ini = alone ? current : std::make_shared<IniFile>(*current);
    current.reset();
    if (!change(*ini))
        return true;
    warmUp(*ini);
    entry.ini = ini;
    entry.pending = true;
    if (entry.batches > 0)
        return true;
    if (!writePending(path, entry)) {
        cache().erase(path);
        return false;
    }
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

PrivateProfileBatch::PrivateProfileBatch(const std::string &file) : m_path(resolve(file))
{
    std::lock_guard lock(g_cacheMutex);
    loadCached(m_path);
    ++cache()[m_path].batches;
}

PrivateProfileBatch::~PrivateProfileBatch()
{
    std::lock_guard lock(g_cacheMutex);
    auto &c = cache();
    auto it = c.find(m_path);
    if (it == c.end())
        return;
    if (--it->second.batches > 0)
        return;
    // Changes that cannot be written are dropped: the next read takes the file from disk.
    if (!writePending(m_path, it->second))
        c.erase(it);
}

bool PrivateProfileBatch::flush()
{
    std::lock_guard lock(g_cacheMutex);
    auto it = cache().find(m_path);
    return it == cache().end() || writePending(m_path, it->second);
}

} // namespace plat
