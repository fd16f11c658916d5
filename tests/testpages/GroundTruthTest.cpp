// The committed test pages' ground truth: every file reads, its counts and fields agree with
// each other and with the events of its piece, and together the pieces cover the notation the
// program has to recognise.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <fstream>
#include <map>
#include <set>

#include "training/GroundTruth.h"
#include "support/TestEnv.h"

namespace fs = std::filesystem;
using namespace groundtruth;

namespace {

// Length of a written duration: 2^-log, times (2 - 2^-dots), times the tuplet scale.
Rational LengthOf(const Duration& d) {
  // The value is kept as an exact fraction. A dotted quarter has log 2 and one dot: den becomes 4,
  // num 3, then den 8, giving 3/8 before the tuplet scale. A log of -1 gives num 2, two whole
  // notes.
  int64_t num = 1, den = 1;
  // A negative log goes to the numerator with its sign turned, because shifting by a negative
  // count is undefined in C++.
  if (d.log >= 0) den <<= d.log;
  else num <<= -d.log;
  // dots: (2^(dots+1) - 1) / 2^dots
  num *= (int64_t(1) << (d.dots + 1)) - 1;
  den <<= d.dots;
  return MakeRational(num * d.scale.num, den * d.scale.den);
}

std::string Describe(const Rational& r) { return std::to_string(r.num) + "/" + std::to_string(r.den); }

// A failed read is recorded with EXPECT, not ASSERT, so callers in a loop over pieces can skip
// this piece and still check the others.
bool ReadEvents(const fs::path& folder, MusicTruth& music) {
  std::string error;
  bool ok = ReadMusicTruth(EventsFile(folder), music, error);
  EXPECT_TRUE(ok) << error;
  return ok;
}

double Distance(double x, double y, const Segment& s) {
  // Distance of a point from the infinite line through the segment.
  double dx = s.x1 - s.x0, dy = s.y1 - s.y0;
  // The cross product of the segment and the vector to the point is the segment's length times the
  // distance, so dividing by the length leaves pixels. The two ends must differ, or the divisor is
  // zero.
  double len = std::hypot(dx, dy);
  return std::fabs(dy * (x - s.x0) - dx * (y - s.y0)) / len;
}

bool Overlaps(const Box& b, const PageTruth& page, double margin) {
  // Touching is enough: with margin 0 a box that ends exactly at x 0 still counts. The box need
  // not lie inside the page, but its corners must be ordered, x0 <= x1 and y0 <= y1.
  return b.x1 >= -margin && b.y1 >= -margin && b.x0 <= page.width + margin && b.y0 <= page.height + margin;
}

}  // namespace

TEST(TestPagesGroundTruth, TheCommittedSetIsThere) {
  // This one is fatal: with no folders found, the loops here and in the other tests would run zero
  // times and pass without checking anything.
  ASSERT_GE(PieceFolders().size(), 12u);
  EXPECT_GE(PageTruthFiles().size(), PieceFolders().size());
  for (const fs::path& folder : PieceFolders()) {
    std::string name = folder.filename().string();
    EXPECT_TRUE(fs::exists(EventsFile(folder))) << name;
    EXPECT_TRUE(fs::exists(folder / (name + ".mid"))) << name;
    EXPECT_TRUE(fs::exists(folder / (name + "-p1-300-clean.tif"))) << name;
  }
}

