/*
 * Checks that ShortText holds at most 255 characters, where a character is a UTF-8 sequence or, in
 * a single-byte character set, one byte. Construction, joining and taking a part shorten the text
 * silently instead of failing.
 */
#include "short_text.h"

#include <gtest/gtest.h>

#include <string>

#include "support/character_set_in_use.h"

TEST(ShortText, KeepsTheFirst255CharactersOfALongerText) {
  const std::string long_text(300, 'x');
  EXPECT_EQ(ShortText(long_text).size(), 255u);
  EXPECT_EQ(ShortText(300, 'y').size(), 255u);
}

TEST(ShortText, ConcatenationStopsAt255Characters) {
  const ShortText left(250, 'a');
  const ShortText joined = left + "bcdefgh";
  EXPECT_EQ(joined.size(), 255u);
  // 250 + 7 would make 257, so the last two letters, "gh", are dropped.
  EXPECT_EQ(joined.view().substr(250), "bcdef");
  ShortText appended(255, 'a');
  appended += 'z';
  EXPECT_EQ(appended, ShortText(255, 'a'));
}

TEST(ShortText, SubTakesWhatIsThere) {
  const ShortText text = "0001001000110100";
  EXPECT_EQ(text.Sub(8, 8), "00110100");
  EXPECT_EQ(text.Sub(12, 100), "0100");
  // Position 16 is just past the last character and 40 is far beyond it; both give an empty text,
  // where std::string::substr would throw for 40.
  EXPECT_EQ(text.Sub(16, 4), "");
  EXPECT_EQ(text.Sub(40), "");
}

TEST(ShortText, CountsCharactersAndNeverSplitsOne) {
  std::string letters;
  for (int i = 0; i < 300; ++i) letters += "\u0105";  // two bytes each
  const ShortText kept(letters);
  EXPECT_EQ(kept.Characters(), 255u);
  // size() counts bytes: 255 characters of two bytes each.
  EXPECT_EQ(kept.size(), 510u);
  // One place is left after 254, so the first three-byte character fits whole and the second is
  // dropped whole.
  const ShortText joined = ShortText(254, 'a') + "\u65e5\u672c";
  EXPECT_EQ(joined.Characters(), 255u);
  EXPECT_EQ(joined.view().substr(254), "\u65e5");
  // A byte that leads nothing, or continues nothing, is a character of its own.
  EXPECT_EQ(ShortText("\xC0\xAF").Characters(), 2u);
  EXPECT_EQ(ShortText("\xE6\x97").Characters(), 1u);  // cut short: one character
}

TEST(ShortText, InASingleByteCharacterSetEveryByteIsACharacter) {
  // Named so that it lives until the test ends; an unnamed temporary would be destroyed before the
  // next line.
  const CharacterSetInUseForTest latin2(CharacterSet::kSingleByte);
  EXPECT_EQ(ShortText("\xe6\xb1\xb1\xe6\xb1").Characters(), 5u);  // ćąąćą, two characters as UTF-8
  EXPECT_EQ(ShortText(std::string(300, '\xb1')).size(), 255u);
}
