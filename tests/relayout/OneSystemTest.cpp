// One system of each committed test piece, written as a perfectly read score would leave its
// channels, decoded (every stave in groups of at most five, with the first voice alone and with
// the first two) and laid out again as the first system of a new landscape A4 page at the
// standard stave height and stretch: the builders' records go through score assembly's
// conversion (same-time flags, then the internal format with the converted-format switch on, then
// the page's slur and tie timing) into the temporary channels of the new page. The new line holds
// the whole old first system, and its bars must hold the same clefs, keys, time signatures, barlines, notes,
// rests, ties, slurs, tuplets, texts, fingerings, chord diagrams, pedals, ornaments and hairpins
// as the old channel's first system, each compared by bar, voice, place among the voice's values
// in the bar, kind and value or pitch; never by position.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <map>
#include <memory>
#include <set>
#include <string>
#include <vector>

#include "assembly/PageFinish.h"
#include "document/ScoreMemory.h"
#include "document/StaveChannel.h"
#include "export/pieces/PieceScore.h"
#include "platform/Choices.h"
#include "records/PageRecord.h"
#include "records/ReadingGlobals.h"
#include "records/ReadingSession.h"
#include "reading/ReadingArrays.h"
#include "records/ScoreDocument.h"
#include "relayout/Decode.h"
#include "relayout/Driver.h"
#include "relayout/KnownDifferences.h"
#include "relayout/PageOutput.h"
#include "relayout/RelayoutState.h"
#include "relayout/Transposition.h"
#include "support/AlertRecorder.h"
#include "support/GroundTruth.h"
#include "support/GroundTruthChannels.h"
#include "support/TestEnv.h"

