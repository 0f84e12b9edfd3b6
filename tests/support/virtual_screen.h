#pragma once

#include <string>
#include <string_view>
#include <vector>

struct VTerm;
struct VTermScreen;

// A terminal emulator's screen, fed with the bytes a program writes.
class VirtualScreen {
 public:
  VirtualScreen(int rows, int columns);
  ~VirtualScreen();
  VirtualScreen(const VirtualScreen&) = delete;
  VirtualScreen& operator=(const VirtualScreen&) = delete;

  // What the terminal does with its content when it changes size.
  enum class Wrap { kKeep, kRewrap };

  void Feed(std::string_view bytes);
  void Resize(int rows, int columns, Wrap wrap = Wrap::kKeep);
  // One row's text, trailing blanks dropped.
  std::string Row(int row) const;
  std::vector<std::string> Rows() const;
  // All rows joined by line ends, trailing empty rows dropped.
  std::string Text() const;
  int CursorRow() const;
  int CursorColumn() const;
  int Bells() const { return bells_; }

 private:
  void Open(int rows, int columns);
  static int OnBell(void* user);

  VTerm* vt_;
  VTermScreen* screen_;
  int rows_;
  int columns_;
  int bells_ = 0;
};