TEST(TestPagesGroundTruth, EveryEventsFileIsConsistent) {
  // Semitones of the seven scale steps above the octave's first note, indexed by the note's step
  // from 0 to 6.
  static const int kStepSemitones[7] = {0, 2, 4, 5, 7, 9, 11};
  for (const fs::path& folder : PieceFolders()) {
    SCOPED_TRACE(folder.filename().string());
    MusicTruth music;
    if (!ReadEvents(folder, music)) continue;
    EXPECT_EQ(music.piece, folder.filename().string());
    EXPECT_FALSE(music.staves.empty());
    EXPECT_FALSE(music.notes.empty());
    // The four lists together must account for the whole count. The time order check below relies
    // on this, since it sizes its table by eventCount and indexes it by event id.
    EXPECT_EQ(music.eventCount, static_cast<int>(music.notes.size() + music.rests.size() + music.syllables.size() +
                                                 music.marks.size()));
    for (const Note& n : music.notes) {
      EXPECT_EQ(n.duration.length, LengthOf(n.duration)) << "note " << n.id << " " << Describe(n.duration.length);
      // An alteration with a denominator other than 1 falls between semitones, so no whole MIDI
      // number can be worked out for it here.
      if (n.pitched && n.alter.den == 1) {
        // Step 0 in octave 4 without alteration gives 12 * 5 + 0 + 0 = 60; an alteration of 1
        // makes it 61.
        EXPECT_EQ(n.midi, 12 * (n.octave + 1) + kStepSemitones[n.step] + n.alter.num) << "note " << n.id;
      }
      const StaffInfo* staff = music.FindStaff(n.staff);
      // Fatal because the next line follows the pointer. It ends the whole test, not just this
      // piece.
      ASSERT_NE(staff, nullptr);
      EXPECT_EQ(n.pitched, staff->context != "DrumStaff") << "note " << n.id;
    }
    for (const Rest& r : music.rests)
      EXPECT_EQ(r.duration.length, LengthOf(r.duration)) << "rest " << r.id;
    for (const Syllable& s : music.syllables) EXPECT_EQ(s.duration.length, LengthOf(s.duration)) << "syllable " << s.id;

    // Every staff runs to the end of the piece: no staff stops while the others go on.
    std::map<int, Rational> ends;
    // Adds onset and length as fractions and keeps the latest end of each staff. An onset of 1/4
    // and a length of 3/8 give (1 * 8 + 3 * 4) / 32, that is 5/8.
    auto reach = [&](int staff, const Rational& onset, const Rational& length) {
      Rational end = MakeRational(onset.num * length.den + length.num * onset.den, onset.den * length.den);
      if (ends[staff] < end) ends[staff] = end;
    };
    for (const Note& n : music.notes) reach(n.staff, n.onset, n.duration.length);
    for (const Rest& r : music.rests) reach(r.staff, r.onset, r.duration.length);
    // Staff 1 serves as the yardstick, so if staff 1 itself is the short one, the other staves are
    // reported.
    for (const StaffInfo& staff : music.staves)
      EXPECT_EQ(ends[staff.number], ends[1]) << "staff " << staff.number << " ends at " << Describe(ends[staff.number])
                                             << ", staff 1 at " << Describe(ends[1]);

    // Events come in time order.
    std::vector<std::pair<Rational, Rational>> times(static_cast<size_t>(music.eventCount) + 1);
    // The table is indexed by event id, which starts at 1, so entry 0 stays unused. Pairs compare
    // by onset first and grace second; a grace offset is zero or negative, so a grace note sorts
    // before the main note at the same onset.
    for (const Note& n : music.notes) times[n.id] = {n.onset, n.grace};
    for (const Rest& r : music.rests) times[r.id] = {r.onset, r.grace};
    for (const Syllable& s : music.syllables) times[s.id] = {s.onset, s.grace};
    for (const Mark& m : music.marks) times[m.id] = {m.onset, m.grace};
    // Starts at 2 since each event is compared with the one before it. Equal times pass, as the
    // notes of a chord need.
    for (int id = 2; id <= music.eventCount; ++id)
      EXPECT_FALSE(times[id] < times[id - 1]) << "event " << id << " comes before event " << id - 1;

    // Chord members share staff, voice and time; a chord has at least two notes.
    std::map<int, std::vector<const Note*>> chords;
    // Chord number 0 marks a note outside any chord. The pointers stay good because music.notes is
    // not changed while they are in use.
    for (const Note& n : music.notes)
      if (n.chord > 0) chords[n.chord].push_back(&n);
    for (const auto& [number, notes] : chords) {
      EXPECT_GE(notes.size(), 2u) << "chord " << number;
      for (const Note* n : notes) {
        EXPECT_EQ(n->staff, notes[0]->staff);
        EXPECT_EQ(n->voice, notes[0]->voice);
        EXPECT_EQ(n->onset, notes[0]->onset);
        EXPECT_EQ(n->grace, notes[0]->grace);
      }
    }
  }
}