namespace {

namespace fs = std::filesystem;

std::string Hex(const uint8_t* p, int32_t n) {
  static const char* digits = "0123456789abcdef";
  std::string s;
  for (int32_t i = 0; i < n; ++i) {
    s += digits[p[i] >> 4];
    s += digits[p[i] & 15];
  }
  return s;
}

// The object kinds compared, in the order they are reported.
const char* const kKinds[] = {"clefs", "keys",   "times",  "barlines",  "notes",          "rests",  "ties",     "slurs",
                              "tuplets", "texts", "fingerings", "chord diagrams", "pedals", "ornaments", "hairpins"};

// The objects of one system of a stave channel, per kind, each "bar/voice/place: what". A value's
// place counts the voice's notes and rests from the bar's start; a group goes with the value
// after it, a text with the value before it (the stave-wide objects go with the bar alone). A
// chord's heads are compared in line order, and barline kind 7 (the final barline as assembly
// writes it) as kind 5.
struct SystemObjects {
  std::map<std::string, std::vector<std::string>> kinds;
  int bars = 0;  // barlines closing a bar
};

// Reads the objects from `bytes` up to the end of its first system, or up to and including the
// barline closing bar `barLimit` (when not negative). Voices above maxVoice are left out, as are
// hidden rests and hidden signature placeholders.
SystemObjects ReadSystem(const uint8_t* bytes, int32_t length, uint8_t version, int barLimit, int maxVoice) {
  SystemObjects out;
  for (const char* k : kKinds) out.kinds[k];
  int bar = 0;
  int place[4] = {};
  std::string lastValue;  // tag of the bar's last note or rest of voices 0 and 1, "" when none
  bool leftOut = false;   // the last note or rest was of voice 2 or 3
  // Texts met before the bar's first note or rest: they go with it (or with the bar when it has
  // none), as the decoder hands them to the value that follows.
  std::vector<std::pair<std::string, std::string>> waiting;  // kind, what
  // A hairpin belongs to the note or rest after it, across a barline too (the decoder hands it
  // on; the re-layout writes it in front of that value).
  std::vector<std::string> hairpins;
  // Clefs wait for the next note or rest: a clef change drawn before a barline governs the bar
  // after it. One that governs no value read is left out.
  std::vector<std::string> clefs;
  auto tag = [&](int voice, int at) {
    return "b" + std::to_string(bar) + "/v" + std::to_string(voice) + "/#" + std::to_string(at) + ": ";
  };
  auto barTag = [&]() { return "b" + std::to_string(bar) + ": "; };
  int restBars = 0;  // further bars the bar's multi-bar rests take
  auto flush = [&](const std::string& to) {
    for (const auto& [kind, what] : waiting) out.kinds[kind].push_back(to + what);
    waiting.clear();
  };
  auto placeClefs = [&] {
    for (const std::string& c : clefs) out.kinds["clefs"].push_back(barTag() + c);
    clefs.clear();
  };
  auto value = [&](int voice) {
    placeClefs();
    lastValue = tag(voice, place[voice]);
    leftOut = false;
    flush(lastValue);
    for (const std::string& h : hairpins) out.kinds["hairpins"].push_back(lastValue + h);
    hairpins.clear();
    ++place[voice];
  };
  for (int32_t at = 0; at < length;) {
    const uint8_t* o = bytes + at;
    if (o[0] == kEndOfSystem || o[0] == kEndOfPage || o[0] == kEndOfData) break;
    const int32_t n = objectLengthWithin(o, length - at, version);
    if (n <= 0) break;
    at += n;
    const int cls = objectClass(o[0]);
    switch (cls) {
      case kClassBarline:
        // A multi-bar rest stands for its bars and the single barlines between them.
        if (objectSubtype(o[0]) <= 8) {
          for (; restBars > 0; --restBars) {
            out.kinds["barlines"].push_back(barTag() + "0");
            flush(barTag());
            ++bar;
            ++out.bars;
            if (barLimit >= 0 && bar >= barLimit) return out;
          }
        }
        // Score assembly writes a final barline as kind 7, which is read as kind 5.
        out.kinds["barlines"].push_back(barTag() + std::to_string(objectSubtype(o[0]) == 7 ? 5 : objectSubtype(o[0])));
        if (objectSubtype(o[0]) <= 8) {
          flush(barTag());
          ++bar;
          ++out.bars;
          std::fill(std::begin(place), std::end(place), 0);
          lastValue.clear();
          leftOut = false;
          if (barLimit >= 0 && bar >= barLimit) return out;
        }
        break;
      case kClassClef:
        clefs.push_back(std::to_string(clefCode(o)) + "/" + std::to_string(clefOctaveShift(o)));
        break;
      case kClassKeySig:
        if (o[0] & 0x80) break;
        out.kinds["keys"].push_back(barTag() + std::to_string(keySignatureValue(o[0])));
        break;
      case kClassTimeSig:
        if (timeSigDeleted(o)) break;
        out.kinds["times"].push_back(barTag() + std::to_string(timeSigNumerator(o)) + "/" +
                                     std::to_string(timeSigDenominator(o)) + (timeSigSymbol(o) ? " symbol" : "") +
                                     (timeSigInvisible(o) ? " hidden" : ""));
        break;
      case kClassNote: {
        const int voice = noteVoice(o);
        if (voice > maxVoice) {
          leftOut = true;
          placeClefs();
          break;
        }
        // A chord's heads in line order.
        std::vector<uint8_t> heads(o + 5, o + n);
        std::sort(heads.begin(), heads.end());
        out.kinds["notes"].push_back(tag(voice, place[voice]) + std::to_string(noteBeatCode(o)) + "." +
                                     std::to_string(noteDots(o)) + (noteArrhythmic(o) ? " grace" : "") + " heads " +
                                     Hex(heads.data(), int32_t(heads.size())) + " mark " +
                                     std::to_string(noteMark(o)) + " art " + std::to_string(o[3] & 0x7F) + " cross " +
                                     std::to_string(noteCrossStave(o)));
        value(voice);
        break;
      }
      case kClassRest: {
        const int voice = restVoice(o);
        if (voice > maxVoice) {
          leftOut = true;
          placeClefs();
          break;
        }
        if (!restIsMultirest(o) && restHidden(o)) break;
        // A rest of one whole bar is written either as a whole rest or as a multi-bar rest of
        // one bar (which holds no fermata): both are the bar's rest; a multi-bar rest is as many
        // bar rests.
        const bool barRest = restIsMultirest(o) ? multirestBars(o) == 1 : restBeatCode(o) == 7 && restDots(o) == 0;
        if (barRest)
          out.kinds["rests"].push_back(tag(voice, place[voice]) + "bar rest fermata " +
                                       std::to_string(restIsMultirest(o) ? 0 : restFermata(o)));
        else if (restIsMultirest(o)) {
          const int bars = multirestBars(o);
          out.kinds["rests"].push_back(tag(voice, place[voice]) + "bar rest fermata 0");
          for (int k = 1; k < bars; ++k)
            out.kinds["rests"].push_back("b" + std::to_string(bar + k) + "/v" + std::to_string(voice) + "/#0: bar rest fermata 0");
          restBars = std::max(restBars, bars - 1);
        }
        else
          out.kinds["rests"].push_back(tag(voice, place[voice]) + std::to_string(restBeatCode(o)) + "." +
                                       std::to_string(restDots(o)) + " fermata " + std::to_string(restFermata(o)));
        value(voice);
        break;
      }
      case kClassGroup: {
        const int voice = groupVoice(o);
        if (voice > maxVoice) break;
        const std::string t = tag(voice, place[voice]);
        switch (groupKind(o)) {
          case kGroupTuplet:
            out.kinds["tuplets"].push_back(t + std::to_string(tupletNotes(o)) + " in unit " +
                                           std::to_string(tupletUnit(o)) + " over " + std::to_string(groupTime(o)));
            break;
          case kGroupSlur:
          case kGroupSlurNotTie:
            out.kinds["slurs"].push_back(t + "over " + std::to_string(groupTime(o)));
            break;
          case kGroupTie:
            out.kinds["ties"].push_back(t + "tie " + std::to_string(groupTime(o)));
            break;
          case kGroupPedal:
            out.kinds["pedals"].push_back(t + std::to_string(o[3]));
            break;
          case kGroupOrnament:
            out.kinds["ornaments"].push_back(t + std::to_string(o[3]));
            break;
          default:
            break;
        }
        break;
      }
      case kClassText: {
        const int sub = objectSubtype(o[0]);
        if (AbsoluteText(sub) || sub == kTextStaffPosition || leftOut) break;
        const int32_t h = textHeaderSize(version);
        std::string kind, what;
        if (sub == kTextFingering) {
          kind = "fingerings";
          what = Hex(o + h, n - h);
        } else if (sub == kTextGuitarChord) {
          kind = "chord diagrams";
          what = Hex(o + h + 2, std::max(0, n - h - 2));
        } else if (sub == kTextCrescendo || sub == kTextDiminuendo) {
          kind = "hairpins";
          what = sub == kTextCrescendo ? "crescendo" : "diminuendo";
        } else {
          const std::u16string text = textOf(o, version);
          kind = "texts";
          what = std::to_string(sub) + " \"" + std::string(text.begin(), text.end()) + "\"";
          if (sub == kTextExtraByte && n > h + 2) what += " extra " + std::to_string(o[h + 2]);
        }
        if (kind == "hairpins") hairpins.push_back(what);
        else if (lastValue.empty()) waiting.emplace_back(kind, what);
        else out.kinds[kind].push_back(lastValue + what);
        break;
      }
      default:
        break;
    }
  }
  flush(barTag());
  for (const std::string& h : hairpins) out.kinds["hairpins"].push_back(barTag() + h);
  return out;
}

// The objects of the first `bars` bars of a system (a multi-bar rest may run past them).
SystemObjects FirstBars(const uint8_t* bytes, int32_t length, uint8_t version, int bars, int maxVoice) {
  SystemObjects out = ReadSystem(bytes, length, version, bars, maxVoice);
  for (auto& [kind, list] : out.kinds)
    list.erase(std::remove_if(list.begin(), list.end(),
                              [&](const std::string& item) { return std::atoi(item.c_str() + 1) >= bars; }),
               list.end());
  return out;
}

// The checks a piece is known to differ in, not yet mended (none at present).
const std::map<std::string, std::set<std::string>> kKnown = {};

class OneSystemBase : public ::testing::Test {
 protected:
  void SetUp() override {
    savedCorrection_ = AdvancedCorrection;
    savedSessionCorrection_ = readSession.AdvancedCorrection;
  }
  void TearDown() override {
    DropRender();
    g_FromTonquillFormat = false;
    g_Rescoring = false;
    g_RescoreObjectsVersion = CurrentScoreVersion;
    AdvancedCorrection = savedCorrection_;
    readSession.AdvancedCorrection = savedSessionCorrection_;
    g_Document.clear();
  }

