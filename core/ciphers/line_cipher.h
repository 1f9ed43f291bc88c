#pragma once

#include <array>
#include <cstdint>
#include <string>
#include <string_view>

namespace k5 {

class RandomSource;

// Six alphabets of 64 distinct printable characters; a character's position in an alphabet
// is the 6-bit value it writes. Every program that reads or writes such lines must use the
// same six. The functions below expect alphabets that pass IsValidLineAlphabet.
using LineCipherAlphabets = std::array<std::string, 6>;

// Enciphers any bytes into one line of alphabet characters, under a random 4-byte line key
// hidden in a wrapper around the body. The line holds no blank, control character or line
// break, so it can stand in a text line or a tag line.
std::string EncryptLine(std::string_view text, const LineCipherAlphabets& alphabets,
                        RandomSource& random);
// The text; a line too short for its layout, or a character missing from the alphabet it is
// read in, raises invalid call.
std::string DecryptLine(std::string_view line, const LineCipherAlphabets& alphabets);

// `count` random bytes, code (fraction * 10000, rounded) mod 256; printable adds 32 to codes
// below 32 (codes 128 to 255 stay possible).
std::string RandomChars(int64_t count, bool printable, RandomSource& random);

// The steps of the line cipher, in the order enciphering uses them.

// `count` bytes of code 16 * h + l, with h and l random from 1 to 14.
std::string MakeRandomKey(int count, RandomSource& random);

struct LineKeyAndGroup {
  std::string lineKey;   // 4 bytes
  std::string keyGroup;  // 6 alphabet characters that encode it
};
// Draws a line key and encodes it: group character 1 carries the top two key bits in
// alphabet 6, characters 2 to 6 the remaining 30 bits in alphabets 1 to 5.
LineKeyAndGroup EncodeLineKey(const LineCipherAlphabets& alphabets, RandomSource& random);

// The 12 + e wrapper characters: the first six go before the body, the rest after it. The
// number e of extra characters (0 to 4) follows from three of the random characters.
std::string BuildKeyWrapper(std::string_view keyGroup, const LineCipherAlphabets& alphabets,
                            RandomSource& random);

// Advances `counter` and derives the next 4-byte keystream block from `block`.
std::string NextKeyBlock(std::string_view block, int& counter);
// Exchanges 2-bit field `field` (1 to 4, bits 0-1 up to 6-7) between the bytes at 1-based
// positions `first` and `second`.
void AlterKeyBlock(std::string& block, int first, int second, int field);

// XORs the text with the keystream of `lineKey`; applying it twice gives the text back.
std::string XorWithKeyStream(std::string_view text, std::string_view lineKey);

// Three bytes become four characters: their low 6 bits in alphabets 1, 2 and 4, their top
// bits gathered in one alphabet 3 character. `pad` fills unused top bits at random.
std::string EncodeCipherBody(std::string_view text, bool pad, const LineCipherAlphabets& alphabets,
                             RandomSource& random);

struct KeyGroupAndExtra {
  std::string keyGroup;
  int extra = 0;  // e
};
// Finds the key group in an enciphered line; raises invalid call as DecryptLine does.
KeyGroupAndExtra ExtractKeyGroup(std::string_view line, const LineCipherAlphabets& alphabets);
// The line key of a key group; raises invalid call for a group no line key gives.
std::string DecodeLineKey(std::string_view keyGroup, const LineCipherAlphabets& alphabets);
// The bytes of an enciphered body; raises invalid call for a character outside its alphabet.
std::string DecodeCipherBody(std::string_view body, const LineCipherAlphabets& alphabets);

// 2-bit field `field` (1 to 4) of `value`, shifted down; when `flag` is given, the field's
// bits are also ORed into it unshifted.
unsigned MapCipherChar(unsigned value, int field, unsigned* flag = nullptr);

}  // namespace k5
