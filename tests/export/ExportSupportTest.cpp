#include <gtest/gtest.h>

#include <string>

#include "document/InstrumentAbbreviations.h"
#include "document/NiffWriterError.h"
#include "records/ScoreDocument.h"
#include "document/StavePositions.h"
#include "support/InstrumentTablesGuard.h"

namespace {

void SetStaveName(int stave, const std::u16string& name) {
  std::fill(std::begin(StaveInstrument[stave]), std::end(StaveInstrument[stave]), u'\0');
  std::copy(name.begin(), name.end(), StaveInstrument[stave]);
}

std::u16string Text(const char16_t* t) { return t ? std::u16string(t) : std::u16string(u"(null)"); }

class ExportSupportTest : public testing::Test {
 protected:
  void SetUp() override {
    testenv::InstrumentTablesGuard::Clear();
    instrtext = {{u"Trumpet", u"Tpt.", true}, {u"Violoncello", u"Vc.", true}};
    for (CCachedInstrumentName& entry : g_InstrAbbrCache) entry.DeleteNames();
    for (int s = 0; s < kChannelSlots; ++s) SetStaveName(s, u"");
  }
  void TearDown() override {
    for (CCachedInstrumentName& entry : g_InstrAbbrCache) entry.DeleteNames();
  }

 private:
  testenv::InstrumentTablesGuard tables_;
};

}  // namespace

TEST(NiffWriterErrorTest, AssertThrowsACopyOnlyWhenFalse) {
  EXPECT_NO_THROW(NIFF_ASSERT(true, CNiffWriterError(1, 4), "never thrown"));
  try {
    NIFF_ASSERT(1 + 1 == 3, CNiffWriterError(1, 4), "tuplet");
    ADD_FAILURE() << "no error thrown";
  } catch (const CNiffWriterError& e) {
    EXPECT_EQ(e.GetReason(), 4);
    EXPECT_EQ(e.GetClass(), 1);
    EXPECT_EQ(e.GetIndication(), CExportProgressIndication(0, 0, 0, 0));
  }

  // The thrown error is a copy: changing the original afterwards does not reach the catcher.
  CNiffWriterError original(1, 1);
  try {
    NIFF_ASSERT(false, original, "beam");
  } catch (CNiffWriterError e) {
    original = CNiffWriterError(0, 5);
    EXPECT_EQ(e.GetReason(), 1);
  }

  // The condition is evaluated once; the error only when it fails.
  int evaluated = 0, built = 0;
  auto error = [&built] {
    ++built;
    return NiffDataError();
  };
  NIFF_ASSERT(++evaluated > 0, error(), "counted");
  EXPECT_EQ(evaluated, 1);
  EXPECT_EQ(built, 0);
  EXPECT_THROW(NIFF_ASSERT(++evaluated < 0, error(), "counted"), CNiffWriterError);
  EXPECT_EQ(evaluated, 2);
  EXPECT_EQ(built, 1);
}

TEST(NiffWriterErrorTest, ProgressIndicationKeepsItsFourValues) {
  const CExportProgressIndication indication(1, 2, 7, 4);
  EXPECT_EQ(indication.Get(0), 1);
  EXPECT_EQ(indication.Get(1), 2);
  EXPECT_EQ(indication.Get(2), 7);
  EXPECT_EQ(indication.Get(3), 4);
  EXPECT_EQ(CExportProgressIndication(), CExportProgressIndication(0, 0, 0, 0));
  EXPECT_EQ(NiffDataError().GetClass(), 0);
  EXPECT_EQ(NiffDataError().GetReason(), 0);
}