TEST(TestPagesGroundTruth, EveryPageFileIsConsistent) {
  const std::set<int> resolutions = {150, 200, 300, 400, 600};
  std::map<std::string, MusicTruth> pieces;
  // Pieces are read once up front and looked up by name, as several page files can belong to the
  // same piece.
  for (const fs::path& folder : PieceFolders()) ReadEvents(folder, pieces[folder.filename().string()]);

  for (const fs::path& path : PageTruthFiles()) {
    SCOPED_TRACE(path.filename().string());
    PageTruth page;
    std::string error;
    // A page that cannot be read ends the test here, so the pages after it go unchecked until it
    // reads.
    ASSERT_TRUE(ReadPageTruth(path, page, error)) << error;
    EXPECT_EQ(page.image, path.stem().string() + ".tif");
    // The file name tells piece, page, resolution, variant and depth; the records agree.
    EXPECT_EQ(page.image, page.piece + "-p" + std::to_string(page.page) + "-" + std::to_string(page.dpi) + "-" +
                              page.variant + (page.bits == 8 ? "-grey" : "") + ".tif");
    EXPECT_TRUE(fs::exists(path.parent_path() / page.image));
    EXPECT_EQ(page.piece, path.parent_path().filename().string());
    EXPECT_TRUE(resolutions.count(page.dpi)) << page.dpi;
    const MusicTruth& music = pieces[page.piece];
    EXPECT_EQ(page.pages, music.pages);
    if (page.variant == "clean") {
      // The transform is two rows of three, with the offsets in m[2] and m[5]. A clean page has no
      // distortion, so its matrix must be the identity exactly and its seed 0.
      const double identity[6] = {1, 0, 0, 0, 1, 0};
      for (int i = 0; i < 6; ++i) EXPECT_EQ(page.transform.m[i], identity[i]);
      EXPECT_EQ(page.seed, 0u);
    }

    // Staves: as many lines as engraved (6 for tablature, 5 otherwise), evenly spaced, well
    // inside the page, every system with at least one stave.
    ASSERT_FALSE(page.staves.empty());
    std::set<int> systems;
    // The root of the determinant of the 2 x 2 part is the length scale. It is unaffected by
    // rotation: a quarter turn has m[0] = m[4] = 0 and m[1] * m[3] = -1, which still gives 1. The
    // absolute value keeps the root real when the determinant is negative.
    double scale = std::sqrt(std::fabs(page.transform.m[0] * page.transform.m[4] -
                                       page.transform.m[1] * page.transform.m[3]));
    // 1.7573 is in millimetres and 25.4 turns it into inches; at 300 dpi and scale 1 the space is
    // about 20.76 pixels.
    double nominal = 1.7573 / 25.4 * page.dpi * scale;  // staff space of a 20-point stave
    for (const Stave& s : page.staves) {
      systems.insert(s.system);
      const StaffInfo* staff = music.FindStaff(s.staff);
      ASSERT_NE(staff, nullptr) << "stave of staff " << s.staff;
      size_t expected = staff->context == "TabStaff" ? 6 : 5;
      EXPECT_EQ(s.lines.size(), expected) << "staff " << s.staff << " " << staff->context;
      // Tablature lines stand one and a half times as far apart, about 31.13 pixels at 300 dpi.
      // The 2 percent tolerance below scales with whichever spacing applies.
      double spacing = staff->context == "TabStaff" ? 1.5 * nominal : nominal;
      EXPECT_NEAR(s.spacing, spacing, 0.02 * spacing) << "staff " << s.staff;
      for (size_t i = 0; i < s.lines.size(); ++i) {
        const Segment& line = s.lines[i];
        EXPECT_GT(std::hypot(line.x1 - line.x0, line.y1 - line.y0), 10 * s.spacing);
        // The ends are sorted because a line on a turned page can run from right to left or from
        // bottom to top, while Overlaps needs ordered corners.
        Box ends{std::min(line.x0, line.x1), std::min(line.y0, line.y1), std::max(line.x0, line.x1),
                 std::max(line.y0, line.y1)};
        EXPECT_TRUE(Overlaps(ends, page, 0)) << "staff " << s.staff << " line " << i;
        if (i > 0) {
          // Measures from the start of this line to the unbounded line before it, so the gap comes
          // out right on sloping staves and when the two starts are not level. The tolerance is
          // 0.03 pixels.
          EXPECT_NEAR(Distance(line.x0, line.y0, s.lines[i - 1]), s.spacing, 0.03) << "staff " << s.staff;
        }
      }
    }
    EXPECT_EQ(static_cast<int>(systems.size()), page.SystemCount());
    // The set is ordered, so its first element is the lowest system number. It cannot be empty, as
    // the page was asserted to have staves.
    EXPECT_EQ(*systems.begin(), 1);

    // Every system shows every staff of the piece that has a note or rest while the system plays
    // (from the first to the last onset its symbols show): a song's voice may be left out of a
    // system where the piano plays alone.
    std::map<std::pair<int, int>, const Stave*> staveOf;  // (system, staff)
    for (const Stave& s : page.staves) staveOf[{s.system, s.staff}] = &s;
    // Notes and rests share this map through their common base. Syllables and marks are left out,
    // so symbols that name them do not widen a system's span below.
    std::map<int, const VoiceEvent*> eventOf;
    for (const Note& n : music.notes) eventOf[n.id] = &n;
    for (const Rest& r : music.rests) eventOf[r.id] = &r;
    std::map<int, std::pair<Rational, Rational>> span;  // system -> first and last onset shown
    for (const Symbol& s : page.symbols) {
      auto e = eventOf.find(s.event);
      if (e == eventOf.end()) continue;
      // insert leaves an existing entry alone and returns it, so the first symbol of a system sets
      // both ends and later ones widen them. Onsets 5, 4 and 7 end up as the span 4 to 7.
      const auto at = span.insert({s.system, {e->second->onset, e->second->onset}}).first;
      if (e->second->onset < at->second.first) at->second.first = e->second->onset;
      if (at->second.second < e->second->onset) at->second.second = e->second->onset;
    }
    for (int system : systems)
      for (const StaffInfo& staff : music.staves) {
        if (staveOf.count({system, staff.number})) continue;
        const auto shown = span.find(system);
        // A system with no note or rest symbol has no span, so plays starts as true and a missing
        // stave there is a failure. That start value also short-circuits the loop below, which
        // keeps it from following the end iterator.
        bool plays = shown == span.end();
        // Both ends of the span count: with a span of 4 to 7, an event of the missing staff at 7
        // demands a stave and one at 8 does not. Only onsets are looked at, so a note that began
        // before 4 and is still sounding does not count.
        for (const auto& [id, e] : eventOf)
          plays = plays || (e->staff == staff.number && !(e->onset < shown->second.first) &&
                            !(shown->second.second < e->onset));
        EXPECT_FALSE(plays) << "system " << system << " has no stave " << staff.number;
      }

    // Barlines and symbols of a staff lie on a stave of that staff in their system.
    for (const Barline& b : page.bars) {
      // Staff 0 means the barline belongs to the system as a whole, so only the system has to
      // exist.
      EXPECT_TRUE(b.staff == 0 ? systems.count(b.system) > 0 : staveOf.count({b.system, b.staff}) > 0)
          << "bar " << b.barNumber << " of staff " << b.staff << " in system " << b.system;
      EXPECT_TRUE(Overlaps(b.box, page, 0));
      EXPECT_GT(b.barNumber, 0);
    }
    ASSERT_FALSE(page.symbols.empty());
    std::set<int> noteIds;
    for (const Note& n : music.notes) noteIds.insert(n.id);
    for (const Symbol& s : page.symbols) {
      EXPECT_LE(s.event, music.eventCount) << s.kind;
      // Symbols get a margin of two inches around the page, 600 pixels at 300 dpi, while staff
      // lines and barlines get none.
      EXPECT_TRUE(Overlaps(s.box, page, 2 * page.dpi)) << s.kind;
      EXPECT_TRUE(s.staff == 0 || staveOf.count({s.system, s.staff})) << s.kind << " of staff " << s.staff;
      // Event 0 or below names no event, so such a head is not looked up. A head that does name an
      // event must name a note, not a rest or a mark.
      if ((s.kind == "NoteHead" || s.kind == "TabNoteHead") && s.event > 0) {
        EXPECT_TRUE(noteIds.count(s.event)) << s.kind << " of event " << s.event;
      }
      // A notehead sits at its staff position: half a staff space per step from the middle
      // line, measured across the line (so it holds on rotated and turned pages as well).
      if (s.kind == "NoteHead" && staveOf.count({s.system, s.staff})) {
        const Stave& stave = *staveOf[{s.system, s.staff}];
        double position = 0;
        // The staff position is the leading number of the detail text. The check is fatal because
        // without it the comparison below would run on a made-up position.
        ASSERT_EQ(std::sscanf(s.detail.c_str(), "%lf", &position), 1) << "notehead of event " << s.event;
        // With five lines the index is 2, the third line.
        const Segment& middle = stave.lines[stave.lines.size() / 2];
        double dx = middle.x1 - middle.x0, dy = middle.y1 - middle.y0;
        double cx = (s.box.x0 + s.box.x1) / 2, cy = (s.box.y0 + s.box.y1) / 2;
        // A signed distance across the line, positive above it when the line runs left to right,
        // as y grows downwards. For a level line it reduces to middle.y0 - cy. With spacing 20 and
        // position -2 the head should lie 20 pixels below, so -20 is expected, give or take 5.
        double above = ((cx - middle.x0) * dy - (cy - middle.y0) * dx) / std::hypot(dx, dy);
        EXPECT_NEAR(above, position * stave.spacing / 2, 0.25 * stave.spacing) << "notehead of event " << s.event;
      }
    }
  }
}

