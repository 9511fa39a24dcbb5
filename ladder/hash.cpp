/*
 * Implements the name table as a vector of chains, plus a separate ring of temporary buffers.
 * Values left in the table are deleted with it, unless Clear(false) has released them before.
 */
#include "ladder/hash.h"

#include "ladder/ladderstring.h"

#include <cctype>
#include <memory>

namespace ladder {

Hash::Hash(int bucketCount)
    : m_buckets(static_cast<size_t>(bucketCount > 0 ? bucketCount : 37))
{
}

Hash::~Hash()
{
    Clear(true);
}

int Hash::BucketOf(std::string_view name) const
{
    // Summing upper-case characters puts names that differ only in case into the same chain, as
    // findNode requires. AB and ab both give 65 + 66 = 131, and 131 % 37 is bucket 20.
    long long sum = 0;
    for (char c : name)
        sum += std::toupper(static_cast<unsigned char>(c));
    const long long n = static_cast<long long>(m_buckets.size());
    long long bucket = sum % n;
    if (bucket < 0)
        bucket = -bucket;
    return static_cast<int>(bucket);
}

const Hash::Node *Hash::findNode(std::string_view name) const
{
    for (const Node &node : m_buckets[static_cast<size_t>(BucketOf(name))])
        if (CompareNames(node.key, name) == 0)
            return &node;
    return nullptr;
}

HashContent *Hash::Insert(std::string_view name, HashContent *value)
{
    if (findNode(name))
        return nullptr;
    auto &chain = m_buckets[static_cast<size_t>(BucketOf(name))];
    chain.push_back({std::string(name), value});
    if (value)
        value->SetName(chain.back().key);
    return value;
}

HashContent *Hash::Find(std::string_view name) const
{
    const Node *node = findNode(name);
    return node ? node->value : nullptr;
}

// Tells a name stored with a null value from an absent one; Find returns null for both.
const std::string *Hash::FindKey(std::string_view name) const
{
    const Node *node = findNode(name);
    return node ? &node->key : nullptr;
}

void Hash::Clear(bool destroyValues)
{
    for (auto &chain : m_buckets) {
        if (destroyValues)
            for (Node &node : chain)
                delete node.value;
        chain.clear();
    }
}

char *GetTempBuffer(int size)
{
    constexpr int RingSize = 65280;
    static std::unique_ptr<char[]> ring(new char[RingSize]());
    static int offset = 0;
    if (size < 0 || size > RingSize - 1)
        return nullptr;
    // A block is never split: at offset 65000 a request for 300 bytes starts again at 0.
    if (offset + static_cast<long long>(size) > RingSize - 1)
        offset = 0;
    char *block = ring.get() + offset;
    offset += size;
    return block;
}

} // namespace ladder
