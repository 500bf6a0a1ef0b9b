#include "duzadezi/Formats/Links.h"

#include <gtest/gtest.h>

using namespace duzadezi;

TEST(Links, AuthorNamesAreStableAndNeutral) {
    AuthorNames names;
    EXPECT_EQ(names.name("Alice Author"), "Author 1");
    EXPECT_EQ(names.name("  alice AUTHOR\n"), "Author 1");
    EXPECT_EQ(names.name("Bob"), "Author 2");
    EXPECT_EQ(names.name(""), "Author 3"); // an empty author is a person of its own
    EXPECT_EQ(names.name(" \t"), "Author 3");
    EXPECT_EQ(names.name("\xC3\x89MILE"), "Author 4");
    EXPECT_EQ(names.name("\xC3\xA9mile"), "Author 4"); // letter case folded beyond ASCII
    AuthorNames fresh;
    EXPECT_EQ(fresh.name("Bob"), "Author 1");
}