  // Drops the new system's temporary channels, the note tracks and the decoded page data.
  void DropRender() {
    for (int c = 0; c < kScoreChannels; ++c) {
      if (manuscriptAreaT_H[c]) DisposeManHandleT(c);
      manuscriptAreaT[c] = nullptr;
      manuscriptAreaT_H[c] = nullptr;
      manuscriptPtrT[c] = 0;
    }
    TQRemoveAllTracks(true, true);
    std::free(pageData_.textBytes);
    pageData_.textBytes = nullptr;
  }

  // Decodes staves first .. first + count - 1 of the installed piece with the voices of mask and
  // lays out their first system as the driver does for a new score's first page (landscape A4);
  // the new system is left in temporary channels 1 .. count.
  void RenderFirstSystem(int first, int count, uint8_t mask) {
    std::vector<RescoreStaves> rows(static_cast<size_t>(count));
    auto types = std::make_unique<RSStaveTypes>();
    for (int k = 0; k < count; ++k) {
      rows[size_t(k)].staveNumber = first + k;
      rows[size_t(k)].voiceMask = mask;
      rows[size_t(k)].voicesPresent = 3;
      types->numLines[k] = StaveNumLines[first + k];
      types->tab[k] = TabStave[first + k];
      types->small[k] = SmallStave[first + k];
      std::memcpy(types->name[k], StaveInstrument[first + k], sizeof types->name[k]);
    }
    std::vector<int32_t> barTypes(kMaxBarTypes, 0);
    std::vector<uint32_t> barLengths(kMaxBarTypes, 0);
    g_Rescoring = true;
    ASSERT_TRUE(KTFormatDecode(rows.data(), count, barTypes.data(), &pageData_, barLengths.data()));
    ASSERT_EQ(tonquillTracks.numTracks, uint32_t(count));

    // The old score goes; the values keep its objects in its version.
    const uint8_t decodedVersion = CurrentScoreVersion;
    g_Document.clear();
    openScan.scoreStaves = readScan.scoreStaves = 0;
    openScan.pageWidth = openScan.pageHeight = 0;
    g_FromTonquillFormat = true;
    g_RescoreObjectsVersion = decodedVersion;
    AdvancedCorrection = 0;
    readSession.AdvancedCorrection = 0;

    // The system's staves and voices, as the driver counts them.
    const uint32_t tracks = tonquillTracks.numTracks;
    countStavesAndVoices();
    g_staveHeight = 6.0;
    g_MarginLeft = 25;
    g_MarginRight = 20;
    g_MarginTop = g_MarginBottom = 20;
    SetPageData(nullptr, false);

    // The layout state at the music's start.
    lv_ = std::make_unique<LayoutVariables>();
    LayoutVariables& lv = *lv_;
    std::memset(startPos_, 0, sizeof startPos_);
    for (uint32_t t = 0; t < tracks; ++t) {
      const NoteTrack& track = tonquillTracks.tracks[t];
      findFirstValues(&lv, startPos_, t);
      lv.numLines[t] = types->numLines[t];
      lv.tabStave[t] = types->tab[t];
      lv.smallStave[t] = types->small[t];
      std::memcpy(lv.staveName[t], types->name[t], sizeof lv.staveName[t]);
      transpose_[t] = static_cast<signed char>(-instrumentTransposition(track.instrumentName));
    }
    for (int b = 0; b < kMaxBarTypes; ++b) {
      lv.barTypes[b] = barTypes[size_t(b)];
      lv.barLengths[b] = barLengths[size_t(b)];
    }
    // The opening signatures from each voice's first entry.
    for (uint32_t t = 0; t < tracks; ++t) setOpeningSignatures(&lv, t);

    // The first page's first system, at the standard stave height and stretch, with the rows at
    // fixed heights.
    symbols_.assign(kSymbolsAllocated, symbol{});
    notes_.assign(kNotesAllocated, note{});
    slurs_.assign(kSlurtiesAllocated, slurtie{});
    hairpins_.assign(kHairpinsAllocated, hairpin{});
    texts16_.assign(kText16Allocated, text16{});
    texts256_.assign(kText256Allocated, text256{});
    frames_.assign(kGuitarFramesAllocated, guitarframe{});
    std::fill(std::begin(counts_), std::end(counts_), 0);
    std::memset(staves_, 0, sizeof staves_);
    KanteloObjects objects{symbols_.data(), notes_.data(),    slurs_.data(),  hairpins_.data(), texts16_.data(),
                           texts256_.data(), frames_.data(), counts_,        staves_};
    readPage.store(1);
    readScan.nObjectRects = 0;
    pagenstaves = 0;
    initSystemStave();
    setupTempManuscriptAreas();
    const int32_t dpi = openScan.scannedDpi;
    auto px = [&](double mm) { return int16_t(mm * dpi / 25.4); };
    int16_t rowHeights[13] = {}, rowTops[13] = {};
    for (int k = 0; k < count; ++k) {
      rowHeights[k] = px(g_staveHeight + 2 * 0.66 * g_staveHeight);
      rowTops[k] = px(0.66 * g_staveHeight);
    }
    const double width = (openScan.pageWidth / 5.0 - g_MarginLeft - g_MarginRight) / (g_staveHeight * 0.75 / 6.0);
    int32_t y = px(g_MarginTop);
    bool pending = false;
    renderSystem(&lv, startPos_, &pending, transpose_, &objects, 0, width, &y, rowHeights, rowTops, 1.0);
    FinishPage();
  }

