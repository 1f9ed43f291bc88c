/*
 * Converts task files between plain text and an enciphered, line-framed container. Decrypting
 * checks the frame line by line while deciphering the body, and swaps the reader's text only after
 * the closing line has matched. Encrypting writes the same sequence of lines, so a change to the
 * frame has to be made in both directions.
 */
#include "intake/task_file_container.h"

#include <exception>
#include <optional>
#include <utility>

#include "core/text/hex_text.h"
#include "core/text/string_builder.h"

namespace k5 {

namespace {

constexpr std::string_view kXmlLine = "<?xml version=\"1.0\"?>";
constexpr std::string_view kOpeningLine = "<keldromafile version=\"1.1\" encrypted=\"yes\">";
constexpr std::string_view kClosingLine = "</keldromafile>";
constexpr std::string_view kLineEnd = "\r\n";

// The plain text of the container in the reader, none when the text is no whole container.
std::optional<std::string> UnwrapContainer(K5StringReader& reader,
                                           const LineCipherAlphabets& alphabets) {
  // Each comparison consumes a line, so the checks must keep the order in which EncryptTaskFile
  // writes.
  if (reader.ReadNextLine() != kXmlLine) return std::nullopt;
  if (reader.ReadNextLine() != kOpeningLine) return std::nullopt;
  if (reader.ReadNextLine() != FromHexString(kTaskFileBeginMarkerHex)) return std::nullopt;
  if (reader.ReadNextLine().empty()) return std::nullopt;
  const std::string endMarker = FromHexString(kTaskFileEndMarkerHex);
  K5StringBuilder plain;
  for (std::string line = reader.ReadNextLine(); line != endMarker; line = reader.ReadNextLine()) {
    // Without this, a text that lacks the end marker would never end the loop.
    if (reader.IsEOF()) return std::nullopt;
    // No line break is added, since each deciphered line brings its own.
    plain.AppendElement(DecryptLine(line, alphabets));
  }
  if (reader.ReadNextLine() != kClosingLine) return std::nullopt;
  return plain.toString();
}

}  // namespace

bool DecryptTaskFile(K5StringReader& reader, const LineCipherAlphabets& alphabets) {
  std::optional<std::string> plain;
  try {
    plain = UnwrapContainer(reader, alphabets);
  } catch (const std::exception&) {
    // A body line that does not decipher: a damaged container counts as none.
  }
  // A container with an empty body yields an empty string, not none, and so still counts as
  // enciphered.
  if (!plain) {
    // The failed attempt has already consumed lines, and a plain task file must be read from its
    // first.
    reader.ResetPosition();
    return false;
  }
  reader.SetText(std::move(*plain));
  return true;
}

std::string EncryptTaskFile(std::string_view plainText, const LineCipherAlphabets& alphabets,
                            RandomSource& random) {
  std::string text;
  const auto appendLine = [&text](std::string_view line) {
    text += line;
    text += kLineEnd;
  };
  appendLine(kXmlLine);
  appendLine(kOpeningLine);
  appendLine(FromHexString(kTaskFileBeginMarkerHex));
  // Readers only need this line to be non-empty; a filler line gives nothing away.
  appendLine(EncryptLine("", alphabets, random));
  while (!plainText.empty()) {
    const size_t lineFeed = plainText.find('\n');
    // The line feed stays with its line: "A\r\nB" gives the two body lines "A\r\n" and "B".
    const size_t length = lineFeed == std::string_view::npos ? plainText.size() : lineFeed + 1;
    appendLine(EncryptLine(plainText.substr(0, length), alphabets, random));
    plainText.remove_prefix(length);
  }
  appendLine(FromHexString(kTaskFileEndMarkerHex));
  appendLine(kClosingLine);
  return text;
}

}  // namespace k5