// Every note, rest and syllable of a piece is printed on one of its clean 300 dpi pages, as a
// notehead, a rest or a syllable that names it.
TEST(TestPagesGroundTruth, EveryEventIsPrinted) {
  for (const fs::path& folder : PieceFolders()) {
    std::string name = folder.filename().string();
    SCOPED_TRACE(name);
    MusicTruth music;
    if (!ReadEvents(folder, music)) continue;
    // Collects the symbol kinds seen for each event over all the pages, since an event may have
    // several symbols and may be printed on any of the pages.
    std::map<int, std::set<std::string>> printed;
    for (int p = 1; p <= music.pages; ++p) {
      PageTruth page;
      std::string error;
      ASSERT_TRUE(ReadPageTruth(folder / (name + "-p" + std::to_string(p) + "-300-clean.txt"), page, error)) << error;
      for (const Symbol& s : page.symbols)
        if (s.event > 0) printed[s.event].insert(s.kind);
    }
    auto shows = [&](int id, std::initializer_list<const char*> kinds) {
      // Looking up an event that was not printed creates an empty set, so the answer is simply
      // false.
      for (const char* k : kinds)
        if (printed[id].count(k)) return true;
      return false;
    };
    // Tablature, as engraved, prints no rests and no notes held over from a tie.
    auto onTab = [&](int staff) { return music.FindStaff(staff)->context == "TabStaff"; };
    // Looks for a tie that starts earlier in the same staff and voice, at most one whole note
    // before. A tie at 1/2 covers a note at 1 (0.5 apart), but not one at 7/4 (1.25 apart). Pitch
    // is not compared.
    auto tiedOver = [&](const Note& n) {
      for (const Mark& m : music.marks)
        if (m.kind == "tie" && m.staff == n.staff && m.voice == n.voice && m.onset < n.onset &&
            n.onset.value() - m.onset.value() <= 1.0)
          return true;
      return false;
    };
    for (const Note& n : music.notes) {
      // The exemption needs both the tie and the absence of a printed fret number; a tied note
      // that is printed after all goes on to the normal check.
      if (onTab(n.staff) && tiedOver(n) && !shows(n.id, {"TabNoteHead"})) continue;
      EXPECT_TRUE(shows(n.id, {"NoteHead", "TabNoteHead"})) << "note " << n.id;
    }
    for (const Rest& r : music.rests) {
      if (onTab(r.staff)) continue;
      EXPECT_TRUE(shows(r.id, {"Rest", "MultiMeasureRest"})) << "rest " << r.id;
    }
    for (const Syllable& s : music.syllables) EXPECT_TRUE(shows(s.id, {"LyricText"})) << "syllable " << s.id;
  }
}

