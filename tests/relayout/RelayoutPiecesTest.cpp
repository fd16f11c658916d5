// The committed test pieces, written as a perfectly read score would leave their channels, laid
// out again at most five staves at a time on Letter and A4, portrait and landscape: each stave's
// music (notes, rests, ties, slurs, tuplets, clefs, keys, times and bar lines of its first two
// voices, as the MusicXML export writes them) is kept; every page holds at most 12 stave rows
// inside its margins; every system ends on a bar line and the last on a final one (or on the end
// repeat the music ends with); the new score saves, loads and saves again to the same bytes; undo
// gives the old score back.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <map>
#include <set>
#include <string>
#include <vector>

#include "Code/FileExporting/MusicXMLExport.h"
#include "document/ManuscriptFile.h"
#include "document/PageStoreHooks.h"
#include "document/ScoreMemory.h"
#include "document/ShellHooks.h"
#include "document/StaveChannel.h"
#include "document/UndoRing.h"
#include "export/pieces/PieceScore.h"
#include "platform/Hook.h"
#include "platform/Paths.h"
#include "records/PageRecord.h"
#include "records/PageStoreState.h"
#include "records/ReadingGlobals.h"
#include "records/ScoreDocument.h"
#include "relayout/Driver.h"
#include "relayout/KnownDifferences.h"
#include "relayout/RelayoutState.h"
#include "support/AlertRecorder.h"
#include "support/GroundTruth.h"
#include "support/GroundTruthChannels.h"
#include "support/TestEnv.h"

