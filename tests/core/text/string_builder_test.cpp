/*
 * Checks a builder that keeps its elements as a list and joins them on request, with or without a
 * delimiter. Most tests fill it through BuilderOf and then look at the joined text and the element
 * count together, because an empty element changes the count and the delimited text but not the
 * plain one. Failed operations are reported by an empty text or false and must leave the list as
 * it was.
 */
#include "core/text/string_builder.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <limits>
#include <string>
#include <vector>

namespace k5 {
namespace {

K5StringBuilder BuilderOf(const std::vector<std::string>& elements) {
  K5StringBuilder builder;
  for (const std::string& element : elements) builder.AppendElement(element);
  return builder;
}

struct JoinCase {
  std::vector<std::string> elements;
  std::string delimiter;
  std::string concatenated;
  std::string delimited;
};

TEST(K5StringBuilderTest, JoinsElementsInOrder) {
  // The delimiter stands between elements, so n elements have n - 1 of them: two empty elements
  // with "|" give "|", and no elements give an empty text.
  const std::vector<JoinCase> cases = {
      {{}, "\r\n", "", ""},
      {{"only"}, "\r\n", "only", "only"},
      {{"a", "b", "c"}, "\r\n", "abc", "a\r\nb\r\nc"},
      {{"a", "", "c"}, ", ", "ac", "a, , c"},
      {{"a", ""}, "\r\n", "a", "a\r\n"},
      {{"", ""}, "|", "", "|"},
      {{"x", "y"}, "", "xy", "xy"},
  };
  for (const JoinCase& c : cases) {
    const K5StringBuilder builder = BuilderOf(c.elements);
    EXPECT_EQ(builder.toString(), c.concatenated) << c.delimited;
    EXPECT_EQ(builder.toDelimitedString(c.delimiter), c.delimited) << c.concatenated;
    EXPECT_EQ(builder.Elements(), static_cast<int32_t>(c.elements.size()));
    EXPECT_EQ(builder.Items(), c.elements);
  }
}

TEST(K5StringBuilderTest, ResetEmptiesAndAllowsReuse) {
  K5StringBuilder builder = BuilderOf({"a", "b"});
  builder.Reset();
  EXPECT_EQ(builder.Elements(), 0);
  EXPECT_EQ(builder.toString(), "");
  EXPECT_EQ(builder.toDelimitedString("\r\n"), "");
  EXPECT_TRUE(builder.Items().empty());
  // An empty text is also what a stored empty element returns, so a caller that must tell the two
  // apart needs Elements().
  EXPECT_EQ(builder.GetElement(0), "");

  builder.AppendElement("c");
  EXPECT_EQ(builder.toDelimitedString("\r\n"), "c");
}

TEST(K5StringBuilderTest, IndexOutsideTheElementsChangesNothing) {
  // Index 2 is the first one past the two elements; the extreme values would expose an index that
  // is shifted or narrowed before it is checked.
  const std::vector<int32_t> outside = {-1, 2, 3, std::numeric_limits<int32_t>::min(),
                                        std::numeric_limits<int32_t>::max()};
  for (const int32_t index : outside) {
    // Built anew for each index, so a change made by one cannot carry over to the next.
    K5StringBuilder builder = BuilderOf({"a", "b"});
    EXPECT_EQ(builder.GetElement(index), "") << index;
    EXPECT_FALSE(builder.UpdateElement(index, "z")) << index;
    EXPECT_EQ(builder.toDelimitedString(","), "a,b") << index;
  }
}

TEST(K5StringBuilderTest, IndexInsideTheElementsReadsAndReplaces) {
  K5StringBuilder builder = BuilderOf({"a", "b"});
  EXPECT_EQ(builder.GetElement(0), "a");
  EXPECT_EQ(builder.GetElement(1), "b");
  EXPECT_TRUE(builder.UpdateElement(1, "B"));
  EXPECT_TRUE(builder.UpdateElement(0, ""));
  // An element replaced by an empty text still counts, hence the leading delimiter.
  EXPECT_EQ(builder.toDelimitedString(","), ",B");
  EXPECT_EQ(builder.Elements(), 2);
}

TEST(K5StringBuilderTest, RemoveLastElement) {
  K5StringBuilder empty;
  EXPECT_FALSE(empty.removeLastElement());
  EXPECT_EQ(empty.Elements(), 0);

  K5StringBuilder builder = BuilderOf({"first", "second"});
  EXPECT_TRUE(builder.removeLastElement());
  EXPECT_EQ(builder.toString(), "first");
  // The delimiter before the removed element must go with it: no line end may remain after
  // "first".
  EXPECT_EQ(builder.toDelimitedString("\r\n"), "first");
  EXPECT_EQ(builder.Elements(), 1);
  EXPECT_EQ(builder.GetElement(1), "");
  EXPECT_TRUE(builder.removeLastElement());
  EXPECT_FALSE(builder.removeLastElement());
  EXPECT_EQ(builder.toString(), "");
}

TEST(K5StringBuilderTest, ItemsIsACopy) {
  K5StringBuilder builder = BuilderOf({"a"});
  std::vector<std::string> items = builder.Items();
  items[0] = "changed";
  // The list is both overwritten and lengthened, and neither the builder's text nor its count may
  // follow.
  items.push_back("more");
  EXPECT_EQ(builder.toString(), "a");
  EXPECT_EQ(builder.Elements(), 1);
}

}  // namespace
}  // namespace k5
