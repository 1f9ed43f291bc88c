/*
 * Pins down a line format in which a value stands on one line between an opening and a closing
 * tag, with a tab in front. The tests write lines through a K5StringBuilder or spell them out,
 * load the text into a K5StringReader and read it back. They check both the value returned and
 * where the reader stands afterwards, since the next read depends on that. Line breaks within a
 * value do not survive byte for byte: they are stored as \x01 and come back as CR LF.
 */
#include "core/text/tag_lines.h"

#include <gtest/gtest.h>

#include <string>
#include <utility>
#include <vector>

#include "core/text/app_error.h"
#include "core/text/string_builder.h"
#include "core/text/string_reader.h"

namespace k5 {
namespace {

K5StringReader ReaderOf(std::string text) {
  K5StringReader reader;
  reader.SetText(std::move(text));
  return reader;
}

struct EscapeCase {
  std::string value;
  std::string escaped;
  std::string read_back;
};

TEST(TagLinesTest, EscapeLineBreaksKeepsAValueOnOneLine) {
  // CR LF counts as one break, while a CR or LF outside that pair is a break of its own: \r\r\n is
  // CR followed by CR LF and gives two \x01, and \n\r gives two as well. A raw \x1a or \x01 is
  // taken for a break too. The literals are split after \x01 because a following b would be read
  // as another hex digit.
  const std::vector<EscapeCase> cases = {
      {"", "", ""},
      {"plain \xe9 text", "plain \xe9 text", "plain \xe9 text"},
      {"a\r\nb",
       "a\x01"
       "b",
       "a\r\nb"},
      {"a\nb",
       "a\x01"
       "b",
       "a\r\nb"},
      {"a\rb",
       "a\x01"
       "b",
       "a\r\nb"},
      {"a\x1a"
       "b",
       "a\x01"
       "b",
       "a\r\nb"},
      {"a\x01"
       "b",
       "a\x01"
       "b",
       "a\r\nb"},
      {"ends\n", "ends\x01", "ends\r\n"},
      {"\r\r\n", "\x01\x01", "\r\n\r\n"},
      {"\n\r", "\x01\x01", "\r\n\r\n"},
      {"\r\n\r\n", "\x01\x01", "\r\n\r\n"},
  };
  for (const EscapeCase& c : cases) {
    EXPECT_EQ(EscapeLineBreaks(c.value, true), c.escaped) << c.value;
    EXPECT_EQ(EscapeLineBreaks(c.escaped, false), c.read_back) << c.value;
  }
}

struct ValueLineCase {
  std::string tag;
  std::string value;
  std::string line;
  std::string read_back;
};

TEST(TagLinesTest, ValueLinesAreWrittenAndReadBack) {
  // A value may hold its own tag: it runs from the first opening tag to the last closing tag of
  // the line. Stopping at the first closing tag would cut the fifth case down to x.
  const std::vector<ValueLineCase> cases = {
      {"TASKNAME", "first\r\nsecond", "\t<TASKNAME>first\x01second</TASKNAME>", "first\r\nsecond"},
      {"TASKNAME", "ends\n", "\t<TASKNAME>ends\x01</TASKNAME>", "ends\r\n"},
      {"KEY", "", "\t<KEY></KEY>", ""},
      {"QUEUE PRIORITY", " 5 ", "\t<QUEUE PRIORITY> 5 </QUEUE PRIORITY>", " 5 "},
      {"KEY", "x</KEY>y<KEY>z", "\t<KEY>x</KEY>y<KEY>z</KEY>", "x</KEY>y<KEY>z"},
      {"KEY", "<KEY></KEY>", "\t<KEY><KEY></KEY></KEY>", "<KEY></KEY>"},
      {"A", "\xff\x80", "\t<A>\xff\x80</A>", "\xff\x80"},
  };
  for (const ValueLineCase& c : cases) {
    K5StringBuilder builder;
    WriteTagLine(builder, c.tag, c.value);
    ASSERT_EQ(builder.Elements(), 1);
    EXPECT_EQ(builder.GetElement(0), c.line);

    // The builder puts the delimiter between elements and not after the last, so the closing line
    // break is added here.
    K5StringReader reader = ReaderOf(builder.toDelimitedString("\r\n") + "\r\n");
    EXPECT_EQ(ReadTagValue(reader, c.tag), c.read_back) << c.line;
    EXPECT_TRUE(reader.IsEOF()) << c.line;
  }
}

TEST(TagLinesTest, ReadTagValueIgnoresTextAroundTheTags) {
  K5StringReader reader = ReaderOf("  junk<A>v</A> tail\r\n<A></A>\r\n");
  EXPECT_EQ(ReadTagValue(reader, "A"), "v");
  EXPECT_EQ(ReadTagValue(reader, "A"), "");
}

TEST(TagLinesTest, RecordRoundTrip) {
  K5StringBuilder builder;
  WriteTagOnly(builder, "TASK");
  WriteTagLine(builder, "KEY", "K000001");
  WriteTagLine(builder, "TASKNAME", "two\r\nlines");
  WriteTagOnly(builder, "/TASK");
  const std::string text = builder.toDelimitedString("\r\n") + "\r\n";
  EXPECT_EQ(text,
            "<TASK>\r\n\t<KEY>K000001</KEY>\r\n\t<TASKNAME>two\x01lines</TASKNAME>\r\n"
            "</TASK>\r\n");

  K5StringReader reader = ReaderOf(text);
  EXPECT_TRUE(IsTagLine(reader, "TASK"));
  EXPECT_EQ(ReadTagValue(reader, "KEY"), "K000001");
  EXPECT_EQ(ReadTagValue(reader, "TASKNAME"), "two\r\nlines");
  EXPECT_TRUE(IsTagLine(reader, "/TASK"));
  EXPECT_TRUE(reader.IsEOF());
}

TEST(TagLinesTest, OptionalTagLeavesTheLineForTheNextRead) {
  K5StringReader reader = ReaderOf("\t<KEY>k</KEY>\r\n\t<PASSWORD>41</PASSWORD>\r\n");
  EXPECT_EQ(ReadTagValue(reader, "KEY"), "k");
  EXPECT_EQ(ReadTagValue(reader, "EPASS", true), "");
  // Asking twice shows that the first miss left the PASSWORD line unread.
  EXPECT_EQ(ReadTagValue(reader, "EPASS", true), "");
  EXPECT_EQ(ReadTagValue(reader, "PASSWORD"), "41");
  EXPECT_TRUE(reader.IsEOF());
}

TEST(TagLinesTest, OptionalTagThatIsPresentIsRead) {
  K5StringReader reader = ReaderOf("\t<EPASS>x</EPASS>\r\n\t<NEXT>n</NEXT>");
  EXPECT_EQ(ReadTagValue(reader, "EPASS", true), "x");
  EXPECT_EQ(ReadTagValue(reader, "NEXT"), "n");
}

TEST(TagLinesTest, MissingMandatoryTagRaisesInvalidData) {
  // The lines fail in turn for another name, no closing tag, no opening tag, lower case, a second
  // opening tag in place of the closing one, and no text at all.
  const std::vector<std::string> lines = {
      "\t<NAME>k</NAME>", "\t<KEY>k", "\tk</KEY>", "\t<key>k</key>", "\t<KEY>k<KEY>", "",
  };
  for (const std::string& line : lines) {
    K5StringReader reader = ReaderOf(line + "\r\nafter\r\n");
    try {
      ReadTagValue(reader, "KEY");
      ADD_FAILURE() << "no error for " << line;
    } catch (const AppError& error) {
      EXPECT_EQ(error.Number(), 5) << line;
      EXPECT_EQ(error.Source(), "InputV4StreamC") << line;
      EXPECT_EQ(error.Description(), "Invalid Data: KEY") << line;
    }
    // The failing line stays read.
    EXPECT_EQ(reader.ReadNextLine(), "after") << line;
  }
}

TEST(TagLinesTest, MissingMandatoryTagAtTheEndRaisesInvalidData) {
  K5StringReader reader = ReaderOf("<TASK>\r\n");
  // Uses up the sole line, so the mandatory read meets the end of the text and must raise an
  // error.
  reader.ReadNextLine();
  EXPECT_THROW(ReadTagValue(reader, "KEY"), AppError);
}

TEST(TagLinesTest, ClosingTagBeforeOpeningTagRaisesInvalidCall) {
  // The number 5 is also that of a missing tag, so source and description are compared as well.
  // The optional flag excuses an absent tag but not tags in the wrong order.
  const AppError expected = AppError::InvalidCall();
  for (const bool optional : {false, true}) {
    K5StringReader reader = ReaderOf("\t</KEY>value<KEY>\r\n");
    try {
      ReadTagValue(reader, "KEY", optional);
      ADD_FAILURE() << "no error, optional " << optional;
    } catch (const AppError& error) {
      EXPECT_EQ(error.Number(), 5);
      EXPECT_EQ(error.Source(), expected.Source());
      EXPECT_EQ(error.Description(), expected.Description());
    }
  }
}

struct TagLineCase {
  std::string line;
  std::string tag;
  bool matches;
};

TEST(TagLinesTest, IsTagLineComparesTheTrimmedLineExactly) {
  const std::vector<TagLineCase> cases = {
      {"<TASK>", "TASK", true},
      {"  \t<TASK>", "TASK", true},
      {"<TASK> \t\x01", "TASK", true},
      {"</TASK>", "/TASK", true},
      {"<task>", "TASK", false},
      {"<TASK>x", "TASK", false},
      {"\t<TASK>v</TASK>", "TASK", false},
      {"< TASK>", "TASK", false},
      {"", "TASK", false},
  };
  for (const TagLineCase& c : cases) {
    K5StringReader reader = ReaderOf(c.line + "\r\nnext");
    EXPECT_EQ(IsTagLine(reader, c.tag), c.matches) << c.line;
    // The line is used up whether it matched or not, so a caller cannot test the same line for a
    // second tag.
    EXPECT_EQ(reader.ReadNextLine(), "next") << c.line;
  }
}

TEST(TagLinesTest, WriteTagOnlyWritesTheBareTag) {
  K5StringBuilder builder;
  WriteTagOnly(builder, "STEP");
  WriteTagOnly(builder, "/STEP");
  EXPECT_EQ(builder.toDelimitedString("|"), "<STEP>|</STEP>");
}

TEST(TagLinesTest, ReadTrimmedLineTrimsControlChars) {
  K5StringReader reader = ReaderOf(" \t<GENERAL> \x1a\r\n\r\n");
  EXPECT_EQ(ReadTrimmedLine(reader), "<GENERAL>");
  EXPECT_EQ(ReadTrimmedLine(reader), "");
  EXPECT_TRUE(reader.IsEOF());
}

struct TrimCase {
  std::string text;
  std::string trimmed;
};

TEST(TagLinesTest, TrimControlCharsCutsCodesUpTo32AtBothEnds) {
  // Bytes from \x80 up must count as greater than 32; compared as signed chars they would be
  // negative, and \xa0 or \xff would be cut off. The NULs are built with a count because a plain
  // literal would end at the first one.
  const std::vector<TrimCase> cases = {
      {"", ""},
      {" \t\r\n\x01\x1f ", ""},
      {std::string(1, '\0') + "a" + std::string(1, '\0'), "a"},
      {"  a \t b  ", "a \t b"},
      {"\x21", "\x21"},
      {"\x7f", "\x7f"},
      {"\xa0x\xff", "\xa0x\xff"},
      {"\x80 ", "\x80"},
  };
  for (const TrimCase& c : cases) EXPECT_EQ(TrimControlChars(c.text), c.trimmed) << c.text;
}

}  // namespace
}  // namespace k5