// Together the pieces show every kind of notation the program recognises.
TEST(TestPagesGroundTruth, ThePiecesCoverTheNotation) {
  // These sets are filled over all the pieces, and the expectations come after the loop, so one
  // piece may supply what another lacks.
  std::set<int> noteLogs, restLogs, dottedLogs, accidentals, stavesPerSystem;
  std::set<std::string> kinds, clefs, times, keys, markKinds, articulations, contexts, bars;
  int maxLyricsLines = 0;
  bool grace = false, crossStaff = false, twoVoicesOnAStaff = false, tripletWithoutNumberBracket = false;
  for (const fs::path& folder : PieceFolders()) {
    MusicTruth music;
    if (!ReadEvents(folder, music)) continue;
    maxLyricsLines = std::max(maxLyricsLines, static_cast<int>(music.lyrics.size()));
    for (const StaffInfo& s : music.staves) contexts.insert(s.context);
    // The onset is keyed by its text, num/den, so two voices meet in one entry when they start at
    // the same moment on the same staff.
    std::map<std::pair<int, std::string>, std::set<int>> voicesAt;  // (staff, onset) -> voices
    for (const Note& n : music.notes) {
      noteLogs.insert(n.duration.log);
      if (n.duration.dots > 0) dottedLogs.insert(n.duration.log);
      if (n.grace.num != 0) grace = true;
      // Voices are numbered from 1, hence the index less one. A note on a staff other than its
      // voice's own is cross-staff writing.
      if (n.staff != music.voices[n.voice - 1].staff) crossStaff = true;
      auto& v = voicesAt[{n.staff, Describe(n.onset)}];
      v.insert(n.voice);
      if (v.size() > 1) twoVoicesOnAStaff = true;
    }
    // A rest of several bars is recorded as a kind of its own and kept out of restLogs, so it
    // cannot stand in for an ordinary rest of that value.
    for (const Rest& r : music.rests)
      if (r.multiBar) kinds.insert("mmrest");
      else restLogs.insert(r.duration.log);
    for (const Mark& m : music.marks) {
      markKinds.insert(m.kind);
      if (m.kind == "articulation" && !m.details.empty()) articulations.insert(m.details[0]);
    }
    std::string name = folder.filename().string();
    for (int p = 1; p <= music.pages; ++p) {
      PageTruth page;
      std::string error;
      // An unreadable page is passed over here without a failure of its own; EveryEventIsPrinted
      // asserts that these same files can be read.
      if (!ReadPageTruth(folder / (name + "-p" + std::to_string(p) + "-300-clean.txt"), page, error)) continue;
      std::map<int, int> perSystem;
      for (const Stave& s : page.staves) perSystem[s.system]++;
      // Records how many staves each system has, not which ones: a system with two staves adds 2.
      for (const auto& [system, count] : perSystem) stavesPerSystem.insert(count);
      for (const Barline& b : page.bars) bars.insert(b.glyph);
      std::set<int> numberedTuplets;
      for (const Symbol& s : page.symbols) {
        kinds.insert(s.kind);
        if (s.kind == "Clef") clefs.insert(s.detail);
        if (s.kind == "TimeSignature") times.insert(s.detail);
        // The detail is a comma-separated list with one alteration per entry, reduced to a count
        // and a letter. "1,1,1" becomes "3#" and "-1,-1" becomes "2b".
        if (s.kind == "KeySignature") {
          int sharps = 0, flats = 0;
          size_t at = 0;
          while (at < s.detail.size()) {
            size_t comma = s.detail.find(',', at);
            std::string one = s.detail.substr(at, comma == std::string::npos ? std::string::npos : comma - at);
            Rational r;
            if (ParseRational(one, r)) (r.num > 0 ? sharps : flats)++;
            // Without a further comma the position jumps to the end, which stops the loop. For
            // "1,1,1" it goes 0, 2, 4, 5.
            at = comma == std::string::npos ? s.detail.size() : comma + 1;
          }
          keys.insert(sharps ? std::to_string(sharps) + "#" : std::to_string(flats) + "b");
        }
        if (s.kind == "Accidental") {
          Rational r;
          if (ParseRational(s.detail, r)) accidentals.insert(static_cast<int>(r.num));
        }
      }
      size_t tupletNumbers = 0, tupletBrackets = 0;
      for (const Symbol& s : page.symbols) {
        // Each comparison adds 0 or 1. More numbers than brackets on a page proves that at least
        // one tuplet there has a number and no bracket, with no need to pair them up.
        tupletNumbers += s.kind == "TupletNumber";
        tupletBrackets += s.kind == "TupletBracket";
      }
      if (tupletNumbers > tupletBrackets) tripletWithoutNumberBracket = true;
    }
  }
  // The logs run from -1, a note of two wholes, to 7, a 128th. Each value must occur both as a
  // note and as a rest.
  for (int log = -1; log <= 7; ++log) {
    EXPECT_TRUE(noteLogs.count(log)) << "note value log " << log;
    EXPECT_TRUE(restLogs.count(log)) << "rest value log " << log;
  }
  EXPECT_GE(dottedLogs.size(), 5u);
  for (const char* k : {"mmrest", "Beam", "Flag", "Dots", "Slur", "Tie", "Hairpin", "DynamicText", "Script",
                        "TupletBracket", "TupletNumber", "LyricText", "ChordName", "FretBoard", "TabNoteHead",
                        "VoltaBracket", "SegnoMark", "CodaMark", "MetronomeMark", "SystemStartBrace",
                        "SystemStartBracket", "ClefModifier", "InstrumentName", "Accidental", "OttavaBracket"})
    EXPECT_TRUE(kinds.count(k)) << k;
  for (const char* c : {"clefs.G", "clefs.F", "clefs.C", "clefs.percussion", "clefs.tab"})
    EXPECT_TRUE(clefs.count(c)) << c;
  for (const char* t : {"4/4", "2/2", "2/4", "3/4", "5/4", "6/8", "9/8", "12/8", "7/8", "3/2"})
    EXPECT_TRUE(times.count(t)) << t;
  // The names match the form built above, such as "3#" and "3b". An empty key signature would give
  // "0b", which is not asked for.
  for (int n = 1; n <= 7; ++n) {
    EXPECT_TRUE(keys.count(std::to_string(n) + "#")) << n << " sharps";
    EXPECT_TRUE(keys.count(std::to_string(n) + "b")) << n << " flats";
  }
  for (int a : {-2, -1, 0, 1, 2}) EXPECT_TRUE(accidentals.count(a)) << "accidental " << a;
  for (const char* m : {"tie", "slur", "dynamic", "cresc", "decresc", "tuplet", "articulation"})
    EXPECT_TRUE(markKinds.count(m)) << m;
  for (const char* a : {"staccato", "accent", "fermata", "tenuto", "marcato"}) EXPECT_TRUE(articulations.count(a)) << a;
  for (const char* b : {"|", "||", "|.", ".|:", ":|."}) EXPECT_TRUE(bars.count(b)) << "bar " << b;
  for (const char* c : {"Staff", "TabStaff", "DrumStaff"}) EXPECT_TRUE(contexts.count(c)) << c;
  // Single staves, pairs, threes and one system of twelve must each occur; other sizes may occur
  // as well.
  EXPECT_TRUE(stavesPerSystem.count(1));
  EXPECT_TRUE(stavesPerSystem.count(2));
  EXPECT_TRUE(stavesPerSystem.count(3));
  EXPECT_TRUE(stavesPerSystem.count(12));
  EXPECT_EQ(maxLyricsLines >= 2, true);
  EXPECT_TRUE(grace);
  EXPECT_TRUE(crossStaff);
  EXPECT_TRUE(twoVoicesOnAStaff);
  EXPECT_TRUE(tripletWithoutNumberBracket);
}

