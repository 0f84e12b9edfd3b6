#pragma once

#include "character_set.h"

// The character set a test runs in, UTF-8 again after it.
class CharacterSetInUseForTest {
 public:
  explicit CharacterSetInUseForTest(CharacterSet set) { UseCharacterSet(set); }
  ~CharacterSetInUseForTest() { UseCharacterSet(CharacterSet::kUtf8); }
  CharacterSetInUseForTest(const CharacterSetInUseForTest&) = delete;
  CharacterSetInUseForTest& operator=(const CharacterSetInUseForTest&) = delete;
};
