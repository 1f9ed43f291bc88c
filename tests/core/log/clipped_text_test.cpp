/*
 * Checks that ClippedText returns text of up to kClippedTextBytes unchanged and cuts longer text,
 * adding its full length.
 */
#include "core/log/clipped_text.h"

#include <gtest/gtest.h>

#include <string>

namespace k5 {
namespace {

TEST(ClippedTextTest, ShortTextIsQuotedWholeLongTextCutWithItsLength) {
  const std::string fits(kClippedTextBytes, 'a');
  EXPECT_EQ(ClippedText(fits), fits);
  // The limit is 300 bytes, so one more makes 301.
  EXPECT_EQ(ClippedText(fits + "b"), fits + "... (cut, 301 bytes in all)");
  EXPECT_EQ(ClippedText(""), "");
}

TEST(ClippedTextTest, NoCharacterIsCutInHalf) {
  // A two-byte character across the limit stays out whole.
  const std::string text = std::string(kClippedTextBytes - 1, 'a') + "\xC3\xA4" + "tail";
  // 299 letters, 2 bytes of the character and 4 of the tail make 305; 299 are kept.
  EXPECT_EQ(ClippedText(text), std::string(kClippedTextBytes - 1, 'a') + "... (cut, " +
                                   std::to_string(text.size()) + " bytes in all)");
}

}  // namespace
}  // namespace k5
