/*
 * Runs the notehead finder over the staves of a test page, keeps the heads and the times, and
 * scores them against the ground truth. MeasureNoteheads ties it together: ReadHeads fills the
 * truth and a PageHeads, the page's events are read, and ScoreHeads turns these into figures.
 * During the search Observe copies heads through g_seen, which ReadHeads points at its output
 * before the road runs. Scoring lays the truth heads onto the found staves, pairs found and truth
 * heads one to one, and counts over those pairs.
 */
#include "training/NoteheadFigures.h"

#include <algorithm>
#include <chrono>
#include <cmath>
#include <functional>
#include <map>
#include <sstream>

#include "reading/NoteChords.h"
#include "reading/Noteheads.h"
#include "reading/StaveGeometry.h"
#include "reading/StemLines.h"
#include "records/PageRecord.h"
#include "training/ObjectPipeline.h"
#include "training/StaveFigures.h"

namespace noteheadfigures {

namespace {

namespace fs = std::filesystem;
using Clock = std::chrono::steady_clock;

double Since(Clock::time_point t) { return std::chrono::duration<double>(Clock::now() - t).count(); }

// The observer's view of the stave being searched.
struct Observed {
  std::vector<note>* heads = nullptr;
  std::vector<int>* staves = nullptr;
  int stave = 0;
  Clock::time_point at;
};
// Observe's parameters carry neither the stave nor a place to store heads, so both reach it
// through this object. The whole file shares it, so two ReadHeads calls must not run at the same
// time.
Observed g_seen;

// The time is taken before the copying, so the copying counts as clean-up and not as search. The
// dodgy limit is the one ReadHeads applies to the finished heads, which keeps the two lists
// comparable.
void Observe(const note* notes, int from, int count) {
  g_seen.at = Clock::now();
  for (int i = from; i < count; ++i) {
    if (notes[i].dodgy > 5) continue;
    g_seen.heads->push_back(notes[i]);
    g_seen.staves->push_back(g_seen.stave);
  }
}

// A truth head on the read page: its found stave and line position.
struct TruthHead {
  groundtruth::Box box;
  int stave = -1;
  int linePos = 0;
  int log = 2;      // duration log of its note
  int chord = 0;    // the note's chord number (0: alone)
  int event = 0;
  bool stem = false, stemUp = false;
  double stemTip = 0;  // the stem's far end, rows
};

// The found stave a point lies on: the nearest whose columns hold x, within three gaps of its lines.
int StaveAt(const std::vector<stave>& staves, double x, double y) {
  int best = -1;
  double bestDistance = 1e9;
  for (size_t k = 0; k < staves.size(); ++k) {
    const stave& s = staves[k];
    if (x < s.left || x > s.right) continue;
    const double gap = s.lines > 1 ? double(s.bottom - s.top) / (s.lines - 1) : (s.gap > 0 ? s.gap : 20);
    const double d = y < s.top ? s.top - y : y > s.bottom ? y - s.bottom : 0;
    if (d <= 6 * gap && d < bestDistance) {
      bestDistance = d;
      best = int(k);
    }
  }
  return best;
}

// Five lines from row 100 to 180 span four gaps, so the result is 80 / 4 = 20. A one-line stave
// has no span to divide and uses its own gap field, or 20 when that is not positive.
double Gap(const stave& s) { return s.lines > 1 ? double(s.bottom - s.top) / (s.lines - 1) : (s.gap > 0 ? s.gap : 20); }

// Heads whose event has no note, or whose detail is not a number, are not expected at all. A head
// whose stave was not found stays in the list with stave -1: no found head can match it, so it
// counts as missed.
std::vector<TruthHead> TruthHeads(const groundtruth::PageTruth& truth, const groundtruth::MusicTruth& music,
                                  const std::vector<stave>& staves) {
  std::map<int, const groundtruth::Note*> notes;
  for (const groundtruth::Note& n : music.notes) notes[n.id] = &n;
  std::vector<const groundtruth::Box*> stems;
  for (const groundtruth::Symbol& s : truth.symbols)
    if (s.kind == "Stem") stems.push_back(&s.box);
  std::vector<TruthHead> out;
  for (const groundtruth::Symbol& sym : truth.symbols) {
    if (sym.kind != "NoteHead") continue;
    auto it = notes.find(sym.event);
    if (it == notes.end()) continue;
    TruthHead h;
    h.box = sym.box;
    h.event = sym.event;
    h.log = it->second->duration.log;
    h.chord = it->second->chord;
    // The found stave that holds the truth head's own stave (its middle line under the head).
    const double cx = (sym.box.x0 + sym.box.x1) / 2;
    // A head on ledger lines can lie nearer to the next stave than to its own, so the row looked
    // up is that of its own stave's middle line at the head's column. The head's centre row serves
    // when the truth has no such stave or no lines for it.
    double cy = (sym.box.y0 + sym.box.y1) / 2;
    const int t = objectpipeline::TruthStave(truth, sym.system, sym.staff);
    if (t >= 0 && !truth.staves[size_t(t)].lines.empty()) {
      const auto& lines = truth.staves[size_t(t)].lines;
      const groundtruth::Segment& m = lines[lines.size() / 2];
      cy = m.x1 > m.x0 ? m.y0 + (m.y1 - m.y0) * (cx - m.x0) / (m.x1 - m.x0) : m.y0;
    }
    h.stave = StaveAt(staves, cx, cy);
    int position = 0;
    try {
      position = std::stoi(sym.detail);
    } catch (...) {
      continue;
    }
    // Brings the truth's position onto the linePos scale, which Meets compares exactly: on a
    // five-line stave position 2 becomes 5 + 11 + 2 = 18.
    if (h.stave >= 0) h.linePos = staves[size_t(h.stave)].lines + 11 + position;
    for (const groundtruth::Box* s : stems)
      if (s->x0 <= sym.box.x1 + 2 && s->x1 >= sym.box.x0 - 2 && s->y0 <= sym.box.y1 + 2 && s->y1 >= sym.box.y0 - 2) {
        // Rows grow downwards, so a stem whose middle lies above the head's centre points up. For
        // a head on rows 100 to 110 and a stem on rows 40 to 105, 72.5 < 105 gives an up stem with
        // its tip at 40. If several stems touch the head, the last one decides.
        h.stem = true;
        const double centre = (sym.box.y0 + sym.box.y1) / 2;
        h.stemUp = (s->y0 + s->y1) / 2 < centre;
        h.stemTip = h.stemUp ? s->y0 : s->y1;
      }
    out.push_back(h);
  }
  return out;
}

bool Meets(const note& n, int stave, const TruthHead& t, double gap) {
  if (stave != t.stave || n.linePos != t.linePos) return false;
  const double cx = (n.left + n.right) / 2.0, cy = (n.top + n.bottom) / 2.0;
  return std::fabs(cx - (t.box.x0 + t.box.x1) / 2) <= gap / 2 && std::fabs(cy - (t.box.y0 + t.box.y1) / 2) <= gap / 2;
}

// One-to-one matching of found heads to truth heads: found index -> truth index (-1 none).
std::vector<int> Match(const std::vector<note>& found, const std::vector<int>& foundStave,
                       const std::vector<TruthHead>& truth, const std::vector<stave>& staves,
                       const std::function<bool(const note&)>& take) {
  std::vector<int> of(found.size(), -1);
  std::vector<bool> used(truth.size(), false);
  for (size_t i = 0; i < found.size(); ++i) {
    if (!take(found[i])) continue;
    const int st = foundStave[i];
    const double gap = Gap(staves[size_t(st)]);
    for (size_t j = 0; j < truth.size(); ++j)
      if (!used[j] && Meets(found[i], st, truth[j], gap)) {
        used[j] = true;
        of[i] = int(j);
        break;
      }
  }
  return of;
}

baseline::Figure Tally(const char* name, const std::vector<note>& found, const std::vector<int>& of,
                       const std::function<bool(const note&)>& take, int expected) {
  baseline::Figure f;
  f.kind = std::string("noteheads.") + name;
  for (size_t i = 0; i < found.size(); ++i) {
    if (!take(found[i])) continue;
    ++f.found;
    if (of[i] >= 0) ++f.right;
  }
  f.matched = f.right;
  f.expected = expected;
  return f;
}

// The code falls as the duration log rises; logs from 4 up share code 3, so those shorter notes
// are not told apart.
int ValueOfLog(int log) { return log <= -1 ? 8 : log == 0 ? 7 : log == 1 ? 6 : log == 2 ? 5 : log == 3 ? 4 : 3; }

// Both functions map to one scale, 0 filled to 3 breve, so head shapes can be compared apart from
// values. Value 4 found for a note of log 2 is right by kind (0 and 0) but wrong by value (4
// against 5).
int KindOfValue(int v) { return v >= 8 ? 3 : v == 7 ? 2 : v == 6 ? 1 : 0; }
int KindOfLog(int log) { return log <= -1 ? 3 : log == 0 ? 2 : log == 1 ? 1 : 0; }

}  // namespace

// Appends to the lists and times in out without clearing them, so pass a fresh PageHeads. After a
// failed run out.ownBefore may still hold heads of the staves searched so far.
bool ReadHeads(const fs::path& truthPath, groundtruth::PageTruth& truth, PageHeads& out, std::string& error) {
  if (!groundtruth::ReadPageTruth(truthPath, truth, error)) return false;
  readingroad::Road road;
  std::vector<note> scratch(kNotesAllocated);
  g_seen.heads = &out.ownBefore;
  g_seen.staves = &out.ownBeforeStave;
  SetNoteheadObserver(Observe);
  std::vector<int> staveOfNote;
  const bool ok = readingroad::RunRoad(
      truthPath, road, error,
      [&](readingroad::Road& r, int k, int staveInGroup, int first) {
        const stave& st = r.staves[size_t(k)];
        if (st.kind != kStaveNormal && st.kind != kStaveFewLines) return true;
        // The bridge alone, timed on a scratch array.
        auto t0 = Clock::now();
        int32_t n = 0;
        setSlightShift(r.staves.data(), k);
        const int inSystem = getStaveInSystemFromAbsoluteStave(r.staves.data(), int(r.staves.size()), unsigned(k));
        // The heads go to scratch and the count to the local n, so this extra run does not add to
        // the page's own notes.
        Vendrel_FindNoteheads(r.staves.data(), inSystem, int32_t(r.staves.size()), scratch.data(), n, staveInGroup, k);
        setTailData(r.page.data(), r.rowWordsMinus1, scratch.data(), n, first, r.staves.data(), int(r.staves.size()),
                    k, 0, float(calcStaveGapDbl(r.staves.data(), int(r.staves.size()), k, &readScan) / 2));
        out.engineSeconds += Since(t0);
        // The finder itself: the search up to the observer, the clean-up after it.
        g_seen.stave = k;
        int32_t nStaves = int32_t(r.staves.size());
        t0 = Clock::now();
        // Preset in case the observer is not called for this stave: the search time is then 0 and
        // the whole call counts as clean-up.
        g_seen.at = t0;
        const int before = r.arrays.nNotes;
        const bool done = FindNoteheads(r.page.data(), r.rowWordsMinus1, r.height - 1, r.staves.data(), nStaves, k,
                                        r.arrays.notes, r.arrays.nNotes, staveInGroup, first);
        const auto end = Clock::now();
        out.searchSeconds += std::chrono::duration<double>(g_seen.at - t0).count();
        out.cleanupSeconds += std::chrono::duration<double>(end - g_seen.at).count();
        staveOfNote.resize(size_t(r.arrays.nNotes), k);
        // resize gives k to new entries alone. Entries from before up are written again because
        // the list can already be longer than that if the note count dropped after the last stave.
        for (int i = before; i < r.arrays.nNotes; ++i) staveOfNote[size_t(i)] = k;
        return done;
      },
      false);
  // Unhooked before ok is tested, so a failed run does not leave Observe attached with pointers
  // into the caller's out.
  SetNoteheadObserver(nullptr);
  if (!ok) return false;
  out.engineSeconds = std::max(0.0, out.engineSeconds);
  // The search is taken to include the bridge work timed on its own above. The two are separate
  // runs, so the difference can fall below 0 and is held there.
  out.searchSeconds = std::max(0.0, out.searchSeconds - out.engineSeconds);
  out.staves = road.staves;
  for (int i = 0; i < road.arrays.nNotes; ++i) {
    const note& n = road.arrays.notes[i];
    if (n.dodgy > 5) continue;
    out.heads.push_back(n);
    out.headStave.push_back(staveOfNote[size_t(i)]);
  }
  // ScoreHeads compares truth boxes with found boxes directly, so it needs the truth as this call
  // leaves it.
  stavefigures::LayTruth(truth, road.found);
  return true;
}

baseline::Figures ScoreHeads(const groundtruth::PageTruth& truth, const groundtruth::MusicTruth& music,
                             const PageHeads& h) {
  const std::vector<TruthHead> expected = TruthHeads(truth, music, h.staves);
  int onStaves = 0;
  for (const TruthHead& t : expected) onStaves += t.stave >= 0;
  const auto any = [](const note&) { return true; };
  const auto engine = [](const note& n) { return n.trust >= 100; };
  const auto own = [](const note& n) { return n.trust < 100; };
  const std::vector<int> of = Match(h.heads, h.headStave, expected, h.staves, any);
  baseline::Figures out;
  out.push_back(Tally("all", h.heads, of, any, onStaves));
  out.back().expected = int(expected.size());
  for (const auto& [name, take] : {std::pair<const char*, std::function<bool(const note&)>>{"engine", engine},
                                   std::pair<const char*, std::function<bool(const note&)>>{"own", own}}) {
    // Matched afresh for each subset: an engine head and an own head on the same truth head are
    // both right in their own figures, while only one of them can be right among all heads.
    const std::vector<int> sub = Match(h.heads, h.headStave, expected, h.staves, take);
    out.push_back(Tally(name, h.heads, sub, take, int(expected.size())));
  }
  // Before the clean-up: the engine heads as they stay, and the own heads as the search left them.
  {
    std::vector<note> before;
    std::vector<int> beforeStave;
    for (size_t i = 0; i < h.heads.size(); ++i)
      if (h.heads[i].trust >= 100) {
        before.push_back(h.heads[i]);
        beforeStave.push_back(h.headStave[i]);
      }
    // The engine heads stand first, so Match gives them their truth heads before the own heads get
    // a turn.
    before.insert(before.end(), h.ownBefore.begin(), h.ownBefore.end());
    beforeStave.insert(beforeStave.end(), h.ownBeforeStave.begin(), h.ownBeforeStave.end());
    const std::vector<int> sub = Match(before, beforeStave, expected, h.staves, any);
    out.push_back(Tally("before", before, sub, any, int(expected.size())));
  }
  // Kinds and values of the matched heads.
  baseline::Figure kinds{"noteheads.kinds"}, values{"noteheads.values"}, stems{"noteheads.stems"};
  for (size_t i = 0; i < h.heads.size(); ++i) {
    if (of[i] < 0) continue;
    const note& n = h.heads[i];
    const TruthHead& t = expected[size_t(of[i])];
    ++kinds.found;
    kinds.right += KindOfValue(n.value) == KindOfLog(t.log);
    if (n.trust >= 100) {
      ++values.found;
      values.right += n.value == ValueOfLog(t.log);
    }
    if (t.stem) {
      ++stems.found;
      // The record is packed: its fields are read by value.
      const int up = std::max<int>(+n.stemUpLeft, +n.stemUpRight);
      const int down = std::max<int>(+n.stemDownLeft, +n.stemDownRight);
      const bool foundUp = up > down;
      const double gap = Gap(h.staves[size_t(h.headStave[i])]);
      // Measured from the head's edge to the stem's tip, in gaps. With the head's top at row 100,
      // the tip at 40 and a gap of 20 the length is 3, so found lengths from 2 to 4 are right.
      const double truthLength = t.stemUp ? (t.box.y0 - t.stemTip) / gap : (t.stemTip - t.box.y1) / gap;
      if ((up > 0 || down > 0) && foundUp == t.stemUp && std::fabs((foundUp ? up : down) - truthLength) <= 1)
        ++stems.right;
    }
  }
  // These figures look at matched heads alone, so expected equals found and a missed head does not
  // lower them.
  kinds.expected = kinds.matched = kinds.found;
  kinds.matched = kinds.right;
  values.expected = values.found;
  values.matched = values.right;
  stems.expected = stems.found;
  stems.matched = stems.right;
  out.push_back(kinds);
  out.push_back(values);
  out.push_back(stems);
  // Chords: pairs of matched heads on one stave.
  baseline::Figure chords{"noteheads.chords"};
  {
    std::vector<note> arr(h.heads.begin(), h.heads.end());
    const int nStaves = int(h.staves.size());
    for (size_t i = 0; i < arr.size(); ++i) {
      if (of[i] < 0) continue;
      // Counted by pairs: a three-note chord with all heads matched on one stave expects 3 pairs,
      // and joining just two of its heads gives 1 found and 1 right. Pairs across staves or with
      // an unmatched head are left out.
      for (size_t j = i + 1; j < arr.size(); ++j) {
        if (of[j] < 0 || h.headStave[i] != h.headStave[j]) continue;
        const TruthHead& a = expected[size_t(of[i])];
        const TruthHead& b = expected[size_t(of[j])];
        const bool same = a.chord != 0 && a.chord == b.chord;
        // Walks back to the first stave of the system, which sameChord2 takes beside the two
        // heads.
        int first = h.headStave[i];
        while (first > 0 && h.staves[size_t(first - 1)].system == h.staves[size_t(first)].system) --first;
        const bool joined = sameChord2(arr.data(), h.staves.data(), nStaves, first, int(i), int(j)) != 0;
        chords.found += joined;
        chords.right += joined && same;
        chords.expected += same;
        chords.matched += joined && same;
      }
    }
  }
  out.push_back(chords);
  return out;
}

// A heading is written when the stave differs from that of the head before, so a stave's heading
// would repeat if its heads were not listed together.
std::string Describe(const groundtruth::PageTruth& truth, const PageHeads& h) {
  (void)truth;
  std::ostringstream o;
  int current = -1;
  for (size_t i = 0; i < h.heads.size(); ++i) {
    const note& n = h.heads[i];
    if (h.headStave[i] != current) {
      current = h.headStave[i];
      o << "stave " << current << ":\n";
    }
    o << "  " << (n.trust >= 100 ? "engine" : "own   ") << " pos " << n.linePos << " value " << n.value << " "
      << n.left << "-" << n.right << " x " << n.top << "-" << n.bottom << " cert " << n.certainty << " dodgy "
      << n.dodgy << " stems " << n.stemUpLeft << "/" << n.stemUpRight << "/" << n.stemDownLeft << "/"
      << n.stemDownRight << (n.stemDown ? " down" : " up") << "\n";
  }
  return o.str();
}

// out is appended to at the very end, so a failure of either read leaves it unchanged.
bool MeasureNoteheads(const fs::path& truthPath, baseline::Figures& out, std::string& error) {
  groundtruth::PageTruth truth;
  groundtruth::MusicTruth music;
  PageHeads heads;
  if (!ReadHeads(truthPath, truth, heads, error)) return false;
  if (!groundtruth::ReadMusicTruth(groundtruth::EventsFile(truthPath.parent_path()), music, error)) return false;
  const baseline::Figures figures = ScoreHeads(truth, music, heads);
  out.insert(out.end(), figures.begin(), figures.end());
  return true;
}

}  // namespace noteheadfigures
