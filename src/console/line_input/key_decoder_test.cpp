#include "console/line_input/key_decoder.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "support/character_set_in_use.h"

namespace {

// Plays back bytes; a '|' in the script stands for a pause of 100 ms,
// longer than the decoder waits after Esc, a '#' for one of a second, and
// a '^' for a resize or continue, heard by a wait without limit.
class ScriptedBytes final : public ByteSource {
 public:
  explicit ScriptedBytes(std::string script) : script_(std::move(script)) {}
  ByteRead NextByte(WaitMs wait) override {
    if (!wait && position_ < script_.size() && script_[position_] == '^') {
      ++position_;
      return {ByteRead::Kind::kRedraw, 0};
    }
    while (position_ < script_.size() && (script_[position_] == '|' || script_[position_] == '#')) {
      const int pause_ms = script_[position_] == '|' ? 100 : 1000;
      if (wait && *wait < pause_ms) return ByteRead::TimedOut();
      ++position_;
    }
    if (position_ == script_.size()) return wait ? ByteRead::TimedOut() : ByteRead::Ended();
    return ByteRead::Of(static_cast<std::uint8_t>(script_[position_++]));
  }

 private:
  std::string script_;
  std::size_t position_ = 0;
};

using K = Key::Kind;

std::vector<KeyEvent> Events(const std::string& script) {
  ScriptedBytes bytes(script);
  KeyDecoder decoder(bytes);
  std::vector<KeyEvent> events;
  for (KeyEvent event = decoder.NextEvent(); event.kind != KeyEvent::Kind::kEnded;
       event = decoder.NextEvent())
    events.push_back(event);
  return events;
}

std::vector<Key> Decode(const std::string& script, KeypadLayout keypad = KeypadLayout::kDec) {
  ScriptedBytes bytes(script);
  KeyDecoder decoder(bytes, keypad);
  std::vector<Key> keys;
  for (KeyEvent event = decoder.NextEvent(); event.kind == KeyEvent::Kind::kKey; event = decoder.NextEvent())
    keys.push_back(event.key);
  return keys;
}

Key Char(const std::string& text) { return Key{K::kCharacter, text}; }
Key Plain(K kind) { return Key{kind, {}}; }

}  // namespace

TEST(Keys, LineEndsAreEachOneEnter) {
  EXPECT_EQ(Decode("\r"), std::vector<Key>{Plain(K::kEnter)});
  EXPECT_EQ(Decode("\n"), std::vector<Key>{Plain(K::kEnter)});
  EXPECT_EQ(Decode("\r\n"), std::vector<Key>{Plain(K::kEnter)});
  EXPECT_EQ(Decode("\r\r"), (std::vector<Key>{Plain(K::kEnter), Plain(K::kEnter)}));
  EXPECT_EQ(Decode("\n\n"), (std::vector<Key>{Plain(K::kEnter), Plain(K::kEnter)}));
}

TEST(Keys, EditingKeysInTheFormsTerminalsSend) {
  struct Case {
    const char* bytes;
    K kind;
  };
  const Case cases[] = {
      {"\x7f", K::kBackspace}, {"\x08", K::kBackspace}, {"\x13", K::kRemoveLastCharacter},
      {"\x19", K::kEraseLine}, {"\x1a", K::kIgnored},   {"\x1b[H", K::kHome},
      {"\x1b[F", K::kEnd},     {"\x1bOH", K::kHome},    {"\x1bOF", K::kEnd},
      {"\x1b[1~", K::kHome},   {"\x1b[7~", K::kHome},   {"\x1b[4~", K::kEnd},
      {"\x1b[8~", K::kEnd},    {"\x1b[D", K::kLeft},    {"\x1b[C", K::kRight},
      {"\x1bOD", K::kLeft},    {"\x1bOC", K::kRight},
  };
  for (const Case& c : cases) EXPECT_EQ(Decode(c.bytes), std::vector<Key>{Plain(c.kind)}) << c.bytes + 1;
}