  // Lays out the first system of piece_'s staves, in groups of at most five, with the first
  // voice alone and with the first two, and compares each kind of object with the staves' own
  // first systems. The number of notes compared goes to *notes.
  void CompareFirstSystems(relayoutcheck::DifferenceLog& log, size_t* notes) {
    const int staves = piece_.score->channelCount() - 1;
    ASSERT_GE(staves, 1);
    for (const uint8_t mask : {uint8_t(1), uint8_t(3)}) {
      const int maxVoice = mask == 1 ? 0 : 1;
      for (int first = 1; first <= staves; first += kMaxDecodedRows) {
        const int count = std::min(kMaxDecodedRows, staves - first + 1);
        ASSERT_TRUE(InstallPieceAsOpenScore(piece_));
        const uint8_t sourceVersion = CurrentScoreVersion;
        std::vector<std::vector<uint8_t>> source;
        for (int k = 0; k < count; ++k)
          source.emplace_back(manuscriptArea[first + k], manuscriptArea[first + k] + manuscriptPtr[first + k]);
        RenderFirstSystem(first, count, mask);
        if (HasFatalFailure()) return;
        for (int k = 0; k < count; ++k) {
          const std::string where = "staff " + std::to_string(first + k) + " mask " + std::to_string(mask);
          ASSERT_NE(manuscriptAreaT[k + 1], nullptr) << where;
          const uint8_t* made = manuscriptAreaT[k + 1];
          const int32_t madeLength = manuscriptPtrT[k + 1];
          const std::vector<uint8_t>& old = source[size_t(k)];
          // The bars both systems hold: the new line, on a landscape page, holds the whole old
          // first system.
          const int madeBars = ReadSystem(made, madeLength, CurrentScoreVersion, -1, maxVoice).bars;
          const int oldBars = ReadSystem(old.data(), int32_t(old.size()), sourceVersion, -1, maxVoice).bars;
          ASSERT_GE(madeBars, 1) << where;
          log.Check("whole system", madeBars >= oldBars,
                    where + " " + std::to_string(madeBars) + " of " + std::to_string(oldBars) + " bars");
          const int bars = std::min(madeBars, oldBars);
          const SystemObjects a = FirstBars(made, madeLength, CurrentScoreVersion, bars, maxVoice);
          const SystemObjects b = FirstBars(old.data(), int32_t(old.size()), sourceVersion, bars, maxVoice);
          *notes += b.kinds.at("notes").size();
          for (const char* kind : kKinds) {
            const std::vector<std::string>& got = a.kinds.at(kind);
            const std::vector<std::string>& want = b.kinds.at(kind);
            log.Check(kind, got == want,
                      where + " (" + std::to_string(bars) + " bars) " + relayoutcheck::FirstDifference(got, want));
          }
        }
        DropRender();
      }
    }
  }

