#pragma once

#include "character_set.h"

/// The character set of the user's locale (LC_CTYPE, from LC_ALL, LC_CTYPE
/// or LANG, as the C library reads them), leaving the program's own locale
/// "C": a single-byte one (ISO-8859-2, KOI8-R ...) makes every byte a
/// character; UTF-8, C, POSIX, another multibyte set or a locale that cannot
/// be loaded keep UTF-8.
CharacterSet UserCharacterSet();
