/*
 * Keeps numbered texts in one shared byte buffer, with slots sorted by id that give each text's
 * offset and length. The loaders pass their bytes to loadText, which parses lines, appends slots
 * and then restores the order that the binary searches in find and set rely on. Replacing a text
 * leaves dead bytes in the buffer; m_unused counts them and dropUnused squeezes them out. The
 * program's own table is filled from the Qt resources on first use, and LoadString reads from it.
 */
#include "platform/stringtable.h"

#include "platform/asciirun.h"
#include "platform/codepage.h"

#include <QDir>
#include <QDirIterator>
#include <QFile>
#include <QResource>

#include <algorithm>
#include <charconv>
#include <mutex>

namespace plat {

namespace {

// Copies the stretch before each backslash whole, then turns the pair into one character. An
// unknown pair such as \q and a lone backslash at the end stay as written. Stepping over both
// characters keeps an escaped backslash followed by n from being read as a line break.
std::string unescape(std::string_view text)
{
    std::string out;
    out.reserve(text.size());
    std::size_t i = 0;
    while (i < text.size()) {
        const auto slash = text.find('\\', i);
        if (slash == std::string_view::npos || slash + 1 >= text.size()) {
            out.append(text.substr(i));
            break;
        }
        out.append(text.substr(i, slash - i));
        const char c = text[slash + 1];
        switch (c) {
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
            out += c;
            break;
        }
        i = slash + 2;
    }
    return out;
}

} // namespace

// Adds to what the table already holds, with the file's texts winning for ids in both. When the
// file cannot be opened the table is left unchanged.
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
    // No text comes out longer than its line (of some 40 bytes on average).
    m_texts.reserve(m_texts.size() + utf8Text.size());
    const std::size_t slotsWanted = m_slots.size() + utf8Text.size() / 32 + 1;
    // Growing at least twofold keeps many small loads from copying all the slots each time, as
    // reserving the exact number would.
    if (m_slots.capacity() < slotsWanted)
        m_slots.reserve(std::max(slotsWanted, 2 * m_slots.capacity()));
    const std::size_t firstNew = m_slots.size();
    bool ordered = true; // the new slots by rising id, each id once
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
        // A line without a tab is skipped without failing the load, as is one whose number does
        // not parse below.
        if (tab == std::string_view::npos)
            continue;
        std::string_view number = line.substr(0, tab);
        while (!number.empty() && number.back() == ' ')
            number.remove_suffix(1);
        int base = 10;
        // With "0x1F" the prefix goes and 1F is read as 31. A bare "0x" stays decimal, so parsing
        // stops at the x and the line is skipped.
        if (number.size() > 2 && number[0] == '0' && (number[1] == 'x' || number[1] == 'X')) {
            base = 16;
            number.remove_prefix(2);
        }
        UINT id = 0;
        const auto [ptr, ec] = std::from_chars(number.data(), number.data() + number.size(), id, base);
        // The whole field must be the number: "12a" stops early, and a value too large for UINT
        // sets ec.
        if (ec != std::errc() || ptr != number.data() + number.size() || number.empty())
            continue;
        // Only the first tab separates, so later tabs belong to the text. An empty text still gets
        // a slot, of length 0.
        const std::string_view text = line.substr(tab + 1);
        const std::size_t offset = m_texts.size();
        // Plain ASCII without escapes is the same in Windows-1252: taken as it is.
        const bool escaped = text.find('\\') != std::string_view::npos;
        if (escaped)
            m_texts += utf8ToAnsi(unescape(text));
        else if (asciiPrefix(text) == text.size())
            m_texts.append(text);
        else
            m_texts += utf8ToAnsi(text);
        // An equal id also counts as out of order, since the duplicates are removed only when
        // ordered is false.
        if (m_slots.size() > firstNew && m_slots.back().id >= id)
            ordered = false;
        m_slots.push_back({id, offset, m_texts.size() - offset});
    }
    // Tables are written by rising id, one table after another: sort only when they are not, and
    // merge the new slots with the ones before. A later text for an id replaces the earlier one.
    const auto byId = [](const Slot &a, const Slot &b) { return a.id < b.id; };
    // Taken only after the loop, because push_back may move the slots and invalidate earlier
    // iterators.
    const auto middle = m_slots.begin() + static_cast<std::ptrdiff_t>(firstNew);
    if (!ordered)
        std::stable_sort(middle, m_slots.end(), byId);
    // The old slots are already sorted, so a merge is enough, and none is needed when the new ids
    // all lie above them. Old ids 1, 5 and new ids 3, 5 give 1, 3, 5, 5 with the old 5 first,
    // which lets the pass below keep the new one.
    if (firstNew > 0 && middle != m_slots.end() && m_slots[firstNew - 1].id >= middle->id) {
        std::inplace_merge(m_slots.begin(), middle, m_slots.end(), byId);
        ordered = false;
    }
    if (!ordered) {
        const auto sameId = [](const Slot &a, const Slot &b) { return a.id == b.id; };
        auto kept = std::adjacent_find(m_slots.begin(), m_slots.end(), sameId);
        if (kept != m_slots.end()) {
            // kept marks the last slot retained. For 5 (old), 5 (new), 7 the new 5 overwrites the
            // old one, whose length goes to m_unused, then 7 moves up into the second place.
            for (auto it = kept + 1; it != m_slots.end(); ++it) {
                if (it->id == kept->id)
                    m_unused += kept->length;
                else
                    ++kept;
                *kept = *it;
            }
            m_slots.erase(kept + 1, m_slots.end());
        }
    }
    dropUnused();
}

