// The work arrays of a read and the note and symbol stores: limits, clearing, deletion and the
// stable sorts.
#include <gtest/gtest.h>

#include <cstring>
#include <memory>
#include <vector>

#include "platform/Mem.h"
#include "reading/NoteStore.h"
#include "reading/ReadingArrays.h"
#include "reading/SymbolStore.h"

// Fields of the packed records are compared through unary + (a value, not a reference to a
// field that may lie at an odd address).

namespace {

// The work arrays of one read, freed at the end of the test.
struct Arrays {
  ReadingArrays a;
  Arrays() { EXPECT_TRUE(AllocateReadingArrays(a)); }
  ~Arrays() { FreeReadingArrays(a); }
};

const uint8_t kPlainDescriptor[8] = {69, 0, 0, 0, 0, 0, 0, 0};

TEST(ReadingArraysTest, AllocatedClearedWithTheirSpareRecords) {
  Arrays arrays;
  ReadingArrays& a = arrays.a;
  ASSERT_NE(a.symbols, nullptr);
  ASSERT_NE(a.guitarframes, nullptr);
  EXPECT_EQ(a.nSymbols, 0);
  EXPECT_EQ(a.nNotes, 0);
  // The last spare record of each array exists and is clear.
  EXPECT_EQ(+a.notes[kNotesAllocated - 1].trust, 0);
  EXPECT_EQ(+a.symbols[kSymbolsAllocated - 1].type, 0);
  EXPECT_EQ(+a.texts256[kText256Allocated - 1].kind, 0);
  EXPECT_EQ(kSymbolsAllocated - kSymbolLimit, 16);
  EXPECT_EQ(kNotesAllocated - kNoteLimit, 16);
  EXPECT_EQ(kSlurtiesAllocated, 528);
  EXPECT_EQ(kHairpinsAllocated, 784);
  EXPECT_EQ(kText16Allocated, 1296);
  EXPECT_EQ(kText256Allocated, 272);
  EXPECT_EQ(kGuitarFramesAllocated, 144);
}

int g_allocationsLeft = 0;
std::vector<long> g_sizes;
bool CountedAlloc(void** anchor, long size) {
  g_sizes.push_back(size);
  if (g_allocationsLeft-- <= 0) {
    *anchor = nullptr;
    return false;
  }
  return Mem_Alloc(anchor, size);
}

TEST(ReadingArraysTest, AFailedAllocationFreesThoseAlreadyMade) {
  // The order is symbols, notes, slurs and ties, hairpins, short texts, long texts, guitar frames.
  const long expected[] = {1040L * long(sizeof(symbol)),  4112L * long(sizeof(note)),
                           528L * long(sizeof(slurtie)),  784L * long(sizeof(hairpin)),
                           1296L * long(sizeof(text16)),  272L * long(sizeof(text256)),
                           144L * long(sizeof(guitarframe))};
  for (int fail = 0; fail < 7; ++fail) {
    g_allocationsLeft = fail;
    g_sizes.clear();
    ReadingArrays a;
    EXPECT_FALSE(AllocateReadingArrays(a, CountedAlloc)) << fail;
    EXPECT_EQ(a.symbols, nullptr);
    EXPECT_EQ(a.notes, nullptr);
    EXPECT_EQ(a.guitarframes, nullptr);
    ASSERT_EQ(g_sizes.size(), size_t(fail + 1));
    for (int k = 0; k <= fail; ++k) EXPECT_EQ(g_sizes[size_t(k)], expected[k]) << k;
  }
  g_allocationsLeft = 7;
  ReadingArrays a;
  EXPECT_TRUE(AllocateReadingArrays(a, CountedAlloc));
  FreeReadingArrays(a);
  EXPECT_EQ(a.symbols, nullptr);
}

TEST(ReadingArraysTest, SlursAndHairpinsStopAtTheirLimits) {
  Arrays arrays;
  ReadingArrays& a = arrays.a;
  slurtie s{1, 2, 3, 4, 5, 6};
  int kept = 0;
  for (int i = 0; i < 600; ++i) kept += AddSlurtie(a.slurties, &a.nSlurties, s) ? 1 : 0;
  EXPECT_EQ(kept, 512);
  EXPECT_EQ(a.nSlurties, 512);

  // An engine hairpin is two lines meeting at its closed point.
  ASSERT_TRUE(AddEngineHairpin(a.hairpins, &a.nHairpins, 100, 200, 40, 60, true));
  EXPECT_EQ(a.nHairpins, 2);
  EXPECT_EQ(a.hairpins[0].x0, 100);
  EXPECT_EQ(a.hairpins[0].y0, 50);
  EXPECT_EQ(a.hairpins[0].y1, 40);
  EXPECT_EQ(a.hairpins[1].y0, 50);
  EXPECT_EQ(a.hairpins[1].y1, 60);
  EXPECT_EQ(a.hairpins[1].flags, 0u);
  ASSERT_TRUE(AddEngineHairpin(a.hairpins, &a.nHairpins, 100, 200, 40, 60, false));
  EXPECT_EQ(a.hairpins[2].y0, 40);
  EXPECT_EQ(a.hairpins[3].y0, 60);
  EXPECT_EQ(a.hairpins[3].y1, 50);
  EXPECT_EQ(a.hairpins[3].x1, 200);
  int hairpins = 2;
  while (AddEngineHairpin(a.hairpins, &a.nHairpins, 0, 10, 0, 10, true)) ++hairpins;
  EXPECT_EQ(hairpins, 384);
  EXPECT_EQ(a.nHairpins, 768);
  // With one line of room left a hairpin is not half added.
  a.nHairpins = 767;
  EXPECT_FALSE(AddEngineHairpin(a.hairpins, &a.nHairpins, 0, 10, 0, 10, true));
  EXPECT_EQ(a.nHairpins, 767);
  EXPECT_TRUE(AddHairpinLine(a.hairpins, &a.nHairpins, 0, 0, 1, 1));
  EXPECT_FALSE(AddHairpinLine(a.hairpins, &a.nHairpins, 0, 0, 1, 1));
}

// --- symbols ----------------------------------------------------------------------------------

TEST(SymbolStoreTest, StoresRefusedAt1024) {
  Arrays arrays;
  ReadingArrays& a = arrays.a;
  stave st[1]{};
  st[0].lines = 5;
  for (int i = 0; i < 1024; ++i)
    ASSERT_TRUE(storeSymbol(a.symbols, &a.nSymbols, kPlainDescriptor, i, 16, 4, 0, 95, 93, 91, 5.0f, 100));
  std::memset(static_cast<void*>(&a.symbols[1024]), 0x5A, sizeof(symbol));
  EXPECT_FALSE(storeSymbol(a.symbols, &a.nSymbols, kPlainDescriptor, 0, 16, 4, 0, 95, 93, 91, 5.0f, 100));
  EXPECT_FALSE(storeBarline(a.symbols, &a.nSymbols, 48, 0, 2, 0, 95, 1, 5.0f, st, 0, false));
  EXPECT_FALSE(storeMultirest(a.symbols, &a.nSymbols, 4, 0, 2, 0, 95, 1, 5.0f, st, 0, false));
  EXPECT_EQ(a.nSymbols, 1024);
  EXPECT_EQ(+a.symbols[1024].type, 0x5A5A);  // nothing written past the limit
}

TEST(SymbolStoreTest, TemplateHitDecodedFromItsDescriptor) {
  Arrays arrays;
  ReadingArrays& a = arrays.a;
  a.symbols[0].voice = 77;  // left over from an earlier record: the store clears it
  // Type -3 (0xFD) read as a signed byte; component 2; left edge one eighth in, 2 eighths cut on
  // the right, 1 eighth added; marked; top 3, bottom 11; weight 5, base bonus 0x0A; neighbours.
  const uint8_t d[8] = {0xFD, 0x25, 0x0A, 0x42, 0xB3, 0x5A, 7, 9};
  ASSERT_TRUE(storeSymbol(a.symbols, &a.nSymbols, d, 100, 20, 6, 2, 92, 93, 91, 4.75f, 333));
  const symbol& s = a.symbols[0];
  EXPECT_EQ(+s.type, -3);
  EXPECT_EQ(+s.component, 2);
  EXPECT_EQ(+s.left, 102);                  // 100 + 20 / 8
  EXPECT_EQ(+s.right, 100 + 20 - 5 + 2);    // 2 * 20 / 8 = 5 cut, 1 * 20 / 8 = 2 added
  EXPECT_EQ(+s.marked, 1);
  EXPECT_EQ(+s.top, 3);
  EXPECT_EQ(+s.bottom, 11);
  EXPECT_EQ(+s.weight, 5);
  EXPECT_EQ(+s.baseBonus, 0x0A);
  EXPECT_EQ(+s.leftNeighbours, 7);
  EXPECT_EQ(+s.rightNeighbours, 9);
  EXPECT_EQ(+s.staveInGroup, 2);
  EXPECT_EQ(+s.staveTop, 333);
  EXPECT_EQ(+s.gap, 9);                     // 4.75 * 2 truncated
  EXPECT_EQ(+s.certainty, 92);
  EXPECT_EQ(+s.dodgy, 2);
  EXPECT_EQ(+s.voice, 0);
  EXPECT_EQ(+s.value, 0);
  EXPECT_EQ(+s.nAppend, 0);
  EXPECT_EQ(+s.sameTime, 0);

  // Byte 4 zero: the positions come from the search position.
  ASSERT_TRUE(storeSymbol(a.symbols, &a.nSymbols, kPlainDescriptor, 0, 16, 6, 0, 95, 93, 91, 5.0f, 0));
  EXPECT_EQ(+a.symbols[1].top, 6);
  EXPECT_EQ(+a.symbols[1].bottom, 10);
  EXPECT_EQ(+a.symbols[1].left, 0);
  EXPECT_EQ(+a.symbols[1].right, 16);
}

TEST(SymbolStoreTest, DoubtLevels) {
  struct Case {
    int certainty, expected;
  };
  for (Case c : {Case{91, 5}, Case{92, 2}, Case{93, 0}, Case{95, -5}, Case{100, -17}})
    EXPECT_EQ(templateDodgy(c.certainty, 93, 91), c.expected) << c.certainty;
  EXPECT_EQ(engineDodgy(90), 5);
  EXPECT_EQ(engineDodgy(95), 0);
  EXPECT_EQ(engineDodgy(100), -5);
  // Coinciding bounds do not divide by zero.
  EXPECT_EQ(templateDodgy(90, 93, 93), 15);
}

TEST(SymbolStoreTest, BarlinesAndMultirests) {
  Arrays arrays;
  ReadingArrays& a = arrays.a;
  stave st[2]{};
  st[0].lines = 5;
  st[0].top = 200;
  st[1].lines = 1;
  st[1].kind = kStaveFewLines;
  st[1].top = 400;
  ASSERT_TRUE(storeBarline(a.symbols, &a.nSymbols, 48, 10, 12, 0, 97, 3, 5.0f, st, 0, true));
  ASSERT_TRUE(storeBarline(a.symbols, &a.nSymbols, 55, 20, 26, 1, 97, 3, 5.0f, st, 1, false));
  ASSERT_TRUE(storeBarline(a.symbols, &a.nSymbols, 49, 20, 26, 0, 97, 3, 5.0f, st, 0, false));
  ASSERT_TRUE(storeMultirest(a.symbols, &a.nSymbols, 12, 30, 90, 0, 96, 2, 5.5f, st, 0, true));
  const symbol* s = a.symbols;
  EXPECT_EQ(+s[0].top, 4);
  EXPECT_EQ(+s[0].bottom, 12);  // 2 x 5 + 2
  EXPECT_EQ(+s[0].dodgy, 3);    // single barline: the given doubt level
  EXPECT_EQ(+s[0].marked, 1);
  EXPECT_EQ(+s[0].baseBonus, 7);
  EXPECT_EQ(+s[0].staveTop, 200);
  EXPECT_EQ(+s[0].gap, 10);
  EXPECT_EQ(+s[1].bottom, 12);  // kind 2 always 12
  EXPECT_EQ(+s[1].dodgy, -128);
  EXPECT_EQ(+s[1].staveTop, 400);
  EXPECT_EQ(+s[2].dodgy, -128);
  EXPECT_EQ(+s[3].type, kSymMultirest);
  EXPECT_EQ(+s[3].value, 12);
  EXPECT_EQ(+s[3].top, 6);
  EXPECT_EQ(+s[3].bottom, 10);
  EXPECT_EQ(+s[3].dodgy, 2);
  EXPECT_EQ(+s[3].gap, 11);
  EXPECT_EQ(+s[3].baseBonus, 7);
}

TEST(SymbolStoreTest, RemoveMovesLaterRecordsDown) {
  Arrays arrays;
  ReadingArrays& a = arrays.a;
  for (int i = 0; i < 4; ++i)
    storeSymbol(a.symbols, &a.nSymbols, kPlainDescriptor, i * 10, 8, 4, 0, 95, 93, 91, 5.0f, 0);
  removeSymbol(a.symbols, &a.nSymbols, 1);
  ASSERT_EQ(a.nSymbols, 3);
  EXPECT_EQ(+a.symbols[0].left, 0);
  EXPECT_EQ(+a.symbols[1].left, 20);
  EXPECT_EQ(+a.symbols[2].left, 30);
  removeSymbol(a.symbols, &a.nSymbols, 2);  // the last record: only the count drops
  EXPECT_EQ(a.nSymbols, 2);
  EXPECT_EQ(+a.symbols[2].left, 30);
  removeSymbol(a.symbols, &a.nSymbols, 5);  // no such record
  EXPECT_EQ(a.nSymbols, 2);
}

TEST(SymbolStoreTest, SortsAreStable) {
  Arrays arrays;
  ReadingArrays& a = arrays.a;
  // (staveInGroup, left, certainty as an identity)
  const int rows[][3] = {{1, 50, 1}, {0, 70, 2}, {1, 10, 3}, {0, 70, 4}, {0, 5, 5}, {1, 50, 6}};
  for (auto& r : rows)
    storeSymbol(a.symbols, &a.nSymbols, kPlainDescriptor, r[1], 0, 4, r[0], r[2], 93, 91, 5.0f, 0);
  const int32_t count = a.nSymbols;
  sortSymbols2(a.symbols, &count);
  const int expected2[] = {5, 2, 4, 3, 1, 6};
  for (int k = 0; k < 6; ++k) EXPECT_EQ(+a.symbols[k].certainty, expected2[k]) << k;

  // By left only, from index 2 on; the first two stay where they are.
  sortSymbols(a.symbols, 2, &count);
  const int expected1[] = {5, 2, 3, 1, 6, 4};
  for (int k = 0; k < 6; ++k) EXPECT_EQ(+a.symbols[k].certainty, expected1[k]) << k;

  // Two records with equal left keep their order.
  int32_t two = 2;
  a.symbols[0].left = a.symbols[1].left = 9;
  sortSymbols(a.symbols, 0, &two);
  EXPECT_EQ(+a.symbols[0].certainty, 5);
  // Fewer than two records from first: nothing happens.
  sortSymbols(a.symbols, 5, &count);
  EXPECT_EQ(+a.symbols[5].certainty, 4);
}

// --- notes ------------------------------------------------------------------------------------

TEST(NoteStoreTest, NewNotesAreClearAndStopAt4096) {
  Arrays arrays;
  ReadingArrays& a = arrays.a;
  std::memset(static_cast<void*>(a.notes), 0x33, sizeof(note) * kNotesAllocated);
  for (int i = 0; i < 4096; ++i) ASSERT_NE(newNote(a.notes, &a.nNotes), nullptr) << i;
  EXPECT_EQ(newNote(a.notes, &a.nNotes), nullptr);
  EXPECT_EQ(a.nNotes, 4096);
  const note& n = a.notes[4095];
  EXPECT_EQ(+n.trust, 0);
  EXPECT_EQ(+n.dodgy, 0);
  EXPECT_EQ(+n.value, 0);
  EXPECT_EQ(+n.tabGroup, 0);
  EXPECT_EQ(+a.notes[4096].trust, 0x3333);  // the spare records are untouched
}

TEST(NoteStoreTest, RemoveNoteReturnsTheNewCount) {
  Arrays arrays;
  ReadingArrays& a = arrays.a;
  for (int i = 0; i < 3; ++i) newNote(a.notes, &a.nNotes)->left = int16_t(i + 1);
  EXPECT_EQ(removeNote(a.notes, &a.nNotes, 0), 2);
  EXPECT_EQ(+a.notes[0].left, 2);
  EXPECT_EQ(+a.notes[1].left, 3);
  EXPECT_EQ(removeNote(a.notes, &a.nNotes, 1), 1);  // the last record: only the count drops
  EXPECT_EQ(+a.notes[1].left, 3);
  EXPECT_EQ(removeNote(a.notes, &a.nNotes, 4), 1);
}

TEST(NoteStoreTest, AnEleventhMarkIsRefused) {
  note n{};
  symbol s{};
  appenditure m{};
  for (int i = 0; i < 10; ++i) {
    m.type = int16_t(128 + i);
    ASSERT_TRUE(addAppenditure(n, m));
    ASSERT_TRUE(addAppenditure(s, m));
  }
  EXPECT_FALSE(addAppenditure(n, m));
  EXPECT_FALSE(addAppenditure(s, m));
  EXPECT_EQ(+n.nAppend, 10);
  EXPECT_EQ(+s.nAppend, 10);
  EXPECT_EQ(+n.appenditures[9].type, 137);
  EXPECT_EQ(+n.dodgy, 0);  // the field after the marks is untouched
}

TEST(NoteStoreTest, BetterResult) {
  NoteResult slot{0, 0, 10, 20, 93};  // a head 10 wide
  EXPECT_TRUE(betterResult(94, 5, slot));
  EXPECT_FALSE(betterResult(92, 30, slot));
  EXPECT_TRUE(betterResult(93, 11, slot));
  EXPECT_FALSE(betterResult(93, 10, slot));  // equal certainty and width: the first reading stays
}

}  // namespace
