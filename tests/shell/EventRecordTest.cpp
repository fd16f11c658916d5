// The click and key record of the event layer: each value in the word its readers take it from.
#include <gtest/gtest.h>

#include <vector>

#include "shell/WindowTable.h"

namespace {

TEST(EventRecord, ClicksAndKeysFillTheirWords) {
  WindowRef window = reinterpret_cast<WindowRef>(intptr_t(0x5000));
  struct Case {
    const char* what;
    event_pollblock record;
    std::vector<int32_t> words;  // words 0 to 7
  };
  const Case cases[] = {
      {"single click", event_pollblock::Click(12, 30, kClickSingle, window, 5), {0, 12, -30, 1024, 0x5000, 5, 0, 0}},
      {"double click on no icon", event_pollblock::Click(0, -4, kClickDouble, window, -1),
       {0, 0, 4, 4, 0x5000, -1, 0, 0}},
      {"key", event_pollblock::Key(window, 396), {0, 0x5000, 0, 0, 0, 0, 0, 396}},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(std::vector<int32_t>(c.record.words, c.record.words + 8), c.words) << c.what;
    for (int k = 8; k < 16; ++k) EXPECT_EQ(c.record.words[k], 0) << c.what;
  }
}

}  // namespace
