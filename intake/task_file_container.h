#pragma once

#include <string>
#include <string_view>

#include "core/ciphers/line_cipher.h"
#include "core/text/string_reader.h"

namespace k5 {

class RandomSource;

// The lines that frame the enciphered body of a task file, 40 characters each, kept as
// hexadecimal text. Every client that writes enciphered task files uses the same two. The
// end marker holds kLineCipherReservedChar, so no enciphered body line can equal it.
inline constexpr std::string_view kTaskFileBeginMarkerHex =
    "4B35463A454E4349504845524544205441534B2046494C453A424547494E3A51374D325839573456";
inline constexpr std::string_view kTaskFileEndMarkerHex =
    "4B35463A454E4349504845524544205441534B2046494C453A454E447E3A523854365A3350317E7E";

// When the reader holds an enciphered task file, replaces its text with the plain task file
// and returns true. Any other text, a damaged container included, is left as it was and
// gives false. Either way the reader stands at the start of its text. Never throws.
bool DecryptTaskFile(K5StringReader& reader, const LineCipherAlphabets& alphabets);

// The enciphered form of a plain task file, CR LF after every line: one body line per line
// of the plain text, so the plain line breaks travel inside the body.
std::string EncryptTaskFile(std::string_view plainText, const LineCipherAlphabets& alphabets,
                            RandomSource& random);

}  // namespace k5
