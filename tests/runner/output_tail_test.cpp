/*
 * Checks how the end of a step's output becomes the rows of a small screen, at three levels: from
 * a piece of text, from a file read backwards in blocks, and from a runner process that reports it
 * when it ends. The same limits run through all three: width, height, line size, text length and
 * the stretch of file searched. Table-driven cases give the input with its limits and the exact
 * rows, joined by CRLF with none after the last.
 */
#include "runner/output_tail.h"

#include <gtest/gtest.h>

#include <ostream>
#include <string>
#include <vector>

#include "runner/record_codec.h"
#include "tests/runner/runner_process.h"
#include "tests/runner/scratch_folder.h"
#include "tests/support/file_text.h"

namespace k5::runner::test {
namespace {

// A 0 for any of these sets no limit, as the cases show; the remaining bounds keep their defaults.
TailBounds Screen(int32_t width, int32_t height, int32_t lineSize, int32_t textLength = 0) {
  TailBounds bounds;
  bounds.bufferWidth = width;
  bounds.bufferHeight = height;
  bounds.maxLineSize = lineSize;
  bounds.maxTextLength = textLength;
  return bounds;
}

// startsLine is false when the piece begins in the middle of a line, whose rest is then left out.
struct RowsCase {
  std::string name;
  std::string piece;
  bool startsLine;
  TailBounds bounds;
  std::string rows;
};

// GoogleTest finds this by its name and prints the case's name instead of the bytes of the struct.
void PrintTo(const RowsCase& tested, std::ostream* out) { *out << tested.name; }

class OutputRows : public testing::TestWithParam<RowsCase> {};

TEST_P(OutputRows, AreTheEndOfTheScreen) {
  const RowsCase& c = GetParam();
  EXPECT_EQ(TailOfText(c.piece, c.startsLine, c.bounds), c.rows);
}

// Lines are cut first, then wrapped, then counted from the end: ten letters with line size 6 and
// width 4 give "abcd" and "ef". Sizes are in bytes, and a two-byte character is never split, so at
// width 2 "a" stands alone. The text bound includes the line ends: "bb", CRLF and "ccc" make 7
// bytes, so a bound of 6 leaves only "ccc".
INSTANTIATE_TEST_SUITE_P(
    Bounds, OutputRows,
    testing::Values(
        RowsCase{"LinesJoinedByCrLf", "one\ntwo\r\nthree\n", true, Screen(0, 0, 0),
                 "one\r\ntwo\r\nthree"},
        RowsCase{"LastLineWithoutEnd", "one\ntwo", true, Screen(0, 0, 0), "one\r\ntwo"},
        RowsCase{"EmptyLinesAreRows", "a\n\nb\n", true, Screen(0, 0, 0), "a\r\n\r\nb"},
        RowsCase{"LastRowsKept", "1\n2\n3\n4\n", true, Screen(0, 2, 0), "3\r\n4"},
        RowsCase{"LongLineWraps", "abcdefghij\n", true, Screen(4, 0, 0), "abcd\r\nefgh\r\nij"},
        RowsCase{"WrappedRowsCountAgainstHeight", "abcdefghij\nxy\n", true, Screen(4, 2, 0),
                 "ij\r\nxy"},
        RowsCase{"LineCutToLineSize", "abcdefghij\nxy\n", true, Screen(4, 0, 6),
                 "abcd\r\nef\r\nxy"},
        RowsCase{"PartialFirstLineLeftOut", "tial\nwhole\n", false, Screen(0, 0, 0), "whole"},
        RowsCase{"NoCharacterSplitByWidth", "a\xC3\xA9\xC3\xA9\n", true, Screen(2, 0, 0),
                 "a\r\n\xC3\xA9\r\n\xC3\xA9"},
        RowsCase{"NoCharacterSplitByLineSize", "a\xC3\xA9z\n", true, Screen(0, 0, 2), "a"},
        RowsCase{"LastRowsWithinTheTextBound", "a\nbb\nccc\n", true, Screen(0, 0, 0, 7),
                 "bb\r\nccc"},
        RowsCase{"RowsOverTheTextBoundLeftOut", "a\nbb\nccc\n", true, Screen(0, 0, 0, 6), "ccc"},
        RowsCase{"ARowLongerThanTheTextBound", "a\nbbbb\n", true, Screen(0, 0, 0, 3), ""}),
    [](const auto& tested) { return tested.param.name; });

struct FileCase {
  std::string name;
  int32_t segment;
  int32_t height;
  int32_t captureDelay;
  std::string rows;
};

void PrintTo(const FileCase& tested, std::ostream* out) { *out << tested.name; }

class OutputFileEnd : public testing::TestWithParam<FileCase> {};

TEST_P(OutputFileEnd, IsReadBackWithinTheSegmentInAnyBlockSize) {
  ScratchFolder folder;
  // Lines of 11, 7 and 6 bytes.
  k5::test::WriteFileBytes(folder.File("Step1.txt"), "first line\nsecond\nthird\n");
  // The block size must not affect the result: 1 and 5 split lines between reads, 2048 takes in
  // the whole file at once, and 0 must work too.
  for (const int32_t block : {1, 5, 2048, 0}) {
    TailBounds bounds = Screen(0, GetParam().height, 0);
    bounds.searchBlockSize = block;
    bounds.maxSearchSegment = GetParam().segment;
    bounds.captureDelay = GetParam().captureDelay;
    EXPECT_EQ(OutputTail(folder.File("Step1.txt"), bounds), GetParam().rows) << "block " << block;
  }
}

// The file has 24 bytes. A segment of 13 begins exactly at "second", as 7 + 6 = 13; one of 12
// begins inside that line, so only "third" is whole. A segment of 0 or a negative capture delay
// gives no text.
INSTANTIATE_TEST_SUITE_P(
    Segments, OutputFileEnd,
    testing::Values(FileCase{"WholeFile", 1024, 0, 200, "first line\r\nsecond\r\nthird"},
                    FileCase{"SegmentStartsALine", 13, 0, 200, "second\r\nthird"},
                    FileCase{"SegmentCutsALine", 12, 0, 200, "third"},
                    FileCase{"ScreenFullBeforeTheSegment", 1024, 2, 200, "second\r\nthird"},
                    FileCase{"NoSegment", 0, 0, 200, ""}, FileCase{"CaptureOff", 1024, 0, -1, ""}),
    [](const auto& tested) { return tested.param.name; });

TEST(OutputTail, OfAMissingFileIsEmpty) {
  EXPECT_EQ(OutputTail("/nonexistent/k5/Step1.txt", TailBounds{}), "");
}

TEST(EndText, IsBoundedByTheRecordsSizes) {
  struct Case {
    int32_t width;
    int32_t height;
    int32_t captureDelay;
    std::string text;
  };
  // At width 4 the second line wraps to "brav", "o ch", "arli" and "e", and height 2 keeps the
  // last two.
  const std::vector<Case> cases = {
      {0, 0, 200, "alpha\r\nbravo charlie"}, {4, 2, 200, "arli\r\ne"}, {4, 2, -1, ""}};
  for (const Case& c : cases) {
    ScratchFolder run;
    StartRecord record = RecordForFolder(run.path());
    record.bufferWidth = c.width;
    record.bufferHeight = c.height;
    record.captureDelay = c.captureDelay;
    // The doubled backslashes leave \n for the shell's printf to turn into line ends.
    RunnerProcess runner(record, {"printf 'alpha\\nbravo charlie\\n'", "", ""});
    runner.StatUntilEnded();
    const Answer end = runner.Exchange(kCodeEnd);
    EXPECT_EQ(end.text, c.text) << c.width << "x" << c.height << " delay " << c.captureDelay;
    // The length counts bytes with the CRLF included: "arli", CRLF and "e" make 7.
    EXPECT_EQ(end.reply.textLength, static_cast<int32_t>(c.text.size()));
  }
}

}  // namespace
}  // namespace k5::runner::test
