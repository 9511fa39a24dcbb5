#pragma once
// A chained hash table from names to values, names compared without regard to case: the keyword
// and declared-name tables of the IEC scanner and the language model's definitions.

#include "ladder/listelement.h"

#include <string>
#include <string_view>
#include <vector>

namespace ladder {

// The base of hash-table values; told the table's own copy of its name when it is inserted.
class HashContent : public ListElement
{
public:
    virtual void SetName(const std::string &) {}
    virtual void Touch() {}
};

class Hash
{
public:
    // 0 or less buckets give 37.
    explicit Hash(int bucketCount = 37);
    ~Hash();
    Hash(const Hash &) = delete;
    Hash &operator=(const Hash &) = delete;

    // Null (and nothing inserted) when the name is present; else the value.
    HashContent *Insert(std::string_view name, HashContent *value);
    HashContent *Find(std::string_view name) const;
    const std::string *FindKey(std::string_view name) const;
    void Clear(bool destroyValues);
    int GetBucketCount() const { return static_cast<int>(m_buckets.size()); }
    int BucketOf(std::string_view name) const;

private:
    struct Node
    {
        std::string key;
        HashContent *value = nullptr;
    };
    const Node *findNode(std::string_view name) const;

    std::vector<std::vector<Node>> m_buckets;
};

// Hands out size bytes of the ring of temporary buffers (65280 bytes); a block stays usable until
// later requests wrap the ring.
char *GetTempBuffer(int size);

} // namespace ladder
