// Many menu cycles in one run of the program, mixing every screen, refused
// entries, too-big messages, the about screen and both exports: every result
// must be right, and memory and open descriptors must not grow.
#include <dirent.h>
#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <functional>
#include <random>
#include <string>

#include "e2e/pty_session.h"
#include "support/program_texts.h"
#include "support/reference_conversions.h"
#include "support/temp_directory.h"

namespace {

using texts::kBack;
using texts::kPrompt;

using reference::Bcd;
using reference::Hex;
using reference::HexResult;
using reference::Octal;
using reference::TwosComplement;

// Drives the real program through a terminal session, one menu cycle after another, and compares
// what it shows with texts worked out by the reference conversions. The cycle number picks the
// kind of cycle and a seeded generator supplies the values. A cycle has to begin and end at the
// menu prompt, because the next one sends its choice without waiting for it. The first mismatch
// travels back as a message in `problem` and stops the run. Memory and descriptor counts come from
// the process's /proc entries, read after 100 cycles and again before the program is told to exit.
long Resident(pid_t pid) {
  std::ifstream status("/proc/" + std::to_string(pid) + "/status");
  for (std::string line; std::getline(status, line);) {
    // The label is six characters long; stol skips the blanks after it and stops at the unit, so
    // "VmRSS:   1234 kB" gives 1234.
    if (line.starts_with("VmRSS:")) return std::stol(line.substr(6));
  }
  // Reached when the status file cannot be read or has no such line.
  return -1;
}

int OpenDescriptors(pid_t pid) {
  DIR* dir = opendir(("/proc/" + std::to_string(pid) + "/fd").c_str());
  int count = 0;
  while (dirent* entry = readdir(dir)) count += entry->d_name[0] != '.';
  closedir(dir);
  return count;
}

class Soak {
 public:
  explicit Soak(const TempDirectory& directory) : session_(Options(directory)), directory_(directory) {}

  bool Started() { return session_.WaitForText(kPrompt); }
  PtySession& session() { return session_; }

  // One menu cycle; false with a message when anything was not as expected.
  bool Cycle(int n, std::string& problem) {
    // Drawn in every cycle, even one that does not use it; the range 0 to 65535 is all that 16
    // bits hold.
    const unsigned v = random_() % 65536;
    // The refused BCD entry sounds the half-second beep: not too often.
    if (n % 500 == 499)
      return Convert("2", "1010", "Podana liczba nie jest liczba BCD", problem, /*beeps=*/true);
    switch (n % 11) {
      case 0:
        // From 256 on the result is a word with its bytes swapped in parentheses: 300 gives "012C
        // (2C 01)", while 255 gives "FF (FF)".
        return Convert("3", std::to_string(v),
                       std::to_string(v) + " w systemie szesnastkowym " + HexResult(v, v > 255), problem);
      case 1: {
        // The expected line repeats the entry exactly as typed, so the mixed-case text is kept and
        // used for both.
        const std::string hex = Mixed(Hex(v, 4));
        return Convert("6", hex, hex + " w systemie dziesietnym " + std::to_string(v), problem);
      }
      case 2:
        return Convert("5", Octal(v), Octal(v) + " w systemie dziesietnym " + std::to_string(v), problem);
      case 3: {
        // Each digit's group ends in a blank, so 42 is typed as "0100 0010 " and two blanks
        // precede the "w" in the expected line.
        const std::string bcd = Bcd(v);
        return Convert("2", bcd, bcd + " w systemie dziesietnym " + std::to_string(v), problem);
      }
      case 4: {
        // The magnitude is typed without a sign and stays within 0 to 32767; the minus appears
        // only in the result. 128 still fits a byte, "80 (80)", but 200 needs a word: 65536 - 200
        // is FF38, shown as "FF38 (38 FF)".
        const unsigned m = v % 32768;
        const unsigned twos = TwosComplement(m);
        return Convert("4", std::to_string(m),
                       std::string("-")
                           .append(std::to_string(m))
                           .append(" w systemie szesnastkowym ")
                           .append(HexResult(twos, m > 128)),
                       problem);
      }
      case 5: return Convert("1", "1010", "1010 w systemie szesnastkowym 0A (0A)", problem);
      case 6: return Refused(problem);
      case 7: return TooBig(problem);
      case 8: return Screen("7", "Intel tj. w liczbach 16 bitowych", problem);
      case 9: return Export("T", "tabela.txt", 8812, problem);
      default: return Export("Y", "tabela2.txt", 2708, problem);
    }
  }

 private:
  static PtySession::Options Options(const TempDirectory& directory) {
    PtySession::Options options;
    options.directory = directory.path();
    return options;
  }

  std::string Mixed(std::string hex) {
    for (char& c : hex) {
      // Digits sort below 'A' and stay as they are, without using up a random number.
      if (c >= 'A' && random_() % 2) c = static_cast<char>(c - 'A' + 'a');
    }
    return hex;
  }

  bool Expect(const std::string& text, std::string& problem) {
    if (session_.WaitForText(text)) return true;
    problem = "never showed \"" + text + "\":\n" + session_.ScreenText();
    return false;
  }

