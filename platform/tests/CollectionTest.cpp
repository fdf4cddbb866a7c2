/*
 * Checks that Collection keys ignore case, a rejected duplicate changes nothing, items are
 * numbered from 1, and removal by key or position leaves other keys on their own values.
 */
#include <gtest/gtest.h>

#include "platform/Collection.h"

using platform::Collection;

TEST(Collection, KeysAreUniqueWithoutRegardToCaseAndADuplicateChangesNothing) {
    Collection<std::string> c;
    ASSERT_TRUE(c.Add("first", "a.eml").ok());
    ASSERT_TRUE(c.Add("unkeyed").ok());
    // "A.EML" matches "a.eml" when case is ignored, so this add fails and the count stays at 2.
    auto dup = c.Add("second", "A.EML");
    ASSERT_FALSE(dup.ok());
    EXPECT_EQ(dup.error().number, errs::DuplicateKey);
    EXPECT_EQ(dup.error().description, "This key is already associated with an element of this collection");
    EXPECT_EQ(c.Count(), 2);
    EXPECT_EQ(c.Find("A.eml").value(), "first");
    EXPECT_TRUE(c.Exists("a.EML"));
}

TEST(Collection, IndexIsOneBasedAndRemovalKeepsKeysRight) {
    Collection<int> c;
    for (int i = 1; i <= 4; ++i) c.Add(i * 10, "k" + std::to_string(i));
    EXPECT_EQ(c.Item(1).value(), 10);
    EXPECT_EQ(c.Item(0).error().number, errs::SubscriptRange);
    EXPECT_EQ(c.Item(5).error().number, errs::SubscriptRange);
    // Removing k2 leaves 10, 30, 40, so position 2 now holds 30.
    ASSERT_TRUE(c.Remove("K2").ok());
    EXPECT_EQ(c.Find("k3").value(), 30);
    EXPECT_EQ(c.Item(2).value(), 30);
    ASSERT_TRUE(c.Remove(1).ok());
    EXPECT_EQ(c.Find("k4").value(), 40);
    EXPECT_FALSE(c.Exists("k1"));
    std::vector<int> seen(c.begin(), c.end());
    EXPECT_EQ(seen, (std::vector<int>{30, 40}));
}