TEST(Keys, OtherSequencesVanishWhole) {
  const char* sequences[] = {
      "\x1b[A",
      "\x1b[B",
      "\x1b[3~",
      "\x1b[5~",
      "\x1b[1;5C",
      "\x1b[[A",
      "\x1b[200~",
      "\x1b[201~",
      "\x1b[15~",
      "\x1bOP",
      "\x1b[?1;2c",
      "\x1b[ q",
      // Modified keys: Shift+F1 in the single-shift form, xterm's Shift+Home
      // and Shift+keypad 5, rxvt's shifted (ending in $), control and
      // control-shift (^, @) forms of its ~ keys.
      "\x1bO2P",
      "\x1bO5H",
      "\x1b[1;2H",
      "\x1bO2E",
      "\x1b[7$",
      "\x1b[8$",
      "\x1b[3$",
      "\x1b[5$",
      "\x1b[23$",
      "\x1b[7^",
      "\x1b[7@",
      "\x1b[2$",
      // An intermediate byte after other parameters: the sequence ends at its final byte.
      "\x1b[?1;2$y",
      "\x1b[1;2 q",
  };
  for (const char* sequence : sequences) {
    EXPECT_EQ(Decode(std::string(sequence) + "x"), (std::vector<Key>{Plain(K::kIgnored), Char("x")}))
        << sequence + 1;
  }
}

// rxvt's $ ends its shifted key: the keys typed after it in the same write
// stay keys, digits and letters alike.
TEST(Keys, KeysAfterAnRxvtShiftedKeyAreTyped) {
  EXPECT_EQ(Decode("\x1b[7$345"), (std::vector<Key>{Plain(K::kIgnored), Char("3"), Char("4"), Char("5")}));
  EXPECT_EQ(Decode("\x1b[7$A1"), (std::vector<Key>{Plain(K::kIgnored), Char("A"), Char("1")}));
  EXPECT_EQ(Decode("\x1b[3$\x7f"), (std::vector<Key>{Plain(K::kIgnored), Plain(K::kBackspace)}));
  EXPECT_EQ(Decode("\x1bO2P1\r"), (std::vector<Key>{Plain(K::kIgnored), Char("1"), Plain(K::kEnter)}));
}

// The keypad in application mode (DECKPAM) sends ESC O and a letter; the
// key types what is printed on it, wherever a line is read.
TEST(Keys, TheKeypadInApplicationModeTypesWhatIsPrintedOnIt) {
  struct Case {
    char final_byte;
    Key key;
  };
  const Case cases[] = {
      {'p', Char("0")}, {'q', Char("1")}, {'r', Char("2")},        {'s', Char("3")}, {'t', Char("4")},
      {'u', Char("5")}, {'v', Char("6")}, {'w', Char("7")},        {'x', Char("8")}, {'y', Char("9")},
      {'n', Char(".")}, {'l', Char(",")}, {'j', Char("*")},        {'k', Char("+")}, {'m', Char("-")},
      {'o', Char("/")}, {'X', Char("=")}, {'M', Plain(K::kEnter)},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(Decode(std::string("\x1bO") + c.final_byte + "1"), (std::vector<Key>{c.key, Char("1")}))
        << "ESC O " << c.final_byte;
  }
  // An entry and its Enter on the keypad alone, in one write.
  EXPECT_EQ(Decode("\x1bOq\x1bOp\x1bOq\x1bOM"),
            (std::vector<Key>{Char("1"), Char("0"), Char("1"), Plain(K::kEnter)}));
}

// The Linux console sends the keypad's signs by its own letters: + where
// the DEC keypad had its comma, - * / where it had PF4 to PF2. Its digits,
// point and Enter are the DEC ones.
TEST(Keys, TheLinuxConsoleKeypadInApplicationModeTypesItsSigns) {
  struct Case {
    char final_byte;
    Key on_the_linux_console;
    Key elsewhere;
  };
  const Case cases[] = {
      {'l', Char("+"), Char(",")},
      {'S', Char("-"), Plain(K::kIgnored)},
      {'R', Char("*"), Plain(K::kIgnored)},
      {'Q', Char("/"), Plain(K::kIgnored)},
      {'q', Char("1"), Char("1")},
      {'n', Char("."), Char(".")},
      {'M', Plain(K::kEnter), Plain(K::kEnter)},
  };
  for (const Case& c : cases) {
    const std::string script = std::string("\x1bO") + c.final_byte + "1";
    EXPECT_EQ(Decode(script, KeypadLayout::kLinuxConsole),
              (std::vector<Key>{c.on_the_linux_console, Char("1")}))
        << "ESC O " << c.final_byte;
    EXPECT_EQ(Decode(script), (std::vector<Key>{c.elsewhere, Char("1")})) << "ESC O " << c.final_byte;
  }
}