TEST(CachedInstrumentNameTest, StoresCopiesAndComparesNames) {
  CCachedInstrumentName entry;
  EXPECT_TRUE(entry.HasChanged(u"Flute"));
  EXPECT_TRUE(entry.HasChanged(u""));  // nothing cached yet

  std::u16string name = u"Flute", abbreviation = u"Fl.";
  const char16_t* stored = entry.SetNames(name.c_str(), abbreviation.c_str());
  EXPECT_EQ(Text(stored), u"Fl.");
  EXPECT_EQ(stored, entry.GetCachedAbbreviation());
  EXPECT_NE(stored, abbreviation.c_str());
  name = u"Oboe!";
  abbreviation = u"Ob.";
  EXPECT_EQ(Text(entry.GetCachedName()), u"Flute");
  EXPECT_EQ(Text(entry.GetCachedAbbreviation()), u"Fl.");

  EXPECT_FALSE(entry.HasChanged(u"Flute"));
  EXPECT_TRUE(entry.HasChanged(u"Flutes"));
  EXPECT_TRUE(entry.HasChanged(u"Flut"));
  EXPECT_TRUE(entry.HasChanged(u"flute"));

  EXPECT_EQ(entry.SetNames(u"Gong", u""), nullptr);  // an empty text is kept as null
  EXPECT_EQ(Text(entry.GetCachedName()), u"Gong");

  entry.DeleteNames();
  EXPECT_EQ(entry.GetCachedName(), nullptr);
  EXPECT_EQ(entry.GetCachedAbbreviation(), nullptr);
  EXPECT_TRUE(entry.HasChanged(u"Gong"));
}

TEST_F(ExportSupportTest, AbbreviationIsBuiltOnceAndRebuiltAfterARename) {
  SetStaveName(3, u"Trumpet 2");
  const char16_t* first = GetInstrumentAbbreviation(3);
  EXPECT_EQ(Text(first), u"Tpt. 2");
  EXPECT_EQ(Text(g_InstrAbbrCache[3].GetCachedName()), u"Trumpet 2");

  // The shared buffer of instAbbr is overwritten by other calls; the cache keeps its own copy.
  instAbbr(u"Violoncello");
  const char16_t* second = GetInstrumentAbbreviation(3);
  EXPECT_EQ(second, first);
  EXPECT_EQ(Text(second), u"Tpt. 2");

  SetStaveName(3, u"Violoncello");
  const char16_t* renamed = GetInstrumentAbbreviation(3);
  EXPECT_EQ(Text(renamed), u"Vc.");
  EXPECT_EQ(Text(g_InstrAbbrCache[3].GetCachedName()), u"Violoncello");

  // Each staff has an entry of its own.
  SetStaveName(4, u"Trumpet");
  EXPECT_EQ(Text(GetInstrumentAbbreviation(4)), u"Tpt.");
  EXPECT_EQ(Text(GetInstrumentAbbreviation(3)), u"Vc.");
}

TEST_F(ExportSupportTest, EdgeStavesAndNames) {
  // A staff without a name gives an empty text, never null.
  const char16_t* none = GetInstrumentAbbreviation(0);
  ASSERT_NE(none, nullptr);
  EXPECT_EQ(Text(none), u"");

  SetStaveName(14, u"Glockenspiel");
  EXPECT_EQ(Text(GetInstrumentAbbreviation(14)), u"Glo.");

  // A name that fills its slot without a terminator is read within the slot (the next slot
  // starts with a letter that would otherwise be read with it).
  std::fill(std::begin(StaveInstrument[5]), std::end(StaveInstrument[5]), u'x');
  SetStaveName(6, u"Violoncello");
  EXPECT_EQ(Text(GetInstrumentAbbreviation(5)), u"xxx.");
  EXPECT_EQ(Text(g_InstrAbbrCache[5].GetCachedName()), std::u16string(size_t(kStaveNameUnits), u'x'));

  for (int bad : {-1, 15, 100}) {
    try {
      GetInstrumentAbbreviation(bad);
      ADD_FAILURE() << "stave " << bad;
    } catch (const CNiffWriterError& e) {
      EXPECT_EQ(e.GetReason(), 0);
    }
  }
}
