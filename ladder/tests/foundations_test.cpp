/*
 * Checks that the hash table ignores case in its keys, and that the temporary buffer hands out
 * blocks from a ring and refuses a request too large for it.
 */
#include "ladder/hash.h"

#include <gtest/gtest.h>

using namespace ladder;

namespace {

struct Named : HashContent
{
    void SetName(const std::string &name) override { seen = name; }
    std::string seen;
};

} // namespace

TEST(Hash, NamesWithoutRegardToCase)
{
    Hash table(0);
    EXPECT_EQ(table.GetBucketCount(), 37);
    auto *value = new Named;
    EXPECT_EQ(table.Insert("abc", value), value);
    EXPECT_EQ(value->seen, "abc");
    auto *twin = new Named;
    // A duplicate key gives nullptr and the table does not take the object, so the caller still
    // has to delete twin.
    EXPECT_EQ(table.Insert("ABC", twin), nullptr);
    delete twin;
    EXPECT_EQ(table.BucketOf("abc"), table.BucketOf("ABC"));
    EXPECT_EQ(table.Find("aBc"), value);
    ASSERT_NE(table.FindKey("ABC"), nullptr);
    // The stored spelling comes back, not the one asked for.
    EXPECT_EQ(*table.FindKey("ABC"), "abc");
    EXPECT_EQ(table.Find("abd"), nullptr);
    table.Clear(true);
    EXPECT_EQ(table.Find("abc"), nullptr);
}

TEST(TempBuffer, WrapsAtTheEndOfTheRing)
{
    char *first = GetTempBuffer(300);
    ASSERT_NE(first, nullptr);
    char *start = nullptr;
    // Walk until the ring wraps: a request that would pass 65279 starts at the front again.
    for (int i = 0; i < 300; ++i) {
        char *block = GetTempBuffer(300);
        // The loop can request 300 * 300 = 90000 bytes, enough to wrap. Equality counts too, as
        // first may itself be the front of the ring.
        if (block <= first) {
            start = block;
            break;
        }
    }
    ASSERT_NE(start, nullptr);
    EXPECT_EQ(GetTempBuffer(65280), nullptr);
}
