/*
 * Keeps a reference-counted table that gives each distinct text, compared by its folded form, an
 * id from 0xC000 to 0xFFFF. One map leads from folded text to id and one vector from id to entry;
 * both change together under a single mutex. The public functions take that mutex, while find and
 * allocate expect it to be held already.
 */
#include "platform/atoms.h"

#include "platform/textfold.h"

#include <cstring>
#include <mutex>
#include <unordered_map>
#include <vector>

namespace plat {

namespace {

constexpr unsigned kFirstAtom = 0xC000;
constexpr unsigned kLastAtom = 0xFFFF;

struct AtomEntry
{
    std::string text;
    // The folded form is kept so that the last delete can erase the map entry; text keeps the
    // spelling of the add that created the atom.
    std::string key;
    unsigned refs = 0; // 0: the id is free
};

struct AtomTable
{
    std::mutex mutex;
    std::unordered_map<std::string, ATOM> byKey;
    // Slot i holds atom kFirstAtom + i; the slots grow as the ids are first handed out.
    std::vector<AtomEntry> slots;
    std::size_t live = 0;
    unsigned next = kFirstAtom;

    AtomEntry *find(ATOM atom)
    {
        // Checked before the subtraction, which would otherwise wrap round for a small value.
        if (atom < kFirstAtom)
            return nullptr;
        const std::size_t i = atom - kFirstAtom;
        return i < slots.size() && slots[i].refs ? &slots[i] : nullptr;
    }

    // The next unused id, wrapping round to the freed ones once the range is used up, so that a
    // freed id is not handed out again at once.
    ATOM allocate()
    {
        // 0xFFFF - 0xC000 + 1 is 16384 ids, each tried at most once.
        const unsigned span = kLastAtom - kFirstAtom + 1;
        for (unsigned tries = 0; tries < span; ++tries) {
            const auto id = static_cast<ATOM>(next);
            next = next == kLastAtom ? kFirstAtom : next + 1;
            const std::size_t i = id - kFirstAtom;
            if (i >= slots.size())
                slots.resize(i + 1);
            // Nothing is reserved here: the slot counts as free until the caller sets refs, so
            // both steps must happen under one lock.
            if (!slots[i].refs)
                return id;
        }
        return 0;
    }
};

AtomTable &atoms()
{
    static auto *t = new AtomTable; // never destroyed: threads may still use it at exit
    return *t;
}

} // namespace

ATOM GlobalAddAtom(std::string_view text)
{
    if (text.empty() || text.size() > kMaxAtomLength)
        return 0;
    auto &t = atoms();
    // Folding is done before locking to keep the locked section short.
    std::string key = foldCase(text);
    std::lock_guard lock(t.mutex);
    auto it = t.byKey.find(key);
    if (it != t.byKey.end()) {
        // Adding "ABC" after "abc" returns the same id with refs at 2, and the stored text remains
        // "abc".
        ++t.find(it->second)->refs;
        return it->second;
    }
    const ATOM id = t.allocate();
    if (!id)
        return 0;
    AtomEntry &entry = t.slots[id - kFirstAtom];
    entry.text.assign(text);
    // Copied, not moved, because the map takes the key itself a few steps below.
    entry.key = key;
    entry.refs = 1;
    ++t.live;
    t.byKey.emplace(std::move(key), id);
    return id;
}

ATOM GlobalFindAtom(std::string_view text)
{
    if (text.empty() || text.size() > kMaxAtomLength)
        return 0;
    auto &t = atoms();
    const std::string key = foldCase(text);
    std::lock_guard lock(t.mutex);
    auto it = t.byKey.find(key);
    return it == t.byKey.end() ? 0 : it->second;
}

ATOM GlobalDeleteAtom(ATOM atom)
{
    auto &t = atoms();
    std::lock_guard lock(t.mutex);
    AtomEntry *entry = t.find(atom);
    if (!entry)
        return atom;
    // At zero the slot keeps its old strings, but find no longer returns it; the next add that
    // gets this id overwrites them.
    if (--entry->refs == 0) {
        t.byKey.erase(entry->key);
        --t.live;
    }
    return 0;
}

UINT GlobalGetAtomName(ATOM atom, char *buffer, int size)
{
    if (!buffer || size <= 0)
        return 0;
    std::string text;
    // The overload locks the mutex itself, so it must not be held here: std::mutex is not
    // recursive.
    if (!GlobalGetAtomName(atom, text)) {
        buffer[0] = '\0';
        return 0;
    }
    // With size 4, "Hello" is stored as "Hel" plus the zero byte, and 3 is returned.
    const std::size_t n = text.size() < static_cast<std::size_t>(size - 1) ? text.size() : static_cast<std::size_t>(size - 1);
    std::memcpy(buffer, text.data(), n);
    buffer[n] = '\0';
    return static_cast<UINT>(n);
}

bool GlobalGetAtomName(ATOM atom, std::string &text)
{
    auto &t = atoms();
    std::lock_guard lock(t.mutex);
    const AtomEntry *entry = t.find(atom);
    if (!entry)
        return false;
    // Copied while locked, since another thread may delete the atom or grow the slots afterwards.
    text = entry->text;
    return true;
}

std::size_t GlobalAtomCount()
{
    auto &t = atoms();
    std::lock_guard lock(t.mutex);
    return t.live;
}

} // namespace plat