  gtchannels::Piece piece_;
  AbsolutePageData pageData_;
  std::unique_ptr<LayoutVariables> lv_;
  uint32_t startPos_[kMaxNoteTracks][1][2] = {};
  signed char transpose_[kMaxNoteTracks] = {};
  std::vector<symbol> symbols_;
  std::vector<note> notes_;
  std::vector<slurtie> slurs_;
  std::vector<hairpin> hairpins_;
  std::vector<text16> texts16_;
  std::vector<text256> texts256_;
  std::vector<guitarframe> frames_;
  int32_t counts_[kKanteloCountEntries] = {};
  stave staves_[13] = {};
  uint8_t savedCorrection_ = 0, savedSessionCorrection_ = 0;
};

class OneSystemTest : public OneSystemBase, public ::testing::WithParamInterface<fs::path> {};

TEST_P(OneSystemTest, FirstSystemComesBackThroughAssembly) {
  std::string error;
  ASSERT_TRUE(gtchannels::ConvertPiece(GetParam(), piece_, error)) << error;
  testenv::AlertRecorder alerts;
  const auto known = kKnown.find(GetParam().filename().string());
  relayoutcheck::DifferenceLog log(known == kKnown.end() ? std::set<std::string>{} : known->second);
  size_t notes = 0;
  CompareFirstSystems(log, &notes);
  if (HasFatalFailure()) return;
  EXPECT_GT(notes, 0u);
  EXPECT_TRUE(alerts.Shown().empty());
  log.Finish();
}

// The committed pieces' first systems hold no ties, fingerings, chord diagrams, pedals or
// ornaments: one built system holds each of them, with a key, a slur, a triplet, texts and
// hairpins.
TEST_F(OneSystemBase, ASystemOfEveryAttachedKindComesBack) {
  using namespace chanfix;
  piece_.score.emplace(2);
  piece_.staves.resize(2);
  GuitarChordData chord;
  chord.baseFret = 1;
  chord.strings = {7, 3, 2, 0, 1, 0};
  chord.root = 3;
  chord.type = 1;
  Score& score = *piece_.score;
  score[1].clef(kTreble).key(2).time(4, 4)
      .pedal(0).note(Note(kQuarter, {{4}})).fingering({3})
      .tie(1).note(Note(kQuarter, {{5}}))
      .note(Note(kQuarter, {{5}})).guitarChord(0, 20, chord)
      .ornament(0).note(Note(kQuarter, {{6}})).hairpin(true, 0, -50, 200, -50, 40)
      .bar()
      .slur(64).note(Note(kQuarter, {{4}})).noteText(kDynamic, 0, -10, u"mf")
      .note(Note(kQuarter, {{3}}))
      .note(Note(kQuarter, {{2}})).hairpin(false, 0, -50, 200, -50, 40)
      .pedal(1).note(Note(kQuarter, {{1}}))
      .bar()
      .tuplet(3, 8, 32).note(Note(kEighth, {{4}})).note(Note(kEighth, {{5}})).note(Note(kEighth, {{6}}))
      .note(Note(kQuarter, {{7}})).noteText(kExpression, 0, 10, u"dolce")
      .note(Note(kHalf, {{8}, {10}}))
      .bar(kFinalBar).endSystem().finish();
  testenv::AlertRecorder alerts;
  relayoutcheck::DifferenceLog log({});
  size_t notes = 0;
  CompareFirstSystems(log, &notes);
  if (HasFatalFailure()) return;
  EXPECT_EQ(notes, 2 * 13u);
  EXPECT_TRUE(alerts.Shown().empty());
  log.Finish();
}

INSTANTIATE_TEST_SUITE_P(Pieces, OneSystemTest, ::testing::ValuesIn(groundtruth::PieceFolders()),
                         [](const ::testing::TestParamInfo<fs::path>& info) {
                           return testenv::ParamName(info.param.filename().string());
                         });

}  // namespace