namespace {

namespace fs = std::filesystem;

// ---- the music of a MusicXML file, per part and measure ----

// One element of the file: its name, its attributes as written, its text (up to the next tag),
// and whether it opens, closes or is empty.
struct Tag {
  std::string name, attributes, text;
  bool closing = false, empty = false;
};

std::vector<Tag> Tags(const std::string& xml) {
  std::vector<Tag> out;
  for (size_t at = xml.find('<'); at != std::string::npos;) {
    const size_t end = xml.find('>', at);
    if (end == std::string::npos) break;
    std::string inner = xml.substr(at + 1, end - at - 1);
    const size_t next = xml.find('<', end);
    if (!inner.empty() && inner[0] != '?' && inner[0] != '!') {
      Tag t;
      t.closing = inner[0] == '/';
      if (t.closing) inner.erase(0, 1);
      t.empty = !inner.empty() && inner.back() == '/';
      if (t.empty) inner.pop_back();
      const size_t space = inner.find_first_of(" \t\n");
      t.name = inner.substr(0, space);
      if (space != std::string::npos) t.attributes = inner.substr(space + 1);
      t.text = xml.substr(end + 1, (next == std::string::npos ? xml.size() : next) - end - 1);
      out.push_back(std::move(t));
    }
    at = next;
  }
  return out;
}

std::string Attribute(const Tag& t, const std::string& name) {
  const size_t at = t.attributes.find(name + "=\"");
  if (at == std::string::npos) return "";
  const size_t from = at + name.size() + 2;
  return t.attributes.substr(from, t.attributes.find('"', from) - from);
}

// One part: per measure the tokens of its first two voices, of its clefs, keys and times where
// they change, and of its bar lines.
struct PartMusic {
  std::vector<std::string> measures;
};

// The parts of a MusicXML file in order. A measure's text lists the attributes that changed, then
// voice 1's and voice 2's notes and rests ("n:C#4/q./t3:2" a note with its type and dots, "r" a
// rest, with "~" tie starts, "(" ")" slur starts and stops), then its right bar line.
std::vector<PartMusic> Music(const std::string& xml) {
  std::vector<PartMusic> parts;
  const std::vector<Tag> tags = Tags(xml);
  std::string clef, key, time;
  std::map<std::string, std::string> voices;
  std::string attributes, barline;
  struct Note {
    bool rest = false, chord = false, grace = false;
    std::string step, alter, octave, type, voice = "1", actual, normal, ties, slurs;
    int dots = 0;
  } note;
  std::string element, clefSign, clefLine, clefOctave, fifths, beats, beatType, barStyle, repeat;
  bool inNote = false;
  for (const Tag& t : tags) {
    if (t.name == "part" && !t.closing) {
      parts.emplace_back();
      clef = key = time = "";
    } else if (t.name == "measure" && !t.closing) {
      voices.clear();
      attributes = barline = "";
    } else if (t.name == "measure" && t.closing && !parts.empty()) {
      std::string m = attributes;
      for (const auto& [v, text] : voices) m += " v" + v + ":" + text;
      m += " " + barline;
      parts.back().measures.push_back(m);
    } else if (t.name == "note" && !t.closing) {
      note = Note{};
      inNote = true;
    } else if (t.name == "note" && t.closing) {
      inNote = false;
      if (note.voice != "1" && note.voice != "2") continue;
      std::string s = note.rest ? std::string(" r") : (note.chord ? "+" : " n:") + note.step + note.alter + note.octave;
      if (note.grace) s += "g";
      s += "/" + note.type + std::string(size_t(note.dots), '.');
      if (!note.actual.empty()) s += "/t" + note.actual + ":" + note.normal;
      s += note.ties + note.slurs;
      voices[note.voice] += s;
    } else if (inNote && !t.closing) {
      if (t.name == "rest") note.rest = true;
      else if (t.name == "chord") note.chord = true;
      else if (t.name == "grace") note.grace = true;
      else if (t.name == "step") note.step = t.text;
      else if (t.name == "alter") note.alter = t.text == "1" ? "#" : t.text == "-1" ? "b" : t.text == "0" ? "" : "[" + t.text + "]";
      else if (t.name == "octave") note.octave = t.text;
      else if (t.name == "type") note.type = t.text;
      else if (t.name == "dot") ++note.dots;
      else if (t.name == "voice") note.voice = t.text;
      else if (t.name == "actual-notes") note.actual = t.text;
      else if (t.name == "normal-notes") note.normal = t.text;
      else if (t.name == "tie" && Attribute(t, "type") == "start") note.ties += "~";
      else if (t.name == "slur") note.slurs += Attribute(t, "type") == "start" ? "(" : Attribute(t, "type") == "stop" ? ")" : "";
    } else if (!t.closing) {
      element = t.name;
      if (t.name == "clef") clefSign = clefLine = clefOctave = "";
      else if (t.name == "sign") clefSign = t.text;
      else if (t.name == "line") clefLine = t.text;
      else if (t.name == "clef-octave-change") clefOctave = t.text;
      else if (t.name == "fifths") fifths = t.text;
      else if (t.name == "beats") beats = t.text;
      else if (t.name == "beat-type") beatType = t.text;
      else if (t.name == "barline") barStyle = repeat = "";
      else if (t.name == "bar-style") barStyle = t.text;
      else if (t.name == "repeat") repeat = Attribute(t, "direction");
    } else if (t.closing) {
      if (t.name == "clef") {
        const std::string c = clefSign + clefLine + clefOctave;
        if (c != clef) attributes += " clef:" + c;
        clef = c;
      } else if (t.name == "key") {
        if (fifths != key) attributes += " key:" + fifths;
        key = fifths;
      } else if (t.name == "time") {
        const std::string tm = beats + "/" + beatType;
        if (tm != time) attributes += " time:" + tm;
        time = tm;
      } else if (t.name == "barline") {
        barline += "|" + barStyle + repeat;
      }
    }
  }
  return parts;
}

std::string FileText(const fs::path& path) {
  std::ifstream in(path, std::ios::binary);
  return std::string((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
}

// ---- what the stave channels carry beside the timed music ----

// The texts (subtype and characters; fingerings, chord names, dynamics, lyrics, hairpins and
// the rest of the note-attached kinds) and the pedal and ornament groups (with their voice) of a
// stave channel, sorted: what the export above does not compare.
std::vector<std::string> Attached(int channel) {
  std::vector<std::string> out;
  ChannelWalker w(manuscriptArea[channel], manuscriptPtr[channel], CurrentScoreVersion);
  while (!w.atEnd()) {
    const uint8_t* o = w.object();
    if (o[0] == kEndOfData) break;
    if (!isStructureMark(o[0])) {
      if (objectClass(o[0]) == 7 && RelativeText(objectSubtype(o[0]))) {
        const std::u16string text = textOf(o, CurrentScoreVersion);
        out.push_back("text" + std::to_string(objectSubtype(o[0])) + ":" + std::string(text.begin(), text.end()));
      } else if (objectClass(o[0]) == 7 && objectSubtype(o[0]) != 16 && !AbsoluteText(objectSubtype(o[0]))) {
        out.push_back("mark" + std::to_string(objectSubtype(o[0])));
      } else if (objectClass(o[0]) == kClassGroup && (groupKind(o) == kGroupPedal || groupKind(o) == kGroupOrnament)) {
        out.push_back("group" + std::to_string(groupKind(o)) + ":v" + std::to_string(groupVoice(o)));
      }
    }
    if (!w.next()) break;
  }
  std::sort(out.begin(), out.end());
  return out;
}

// ---- the pages written ----

struct PageRows {
  int rows = 0;
  std::vector<std::string> outside;  // staves beyond the margins
};
std::vector<PageRows> g_pages;

// Called as each new page is stored: its staves against the page and the margins in force.
void RecordPage(bool, bool, readscanattr*) {
  PageRows page;
  page.rows = pagenstaves;
  const double dpi = openScan.scannedDpi;
  auto px = [&](double mm) { return mm * dpi / 25.4; };
  const double width = px(openScan.pageWidth / 5.0), height = px(openScan.pageHeight / 5.0);
  for (int i = 0; i < pagenstaves; ++i) {
    const StaveData& s = pagestaves[i];
    if (s.left < px(g_MarginLeft) - 1 || s.right > width - px(g_MarginRight) + 1 || s.top < px(g_MarginTop) - 1 ||
        s.bottom > height - px(g_MarginBottom) + 1)
      page.outside.push_back("stave " + std::to_string(i) + " " + std::to_string(s.left) + "," +
                             std::to_string(s.top) + "-" + std::to_string(s.right) + "," + std::to_string(s.bottom) +
                             " on " + std::to_string(int(width)) + "x" + std::to_string(int(height)));
  }
  // A failed attempt's pages are written again by the next attempt.
  const size_t index = size_t(std::max(NumPages, 1) - 1);
  if (g_pages.size() <= index) g_pages.resize(index + 1);
  g_pages[index] = page;
  g_pages.resize(index + 1);
}

// The checks a piece is known to differ in. 15-song-intro leaves the voice out of its first system:
// laid out again, the voice's stave is drawn there too and opens with its clef and key, which the
// piece's channel, holding nothing for the voice in that system, does not.
const std::map<std::string, std::set<std::string>> kKnown = {
    {"15-song-intro", {"music"}},
};

class RelayoutPiecesTest : public ::testing::TestWithParam<fs::path> {
 protected:
  void SetUp() override {
    hooks_.keepAll();
    // The program starts with tablature rhythm not printed, and loading a score with a tablature
    // stave (as undo does) turns the option off: left at its initial value, the old score would
    // be written with its tablature staves marked differently before the first undo than after.
    printTabRhythm_ = g_PrintGuitarTabRhythm;
    g_PrintGuitarTabRhythm = false;
    g_Document.clear();
    InitialiseProgramPaths();
    initialiseDadodOdavaFolder(true);
    hooks_.set(scoreHasUnsavedChanges, [] { return false; });
    hooks_.set(DeleteScore, [](int, bool) { return true; });
    hooks_.set(pagestore::storePageData, RecordPage);
    resetUndoBuffer();
    folder_ = testenv::MakeTempFolder("relayout-pieces");
  }
  void TearDown() override {
    TQRemoveAllTracks(true, true);
    resetUndoBuffer();
    g_Document.clear();
    g_PrintGuitarTabRhythm = printTabRhythm_;
  }

  std::vector<uint8_t> Saved(const ScoreDocument& doc) {
    std::vector<uint8_t> bytes;
    EXPECT_TRUE(buildManscrptBytes(doc, OutputScoreVersion, false, 0, bytes));
    return bytes;
  }
  std::vector<PartMusic> Exported(const std::string& name) {
    const fs::path file = folder_ / (name + ".xml");
    char16_t path[kProgramPathBuffer];
    EXPECT_EQ(noErr, Filename_PosixToSemiPosix(file.c_str(), path, kProgramPathBuffer));
    EXPECT_TRUE(SaveMusicXMLFile(path));
    return Music(FileText(file));
  }

  HookGuard hooks_;
  testenv::AlertRecorder alerts_;
  fs::path folder_;
  bool printTabRhythm_ = true;
};

TEST_P(RelayoutPiecesTest, EveryStaveKeepsItsMusicOnNewPages) {
  gtchannels::Piece piece;
  std::string error;
  ASSERT_TRUE(gtchannels::ConvertPiece(GetParam(), piece, error)) << error;
  const int staves = piece.score->channelCount() - 1;
  const auto known = kKnown.find(GetParam().filename().string());
  relayoutcheck::DifferenceLog log(known == kKnown.end() ? std::set<std::string>{} : known->second);
  struct Layout {
    int size;
    bool portrait;
  };
  const Layout layouts[] = {{0, true}, {0, false}, {4, true}, {4, false}};
  for (int first = 1; first <= staves; first += kMaxRescoreRows) {
    const int count = std::min(kMaxRescoreRows, staves - first + 1);
    for (const Layout& layout : layouts) {
      const std::string where = "staves " + std::to_string(first) + "+" + std::to_string(count) + " page " +
                                std::to_string(layout.size) + (layout.portrait ? " portrait" : " landscape");
      SCOPED_TRACE(where);
      // The piece has no scanned pages: nothing of an earlier page's staves or resolution is left.
      openScan.nStaves = readScan.nStaves = 0;
      openScan.scannedDpi = readScan.scannedDpi = 0;
      ASSERT_TRUE(InstallPieceAsOpenScore(piece));
      outputSaved = true;
      const std::vector<uint8_t> old = Saved(g_Document);
      const std::vector<PartMusic> before = Exported("old");
      std::vector<std::vector<std::string>> attachedBefore;
      for (int k = 0; k < count; ++k) attachedBefore.push_back(Attached(first + k));
      ASSERT_EQ(int(before.size()), staves);
      std::vector<RescoreStaves> rows; rows.resize(size_t(count));
      for (int k = 0; k < count; ++k) {
        rows[size_t(k)].staveNumber = first + k;
        rows[size_t(k)].voiceMask = 3;
        rows[size_t(k)].voicesPresent = 3;
      }
      g_pages.clear();
      ASSERT_TRUE(extractParts(rows.data(), uint32_t(count), &g_PageSizes[layout.size], layout.portrait));
      ASSERT_TRUE(g_LastRescore.written);
      EXPECT_TRUE(alerts_.Shown().empty());
      alerts_.Clear();

      // The music of each stave.
      const std::vector<PartMusic> after = Exported("new");
      ASSERT_EQ(int(after.size()), count);
      for (int k = 0; k < count; ++k)
        log.Check("music", after[size_t(k)].measures == before[size_t(first - 1 + k)].measures,
                  where + " stave " + std::to_string(first + k) + " " +
                      relayoutcheck::FirstDifference(after[size_t(k)].measures, before[size_t(first - 1 + k)].measures));
      for (int k = 0; k < count; ++k)
        log.Check("attached", Attached(k + 1) == attachedBefore[size_t(k)],
                  where + " stave " + std::to_string(first + k) + " " +
                      relayoutcheck::FirstDifference(Attached(k + 1), attachedBefore[size_t(k)]));

      // The pages.
      EXPECT_EQ(int(g_pages.size()), NumPages);
      for (size_t p = 0; p < g_pages.size(); ++p) {
        EXPECT_LE(g_pages[p].rows, 12) << "page " << p + 1;
        EXPECT_TRUE(g_pages[p].outside.empty()) << "page " << p + 1 << ": " << ::testing::PrintToString(g_pages[p].outside);
      }

      // Every system ends on a bar line, the last on a final bar line.
      for (int c = 1; c <= count; ++c) {
        std::vector<int> ends;  // the bar line kind before each end of system, -1 for none
        int last = -1;
        ChannelWalker w(manuscriptArea[c], manuscriptPtr[c], CurrentScoreVersion);
        while (!w.atEnd()) {
          const uint8_t* o = w.object();
          if (o[0] == kEndOfData) break;
          if (o[0] == kEndOfSystem) {
            ends.push_back(last);
            last = -1;
          } else if (!isStructureMark(o[0])) {
            // Hidden time-signature placeholders (as on every read page) and the courtesy clef, key
            // and time signature of the next line stand after the line's last bar line.
            const int cls = objectClass(o[0]);
            if (cls == kClassBarline) last = objectSubtype(o[0]);
            else if (cls != kClassClef && cls != kClassKeySig && cls != kClassTimeSig) last = -1;
          }
          if (!w.next()) break;
        }
        ASSERT_FALSE(ends.empty());
        for (size_t s = 0; s < ends.size(); ++s)
          log.Check("system ends", ends[s] >= 0, where + " channel " + std::to_string(c) + " system " + std::to_string(s + 1));
        // Score assembly writes a final bar line as kind 7, which plays and exports as kind 5. Music
        // that ends with an end repeat keeps it as its last bar line.
        const std::vector<std::string>& oldMeasures = before[size_t(first - 2 + c)].measures;
        const std::string backward = "backward";
        const bool endsWithRepeat = !oldMeasures.empty() && oldMeasures.back().size() >= backward.size() &&
                                    oldMeasures.back().compare(oldMeasures.back().size() - backward.size(),
                                                               backward.size(), backward) == 0;
        log.Check("final bar",
                  endsWithRepeat ? ends.back() == chanfix::kEndRepeat
                                 : ends.back() == chanfix::kFinalBar || ends.back() == 7,
                  where + " channel " + std::to_string(c) + ": " + std::to_string(ends.back()));
      }

      // Saved, loaded and saved again: the same bytes.
      const std::vector<uint8_t> saved = Saved(g_Document);
      {
        ScoreDocument reloaded;
        ManscrptParse info;
        ASSERT_TRUE(parseManscrpt(saved.data(), saved.size(), false, false, reloaded, info)) << info.message;
        // Loading takes each page's entry of the page list from the file (its folder is free: the
        // test stores no page data).
        for (size_t p = 0; p < info.pages.size() && p < size_t(kMaxPages); ++p) reloaded.PageList[p] = info.pages[p].entry;
        const std::vector<uint8_t> again = Saved(reloaded);
        size_t at = 0;
        while (at < again.size() && at < saved.size() && again[at] == saved[at]) ++at;
        log.Check("saved again", again == saved,
                  where + " from byte " + std::to_string(at) + " of " + std::to_string(saved.size()) + "/" +
                      std::to_string(again.size()));
      }

      // Undo gives the old score.
      ASSERT_TRUE(canUndo());
      undoUndoBuffer();
      const std::vector<uint8_t> undone = Saved(g_Document);
      size_t differsAt = 0;
      while (differsAt < undone.size() && differsAt < old.size() && undone[differsAt] == old[differsAt]) ++differsAt;
      log.Check("undo", undone == old,
                where + " from byte " + std::to_string(differsAt) + " of " + std::to_string(old.size()) + "/" +
                    std::to_string(undone.size()));
      resetUndoBuffer();
    }
  }
  log.Finish();
}

INSTANTIATE_TEST_SUITE_P(Pieces, RelayoutPiecesTest, ::testing::ValuesIn(groundtruth::PieceFolders()),
                         [](const ::testing::TestParamInfo<fs::path>& info) {
                           return testenv::ParamName(info.param.filename().string());
                         });

}  // namespace
