// The symbol bridge on committed test pages read whole by the engine: the records it makes of
// the engine's clefs, time signatures, rests and barlines against the page's ground truth and
// baseline, its limits at the end of the symbol array, the engine-result switches, and the two
// queries of the engine's objects. Bars of the page's own model are edited in place to give the
// shapes a page does not print. Every page of the baseline is measured by the slow run
// (-DKANTELO_SLOW_PAGE_TESTS=ON, label "slow", which sets KANTELO_BRIDGE_ALL_PAGES); the default
// run takes a few.
#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <climits>
#include <cstdlib>
#include <cstring>
#include <functional>
#include <vector>

#include "Code/Vendrel/mscript.h"
#include "Code/Vendrel/stavequery.h"
#include "reading/EngineView.h"
#include "host/resources/HostResources.h"
#include "platform/Choices.h"
#include "reading/ReadingArrays.h"
#include "reading/StaveGeometry.h"
#include "reading/VendrelBridge.h"
#include "support/GroundTruth.h"
#include "testpages/PageBaseline.h"
#include "training/BridgeFigures.h"
#include "records/ReadingSession.h"

namespace fs = std::filesystem;

namespace {

fs::path Page(const char* key) { return fs::path(KANTELO_TEST_DATA_DIR) / "pages" / (std::string(key) + ".txt"); }

// Reads the page and runs `check` while its model is valid; the bridge has taken every stave.
void WithPage(const char* key, const std::function<void(bridgefigures::BridgeRun&)>& check) {
  groundtruth::PageTruth truth;
  objectpipeline::EnginePage page;
  std::string error;
  ASSERT_TRUE(groundtruth::ReadPageTruth(Page(key), truth, error)) << error;
  ASSERT_TRUE(objectpipeline::LoadTruthPage(Page(key), truth, page, error)) << error;
  bool ran = false;
  const bridgefigures::BridgeRun run = bridgefigures::RunBridge(page, truth.dpi, [&](bridgefigures::BridgeRun& r) {
    ran = true;
    check(r);
  });
  ASSERT_TRUE(run.reading.Read()) << (run.reading.tag ? run.reading.tag : "");
  EXPECT_TRUE(ran);
}

// The first bar of system 0, stave 0 whose closing barline the engine found on the page.
int FirstFoundBarline(int system, int k) {
  for (int b = 0; b < mscript_nofbarsinstave(0, system, k); ++b) {
    bool found = false;
    const MScriptBarline l = mscript_getbarlineatendofbar(0, system, k, b, &found);
    if (found && !l.invented) return b;
  }
  return -1;
}

MScriptBarline& ClosingBarline(int system, int k, int bar) {
  MScriptBar* b = mscript_getbar(0, system, k, bar);
  return b->symbols[b->nofsymbols - 1].barline;
}

// The first bar of stave (system, k) holding a time signature, and that symbol.
MScriptTimeSig* FirstTimeSig(int system, int k, int* bar) {
  for (int b = 0; b < mscript_nofbarsinstave(0, system, k); ++b) {
    MScriptBar* mb = mscript_getbar(0, system, k, b);
    for (int i = 0; i < mb->nofsymbols; ++i)
      if (mb->symbols[i].tag == msym_timesig) {
        *bar = b;
        return &mb->symbols[i].timesig;
      }
  }
  return nullptr;
}

class VendrelBridgeTest : public testing::Test {
 protected:
  void SetUp() override {
    host::SetResourcesFolder(fs::path(KANTELO_SOURCE_DIR) / "Resources");
    keys = readSession.UseVendrelKeysigs;
    percussion = readSession.UseVendrelForPercussionStaves;
    SlightShiftWas = SlightShift;
  }
  void TearDown() override {
    readSession.UseVendrelKeysigs = keys;
    readSession.UseVendrelForPercussionStaves = percussion;
    SlightShift = SlightShiftWas;
    g_EngineView.clear();
  }
  uint8_t keys = 0, percussion = 1;
  int32_t SlightShiftWas = 1;
  // An array of the reading task's size with one record beyond it that nothing may touch.
  std::vector<symbol> array = std::vector<symbol>(kSymbolsAllocated + 1);
  void Fence() { std::memset(static_cast<void*>(&array[kSymbolsAllocated]), 0xA5, sizeof(symbol)); }
  bool FenceIntact() const {
    const auto* p = reinterpret_cast<const unsigned char*>(&array[kSymbolsAllocated]);
    for (size_t i = 0; i < sizeof(symbol); ++i)
      if (p[i] != 0xA5) return false;
    return true;
  }
};

// Every record the bridge made of a page: engine records with positions on the 0 to 15 scale,
// the stave's gap and top line, and certainties 90 to 100 with the matching doubt level.
TEST_F(VendrelBridgeTest, RecordsOfAPageAreEngineRecords) {
  WithPage("05-piano-minuet/05-piano-minuet-p1-300-clean", [](bridgefigures::BridgeRun& run) {
    ASSERT_FALSE(run.symbols.empty());
    for (bool in : run.staveInModel) EXPECT_TRUE(in);
    for (size_t k = 0; k < run.symbols.size(); ++k) {
      const symbol& s = run.symbols[k];
      const int st = run.symbolStave[k];
      SCOPED_TRACE("record " + std::to_string(k) + " type " + std::to_string(s.type));
      EXPECT_EQ(+s.baseBonus, 100);
      EXPECT_EQ(+s.gap, (findstav_spacingforstave(st) + 512) >> 10);
      // A barline is set up before it has columns: its top line is the one at the stave's start.
      const bool barline = s.type >= kSymBarlineFirst && s.type <= kSymBarlineLast;
      EXPECT_EQ(+s.staveTop, findstav_lineposn(st, 0, barline ? 0 : +s.left));
      EXPECT_EQ(+s.staveInGroup, +run.staves[size_t(st)].inSystem);
      EXPECT_LE(0, +s.top);
      EXPECT_LE(+s.top, +s.bottom);
      EXPECT_LE(+s.bottom, 15);
      EXPECT_LT(+s.left, +s.right);
      EXPECT_GE(+s.certainty, 90);
      EXPECT_LE(+s.certainty, 100);
      EXPECT_EQ(+s.dodgy, std::min(5, 95 - +s.certainty));
      EXPECT_EQ(+s.nAppend, 0);
    }
    // The developer tools' listing: a line per stave and per record.
    const std::string text = bridgefigures::Describe(run);
    EXPECT_EQ(size_t(std::count(text.begin(), text.end(), '\n')), run.staves.size() + run.symbols.size());
    // A treble clef reaches above the top line and below the bottom line; a crotchet rest lies
    // within the stave.
    for (const symbol& s : run.symbols) {
      if (s.type == kSymTrebleClef) {
        EXPECT_LE(+s.top, 2);
        EXPECT_GE(+s.bottom, 14);
      }
      if (s.type == 69) {
        EXPECT_GE(+s.top, 4);
        EXPECT_LE(+s.bottom, 12);
      }
    }
  });
}

// Barline codes as the engine's types give them (a repeat as a single barline whose value keeps its
// repeat code), an end repeat widened left over its dots (a stave gap, at least the stave's
// tolerance), a back-to-back repeat also right by the tolerance, and an earlier repeat barline of
// the stave merged into the engine's.
TEST_F(VendrelBridgeTest, BarlineCodesAndRepeatMerging) {
  WithPage("05-piano-minuet/05-piano-minuet-p1-300-clean", [&](bridgefigures::BridgeRun&) {
    const int bar = FirstFoundBarline(0, 0);
    ASSERT_GE(bar, 0);
    MScriptBarline& line = ClosingBarline(0, 0, bar);
    const int l = line.leftimagecol, r = line.rightimagecol;
    SlightShift = 3;
    struct Case {
      unsigned char type;
      int code, repeat;
      bool overDots;
      int right;
    } cases[] = {
        {mbarline_Single, 48, 0, false, r},      {mbarline_Double, 48, 0, false, r},
        {mbarline_ThinThick, 55, 0, false, r},   {mbarline_Rightrepeat, 48, 50, false, r},
        {mbarline_Leftrepeat, 48, 51, true, r},  {mbarline_Backtobackrepeat, 48, 52, true, r + 3},
    };
    for (const Case& c : cases) {
      SCOPED_TRACE(int(c.type));
      line.type = c.type;
      int32_t count = 0;
      Vendrel_AddBarlinesInBarToBigSymbols(0, 0, bar, array.data(), &count, 0, 0);
      ASSERT_EQ(count, 1);
      ASSERT_GT(+array[0].gap, 3);
      EXPECT_EQ(+array[0].type, c.code);
      EXPECT_EQ(+array[0].value, c.repeat);
      EXPECT_EQ(+array[0].left, c.overDots ? l - array[0].gap : l);
      EXPECT_EQ(+array[0].right, c.right);
      EXPECT_EQ(+array[0].top, 4);
      EXPECT_EQ(+array[0].bottom, 12);
      EXPECT_EQ(+array[0].certainty, 100);
      EXPECT_EQ(+array[0].dodgy, -5);
    }
    // An invented barline is not taken.
    line.invented = 1;
    int32_t none = 0;
    Vendrel_AddBarlinesInBarToBigSymbols(0, 0, bar, array.data(), &none, 0, 0);
    EXPECT_EQ(none, 0);
    line.invented = 0;

    // A scanned end-repeat barline holding the engine barline's right edge, beside one of
    // another stave and one that does not hold it.
    line.type = mbarline_Single;
    const auto scanned = [](int type, int left, int right, int slot) {
      symbol s{};
      s.type = int16_t(type);
      s.left = int16_t(left);
      s.right = int16_t(right);
      s.staveInGroup = int16_t(slot);
      return s;
    };
    array[0] = scanned(kSymEndRepeat, r - 1, r + 20, 1);  // another stave
    array[1] = scanned(kSymStartRepeat, r, r + 20, 0);    // right edge not inside (left < x fails)
    array[2] = scanned(kSymEndRepeat, r - 1, r + 20, 0);
    array[3] = scanned(kSymEndRepeat, r - 2, r + 30, 0);  // a later match stays as it is
    int32_t count = 4;
    Vendrel_AddBarlinesInBarToBigSymbols(0, 0, bar, array.data(), &count, 0, 0);
    ASSERT_EQ(count, 5);
    EXPECT_EQ(+array[0].dodgy, 0);
    EXPECT_EQ(+array[1].dodgy, 0);
    EXPECT_EQ(+array[2].dodgy, 100);
    EXPECT_EQ(+array[3].dodgy, 0);
    EXPECT_EQ(+array[4].type, 48);  // took the repeat code, which it keeps as its value
    EXPECT_EQ(+array[4].value, kSymEndRepeat);
    EXPECT_EQ(+array[4].left, std::min(l, r - 1));
    EXPECT_EQ(+array[4].right, r + 20);
  });
}

// Clefs as the engine's shapes give them: the treble, bass and C clefs (named by their line), the
// octave clefs with their octave mark as the stave channel's shift code (1 an 8 below, 2 an 8
// above).
TEST_F(VendrelBridgeTest, ClefCodesAndOctaveMarks) {
  WithPage("05-piano-minuet/05-piano-minuet-p1-300-clean", [&](bridgefigures::BridgeRun&) {
    MScriptBar* first = mscript_getbar(0, 0, 0, 0);
    MScriptClef* clef = nullptr;
    for (int i = 0; i < first->nofsymbols && !clef; ++i)
      if (first->symbols[i].tag == msym_clef) clef = &first->symbols[i].clef;
    ASSERT_NE(clef, nullptr);
    const unsigned char shape = clef->shape;
    const int line = clef->pitchposn;
    const struct {
      unsigned char shape;
      int pitchposn;
      int code, shift;
    } cases[] = {{mclef_Treble, 2, kSymTrebleClef, 0}, {mclef_TrebleDown8, 2, kSymTrebleClef, 1},
                 {mclef_TrebleUp8, 2, kSymTrebleClef, 2}, {mclef_Bass, -2, kSymBassClef, 0},
                 {mclef_BassDown8, -2, kSymBassClef, 1},  {mclef_BassUp8, -2, kSymBassClef, 2},
                 {mclef_Alto, 0, kSymAltoClef, 0},        {mclef_Alto, 4, 3, 0},  // soprano
                 {mclef_Alto, 2, 4, 0},  // mezzo-soprano
                 {mclef_Alto, -2, 6, 0},  // tenor
                 {mclef_Alto, -4, 7, 0},  // baritone
                 {mclef_Alto, 6, kSymAltoClef, 0}, {mclef_Alto, 1, kSymAltoClef, 0}};
    for (const auto& c : cases) {
      SCOPED_TRACE(testing::Message() << int(c.shape) << " at " << c.pitchposn);
      clef->shape = c.shape;
      clef->pitchposn = c.pitchposn;
      int32_t count = 0;
      Vendrel_AddClefsInBarToBigSymbols(0, 0, 0, array.data(), &count, 0, 0);
      ASSERT_EQ(count, 1);
      EXPECT_EQ(+array[0].type, c.code);
      EXPECT_EQ(+array[0].value, c.shift);
    }
    clef->shape = shape;
    clef->pitchposn = line;
  });
}

// An F clef on the middle line is the baritone clef, which reads like a C clef on the top line; one
// on the fourth line, or on the fifth (the sub-bass clef), is read as the bass clef.
TEST_F(VendrelBridgeTest, AnFClefOnTheMiddleLineIsTheBaritoneClef) {
  WithPage("04-clefs/04-clefs-p1-300-clean", [&](bridgefigures::BridgeRun&) {
    // The clef codes of the system's one stave, left to right.
    auto clefs = [&](int system) {
      std::vector<int> codes;
      for (int b = 0; b < mscript_nofbarsinstave(0, system, 0); ++b) {
        int32_t count = 0;
        Vendrel_AddClefsInBarToBigSymbols(system, 0, b, array.data(), &count, 0, 0);
        for (int i = 0; i < count; ++i) codes.push_back(array[size_t(i)].type);
      }
      return codes;
    };
    const int baritone = kSymBassClef - 1;
    // A C clef on the top line, the F clef on the middle line, a treble clef.
    EXPECT_EQ(clefs(3), (std::vector<int>{baritone, baritone, kSymTrebleClef}));
    // A treble clef, the F clef on the top line, a treble clef.
    EXPECT_EQ(clefs(4), (std::vector<int>{kSymTrebleClef, kSymBassClef, kSymTrebleClef}));
    // A treble clef, the F clef on the fourth line, a C clef.
    EXPECT_EQ(clefs(0), (std::vector<int>{kSymTrebleClef, kSymBassClef, 3}));
  });
}

// Time signatures: the common and cut time signs as one record, any other as its digits, upper
// number on positions 4 to 8, lower on 8 to 12, all with the time signature's box.
TEST_F(VendrelBridgeTest, TimeSignatureSignsAndDigits) {
  WithPage("05-piano-minuet/05-piano-minuet-p1-300-clean", [&](bridgefigures::BridgeRun&) {
    int bar = -1;
    MScriptTimeSig* t = FirstTimeSig(0, 0, &bar);
    ASSERT_NE(t, nullptr);
    const geombox box = mscript_getbboxfrommoi(t->moi.type, t->moi.index);
    struct Case {
      unsigned char alpha;
      int top, bottom;
      std::vector<std::array<int, 3>> records;  // code, top, bottom
    } cases[] = {
        {1, 4, 4, {{42, 6, 10}}},
        {1, 2, 2, {{43, 6, 10}}},
        {0, 4, 4, {{36, 4, 8}, {36, 8, 12}}},
        {1, 3, 4, {{35, 4, 8}, {36, 8, 12}}},
        {0, 12, 8, {{33, 4, 8}, {34, 4, 8}, {40, 8, 12}}},
        {0, 10, 16, {{33, 4, 8}, {32, 4, 8}, {33, 8, 12}, {38, 8, 12}}},
    };
    for (const Case& c : cases) {
      SCOPED_TRACE(std::to_string(c.top) + "/" + std::to_string(c.bottom));
      t->showasalpha = c.alpha;
      t->top = c.top;
      t->bottom = c.bottom;
      int32_t count = 0;
      Vendrel_AddTimesigsInBarToBigSymbols(0, 0, bar, array.data(), &count, 0, 0);
      ASSERT_EQ(count, int(c.records.size()));
      for (int k = 0; k < count; ++k) {
        EXPECT_EQ(+array[size_t(k)].type, c.records[size_t(k)][0]);
        EXPECT_EQ(+array[size_t(k)].top, c.records[size_t(k)][1]);
        EXPECT_EQ(+array[size_t(k)].bottom, c.records[size_t(k)][2]);
        EXPECT_EQ(+array[size_t(k)].left, box.left);
        EXPECT_EQ(+array[size_t(k)].right, box.right);
      }
    }
  });
}

// The adders at the end of the array: clefs, rests and barlines stop at 1024 records; a time
// signature started below 1024 runs on into the spare records but never past the array.
TEST_F(VendrelBridgeTest, AddersKeepWithinTheArray) {
  WithPage("05-piano-minuet/05-piano-minuet-p1-300-clean", [&](bridgefigures::BridgeRun&) {
    int bar = -1;
    MScriptTimeSig* t = FirstTimeSig(0, 0, &bar);
    ASSERT_NE(t, nullptr);
    t->showasalpha = 0;
    t->top = 2147483647;  // 10 digits over 8: more than the spare records hold
    t->bottom = 99999999;
    ASSERT_GE(FirstFoundBarline(0, 0), 0);
    int clefs = 0;
    mscript_getclefsinbar(0, 0, 0, 0, &clefs);
    ASSERT_GE(clefs, 1);
    struct Case {
      const char* what;
      void (*add)(int, int, int, symbol*, int32_t*, int, int);
      int bar;
      int before, after;
    } cases[] = {
        {"time below the limit", Vendrel_AddTimesigsInBarToBigSymbols, bar, 1000, 1018},
        {"time into the spare records", Vendrel_AddTimesigsInBarToBigSymbols, bar, 1020, 1038},
        {"time past the spare records", Vendrel_AddTimesigsInBarToBigSymbols, bar, 1023, 1040},
        {"time at the limit", Vendrel_AddTimesigsInBarToBigSymbols, bar, 1024, 1024},
        {"barline below the limit", Vendrel_AddBarlinesInBarToBigSymbols, FirstFoundBarline(0, 0), 1023, 1024},
        {"barline at the limit", Vendrel_AddBarlinesInBarToBigSymbols, FirstFoundBarline(0, 0), 1024, 1024},
        {"clef at the limit", Vendrel_AddClefsInBarToBigSymbols, 0, 1024, 1024},
        {"clef below it", Vendrel_AddClefsInBarToBigSymbols, 0, 1023, 1024},
    };
    for (const Case& c : cases) {
      SCOPED_TRACE(c.what);
      Fence();
      int32_t count = c.before;
      c.add(0, 0, c.bar, array.data(), &count, 0, 0);
      EXPECT_EQ(count, c.after);
      EXPECT_TRUE(FenceIntact());
    }
  });
}

// Key signatures only with the switch; clefs, times and rests on normal staves, on staves of one
// to three lines only with the percussion switch, never on tablature; barlines on every kind; a
// stave the model lacks gets nothing.
TEST_F(VendrelBridgeTest, SwitchesAndStaveKinds) {
  WithPage("10-orchestra/10-orchestra-p1-300-clean", [&](bridgefigures::BridgeRun& run) {
    std::vector<stave> staves = run.staves;
    // A stave with a time signature and a rest.
    int i = -1;
    for (int c = 0; c < int(staves.size()) && i < 0; ++c) {
      bool time = false, rest = false;
      for (size_t k = 0; k < run.symbols.size(); ++k) {
        if (run.symbolStave[k] != c) continue;
        time = time || (run.symbols[k].type >= 32 && run.symbols[k].type <= 43);
        rest = rest || (run.symbols[k].type >= 67 && run.symbols[k].type <= 72);
      }
      if (time && rest) i = c;
    }
    ASSERT_GE(i, 0);
    const auto codes = [&](uint16_t kind) {
      staves[size_t(i)].kind = kind;
      int32_t count = 0;
      EXPECT_TRUE(Vendrel_FindBigSymbols(staves.data(), staves[size_t(i)].inSystem, array.data(), &count, 0, i));
      std::vector<int> kinds;  // 1 clef, 2 key, 3 time, 4 rest, 5 barline
      for (int k = 0; k < count; ++k) {
        const int t = array[size_t(k)].type;
        kinds.push_back(t >= 1 && t <= 11 ? 1 : t == 16 || t == 17 ? 2 : t >= 32 && t <= 43 ? 3
                        : t >= 48 && t <= 57 ? 5 : 4);
      }
      std::sort(kinds.begin(), kinds.end());
      kinds.erase(std::unique(kinds.begin(), kinds.end()), kinds.end());
      return kinds;
    };
    readSession.UseVendrelKeysigs = 0;
    readSession.UseVendrelForPercussionStaves = 1;
    EXPECT_EQ(codes(kStaveNormal), (std::vector<int>{1, 3, 4, 5}));
    EXPECT_EQ(codes(kStaveFewLines), (std::vector<int>{1, 3, 4, 5}));
    EXPECT_EQ(codes(kStaveTablature), (std::vector<int>{5}));
    readSession.UseVendrelForPercussionStaves = 0;
    EXPECT_EQ(codes(kStaveFewLines), (std::vector<int>{5}));
    readSession.UseVendrelKeysigs = 1;
    EXPECT_EQ(codes(kStaveNormal), (std::vector<int>{1, 2, 3, 4, 5}));
    // The key signature of the page's first bar: sharps as 17, flats as 16, with their number.
    int keys = 0;
    const MScriptKeySig* key = mscript_getkeysigsinbar(0, 0, 0, 0, &keys);
    ASSERT_EQ(keys, 1);
    const int want = key[0].key;
    ASSERT_NE(want, 0);
    for (int sign : {1, -1}) {
      // The key above is the engine's copy; the bar itself is edited.
      MScriptBar* bar0 = mscript_getbar(0, 0, 0, 0);
      for (int k = 0; k < bar0->nofsymbols; ++k)
        if (bar0->symbols[k].tag == msym_keysig) bar0->symbols[k].keysig.key = sign * std::abs(want);
      int32_t count = 0;
      Vendrel_AddKeysigsInBarToBigSymbols(0, 0, 0, array.data(), &count, 0, 0);
      ASSERT_EQ(count, 1);
      EXPECT_EQ(+array[0].type, sign > 0 ? kSymKeySharps : kSymKeyFlats);
      EXPECT_EQ(+array[0].value, std::abs(want));
    }

    int32_t none = 0;
    staves[0].system = 99;
    EXPECT_FALSE(Vendrel_FindBigSymbols(staves.data(), 0, array.data(), &none, 0, 0));
    staves[0].system = 0;
    EXPECT_FALSE(Vendrel_FindBigSymbols(staves.data(), mscript_nofstavesinsystem(0, 0), array.data(), &none, 0, 0));
    EXPECT_EQ(none, 0);
  });
}

// A record set up without an engine object: the stave's gap, top line and base bonus only.
TEST_F(VendrelBridgeTest, SetUpWithoutAnObject) {
  WithPage("05-piano-minuet/05-piano-minuet-p1-300-clean", [&](bridgefigures::BridgeRun&) {
    std::memset(static_cast<void*>(&array[3]), 0x5A, sizeof(symbol));
    const int32_t count = 3;
    Vendrel_SetUpBigSymbol(array.data(), &count, nullptr, 2, 1);
    symbol expected{};
    expected.staveInGroup = 2;
    expected.baseBonus = 100;
    expected.gap = int16_t((findstav_spacingforstave(1) + 512) >> 10);
    expected.staveTop = int16_t(findstav_lineposn(1, 0, 0));
    EXPECT_EQ(std::memcmp(&array[3], &expected, sizeof(symbol)), 0);
  });
}

// Articulations of an engine chord attached to a symbol, one per call in the chord's order, up
// to ten and only for the engine's mark types.
TEST_F(VendrelBridgeTest, ArticulationsOfAChordAttachToASymbol) {
  WithPage("05-piano-minuet/05-piano-minuet-p1-300-clean", [&](bridgefigures::BridgeRun& run) {
    const MScriptChord* with = nullptr;
    const MScriptChord* without = nullptr;
    for (int y = 0; y < mscript_nofsystems(0) && !with; ++y)
      for (int k = 0; k < mscript_nofstavesinsystem(0, y) && !with; ++k)
        for (int b = 0; b < mscript_nofbarsinstave(0, y, k) && !with; ++b) {
          const MScriptBar* bar = mscript_getbar(0, y, k, b);
          for (int i = 0; i < bar->nofsymbols; ++i) {
            if (bar->symbols[i].tag != msym_chord) continue;
            const MScriptChord& c = bar->symbols[i].chord;
            if (c.nofexpressions > 0 && !with) with = &c;
            if (c.nofexpressions == 0 && !without) without = &c;
          }
        }
    ASSERT_NE(with, nullptr) << "no articulation on the page";
    ASSERT_NE(without, nullptr);
    (void)run;
    symbol& s = array[0];
    s = symbol{};
    s.staveInGroup = 1;
    EXPECT_FALSE(addVendrelAppenditureToSymbol(143, array.data(), 0, with));
    EXPECT_FALSE(addVendrelAppenditureToSymbol(160, array.data(), 0, with));
    EXPECT_FALSE(addVendrelAppenditureToSymbol(150, array.data(), 0, without));
    EXPECT_EQ(+s.nAppend, 0);
    ASSERT_TRUE(addVendrelAppenditureToSymbol(150, array.data(), 0, with));
    ASSERT_EQ(+s.nAppend, 1);
    const geombox box = mscript_getbboxfrommoi(with->expressions[0].type, with->expressions[0].index);
    const appenditure& a = s.appenditures[0];
    EXPECT_EQ(+a.left, box.left);
    EXPECT_EQ(+a.right, box.right);
    EXPECT_EQ(+a.top, box.top);
    EXPECT_EQ(+a.bottom, box.bottom);
    EXPECT_EQ(+a.type, 150);
    EXPECT_EQ(+a.staveInGroup, 1);
    EXPECT_EQ(+a.source, 100);
    EXPECT_EQ(+a.link, 0);
    EXPECT_LE(+a.dodgy, 5);
    EXPECT_GE(+a.dodgy, -5);
    // The next call takes the chord's next articulation, which this chord may not have.
    EXPECT_EQ(addVendrelAppenditureToSymbol(151, array.data(), 0, with), with->nofexpressions > 1);
    s.nAppend = kMaxAppenditures;
    EXPECT_FALSE(addVendrelAppenditureToSymbol(150, array.data(), 0, with));
  });
}

// The hit test finds every engine notehead, stem and barline of a page, each with the other
// kinds skipped; a barline whatever the rows; and nothing in the empty paper between the printed
// objects of a stave. The barline query agrees.
TEST_F(VendrelBridgeTest, HitTestsFindEveryEngineObjectAndNothingOnEmptyPaper) {
  for (const char* key : {"05-piano-minuet/05-piano-minuet-p1-300-clean", "09-string-trio/09-string-trio-p1-300-clean"}) {
    SCOPED_TRACE(key);
    groundtruth::PageTruth truth;
    std::string error;
    ASSERT_TRUE(groundtruth::ReadPageTruth(Page(key), truth, error)) << error;
    WithPage(key, [&](bridgefigures::BridgeRun& run) {
      engineview_fillfrommodel();
      const std::vector<stave>& st = run.staves;
      const int n = int(st.size());
      constexpr uint32_t kAll = 0x3FFF;
      constexpr uint32_t kHeads = kAll & ~0x001u, kStems = kAll & ~0x800u, kBarlines = kAll & ~0x010u;
      int heads = 0, stems = 0, barlines = 0;
      int page = 0;
      for (int y = 0; y < mscript_nofsystems(0); ++y)
        for (int k = 0; k < mscript_nofstavesinsystem(0, y); ++k, ++page) {
          for (int b = 0; b < mscript_nofbarsinstave(0, y, k); ++b) {
            const MScriptBar* bar = mscript_getbar(0, y, k, b);
            for (int i = 0; i < bar->nofsymbols; ++i) {
              const MScriptSymbol& sym = bar->symbols[i];
              if (sym.tag == msym_barline && !sym.barline.invented) {
                const int l = sym.barline.leftimagecol, r = sym.barline.rightimagecol;
                EXPECT_GE(Vendrel_RectWithinVendrelObject(st.data(), n, page, l - 1, -5000, l, -4990, kBarlines, 0), l);
                EXPECT_TRUE(Vendrel_RectWithinVendrelBarline(st.data(), n, page, l, r));
                ++barlines;
              }
              if (sym.tag != msym_chord) continue;
              const MScriptChord& c = sym.chord;
              bool placed = false;  // a chord whose notes all lie on a neighbour belongs to it
              for (int j = 0; j < c.nofnotes; ++j) placed = placed || c.notes[j].staveoffset == 0;
              if (!placed) continue;
              const int sx = std::min(c.stemtop.c, c.stembottom.c), sy = std::min(c.stemtop.r, c.stembottom.r);
              EXPECT_GE(Vendrel_RectWithinVendrelObject(st.data(), n, page, sx - 1, sy, sx, sy + 1, kStems, 0), sx);
              ++stems;
              for (int j = 0; j < c.nofnotes; ++j) {
                if (c.notes[j].shape >= mshape_BreveRest || c.notes[j].staveoffset != 0) continue;
                const geombox h = mscript_getbboxfrommoi(c.notes[j].head.type, c.notes[j].head.index);
                if (h.left == INT_MIN) continue;
                const int cx = (h.left + h.right) / 2, cy = (h.top + h.bottom) / 2;
                EXPECT_GT(Vendrel_RectWithinVendrelObject(st.data(), n, page, cx, cy, cx, cy, kHeads, 0), cx);
                ++heads;
              }
            }
          }
        }
      EXPECT_GT(heads, 50);
      EXPECT_GT(stems, 50);
      EXPECT_GT(barlines, 10);

      // Empty paper: on each stave's rows, the middle of every gap of at least two spacings
      // between the printed objects that reach those rows.
      objectpipeline::Found rows;
      rows.staves = run.staveRows;
      const std::vector<int> engineOf = objectpipeline::EngineStaveOf(truth, rows);
      int empty = 0;
      for (size_t t = 0; t < truth.staves.size(); ++t) {
        const int e = engineOf[t];
        if (e < 0) continue;
        const double gap = truth.staves[t].spacing;
        const double top = truth.staves[t].lines.front().y0 - 3 * gap, bottom = truth.staves[t].lines.back().y0 + 3 * gap;
        std::vector<std::pair<double, double>> ink;
        const auto reach = [&](const groundtruth::Box& b) {
          if (b.y1 >= top && b.y0 <= bottom) ink.push_back({b.x0, b.x1});
        };
        for (const groundtruth::Symbol& s : truth.symbols) reach(s.box);
        for (const groundtruth::Barline& b : truth.bars) reach(b.box);
        std::sort(ink.begin(), ink.end());
        double end = st[size_t(e)].left;
        for (const auto& [x0, x1] : ink) {
          if (x0 - end >= 2 * gap && x0 <= st[size_t(e)].right) {
            const int mid = int((x0 + end) / 2);
            EXPECT_EQ(Vendrel_RectWithinVendrelObject(st.data(), n, e, mid - 2, int(top), mid + 2, int(bottom), 0, 0), -1)
                << "stave " << e << " x " << mid;
            EXPECT_FALSE(Vendrel_RectWithinVendrelBarline(st.data(), n, e, mid - 2, mid + 2));
            ++empty;
          }
          end = std::max(end, x1);
        }
      }
      EXPECT_GT(empty, 10);
    });
  }
}

TEST_F(VendrelBridgeTest, BarlineQueryOfAStaveMissingFromTheModel) {
  WithPage("05-piano-minuet/05-piano-minuet-p1-300-clean", [&](bridgefigures::BridgeRun& run) {
    std::vector<stave> st = run.staves;
    const int bar = FirstFoundBarline(0, 0);
    ASSERT_GE(bar, 0);
    const MScriptBarline& l = ClosingBarline(0, 0, bar);
    EXPECT_TRUE(Vendrel_RectWithinVendrelBarline(st.data(), int(st.size()), 0, l.leftimagecol, l.leftimagecol));
    st[0].system = 99;
    EXPECT_FALSE(Vendrel_RectWithinVendrelBarline(st.data(), int(st.size()), 0, l.leftimagecol, l.leftimagecol));
    EXPECT_FALSE(Vendrel_RectWithinVendrelBarline(st.data(), int(st.size()), -1, 0, 30000));
    EXPECT_FALSE(Vendrel_RectWithinVendrelBarline(st.data(), int(st.size()), int(st.size()), 0, 30000));
  });
}

// The bridge's figures of a page against the committed baseline.
class VendrelBridgePageTest : public testing::TestWithParam<fs::path> {
 protected:
  void SetUp() override { host::SetResourcesFolder(fs::path(KANTELO_SOURCE_DIR) / "Resources"); }
};

TEST_P(VendrelBridgePageTest, FiguresHoldTheBaseline) { pagebaseline::ExpectNoDrop(GetParam(), "bridge"); }

INSTANTIATE_TEST_SUITE_P(FewPages, VendrelBridgePageTest,
                         testing::Values(Page("05-piano-minuet/05-piano-minuet-p1-300-clean"),
                                         Page("09-string-trio/09-string-trio-p1-300-clean"),
                                         Page("10-orchestra/10-orchestra-p1-300-clean")),
                         [](const testing::TestParamInfo<fs::path>& info) { return pagebaseline::TestName(info.param); });
// Every page, when KANTELO_BRIDGE_ALL_PAGES is set: the slow page tests set it.
std::vector<fs::path> AllPages() {
  return std::getenv("KANTELO_BRIDGE_ALL_PAGES") ? groundtruth::PageTruthFiles() : std::vector<fs::path>{};
}
INSTANTIATE_TEST_SUITE_P(AllPages, VendrelBridgePageTest, testing::ValuesIn(AllPages()),
                         [](const testing::TestParamInfo<fs::path>& info) { return pagebaseline::TestName(info.param); });

}  // namespace