TEST(Keys, LoneEscapeIsToldFromASequenceByAPause) {
  EXPECT_EQ(Decode("\x1b"), std::vector<Key>{Plain(K::kEscape)});
  EXPECT_EQ(Decode("\x1b|[C"), (std::vector<Key>{Plain(K::kEscape), Char("["), Char("C")}));
  EXPECT_EQ(Decode("\x1b|x"), (std::vector<Key>{Plain(K::kEscape), Char("x")}));
  EXPECT_EQ(Decode("\x1b\x1b[D"), (std::vector<Key>{Plain(K::kEscape), Plain(K::kLeft)}));
}

// A terminal sends Alt and a key as Esc and that key, in one write: an
// extended key, ignored whole. Esc before a control byte is Esc all the same.
TEST(Keys, EscapeAndAKeyAtOnceIsAltWithThatKeyOrEscThenAControlKey) {
  struct Case {
    const char* what;
    const char* bytes;
    std::vector<Key> keys;
  };
  const Case cases[] = {
      {"Alt+5",
       "\x1b"
       "5",
       {Plain(K::kIgnored)}},
      {"Alt+x, then x", "\x1bxx", {Plain(K::kIgnored), Char("x")}},
      {"Alt+space", "\x1b ", {Plain(K::kIgnored)}},
      {"Alt+~", "\x1b~", {Plain(K::kIgnored)}},
      {"Alt with a Polish letter",
       "\x1b\xc5\xbc"
       "1",
       {Plain(K::kIgnored), Char("1")}},
      {"Alt with a euro sign, split", "\x1b\xe2|\x82\xac", {Plain(K::kIgnored)}},
      {"Esc, then Enter", "\x1b\r", {Plain(K::kEscape), Plain(K::kEnter)}},
      {"Esc, then Backspace", "\x1b\x7f", {Plain(K::kEscape), Plain(K::kBackspace)}},
      {"Esc, then Esc", "\x1b\x1b", {Plain(K::kEscape), Plain(K::kEscape)}},
      {"Esc, then Ctrl+C", "\x1b\x03", {Plain(K::kEscape), Char("\x03")}},
      {"Esc, a pause, then 5", "\x1b|5", {Plain(K::kEscape), Char("5")}},
  };
  for (const Case& c : cases) EXPECT_EQ(Decode(c.bytes), c.keys) << c.what;
}

TEST(Keys, ABrokenSequenceGivesBackTheByteThatEndedIt) {
  EXPECT_EQ(Decode("\x1b[1\r"), (std::vector<Key>{Plain(K::kIgnored), Plain(K::kEnter)}));
  EXPECT_EQ(Decode("\x1b[12|x"), (std::vector<Key>{Plain(K::kIgnored), Char("x")}));
  EXPECT_EQ(Decode("\x1bO\r"), (std::vector<Key>{Plain(K::kIgnored), Plain(K::kEnter)}));
  EXPECT_EQ(Decode("\x1bO2\x7f"), (std::vector<Key>{Plain(K::kIgnored), Plain(K::kBackspace)}));
  EXPECT_EQ(Decode("\x1b[1$|x"), (std::vector<Key>{Plain(K::kIgnored), Char("x")}));
}

TEST(Keys, Utf8CharacterIsOneKey) {
  struct Case {
    const char* what;
    const char* bytes;
    std::vector<Key> keys;
  };
  const Case cases[] = {
      {"two bytes", "\xc5\xbc", {Char("\xc5\xbc")}},
      {"three bytes", "\xe2\x82\xac!", {Char("\xe2\x82\xac"), Char("!")}},
      {"a no-break space", "\xc2\xa0", {Char("\xc2\xa0")}},
      // A lead byte without its continuation is a character of its own.
      {"a lead byte alone", "\xc5x", {Char("\xc5"), Char("x")}},
      // C0 and C1 lead only overlong forms: they lead nothing.
      {"an overlong slash in two bytes", "\xc0\xaf", {Char("\xc0"), Char("\xaf")}},
      {"an overlong slash in three bytes", "\xe0\x80\xaf", {Char("\xe0\x80\xaf")}},
      {"an overlong slash in four bytes", "\xf0\x80\x80\xaf", {Char("\xf0\x80\x80\xaf")}},
  };
  for (const Case& c : cases) EXPECT_EQ(Decode(c.bytes), c.keys) << c.what;
}

