// Every committed test piece, made into stave channels from its ground truth, exported as NIFF:
// the file walks back whole, and per staff the noteheads (staff step under the clef written
// before them, duration) and rests (duration) stand at the time slices where the events file
// has its notes and rests. Onsets are compared after moving the file's time line by the first
// bar's padding (a pickup bar is written as a whole bar). What the file is known to hold
// differently is listed per piece below; any other difference fails the piece.
#include <gtest/gtest.h>

#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <map>
#include <numeric>
#include <set>
#include <sstream>
#include <string>
#include <tuple>
#include <vector>

#include "Code/FileExporting/NiffExport.h"
#include "document/ScoreWindowHooks.h"
#include "platform/Hook.h"
#include "document/ScoreMemory.h"
#include "host/resources/HostResources.h"
#include "platform/Paths.h"
#include "records/PageRecord.h"
#include "records/ScoreDocument.h"
#include "support/AlertRecorder.h"
#include "support/GroundTruthChannels.h"
#include "support/InstrumentTablesGuard.h"
#include "support/NiffRifxReader.h"
#include "support/TestEnv.h"

namespace fs = std::filesystem;

namespace {

// A fraction in lowest terms.
struct Frac {
  int64_t num = 0;
  int64_t den = 1;
  static Frac Of(int64_t n, int64_t d) {
    if (d < 0) n = -n, d = -d;
    const int64_t g = std::gcd(n < 0 ? -n : n, d);
    return g ? Frac{n / g, d / g} : Frac{0, 1};
  }
  static Frac Parse(const std::string& text) {
    const size_t slash = text.find('/');
    return Of(std::stoll(text.substr(0, slash)), std::stoll(text.substr(slash + 1)));
  }
  Frac operator+(const Frac& o) const { return Of(num * o.den + o.num * den, den * o.den); }
  Frac operator-(const Frac& o) const { return Of(num * o.den - o.num * den, den * o.den); }
  bool operator<(const Frac& o) const { return num * o.den < o.num * den; }
  bool operator==(const Frac& o) const { return num == o.num && den == o.den; }
};

// One notehead or rest: staff number, onset, written duration, staff step (rests and unpitched
// notes: 0).
using Event = std::tuple<int, Frac, Frac, int>;

struct FileEvents {
  std::vector<Event> notes;
  std::vector<Event> rests;
  Frac firstBarEnd;  // where the second bar begins
};

std::vector<std::string> Words(const std::string& line) {
  std::istringstream in(line);
  std::vector<std::string> words;
  for (std::string w; in >> w;) words.push_back(w);
  return words;
}

// Reads the staff lists of a walked file: each part's bars follow on from its last measure-start
// time slice; a notehead or rest stands at its bar's start plus the last event time slice. Grace
// notes (a Grace tag after the notehead) are left out; the noteheads of staves whose steps do not
// follow from a pitch (drum and tablature staves, and notes under a percussion clef) keep only
// their onsets and durations.
FileEvents ReadEvents(const std::vector<std::string>& lines) {
  FileEvents out;
  std::map<int, Frac> nextBar;
  int part = -1;
  Frac barStart, slice;
  bool pitchedStaff = true;
  std::map<int, bool> percussionClef;  // by part: the clef in force is a percussion clef
  bool lastWasNote = false;
  for (const std::string& line : lines) {
    const std::vector<std::string> w = Words(line);
    const std::string& kind = w[0];
    if (kind == "StartStaff") {
      part = -1;
      slice = Frac();
      pitchedStaff = true;
    } else if (kind == "PartId") {
      part = std::stoi(w[1]);
      barStart = nextBar[part];
    } else if (kind == "StaffLines") {
      pitchedStaff = std::stoi(w[1]) == 5;
    } else if (kind == "TabStaff") {
      pitchedStaff = false;
    } else if (kind == "Clef") {
      percussionClef[part] = w[1] == "4";
    } else if (kind == "TimeSlice" && w[1] == "1") {
      if (out.firstBarEnd == Frac()) out.firstBarEnd = Frac::Parse(w[2]);
      barStart = nextBar[part] = Frac::Parse(w[2]);
      slice = Frac();
    } else if (kind == "TimeSlice") {
      slice = Frac::Parse(w[2]);
    } else if (kind == "Notehead") {
      const bool pitched = pitchedStaff && !percussionClef[part];
      out.notes.emplace_back(part + 1, barStart + slice, Frac::Parse(w[3]), pitched ? std::stoi(w[2]) : 0);
    } else if (kind == "Rest") {
      out.rests.emplace_back(part + 1, barStart + slice, Frac::Parse(w[3]), 0);
    } else if (kind == "Grace" && lastWasNote) {
      out.notes.pop_back();
    }
    lastWasNote = kind == "Notehead";
  }
  return out;
}

// The staff step of a pitched note under the clef in force: the clef's reference pitch (G4, F3
// or C4) stands on the clef's step; an octave mark moves the written notes by an octave or two.
struct ClefInForce {
  int shape = 1;
  int step = 2;
  int octave = 0;
};

int StepOf(const groundtruth::Note& n, const ClefInForce& clef) {
  const int diatonic = n.octave * 7 + n.step;
  const int reference = clef.shape == 2 ? 3 * 7 + 3 : clef.shape == 3 ? 4 * 7 : 4 * 7 + 4;
  static const int kShift[5] = {0, 7, -7, 14, -14};
  const int shift = clef.octave >= 0 && clef.octave <= 4 ? kShift[clef.octave] : 0;
  return diatonic - shift - reference + clef.step;
}

// The written duration: the note value with its dots, without the tuplet's scale.
Frac Written(const groundtruth::Duration& d) {
  Frac value = d.log >= 0 ? Frac::Of(1, int64_t(1) << d.log) : Frac::Of(2, 1);
  Frac add = value;
  for (int i = 0; i < d.dots; ++i) {
    add = Frac::Of(add.num, add.den * 2);
    value = value + add;
  }
  return value;
}

// Differences the file is known to have from the printed piece, by piece: notes and rests of the
// events file not found in the file at their staff, onset, duration (and step).
//  03-note-values: its two-bar rest is one rest object, which the index counts as one bar, so
//    every later note comes one bar (a whole note) early; the one-bar rest of its 4/2 bars is
//    stored as a whole rest and the bar padded.
//  05-piano-minuet: one note of the lower staff's voice printed on the upper staff stays in its
//    own staff's channel, so it is written in the lower staff.
struct Known {
  int notes = 0;
  int rests = 0;
};
const std::map<std::string, Known> kKnown = {
    {"03-note-values", {23, 5}},
    {"05-piano-minuet", {1, 0}},
};

class NiffPiecesTest : public ::testing::Test {
 protected:
  void SetUp() override {
    host::SetResourcesFolder(fs::path(KANTELO_SOURCE_DIR) / "Resources");
    testenv::InstrumentTablesGuard::Clear();
    folder_ = testenv::MakeTempFolder("niffpieces");
  }
  void TearDown() override {
    g_Document.clear();
    openScan.scoreStaves = 0;
    host::SetResourcesFolder({});
  }
  fs::path folder_;
  testenv::InstrumentTablesGuard tables_;
  HookGuard hooks_;
  testenv::AlertRecorder alerts_;
};

TEST_F(NiffPiecesTest, EveryPieceWalksAndHoldsItsNotesAndRestsWhereTheEventsHaveThem) {
  hooks_.set(setSaved, [](bool) {});
  int pieces = 0;
  for (const fs::path& pieceFolder : groundtruth::PieceFolders()) {
    gtchannels::Piece piece;
    std::string error;
    ASSERT_TRUE(gtchannels::ConvertPiece(pieceFolder, piece, error)) << error;
    SCOPED_TRACE(piece.name);
    g_Document.clear();
    gtchannels::InstallPiece(piece, g_Document, [](int c, const chanfix::Bytes& bytes) {
      if (bytes.empty()) return;
      ASSERT_TRUE(MoreManMem(c, int32_t(bytes.size())));
      std::memcpy(manuscriptArea[c], bytes.data(), bytes.size());
      manuscriptPtr[c] = int32_t(bytes.size());
    });
    openScan.scoreStaves = piece.score->channelCount();
    const fs::path file = folder_ / (piece.name + ".nif");
    char16_t path[1024];
    Filename_PosixToSemiPosix(file.string().c_str(), path, 1024);
    ASSERT_TRUE(FileExporting::SaveNIFFFile(path));
    const testenv::NiffWalk walk = testenv::WalkNiffFile(file.string());
    ASSERT_TRUE(walk.ok()) << walk.error;
    const FileEvents found = ReadEvents(walk.lines);

    // The clef in force at each note: the file's clefs in order per staff, met by time.
    std::map<int, std::vector<std::pair<Frac, ClefInForce>>> clefs;
    {
      int part = -1;
      Frac barStart, slice;
      std::map<int, Frac> nextBar;
      for (const std::string& line : walk.lines) {
        const std::vector<std::string> w = Words(line);
        if (w[0] == "PartId") part = std::stoi(w[1]), barStart = nextBar[part], slice = Frac();
        if (w[0] == "TimeSlice" && w[1] == "1") barStart = nextBar[part] = Frac::Parse(w[2]), slice = Frac();
        if (w[0] == "TimeSlice" && w[1] == "2") slice = Frac::Parse(w[2]);
        if (w[0] == "Clef") {
          clefs[part + 1].push_back({barStart + slice, ClefInForce{std::stoi(w[1]), std::stoi(w[2]), std::stoi(w[3])}});
        }
      }
    }
    auto clefAt = [&](int staff, const Frac& onset) {
      ClefInForce clef;
      for (const auto& [at, c] : clefs[staff]) {
        if (onset < at) break;
        clef = c;
      }
      return clef;
    };

    // What the events file has, with the staff steps under the file's clefs.
    std::vector<Event> wantNotes, wantRests;
    for (const groundtruth::Note& n : piece.music.notes) {
      if (!(n.grace == groundtruth::Rational())) continue;
      const gtchannels::StaveSetup& setup = piece.staves.at(size_t(n.staff));
      const Frac onset = Frac::Of(n.onset.num, n.onset.den);
      const ClefInForce clef = clefAt(n.staff, onset);
      const bool pitched = n.pitched && !setup.tab && !setup.drum && setup.lines == 5 && clef.shape != 4;
      wantNotes.emplace_back(n.staff, onset, Written(n.duration), pitched ? StepOf(n, clef) : 0);
    }
    for (const groundtruth::Rest& r : piece.music.rests) {
      if (r.multiBar || !(r.grace == groundtruth::Rational())) continue;
      wantRests.emplace_back(r.staff, Frac::Of(r.onset.num, r.onset.den), Written(r.duration), 0);
    }

    // The first bar's padding: the most common distance from a wanted note to a found one of the
    // same staff, step and duration, within a bar's length.
    std::map<std::pair<int64_t, int64_t>, int> distances;
    for (const Event& w : wantNotes) {
      for (const Event& f : found.notes) {
        if (std::get<0>(w) != std::get<0>(f) || std::get<3>(w) != std::get<3>(f) || !(std::get<2>(w) == std::get<2>(f)))
          continue;
        const Frac d = std::get<1>(f) - std::get<1>(w);
        if (d.num >= 0 && d.num < d.den) ++distances[{d.num, d.den}];
      }
    }
    Frac shift;
    int best = 0;
    for (const auto& [d, count] : distances) {
      if (count > best || (count == best && d.first == 0)) {
        best = count;
        shift = Frac::Of(d.first, d.second);
      }
    }
    // The events not found, each found event used once. The notes of a pickup bar stand where they
    // are; the rest follow the padding.
    auto missing = [&shift, &found](std::vector<Event> want, std::vector<Event> have) {
      for (Event& w : want) {
        if (!(std::get<1>(w) + shift < found.firstBarEnd)) std::get<1>(w) = std::get<1>(w) + shift;
      }
      std::multiset<Event> left(have.begin(), have.end());
      int lost = 0;
      for (const Event& w : want) {
        const auto it = left.find(w);
        if (it == left.end()) {
          ++lost;
          // NIFF_PIECES_DEBUG=1 lists what was not found.
          if (std::getenv("NIFF_PIECES_DEBUG"))
            std::printf("  lost: staff %d at %lld/%lld length %lld/%lld step %d\n", std::get<0>(w),
                        (long long)std::get<1>(w).num, (long long)std::get<1>(w).den, (long long)std::get<2>(w).num,
                        (long long)std::get<2>(w).den, std::get<3>(w));
        } else {
          left.erase(it);
        }
      }
      return lost;
    };
    const int notesLost = missing(wantNotes, found.notes);
    const int restsLost = missing(wantRests, found.rests);
    const Known known = kKnown.count(piece.name) ? kKnown.at(piece.name) : Known();
    EXPECT_EQ(notesLost, known.notes) << wantNotes.size() << " notes in the events file";
    EXPECT_EQ(restsLost, known.rests) << wantRests.size() << " rests in the events file";
    std::printf("%s: %zu notes, %d not found; %zu rests, %d not found\n", piece.name.c_str(), wantNotes.size(),
                notesLost, wantRests.size(), restsLost);
    ++pieces;
  }
  EXPECT_GE(pieces, 14);
}

}  // namespace