// The pointer leads into m_slots, so it holds only until the slots next change.
const StringTable::Slot *StringTable::find(UINT id) const
{
    const auto it = std::lower_bound(m_slots.begin(), m_slots.end(), id,
                                     [](const Slot &slot, UINT value) { return slot.id < value; });
    return it != m_slots.end() && it->id == id ? &*it : nullptr;
}

// Replaced texts stay in the buffer until they make up half of it.
void StringTable::dropUnused()
{
    // Both limits must be passed: 5001 dead bytes of 10000 are dropped, while 4000 of 6000 stay
    // because copying for so little is not worth it.
    if (m_unused <= 4096 || m_unused <= m_texts.size() / 2)
        return;
    std::string texts;
    texts.reserve(m_texts.size() - m_unused);
    for (Slot &slot : m_slots) {
        const std::size_t offset = texts.size();
        texts.append(m_texts, slot.offset, slot.length);
        slot.offset = offset;
    }
    m_texts = std::move(texts);
    m_unused = 0;
}

bool StringTable::contains(UINT id) const
{
    return find(id) != nullptr;
}

// A missing id and an empty text give the same result; contains tells them apart.
std::string StringTable::get(UINT id) const
{
    const Slot *slot = find(id);
    return slot ? m_texts.substr(slot->offset, slot->length) : std::string();
}

void StringTable::set(UINT id, std::string text)
{
    auto it = std::lower_bound(m_slots.begin(), m_slots.end(), id,
                               [](const Slot &slot, UINT value) { return slot.id < value; });
    if (it == m_slots.end() || it->id != id) {
        m_slots.insert(it, Slot{id, m_texts.size(), text.size()});
        m_texts += text;
        return;
    }
    // A text that fits overwrites the old bytes where they lie, and only the leftover tail becomes
    // unused. A longer one goes to the end of the buffer, leaving the whole old range unused.
    if (text.size() <= it->length) {
        m_texts.replace(it->offset, text.size(), text);
        m_unused += it->length - text.size();
    } else {
        m_unused += it->length;
        it->offset = m_texts.size();
        m_texts += text;
    }
    // Must come before dropUnused, which copies each text by its slot's length.
    it->length = text.size();
    dropUnused();
}

StringTable &programStrings()
{
    static StringTable table;
    static std::once_flag loaded;
    // Threads that arrive during the first load wait here until the table is complete.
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
        // The tables are read as one text: one sort and one merge for all of them. Each but the
        // first loses its byte-order mark here, as it would when read alone.
        std::string all;
        for (const QString &name : names) {
            const QResource resource(name);
            if (!resource.isValid())
                continue;
            const QByteArray bytes = resource.uncompressedData();
            std::string_view text(bytes.constData(), static_cast<std::size_t>(bytes.size()));
            // A mark left in the middle would stick to the first number of that table, and the
            // line would be skipped.
            if (!all.empty() && text.substr(0, 3) == "\xEF\xBB\xBF")
                text.remove_prefix(3);
            all.append(text);
            // Without this break, a last line "7<TAB>A" would swallow the next table's first line
            // into its text.
            if (!all.empty() && all.back() != '\n')
                all += '\n';
        }
        table.loadText(all);
    });
    return table;
}

std::string LoadString(UINT id)
{
    return programStrings().get(id);
}

} // namespace plat
