#pragma once
// A scripted screen for tests: answers from fixed values and logs each query
// so tests can check which platform calls were made and in which order.
#include <optional>
#include <string>
#include <vector>

#include "nudger/screen.h"

namespace nudger {

struct FakeScreenValues {
  double top_inset = 0;
  std::optional<Rect> top_left;
  std::optional<Rect> top_right;
  NumberEntry number = NoEntry{};
};

class FakeScreen : public Screen {
 public:
  FakeScreen(FakeScreenValues values, std::vector<std::string>* log) : values_(values), log_(log) {}

  double top_inset() override {
    note("inset");
    return values_.top_inset;
  }
  std::optional<Rect> top_left_area() override {
    note("left");
    return values_.top_left;
  }
  std::optional<Rect> top_right_area() override {
    note("right");
    return values_.top_right;
  }
  NumberEntry number() override {
    note("number");
    return values_.number;
  }

 private:
  void note(const char* what) {
    if (log_ != nullptr) log_->push_back(what);
  }

  FakeScreenValues values_;
  std::vector<std::string>* log_;
};

}  // namespace nudger
