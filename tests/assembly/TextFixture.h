// Test support of the text classification suites: a page of staves, heads and symbols with texts
// placed on it by hand, at 300 dpi on a page 2400 pixels wide, with every text type read.
#pragma once
#include <algorithm>
#include <string>

#include "AssemblyHarness.h"
#include "assembly/TextTypes.h"

namespace texttest {

// Keeps just the low byte of each unit, so it suits failure messages in ASCII and not comparisons
// of texts.
inline std::string narrow(const std::u16string& s) { return std::string(s.begin(), s.end()); }

// Tests append texts to the page and hold references to the records, then run one classifier
// through run() or the whole page through classify() and read the results back from those records.
// Setting page.nTexts16 to 0 makes the next shortText() reuse slot 0, so older references then
// show the new text.
class TextTypesTest : public asmtest::AssemblyTest {
 protected:
  readfix::Page page;
  void SetUp() override {
    AssemblyTest::SetUp();
    // Page numbers in the right half are measured from this width: a right edge at 2300 gives 100.
    readScan.imageInfo.width = 2400;
    for (uint8_t& o : readSession.ReadTextType) o = 1;
  }
  void TearDown() override {
    readScan.imageInfo.width = 0;
    AssemblyTest::TearDown();
  }
  text16& shortText(const std::u16string& s, int left, int top, int right, int bottom, int kind = 0,
                    bool engine = false) {
    text16& t = page.texts16[page.nTexts16++];
    t = {};
    // A text that fills the record has no closing zero, which is why str() stops at kText16Units
    // as well.
    std::copy(s.begin(), s.begin() + std::min<size_t>(s.size(), kText16Units), t.text);
    t.left = int16_t(left), t.top = int16_t(top), t.right = int16_t(right), t.bottom = int16_t(bottom);
    t.anchorY = int16_t(bottom);
    t.kind = uint16_t(kind);
    t.flags = engine ? kTextSkipTitle : 0;
    return t;
  }
  text256& longText(const std::u16string& s, int left, int top, int right, int bottom, int kind = 0) {
    text256& t = page.texts256[page.nTexts256++];
    t = {};
    std::copy(s.begin(), s.end(), t.text);
    t.left = int16_t(left), t.top = int16_t(top), t.right = int16_t(right), t.bottom = int16_t(bottom);
    t.anchorY = int16_t(bottom);
    t.kind = uint16_t(kind);
    return t;
  }
  int index(const text16& t) const { return int(&t - page.texts16.data()); }
  // Long texts count on from kLongTextIndex, so one int names a record of either array.
  int index(const text256& t) const { return kLongTextIndex + int(&t - page.texts256.data()); }
  TextPass pass(int first = 0, bool last = true) {
    TextPass p;
    p.staves = page.staves.data();
    p.count = page.nStaves;
    p.notes = page.notes.data();
    // Head and symbol counts go by address, so removals reach the page; text counts are copies, so
    // add texts before building a pass.
    p.nNotes = &page.nNotes;
    p.symbols = page.symbols.data();
    p.nSymbols = &page.nSymbols;
    p.slurs = page.slurs.data();
    p.nSlurs = page.nSlurs;
    p.hairpins = page.hairpins.data();
    p.nHairpins = page.nHairpins;
    p.shortTexts = page.texts16.data();
    p.nShort = page.nTexts16;
    p.longTexts = page.texts256.data();
    p.nLong = page.nTexts256;
    p.first = first;
    p.lastSystem = last;
    return p;
  }
  template <class F>
  bool run(F f, const text16& t, int first = 0, bool last = true) {
    TextPass p = pass(first, last);
    return f(p, index(t));
  }
  bool classify(int first) {
    return findTextTypes(page.texts16.data(), &page.nTexts16, page.texts256.data(), &page.nTexts256,
                         page.staves.data(), page.nStaves, page.notes.data(), &page.nNotes, first,
                         page.symbols.data(), &page.nSymbols, page.slurs.data(), &page.nSlurs,
                         page.hairpins.data(), &page.nHairpins);
  }
  static std::u16string str(const text16& t) {
    return std::u16string(t.text, std::find(t.text, t.text + kText16Units, u'\0'));
  }
  // Resetting nAppend leaves old entries in place, so the count decides and -1 means no mark.
  static int markOf(const note& n, int i = 0) { return i < n.nAppend ? n.appenditures[i].type : -1; }
};

}  // namespace texttest
