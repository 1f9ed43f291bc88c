#pragma once

#include <string>
#include <string_view>

#include "core/text/string_builder.h"
#include "core/text/string_reader.h"

namespace k5 {

// Appends a tab, "<tag>", the value with its line breaks escaped, and "</tag>".
void WriteTagLine(K5StringBuilder& builder, std::string_view tag, std::string_view value);
// The same line added to the end of a text, for texts too large to collect line by line.
void AppendTagLine(std::string& text, std::string_view tag, std::string_view value);

// Appends "<tag>" alone; a record is closed by passing the tag with a leading "/".
void WriteTagOnly(K5StringBuilder& builder, std::string_view tag);

std::string ReadTrimmedLine(K5StringReader& reader);

// Consumes the next line whatever it holds; true when, trimmed, it is exactly "<tag>".
bool IsTagLine(K5StringReader& reader, std::string_view tag);

// The value between the first "<tag>" and the last "</tag>" of the next line, unescaped.
// A line without them raises error 5 "Invalid Data: tag", or, when `optional`, is left
// for the next read and gives "". A closing tag before the opening one raises InvalidCall.
std::string ReadTagValue(K5StringReader& reader, std::string_view tag, bool optional = false);

// `escape` true: every CR LF, lone LF, lone CR and code 26 becomes code 1, so a value keeps
// to one line. `escape` false: every code 1 becomes CR LF.
std::string EscapeLineBreaks(std::string_view text, bool escape);

// Cuts leading and trailing bytes of code 32 or less.
std::string TrimControlChars(std::string_view text);

}  // namespace k5
