// The proposal for the next page name.
#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "pages/PageList.h"
#include "pages/ScanNames.h"
#include "records/ScoreDocument.h"

namespace {

void SetList(const std::vector<std::u16string>& names) {
  std::memset(ScanList, 0, sizeof ScanList);
  nScans = 0;
  for (const auto& name : names) {
    ScanListEntry& e = ScanList[nScans];
    for (size_t i = 0; i < name.size() && i + 1 < std::size(e.name); i++) e.name[i] = name[i];
    e.uniqueId = 100 + nScans;
    nScans++;
  }
}

std::u16string Next(const std::u16string& last) {
  std::memset(lastScName, 0, sizeof lastScName);
  for (size_t i = 0; i < last.size(); i++) lastScName[i] = last[i];
  char16_t out[kLastScanNameUnits];
  getNextScanName(out);
  return out;
}

TEST(ScanNamesTest, NextNameFollowsTheHighestNumberOfItsBase) {
  struct Case {
    std::vector<std::u16string> list;
    std::u16string last, next;
  } cases[] = {
      {{u"Sonata 3"}, u"Sonata", u"Sonata 4"},
      {{u"Sonata"}, u"Sonata", u"Sonata 2"},
      {{u"Etude 1"}, u"Sonata", u"Sonata1"},
      {{u"Sonata 2", u"Sonata 7", u"Sonata 5"}, u"Sonata", u"Sonata 8"},
      {{u"Sonata  4"}, u"Sonata", u"Sonata  5"},        // the separator count is kept
      {{u"Sonata 4b"}, u"Sonata", u"Sonata1"},          // not all digits
      {{u"Sonata 5000"}, u"Sonata", u"Sonata 1000"},    // capped at 999
      {{}, u"!*Use*Default*!", u"Score1 page 1"},
      // The default base is numbered past every page that carries it.
      {{u"Score1 page 1", u"Score1 page 2", u"Score2 page 1"}, u"!*Use*Default*!", u"Score3 page 1"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::string(c.next.begin(), c.next.end()));
    SetList(c.list);
    EXPECT_EQ(Next(c.last), c.next);
  }
  SetList({});
}

TEST(ScanNamesTest, AfterARestoredBackupTheBaseIsThatOfTheScoresLastPage) {
  SetList({u"Minuet 2", u"Gavotte 3"});
  g_Document.clear();
  pageids[0] = 101;  // the score's only page was read from "Gavotte 3"
  EXPECT_EQ(Next(u"_BackupFile_"), u"Gavotte 4");
  pageids[0] = 7;  // a page the list does not hold: the default base
  EXPECT_EQ(Next(u"_BackupFile_"), u"Score1 page 1");
  g_Document.clear();
  SetList({});
}

}  // namespace
