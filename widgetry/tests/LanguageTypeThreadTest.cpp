// The language type is read by render threads (to pick overlay fonts) while
// the GUI thread switches tables.
#include <gtest/gtest.h>

#include <atomic>
#include <thread>

#include "languageparser.h"

TEST(LanguageTypeThread, ReadWhileTheGuiThreadSwitches) {
  CLanguageParser* p = CLanguageParser::GetInstance();
  ASSERT_NE(p, nullptr);
  std::atomic<bool> stop{false};
  std::atomic<int> oddValues{0};
  std::thread reader([&] {
    while (!stop.load()) {
      const int type = CLanguageParser::CurrentLanguageType();
      if (type != 0 && type != 1 && type != 2) ++oddValues;
    }
  });
  for (int i = 0; i < 200; ++i) ASSERT_TRUE(p->LoadStringFile(i % 2 ? 1 : 2));
  stop = true;
  reader.join();
  EXPECT_EQ(oddValues.load(), 0);
  EXPECT_EQ(CLanguageParser::CurrentLanguageType(), 1);
}
