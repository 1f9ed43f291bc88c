/*
 * Checks a reader that hands out a text line by line, split at a delimiter that can be chosen.
 * SetText and ResetPosition put it at the start, reading and skipping forward move it on, and
 * SkipOneBack returns it to the start of the line before its position. The end is told by IsEOF
 * alone, since an empty line and a read past the end both give an empty text. The last test joins
 * with the builder and reads the result back.
 */
#include "core/text/string_reader.h"

#include <gtest/gtest.h>

#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "core/text/string_builder.h"

namespace k5 {
namespace {

K5StringReader ReaderOf(std::string text, std::string_view delimiter = "\r\n") {
  K5StringReader reader;
  reader.SetDelimiter(delimiter);
  reader.SetText(std::move(text));
  return reader;
}

// Takes the reader by reference, so the caller can go on to check it at its end. The loop asks
// IsEOF and not for an empty line, which is a valid result in the middle of a text.
std::vector<std::string> ReadAll(K5StringReader& reader) {
  std::vector<std::string> lines;
  while (!reader.IsEOF()) lines.push_back(reader.ReadNextLine());
  return lines;
}

struct SplitCase {
  std::string text;
  std::string delimiter;
  std::vector<std::string> lines;
};

TEST(K5StringReaderTest, SplitsTextIntoLines) {
  // A delimiter closes a line and does not open another: "a\r\nb\r\n" has two lines, and "\r\n"
  // alone has one empty line. Part of a delimiter is ordinary text, so a lone \n or \r, or the "<"
  // at the end of "b<", stays in its line.
  const std::vector<SplitCase> cases = {
      {"", "\r\n", {}},
      {"one", "\r\n", {"one"}},
      {"a\r\nb", "\r\n", {"a", "b"}},
      {"a\r\nb\r\n", "\r\n", {"a", "b"}},
      {"a\r\n\r\nb", "\r\n", {"a", "", "b"}},
      {"\r\n", "\r\n", {""}},
      {"\r\n\r\n", "\r\n", {"", ""}},
      {"a\nb\rc\r\n", "\r\n", {"a\nb\rc"}},
      {"a|b||c", "|", {"a", "b", "", "c"}},
      {"a<>b<", "<>", {"a", "b<"}},
  };
  for (const SplitCase& c : cases) {
    K5StringReader reader = ReaderOf(c.text, c.delimiter);
    EXPECT_EQ(ReadAll(reader), c.lines) << c.text;
    EXPECT_TRUE(reader.IsEOF()) << c.text;
    // Reading at the end gives an empty text and leaves the reader there.
    EXPECT_EQ(reader.ReadNextLine(), "") << c.text;
    EXPECT_TRUE(reader.IsEOF()) << c.text;
  }
}

TEST(K5StringReaderTest, ReaderWithoutTextIsAtItsEnd) {
  K5StringReader reader;
  EXPECT_TRUE(reader.IsEOF());
  EXPECT_EQ(reader.ReadNextLine(), "");
  // Stepping back without a text must have no effect.
  reader.SkipOneBack();
  EXPECT_EQ(reader.ReadNextLine(), "");
}

// The reads are done first, then the steps back, and next_line is what the following read must
// return.
struct BackCase {
  std::string text;
  int reads;
  int backs;
  std::string next_line;
};

TEST(K5StringReaderTest, SkipOneBackReturnsToTheLineReadLast) {
  // In "a\r\nb\r\n" two reads pass six characters, and one step back leads to offset 3, where "b"
  // starts. Surplus steps stop at the start of the text: five steps after three reads give "a"
  // again.
  const std::vector<BackCase> cases = {
      {"a\r\nb\r\n", 0, 1, "a"},
      {"a\r\nb\r\n", 1, 1, "a"},
      {"a\r\nb\r\n", 2, 1, "b"},
      {"a\r\n\r\nb\r\n", 2, 1, ""},
      {"\r\n\r\nb", 1, 1, ""},
      {"\r\n\r\nb", 2, 1, ""},
      {"a\r\nb\r\nc\r\n", 3, 2, "b"},
      {"a\r\nb\r\nc\r\n", 3, 5, "a"},
      // A read at the end moves nothing, so the step back lands on the last line.
      {"a\r\nb\r\n", 3, 1, "b"},
      // An unterminated last line comes back whole, also when shorter than the delimiter.
      {"a\r\nb\r\nlast", 3, 1, "last"},
      {"a\r\nb\r\nc", 3, 1, "c"},
      {"a\r\nb\r\n\r", 3, 1, "\r"},
      {"c", 1, 1, "c"},
  };
  for (const BackCase& c : cases) {
    K5StringReader reader = ReaderOf(c.text);
    for (int i = 0; i < c.reads; ++i) reader.ReadNextLine();
    for (int i = 0; i < c.backs; ++i) reader.SkipOneBack();
    EXPECT_EQ(reader.ReadNextLine(), c.next_line) << c.text << " reads " << c.reads;
  }
}

TEST(K5StringReaderTest, SkipOneBackWorksWithOtherDelimiters) {
  K5StringReader reader = ReaderOf("ab|cd|", "|");
  // Passes over "ab", so the step back has an earlier line it must not run into.
  reader.ReadNextLine();
  EXPECT_EQ(reader.ReadNextLine(), "cd");
  reader.SkipOneBack();
  EXPECT_EQ(reader.ReadNextLine(), "cd");
  EXPECT_TRUE(reader.IsEOF());
}

// An empty line counts as a line: the two skips pass "a" and the empty one. The third passes "d",
// which has no delimiter after it, and a fourth at the end changes nothing.
TEST(K5StringReaderTest, SkipOneForwardPassesOverALine) {
  K5StringReader reader = ReaderOf("a\r\n\r\nc\r\nd");
  reader.SkipOneForward();
  reader.SkipOneForward();
  EXPECT_EQ(reader.ReadNextLine(), "c");
  reader.SkipOneForward();
  EXPECT_TRUE(reader.IsEOF());
  reader.SkipOneForward();
  EXPECT_TRUE(reader.IsEOF());
  EXPECT_EQ(reader.ReadNextLine(), "");
}

TEST(K5StringReaderTest, EmptyDelimiterKeepsThePreviousOne) {
  K5StringReader reader;
  EXPECT_EQ(reader.Delimiter(), "\r\n");
  reader.SetDelimiter("");
  EXPECT_EQ(reader.Delimiter(), "\r\n");
  reader.SetDelimiter(";");
  reader.SetDelimiter("");
  EXPECT_EQ(reader.Delimiter(), ";");
  // With ";" in force the \r\n is plain content, so the second line keeps it.
  reader.SetText("a;b\r\nc");
  EXPECT_EQ(reader.ReadNextLine(), "a");
  EXPECT_EQ(reader.ReadNextLine(), "b\r\nc");
}

TEST(K5StringReaderTest, NewTextAndResetPositionStartOver) {
  K5StringReader reader = ReaderOf("a\r\nb");
  reader.ReadNextLine();
  reader.ResetPosition();
  EXPECT_EQ(reader.ReadNextLine(), "a");

  // SetText comes while the reader stands behind "a"; without a return to the start the new text
  // would not be read from "x".
  reader.SetText("x\r\ny");
  EXPECT_EQ(reader.toString(), "x\r\ny");
  EXPECT_EQ(reader.ReadNextLine(), "x");
  EXPECT_EQ(reader.ReadNextLine(), "y");
  EXPECT_TRUE(reader.IsEOF());
  // The text is kept when the position is reset, also after the end was reached.
  reader.ResetPosition();
  EXPECT_FALSE(reader.IsEOF());
  EXPECT_EQ(reader.ReadNextLine(), "x");
}

struct RoundTripCase {
  std::vector<std::string> elements;
  std::string delimiter;
  std::vector<std::string> lines;
};

TEST(K5StringReaderTest, ReadsBackWhatTheBuilderJoined) {
  // Elements survive as long as they do not contain the delimiter: "c\nd" comes back whole because
  // a lone \n does not split. The number of elements is not kept in the last case, where "a\r\n"
  // reads as one line.
  const std::vector<RoundTripCase> cases = {
      {{"a"}, "\r\n", {"a"}},
      {{"<TASK>", "\t<KEY>k</KEY>", "", "</TASK>"},
       "\r\n",
       {"<TASK>", "\t<KEY>k</KEY>", "", "</TASK>"}},
      {{"", "b", "c\nd"}, "\r\n", {"", "b", "c\nd"}},
      {{"one", "two"}, "|", {"one", "two"}},
      {{"x\xff", "\x01y"}, "--", {"x\xff", "\x01y"}},
      // An empty last element only leaves the text ending with the delimiter.
      {{"a", ""}, "\r\n", {"a"}},
  };
  for (const RoundTripCase& c : cases) {
    K5StringBuilder builder;
    for (const std::string& element : c.elements) builder.AppendElement(element);
    // The same delimiter must be used for joining and for reading.
    K5StringReader reader = ReaderOf(builder.toDelimitedString(c.delimiter), c.delimiter);
    EXPECT_EQ(ReadAll(reader), c.lines) << builder.toDelimitedString(c.delimiter);
    EXPECT_TRUE(reader.IsEOF());
  }
}

}  // namespace
}  // namespace k5
