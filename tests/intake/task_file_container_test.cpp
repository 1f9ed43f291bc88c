/*
 * Checks the container around an enciphered task file in both directions: EncryptTaskFile builds
 * the text, and DecryptTaskFile turns a reader loaded with it back into plain text in place.
 * Success leaves the reader at the start of the plain text; refusal leaves its text and position
 * as loaded. Both directions get the same alphabets. The random source is passed in, so the golden
 * test can replay a fixed script and compare bytes, while the other tests check only what holds
 * whatever was drawn.
 */
#include "intake/task_file_container.h"

#include <gtest/gtest.h>

#include <string>
#include <utility>
#include <vector>

#include "core/ciphers/cipher_keys.h"
#include "core/ciphers/random_source.h"
#include "core/text/hex_text.h"
#include "core/text/string_reader.h"
#include "tests/support/file_text.h"
#include "tests/support/scripted_random_source.h"

namespace k5 {
namespace {

// The script the golden container was made with.
const std::vector<uint32_t> kGoldenScript = {7, 3, 12, 5, 2, 13, 1, 9, 4, 11, 6, 8, 10, 0, 14};

const LineCipherAlphabets& Alphabets() {
  static const LineCipherAlphabets alphabets = CipherKeys::BuiltIn().lineAlphabets;
  return alphabets;
}

std::string Encrypt(std::string_view plain) {
  SeededRandomSource random;
  return EncryptTaskFile(plain, Alphabets(), random);
}

K5StringReader ReaderOf(std::string text) {
  K5StringReader reader;
  reader.SetText(std::move(text));
  return reader;
}

std::string AllBytes() {
  std::string bytes;
  // The counter is an int because an 8-bit one could never reach 256, and the loop would not end.
  for (int code = 0; code < 256; ++code) bytes += static_cast<char>(code);
  return bytes;
}

TEST(TaskFileContainerTest, MarkersAreFortyCharactersAndTheEndMarkerCannotBeABodyLine) {
  const std::string begin = FromHexString(kTaskFileBeginMarkerHex);
  const std::string end = FromHexString(kTaskFileEndMarkerHex);
  EXPECT_EQ(begin.size(), 40u);
  EXPECT_EQ(end.size(), 40u);
  EXPECT_NE(begin, end);
  // With the reserved character in the end marker and in none of the alphabets, text spelled from
  // alphabet characters alone can never equal the marker.
  EXPECT_NE(end.find(kLineCipherReservedChar), std::string::npos);
  for (const std::string& alphabet : Alphabets()) {
    EXPECT_EQ(alphabet.find(kLineCipherReservedChar), std::string::npos);
  }
}

TEST(TaskFileContainerTest, RoundTripGivesThePlainTextBackWithTheReaderAtItsStart) {
  const std::vector<std::pair<std::string, std::string>> cases = {
      {"task file", "Keldroma File Version 1.0\r\n<KELDROMA>\r\n<GENERAL>\r\n"},
      {"no final line break", "first\r\nsecond"},
      {"lone line feeds", "a\nb\n\nc"},
      {"every byte", AllBytes() + "\r\n" + AllBytes()},
      {"empty", ""},
  };
  for (const auto& [name, plain] : cases) {
    SCOPED_TRACE(name);
    K5StringReader reader = ReaderOf(Encrypt(plain));
    ASSERT_TRUE(DecryptTaskFile(reader, Alphabets()));
    EXPECT_EQ(reader.toString(), plain);
    EXPECT_EQ(reader.IsEOF(), plain.empty());
    if (!plain.empty()) {
      // Without a "\r\n", find gives npos and substr returns the whole text. So "a\nb\n\nc" is
      // expected back as one line, because lone line feeds do not end a line.
      EXPECT_EQ(reader.ReadNextLine(), plain.substr(0, plain.find("\r\n")));
    }
  }
}

TEST(TaskFileContainerTest, ContainerLinesAreTheFrameAroundOneBodyLinePerPlainLine) {
  K5StringReader reader = ReaderOf(Encrypt("one\r\ntwo\r\n"));
  EXPECT_EQ(reader.ReadNextLine(), "<?xml version=\"1.0\"?>");
  EXPECT_EQ(reader.ReadNextLine(), "<keldromafile version=\"1.1\" encrypted=\"yes\">");
  EXPECT_EQ(reader.ReadNextLine(), FromHexString(kTaskFileBeginMarkerHex));
  EXPECT_FALSE(reader.ReadNextLine().empty());
  // A deciphered body line still carries its own line break, which is how a plain text without a
  // final break can be told apart.
  EXPECT_EQ(DecryptLine(reader.ReadNextLine(), Alphabets()), "one\r\n");
  EXPECT_EQ(DecryptLine(reader.ReadNextLine(), Alphabets()), "two\r\n");
  EXPECT_EQ(reader.ReadNextLine(), FromHexString(kTaskFileEndMarkerHex));
  EXPECT_EQ(reader.ReadNextLine(), "</keldromafile>");
  EXPECT_TRUE(reader.IsEOF());
}

TEST(TaskFileContainerTest, GoldenContainerMatchesTheBuildConstants) {
  const std::string plain = test::ReadFileBytes(test::FixturePath("taskfiles/sealed_plain.k5f"));
  const std::string golden = test::ReadFileBytes(test::FixturePath("taskfiles/sealed.k5f"));
  ASSERT_FALSE(plain.empty());
  ASSERT_FALSE(golden.empty());

  // The bytes match only if the script's numbers are drawn in the same order and used the same way
  // as when the golden file was made.
  test::ScriptedRandomSource random(kGoldenScript);
  EXPECT_EQ(EncryptTaskFile(plain, Alphabets(), random), golden);

  K5StringReader reader = ReaderOf(golden);
  ASSERT_TRUE(DecryptTaskFile(reader, Alphabets()));
  EXPECT_EQ(reader.toString(), plain);
}

// Counts lines from zero and needs "\r\n" after each one, the last included. In a container with
// two body lines, 3 is the line after the begin marker, 4 and 5 are the body, 6 is the end marker
// and 7 the closing line.
std::string ReplaceLine(const std::string& text, int index, const std::string& line) {
  std::vector<std::string> lines;
  for (size_t start = 0; start < text.size();) {
    const size_t end = text.find("\r\n", start);
    lines.push_back(text.substr(start, end - start));
    start = end + 2;
  }
  lines.at(static_cast<size_t>(index)) = line;
  std::string joined;
  for (const std::string& each : lines) joined += each + "\r\n";
  return joined;
}

std::string WithoutTail(const std::string& text, std::string_view tail) {
  return text.substr(0, text.rfind(tail));
}

TEST(TaskFileContainerTest, TextThatIsNoWholeContainerIsLeftAsLoaded) {
  const std::string container = Encrypt("line one\r\nline two\r\n");
  const std::string endMarker = FromHexString(kTaskFileEndMarkerHex);
  const std::vector<std::pair<std::string, std::string>> cases = {
      {"plain task file", "Keldroma File Version 1.0\r\n<KELDROMA>\r\n"},
      {"empty text", ""},
      {"blank before the xml line", " " + container},
      {"wrong opening line", ReplaceLine(container, 1, "<keldromafile version=\"1.1\">")},
      {"wrong begin marker", ReplaceLine(container, 2, std::string(40, 'K'))},
      {"empty fourth line", ReplaceLine(container, 3, "")},
      {"body line that does not decipher", ReplaceLine(container, 4, "!!")},
      {"no closing line", WithoutTail(container, "</keldromafile>")},
      {"wrong closing line", ReplaceLine(container, 7, "</keldroma>")},
      {"text ends before the end marker", WithoutTail(container, endMarker)},
  };
  for (const auto& [name, text] : cases) {
    SCOPED_TRACE(name);
    K5StringReader reader = ReaderOf(text);
    EXPECT_FALSE(DecryptTaskFile(reader, Alphabets()));
    EXPECT_EQ(reader.toString(), text);
    K5StringReader fresh = ReaderOf(text);
    // Equal text alone would not show a moved reading position, so the next line is compared with
    // that of an untouched reader.
    EXPECT_EQ(reader.ReadNextLine(), fresh.ReadNextLine());
  }
}

}  // namespace
}  // namespace k5
