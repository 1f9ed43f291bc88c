/*
 * Turns any bytes into one line of alphabet characters and back. EncryptLine draws a line key,
 * hides its six-character group in a wrapper, XORs the text with a keystream grown from that key
 * and writes the result as 6-bit values. DecryptLine must take the wrapper apart first, since that
 * gives both the key group and the bounds of the body. No state outlives a call, so the two
 * directions share nothing but the line and the alphabets.
 */
#include "core/ciphers/line_cipher.h"

#include <cstddef>

#include "core/ciphers/random_source.h"
#include "core/text/app_error.h"

namespace k5 {

namespace {

// The smallest line: six wrapper characters before the body, six after it.
constexpr std::size_t kWrapperLength = 12;

unsigned CodeOf(char c) { return static_cast<unsigned char>(c); }

// Alphabets are numbered from 1.
char Letter(const LineCipherAlphabets& alphabets, int alphabet, unsigned value) {
  return alphabets[alphabet - 1][value];
}

unsigned ValueIn(const LineCipherAlphabets& alphabets, int alphabet, char c) {
  const std::size_t value = alphabets[alphabet - 1].find(c);
  if (value == std::string::npos) throw AppError::InvalidCall();
  return static_cast<unsigned>(value);
}

// r1, r2 and r3 each give one 2-bit field of the flag; e is the flag modulo 5.
int ExtraCount(unsigned r1, unsigned r2, unsigned r3) {
  unsigned flag = 0;
  MapCipherChar(r2, 1, &flag);
  MapCipherChar(r1, 2, &flag);
  MapCipherChar(r3, 3, &flag);
  // With r1 = 4, r2 = 3 and r3 = 16 the fields contribute 4, 3 and 16, so the flag is 23 and e is
  // 3.
  return static_cast<int>(flag % 5);
}

}  // namespace

std::string EncryptLine(std::string_view text, const LineCipherAlphabets& alphabets,
                        RandomSource& random) {
  const LineKeyAndGroup key = EncodeLineKey(alphabets, random);
  const std::string wrapper = BuildKeyWrapper(key.keyGroup, alphabets, random);
  const std::string body =
      EncodeCipherBody(XorWithKeyStream(text, key.lineKey), true, alphabets, random);
  return wrapper.substr(0, 6) + body + wrapper.substr(6);
}

std::string DecryptLine(std::string_view line, const LineCipherAlphabets& alphabets) {
  const KeyGroupAndExtra group = ExtractKeyGroup(line, alphabets);
  const std::string lineKey = DecodeLineKey(group.keyGroup, alphabets);
  // ExtractKeyGroup has already refused lines shorter than 12 + e, so this unsigned length cannot
  // wrap.
  const std::string_view body = line.substr(6, line.size() - kWrapperLength - group.extra);
  return XorWithKeyStream(DecodeCipherBody(body, alphabets), lineKey);
}

std::string RandomChars(int64_t count, bool printable, RandomSource& random) {
  std::string result;
  for (int64_t i = 0; i < count; ++i) {
    // A fraction times 10000, rounded: 0 and 10000 take half a step each, so draw in halves.
    unsigned code = (random.Next(20000) + 1) / 2 % 256;
    if (printable && code < 32) code += 32;
    result += static_cast<char>(code);
  }
  return result;
}

std::string MakeRandomKey(int count, RandomSource& random) {
  std::string key;
  for (int i = 0; i < count; ++i) {
    const unsigned high = 1 + random.Next(14);
    const unsigned low = 1 + random.Next(14);
    key += static_cast<char>(16 * high + low);
  }
  return key;
}

LineKeyAndGroup EncodeLineKey(const LineCipherAlphabets& alphabets, RandomSource& random) {
  LineKeyAndGroup result;
  result.lineKey = MakeRandomKey(4, random);
  const std::string& k = result.lineKey;
  const unsigned top = CodeOf(k[0]) / 64;
  const uint32_t rest =
      (CodeOf(k[0]) % 64) << 24 | CodeOf(k[1]) << 16 | CodeOf(k[2]) << 8 | CodeOf(k[3]);
  // A first key byte of 146 has top 2, written as value 26 of alphabet 6; the 18 left over becomes
  // the value in alphabet 1.
  result.keyGroup += Letter(alphabets, 6, 9 * top + 8);
  for (int digit = 0; digit < 5; ++digit) {
    result.keyGroup += Letter(alphabets, digit + 1, rest >> (6 * (4 - digit)) & 63);
  }
  return result;
}

std::string BuildKeyWrapper(std::string_view keyGroup, const LineCipherAlphabets& alphabets,
                            RandomSource& random) {
  // ExtractKeyGroup reads these three back to compute e, so their alphabets and places must match
  // there. The other random characters are not read when deciphering.
  const unsigned r1 = random.Next(64);
  const unsigned r2 = random.Next(64);
  const unsigned r3 = random.Next(64);
  std::string wrapper;
  wrapper += Letter(alphabets, 6, r1);
  wrapper += keyGroup[3];
  wrapper += keyGroup[1];
  wrapper += Letter(alphabets, 3, r2);
  wrapper += keyGroup[2];
  wrapper += Letter(alphabets, 1, r3);
  wrapper += Letter(alphabets, 4, random.Next(64));
  wrapper += keyGroup[5];
  wrapper += Letter(alphabets, 2, random.Next(64));
  wrapper += Letter(alphabets, 6, random.Next(64));
  wrapper += keyGroup[4];
  for (int i = ExtraCount(r1, r2, r3); i > 0; --i) wrapper += Letter(alphabets, 3, random.Next(64));
  wrapper += keyGroup[0];
  return wrapper;
}

// Traced with codes 17, 34, 51, 68 and counter 5: the counter becomes 6, sum 171, a 2, b first 2
// and then 4, field 4. Bytes 2 and 4 exchange their top two bits and become 98 and 4; bytes 3 and
// 1 have equal top bits and stay.
std::string NextKeyBlock(std::string_view block, int& counter) {
  ++counter;
  int sum = 1;
  // The exchanges below keep bits at their place within a byte, so this sum stays the same through
  // a line and the counter is what varies the choice.
  for (const char c : block) sum += static_cast<int>(CodeOf(c));
  const int a = (counter + sum) % 4 + 1;
  int b = (counter % 3 + sum % 5) % 4 + 1;
  // A step of two keeps b within 1 to 4 and different from a; exchanging a byte with itself would
  // change nothing.
  if (b == a) b = a > 2 ? a - 2 : a + 2;
  const int field = (counter % 5 + a + b) % 4 + 1;
  std::string next(block);
  AlterKeyBlock(next, a, b, field);
  AlterKeyBlock(next, 5 - a, 5 - b, field);
  return next;
}

void AlterKeyBlock(std::string& block, int first, int second, int field) {
  const unsigned mask = 3u << (2 * (field - 1));
  const unsigned x = CodeOf(block[first - 1]);
  const unsigned y = CodeOf(block[second - 1]);
  block[first - 1] = static_cast<char>((x & ~mask) | (y & mask));
  block[second - 1] = static_cast<char>((y & ~mask) | (x & mask));
}

std::string XorWithKeyStream(std::string_view text, std::string_view lineKey) {
  // Both directions must start from the same count, or their streams would differ. lineKey must
  // have 4 bytes, because the block is indexed up to its fourth byte.
  int counter = 5;
  std::string block = NextKeyBlock(lineKey, counter);
  std::string result(text);
  for (std::size_t i = 0; i < result.size(); ++i) {
    result[i] = static_cast<char>(result[i] ^ block[i % 4]);
    if (i % 4 == 3) block = NextKeyBlock(block, counter);
  }
  return result;
}

std::string EncodeCipherBody(std::string_view text, bool pad, const LineCipherAlphabets& alphabets,
                             RandomSource& random) {
  // One alphabet 3 character stands for an empty text, so a body has at least one character;
  // DecodeCipherBody ignores a lone last character.
  if (text.empty()) return std::string(1, Letter(alphabets, 3, pad ? random.Next(16) : 0));
  std::string body;
  std::size_t i = 0;
  for (; i + 3 <= text.size(); i += 3) {
    const unsigned c1 = CodeOf(text[i]);
    const unsigned c2 = CodeOf(text[i + 1]);
    const unsigned c3 = CodeOf(text[i + 2]);
    body += Letter(alphabets, 1, c1 % 64);
    body += Letter(alphabets, 2, c2 % 64);
    // The top bits of 200, 65 and 130 are 3, 1 and 2, giving 16 * 3 + 1 + 4 * 2 = 57.
    // DecodeCipherBody takes them back from fields 3, 1 and 2.
    body += Letter(alphabets, 3,
                   16 * MapCipherChar(c1, 4) + MapCipherChar(c2, 4) + 4 * MapCipherChar(c3, 4));
    body += Letter(alphabets, 4, c3 % 64);
  }
  const std::size_t remaining = text.size() - i;
  if (remaining == 2) {
    const unsigned c1 = CodeOf(text[i]);
    const unsigned c2 = CodeOf(text[i + 1]);
    body += Letter(alphabets, 1, c1 % 64);
    body += Letter(alphabets, 2, c2 % 64);
    body += Letter(alphabets, 3, 16 * MapCipherChar(c1, 4) + MapCipherChar(c2, 4));
  } else if (remaining == 1) {
    const unsigned c1 = CodeOf(text[i]);
    unsigned fill = 0;
    if (pad) {
      // The fill lands in fields 1 and 2, which DecodeCipherBody does not read for a single last
      // byte.
      fill = random.Next(4);
      fill += 4 * random.Next(4);
    }
    body += Letter(alphabets, 1, c1 % 64);
    body += Letter(alphabets, 3, 16 * MapCipherChar(c1, 4) + fill);
  }
  return body;
}

KeyGroupAndExtra ExtractKeyGroup(std::string_view line, const LineCipherAlphabets& alphabets) {
  const std::size_t n = line.size();
  if (n < kWrapperLength) throw AppError::InvalidCall();
  KeyGroupAndExtra result;
  result.extra = ExtraCount(ValueIn(alphabets, 6, line[0]), ValueIn(alphabets, 3, line[3]),
                            ValueIn(alphabets, 1, line[5]));
  if (n < kWrapperLength + result.extra) throw AppError::InvalidCall();
  const std::size_t e = result.extra;
  // With e = 0 the fifth and sixth group characters stand second and fifth from the end of the
  // line; the e extras push both further forward.
  result.keyGroup = {line[n - 1], line[2], line[4], line[1], line[n - e - 2], line[n - e - 5]};
  return result;
}

std::string DecodeLineKey(std::string_view keyGroup, const LineCipherAlphabets& alphabets) {
  if (keyGroup.size() != 6) throw AppError::InvalidCall();
  // The division undoes 9 * top + 8: 35 gives 3. A value of 36 or more gives at least 4, which the
  // five digits shift up to bit 32 or beyond, where the range check below refuses it.
  uint64_t number = ValueIn(alphabets, 6, keyGroup[0]) / 9;
  for (int digit = 0; digit < 5; ++digit) {
    number = number << 6 | ValueIn(alphabets, digit + 1, keyGroup[digit + 1]);
  }
  // Only the group characters 8, 17, 26 and 35 of alphabet 6 give a key that fits 32 bits.
  if (number > 0xFFFFFFFFu) throw AppError::InvalidCall();
  std::string key;
  for (int shift = 24; shift >= 0; shift -= 8) key += static_cast<char>(number >> shift & 0xFF);
  return key;
}

std::string DecodeCipherBody(std::string_view body, const LineCipherAlphabets& alphabets) {
  std::string text;
  std::size_t i = 0;
  for (; i + 4 <= body.size(); i += 4) {
    const unsigned high = ValueIn(alphabets, 3, body[i + 2]);
    text += static_cast<char>(ValueIn(alphabets, 1, body[i]) + 64 * MapCipherChar(high, 3));
    text += static_cast<char>(ValueIn(alphabets, 2, body[i + 1]) + 64 * MapCipherChar(high, 1));
    text += static_cast<char>(ValueIn(alphabets, 4, body[i + 3]) + 64 * MapCipherChar(high, 2));
  }
  const std::size_t remaining = body.size() - i;
  if (remaining == 3) {
    const unsigned high = ValueIn(alphabets, 3, body[i + 2]);
    text += static_cast<char>(ValueIn(alphabets, 1, body[i]) + 64 * MapCipherChar(high, 3));
    text += static_cast<char>(ValueIn(alphabets, 2, body[i + 1]) + 64 * MapCipherChar(high, 1));
  } else if (remaining == 2) {
    const unsigned high = ValueIn(alphabets, 3, body[i + 1]);
    text += static_cast<char>(ValueIn(alphabets, 1, body[i]) + 64 * MapCipherChar(high, 3));
  }
  return text;
}

unsigned MapCipherChar(unsigned value, int field, unsigned* flag) {
  const unsigned shift = 2 * static_cast<unsigned>(field - 1);
  // Bits are added to the flag, so callers start it at 0. Field 3 of 57 returns 3 and adds 48 to
  // the flag.
  if (flag != nullptr) *flag |= value & (3u << shift);
  return value >> shift & 3;
}

}  // namespace k5