  bool BackToMenu(std::string& problem) {
    session_.Send("\r");
    // The whole row must equal the prompt, so a choice still standing beside it does not count as
    // the menu being back.
    const bool ok =
        session_.WaitUntil([&] { return session_.screen().Row(texts::MenuPromptRow()) == kPrompt; });
    if (!ok) problem = "no menu after Enter:\n" + session_.ScreenText();
    session_.TakeWritten();
    return ok;
  }

  // `line` may be a result or a refusal, as long as the program then offers the way back to the
  // menu. Enter is sent only after that offer has appeared.
  bool Convert(const std::string& choice, const std::string& entry, const std::string& line,
               std::string& problem, bool beeps = false) {
    session_.Send(choice + "\r");
    if (!Expect(">>", problem)) return false;
    session_.Send(entry + "\r");
    if (!Expect(line, problem) || !Expect(kBack, problem)) return false;
    if (beeps) session_.Settle(20);
    return BackToMenu(problem);
  }

  // The cleared screen with the prompt alone on its second line.
  bool ExpectEmptyPrompt(const std::string& prompt, std::string& problem) {
    // Comparing the full row shows that the refused entry was erased: "... >>102" would not match.
    if (session_.WaitUntil([&] { return session_.screen().Row(texts::kEntryPromptRow) == prompt; }))
      return true;
    problem = "no empty prompt \"" + prompt + "\":\n" + session_.ScreenText();
    return false;
  }

  // Refused silently, then accepted; results, and back to the menu.
  bool Refused(std::string& problem) {
    session_.Send("1\r");
    if (!Expect("binarna >>", problem)) return false;
    session_.Send("102\r");
    if (!ExpectEmptyPrompt("Wprowadz liczbe binarna >>", problem)) return false;
    // No new choice is sent, since a refusal leaves the program at the same number prompt.
    session_.Send("11\r");
    return Expect("11 w systemie dziesietnym 3", problem) && Expect(kBack, problem) && BackToMenu(problem);
  }

  // The too-big message and its Enter, then a good entry.
  bool TooBig(std::string& problem) {
    // Choice and number go out together, so the number is typed ahead of its prompt; 70000 lies
    // above the limit of 65535, which is then entered as the largest accepted value.
    session_.Send("3\r70000\r");
    if (!Expect("Nacisnij enter, aby kontynuowac", problem)) return false;
    session_.Send("\r");
    if (!ExpectEmptyPrompt("Wprowadz liczbe dziesietna >>", problem)) return false;
    session_.Send("65535\r");
    return Expect("65535 w systemie szesnastkowym FFFF (FF FF)", problem) && Expect(kBack, problem) &&
           BackToMenu(problem);
  }

  bool Screen(const std::string& choice, const std::string& text, std::string& problem) {
    session_.Send(choice + "\r");
    return Expect(text, problem) && Expect(kBack, problem) && BackToMenu(problem);
  }

  bool Export(const std::string& choice, const std::string& name, std::size_t size, std::string& problem) {
    // The file is measured only once the program has reported the export and returned to the menu.
    if (!Screen(choice, "Tabela zostala wyeksportowana do pliku " + name, problem)) return false;
    if (ReadFile(directory_ / name).size() == size) return true;
    problem = name + " has the wrong size";
    return false;
  }

  PtySession session_;
  // Only a reference: the directory must outlive this object, which the test ensures by declaring
  // it first.
  const TempDirectory& directory_;
  // The fixed seed gives every run the same values, so a failing cycle can be repeated.
  std::mt19937 random_{12345};
};

// The count should be at least 100, because the figures compared at the end are taken after the
// hundredth cycle.
int Cycles() {
  const char* setting = std::getenv("SOAK_CYCLES");
  return setting ? std::atoi(setting) : 10000;
}

}  // namespace

TEST(Soak, TenThousandMixedMenuCycles) {
  TempDirectory directory;
  Soak soak(directory);
  ASSERT_TRUE(soak.Started());
  const int cycles = Cycles();
  long resident_after_100 = 0;
  int descriptors_after_100 = 0;
  std::string problem;
  for (int n = 0; n < cycles; ++n) {
    // Stops at the first failure, since later cycles would start from an unknown screen.
    ASSERT_TRUE(soak.Cycle(n, problem)) << "cycle " << n << ": " << problem;
    // By now each of the eleven regular kinds has run several times, so what the program allocates
    // once on first use is already in the figures.
    if (n == 99) {
      resident_after_100 = Resident(soak.session().pid());
      descriptors_after_100 = OpenDescriptors(soak.session().pid());
    }
  }
#ifndef KONWERTER_SANITIZED  // AddressSanitizer holds freed memory back for a while
  EXPECT_EQ(Resident(soak.session().pid()), resident_after_100);
#endif
  EXPECT_EQ(OpenDescriptors(soak.session().pid()), descriptors_after_100);
  std::printf("%d cycles; resident memory %ld kB after 100 and at the end; %d open descriptors\n", cycles,
              resident_after_100, descriptors_after_100);
  // Leaving comes last because the /proc entries read above exist only while the process does.
  soak.session().Send("0\r");
  EXPECT_EQ(soak.session().WaitForExit(), 0);
}
