// Every console and file operation is followed at once by CheckIo: here each
// such operation of whole dialogues (a screen write, a read, a line skip, a
// file operation) is made to fail in turn, and the program must stop with
// that failure before it makes any further operation.
#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

#include "menu/menu.h"
#include "support/fake_console.h"
#include "support/program_texts.h"

namespace {

constexpr int kInjected = 101;

enum class Ending { kStopped, kUnchecked, kFinished, kFinishedPastTheFailure };

Ending RunWithFailingStep(const std::vector<std::string>& typed, int step, std::string& detail) {
  MemoryFiles files;
  FakeConsole console(files);
  console.operation_failures() = {step, kInjected};
  for (const std::string& line : typed) console.Type(line);
  try {
    RunMenu(console);
  } catch (const ProgramFailed& failed) {
    detail = "stopped with " + std::to_string(failed.error);
    return failed.error == kInjected ? Ending::kStopped : Ending::kUnchecked;
  } catch (const UncheckedFailure& unchecked) {
    detail = unchecked.operation;
    return Ending::kUnchecked;
  } catch (const ProgramEnded&) {
  } catch (const NoMoreInput&) {
  }
  return console.operation_failures().fired ? Ending::kFinishedPastTheFailure : Ending::kFinished;
}

// The choices of the tests' copy of the menu, listed or not.
std::vector<std::string> EveryChoice() {
  std::vector<std::string> choices = texts::ListedChoices();
  choices.insert(choices.end(), texts::kUnlistedChoices.begin(), texts::kUnlistedChoices.end());
  return choices;
}

}  // namespace

TEST(ErrorDiscipline, EveryFailedOperationStopsTheProgramBeforeTheNextOperation) {
  ASSERT_FALSE(IsValidChoice(texts::kWrongChoice));  // its dialogue is the wrong choice's
  const std::vector<std::vector<std::string>> dialogues = {
      {texts::kWrongChoice},
      {"0"},
      {"1", "101", ""},
      {"1", "11111111111111111", "", "1", ""},
      {"2", "0001 0010", ""},
      {"2", "1010", ""},
      {"2", "0110 0101 0101 0011 0110", ""},
      {"2", "101"},
      {"3", "70000", "", "255", ""},
      {"4", "40000", "", "129", ""},
      {"5", "200000", "", "17", ""},
      {"6", "12345", "", "fF", ""},
      {"7", ""},
      {"T", ""},
      {"Y", ""},
  };
  for (const std::string& choice : EveryChoice()) {  // a dialogue of every choice
    EXPECT_TRUE(std::any_of(dialogues.begin(), dialogues.end(), [&](const auto& typed) {
      return typed[0] == choice;
    })) << choice;
  }
  for (const auto& typed : dialogues) {
    const std::string name = typed.front() + (typed.size() > 1 ? " then " + typed[1] : "");
    int step = 0;
    for (;; ++step) {
      std::string detail;
      const Ending ending = RunWithFailingStep(typed, step, detail);
      if (ending == Ending::kFinished) break;
      ASSERT_EQ(ending, Ending::kStopped) << name << ", step " << step << " failing: " << detail;
    }
    EXPECT_GT(step, 3) << name;  // the dialogue has steps at all
  }
}