// A Latin-2 console sends ą as 0xB1 and ć as 0xE6: each byte a character,
// none waited for, whatever UTF-8 would make of them.
TEST(Keys, InASingleByteCharacterSetEveryByteIsOneKey) {
  const CharacterSetInUseForTest latin2(CharacterSet::kSingleByte);
  EXPECT_EQ(Decode("1\xe6\xb1\x7f"),
            (std::vector<Key>{Char("1"), Char("\xe6"), Char("\xb1"), Plain(K::kBackspace)}));
  EXPECT_EQ(Decode("\xc5\xbc"), (std::vector<Key>{Char("\xc5"), Char("\xbc")}));
  // A lead byte of UTF-8 is no wait for more: a key after a pause is a key of its own.
  EXPECT_EQ(Decode("\xe6|\xb1"), (std::vector<Key>{Char("\xe6"), Char("\xb1")}));
  EXPECT_EQ(Decode("\x1b\xb1x"), (std::vector<Key>{Plain(K::kIgnored), Char("x")}));  // Alt+ą
}

// The two position bytes 0x7F would be Backspaces if they were not consumed. The last form has
// parameters before its M, so it ends there and no raw bytes are taken after it.
TEST(Keys, AnX10MouseReportVanishesWhole) {
  EXPECT_EQ(Decode("\x1b[M !!x"), (std::vector<Key>{Plain(K::kIgnored), Char("x")}));
  EXPECT_EQ(Decode("\x1b[M\"\x7f\x7f"
                   "1"),
            (std::vector<Key>{Plain(K::kIgnored), Char("1")}));
  EXPECT_EQ(Decode("\x1b[<0;10;5Mx"), (std::vector<Key>{Plain(K::kIgnored), Char("x")}));
}

// Pauses of 100 ms fit in the 500 ms wait for a continuation byte; the one of 1000 does not, so AD
// later stands alone.
TEST(Keys, AUtf8CharacterSplitAcrossReadsIsJoined) {
  EXPECT_EQ(Decode("\xe4|\xb8|\xad"), std::vector<Key>{Char("\xe4\xb8\xad")});
  // Its last bytes never came: what came is shown on its own.
  EXPECT_EQ(Decode("\xe4\xb8#\xad"), (std::vector<Key>{Char("\xe4\xb8"), Char("\xad")}));
}

TEST(Keys, TypeAheadIsKeptInOrder) {
  EXPECT_EQ(Decode("1\r\n23\r"),
            (std::vector<Key>{Char("1"), Plain(K::kEnter), Char("2"), Char("3"), Plain(K::kEnter)}));
  EXPECT_EQ(Decode("\x03"), std::vector<Key>{Char("\x03")});  // Ctrl+C is a character
}

// Ctrl+L asks for the screen again, as a resize does; it is no key.
TEST(Keys, CtrlLIsARedraw) {
  const KeyEvent redraw{KeyEvent::Kind::kRedraw, {}};
  auto key = [](const Key& k) { return KeyEvent{KeyEvent::Kind::kKey, k}; };
  EXPECT_EQ(Events("1\x0c"
                   "2"),
            (std::vector<KeyEvent>{key(Char("1")), redraw, key(Char("2"))}));
  EXPECT_EQ(Events("\x1b\x0c"), (std::vector<KeyEvent>{key(Plain(K::kEscape)), redraw}));
  EXPECT_EQ(Events("\x1b[1\x0c"), (std::vector<KeyEvent>{key(Plain(K::kIgnored)), redraw}));
}

TEST(Keys, ARedrawIsAnEventBetweenKeysAndTheEndComesOnce) {
  const KeyEvent redraw{KeyEvent::Kind::kRedraw, {}};
  auto key = [](const Key& k) { return KeyEvent{KeyEvent::Kind::kKey, k}; };
  EXPECT_EQ(Events("1^^2\r"),
            (std::vector<KeyEvent>{key(Char("1")), redraw, redraw, key(Char("2")), key(Plain(K::kEnter))}));
  ScriptedBytes bytes("x");
  KeyDecoder decoder(bytes);
  EXPECT_EQ(decoder.NextEvent(), key(Char("x")));
  EXPECT_EQ(decoder.NextEvent().kind, KeyEvent::Kind::kEnded);
  // The decoder does not remember the end: each call asks the source again.
  EXPECT_EQ(decoder.NextEvent().kind, KeyEvent::Kind::kEnded);
}