TEST(TestPagesGroundTruth, MidiFilesAreWellFormed) {
  for (const fs::path& folder : PieceFolders()) {
    fs::path midi = folder / (folder.filename().string() + ".mid");
    SCOPED_TRACE(midi.filename().string());
    std::ifstream in(midi, std::ios::binary);
    std::vector<unsigned char> b((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    // The header chunk takes 14 bytes, so this fatal check lets the lines below index it freely.
    ASSERT_GE(b.size(), 14u);
    // MIDI files store numbers with the highest byte first. The caller has to make sure that four
    // bytes are left at this position.
    auto be32 = [&](size_t at) {
      return (uint32_t(b[at]) << 24) | (uint32_t(b[at + 1]) << 16) | (uint32_t(b[at + 2]) << 8) | b[at + 3];
    };
    ASSERT_EQ(std::string(b.begin(), b.begin() + 4), "MThd");
    ASSERT_EQ(be32(4), 6u);
    // The track count is a 16-bit number in bytes 10 and 11; bytes 0 and 3 give 3 tracks.
    int tracks = (b[10] << 8) | b[11];
    EXPECT_GE(tracks, 1);
    size_t at = 14;
    int found = 0;
    // A chunk needs 8 bytes for its tag and length, and the condition guarantees them before
    // either is read.
    while (at + 8 <= b.size()) {
      EXPECT_EQ(std::string(b.begin() + long(at), b.begin() + long(at) + 4), "MTrk");
      // The length does not include the chunk's own 8 header bytes, so a track with 20 bytes of
      // data moves the position on by 28.
      at += 8 + be32(at + 4);
      ++found;
    }
    // Fails both when bytes are left over after the last chunk and when a chunk's length runs past
    // the end of the file.
    EXPECT_EQ(at, b.size());
    EXPECT_EQ(found, tracks);
  }
}

namespace {

// Writes `text` to a file in `folder` and reads it back with `read`.
template <typename Truth>
bool ReadText(const fs::path& folder, const std::string& text,
              bool (*read)(const fs::path&, Truth&, std::string&), Truth& truth, std::string& error) {
  fs::path p = folder / "truth.txt";
  // The stream is a temporary, closed at the end of this statement, so the text is on disk before
  // the reader opens it. Binary mode keeps the line ends as written, and truncation removes the
  // previous case's text.
  std::ofstream(p, std::ios::binary | std::ios::trunc) << text;
  return read(p, truth, error);
}

// One text to read and the outcome expected of it. The expected message is matched as a fragment,
// so ":9: bad sym" pins both the line and the reason.
struct ReaderCase {
  const char* what;
  std::string text;
  const char* error;  // part of the expected message, empty when the file is good
};

// Every case is accepted or refused as it expects, a refusal naming the line and the reason.
template <typename Truth>
void CheckReaderCases(const std::vector<ReaderCase>& cases, bool (*read)(const fs::path&, Truth&, std::string&)) {
  fs::path folder = testenv::MakeTempFolder("truth");
  for (const ReaderCase& c : cases) {
    // A fresh object for each case keeps a refused file's partial contents from reaching the next
    // one.
    Truth truth;
    std::string error;
    bool ok = ReadText(folder, c.text, read, truth, error);
    EXPECT_EQ(ok, std::string(c.error).empty()) << c.what << ": " << error;
    if (!ok) {
      // An empty fragment is found in any message, so when a good case is refused only the check
      // above fails.
      EXPECT_NE(error.find(c.error), std::string::npos) << c.what << ": " << error;
    }
  }
}

const std::string kPageHead =
    "kantelo-page 1\nimage a.tif 100 200 300 1\npiece a 1 1\nvariant clean 0\ntransform 1 0 0 0 1 0\n";
const std::string kPageStave = "stave 1 1 2 20.00 2.00\nline 0 10 90 10\nline 0 30 90 30\n";
// A good page file, with a comment and a line of spaces the reader skips.
const std::string kGoodPage = kPageHead + "# staves\n" + kPageStave + "   \n" +
                              "bar 1 1 BarLine 2 10 5 12 35 |\nsym 1 1 NoteHead 3 20 8 24 12 -2\n";
const std::string kEventsHead = "kantelo-events 1\npiece a 1\nstaff 1 Staff -\nvoice 1 1 Voice -\nlyrics 1 -\n";
// One event of each type with ids 1 to 4. Fractions appear both as 0/1 and as plain 0, so both
// spellings are read.
const std::string kGoodEvents = kEventsHead +
                                "note 1 1 1 0/1 0/1 2 0 1/1 1/4 0 0/1 4 60 - 0\nrest 2 1 1 1/4 0 2 1 1/1 3/8\n"
                                "lyric 3 1 0 0 2 0 1/1 1/4 la la\nmark 4 1 1 0 0 dynamic p\n";

}  // namespace

// The reader itself: broken files are refused with the line that is wrong.
TEST(TestPagesGroundTruth, ReaderRefusesBrokenPageFiles) {
  const std::string& head = kPageHead;
  const std::string& stave = kPageStave;
  // Errors in a record are expected with its line number, so such cases can stop right after the
  // bad line. A stave cut off by the end of the file and records that are absent altogether show
  // only at the end, and their fragments carry no line number.
  CheckReaderCases<PageTruth>(
      {
          {"good", kGoodPage, ""},
          {"header", "kantelo-page 2\n", ":1: not a page"},
          {"short stave", head + "stave 1 1 3 20 2\nline 0 10 90 10\nbar 1 1 BarLine 2 10 5 12 35 |\n",
           ":8: stave has fewer"},
          {"stray line", head + "line 0 10 90 10\n", ":6: staff line outside"},
          {"ends in stave", head + "stave 1 1 2 20 2\nline 0 10 90 10\n", "ends inside a stave"},
          {"bad number", head + stave + "sym 1 1 NoteHead 3 2x 8 24 12\n", ":9: bad sym"},
          {"short sym", head + stave + "sym 1 1 NoteHead 3 20 8\n", ":9: bad sym"},
          {"inverted box", head + stave + "sym 1 1 NoteHead 3 30 8 24 12\n", ":9: bad sym"},
          {"bad bar kind", head + stave + "bar 1 1 Bar 2 10 5 12 35 |\n", ":9: bad bar"},
          {"page beyond", "kantelo-page 1\npiece a 2 1\n", ":2: bad piece"},
          {"clean with ops", "kantelo-page 1\nvariant clean 0 noise=3\n", ":2: a clean page"},
          {"unknown", head + "frob 1\n", ":6: unknown record frob"},
          {"missing lines", "kantelo-page 1\nimage a.tif 100 200 300 1\n", "missing"},
      },
      ReadPageTruth);
}

TEST(TestPagesGroundTruth, ReaderRefusesBrokenEventsFiles) {
  const std::string& events = kEventsHead;
  // The cases cover limits that other code builds on: ids in order from 1, steps within 0 to 6, no
  // zero denominator and no grace offset above zero. The huge negative value is the smallest
  // 64-bit integer, which has no positive counterpart in 64 bits.
  CheckReaderCases<MusicTruth>(
      {
          {"good", kGoodEvents, ""},
          {"header", "kantelo-events 0\n", ":1: not an events"},
          {"ids out of order", events + "note 2 1 1 0 0 2 0 1 1/4 0 0 4 60 - 0\n", ":6: event ids"},
          {"no such staff", events + "note 1 2 1 0 0 2 0 1 1/4 0 0 4 60 - 0\n", "names no staff"},
          {"mark on no voice", events + "mark 1 1 2 0 0 dynamic p\n", "mark 1 names no staff or voice"},
          {"bad pitch", events + "note 1 1 1 0 0 2 0 1 1/4 9 0 4 60 - 0\n", ":6: bad pitch"},
          {"short note", events + "note 1 1 1 0 0 2 0 1 1/4\n", ":6: bad note"},
          {"zero denominator", events + "rest 1 1 1 1/0 0 2 0 1 1/4\n", ":6: bad rest"},
          {"positive grace", events + "rest 1 1 1 0 1/8 2 0 1 1/4\n", ":6: bad rest"},
          {"fraction beyond 32 bits", events + "rest 1 1 1 0 -9223372036854775808 2 0 1 1/4\n", ":6: bad rest"},
          {"short lyric", events + "lyric 1 1 0 0 2 0 1/1\n", ":6: bad lyric"},
          {"staff numbering", "kantelo-events 1\npiece a 1\nstaff 2 Staff -\n", ":3: bad staff"},
          {"no piece", "kantelo-events 1\nstaff 1 Staff -\n", "piece line missing"},
      },
      ReadMusicTruth);
}

// The good files read back as written.
TEST(TestPagesGroundTruth, ReaderReadsEveryField) {
  fs::path folder = testenv::MakeTempFolder("truth");
  std::string error;
  PageTruth page;
  ASSERT_TRUE(ReadText(folder, kGoodPage, ReadPageTruth, page, error)) << error;
  // Reads kGoodPage, so the expected values here have to change together with that text.
  EXPECT_EQ(page.image, "a.tif");
  EXPECT_EQ(page.dpi, 300);
  EXPECT_EQ(page.bits, 1);
  ASSERT_EQ(page.staves.size(), 1u);
  EXPECT_EQ(page.staves[0].lines.size(), 2u);
  EXPECT_DOUBLE_EQ(page.staves[0].spacing, 20);
  EXPECT_DOUBLE_EQ(page.staves[0].lines[1].y0, 30);
  ASSERT_EQ(page.bars.size(), 1u);
  EXPECT_EQ(page.bars[0].glyph, "|");
  EXPECT_EQ(page.bars[0].barNumber, 2);
  ASSERT_EQ(page.symbols.size(), 1u);
  EXPECT_EQ(page.symbols[0].detail, "-2");
  EXPECT_EQ(page.symbols[0].event, 3);
  EXPECT_DOUBLE_EQ(page.symbols[0].box.x1, 24);

  MusicTruth music;
  ASSERT_TRUE(ReadText(folder, kGoodEvents, ReadMusicTruth, music, error)) << error;
  ASSERT_EQ(music.notes.size(), 1u);
  EXPECT_EQ(music.notes[0].midi, 60);
  EXPECT_EQ(music.notes[0].octave, 4);
  ASSERT_EQ(music.rests.size(), 1u);
  EXPECT_EQ(music.rests[0].onset, (Rational{1, 4}));
  EXPECT_EQ(music.rests[0].duration.dots, 1);
  EXPECT_EQ(music.rests[0].duration.length, (Rational{3, 8}));
  ASSERT_EQ(music.syllables.size(), 1u);
  // The text of a syllable runs to the end of its line, so the space inside it is kept.
  EXPECT_EQ(music.syllables[0].text, "la la");
  ASSERT_EQ(music.marks.size(), 1u);
  EXPECT_EQ(music.marks[0].kind, "dynamic");
  EXPECT_EQ(music.marks[0].details, std::vector<std::string>{"p"});
  EXPECT_EQ(music.eventCount, 4);
}
