// The assembly measure of the test-page baseline: accidentals, dots, slurs, ties and hairpins
// attached to the ground truth's heads on every committed page. The staves and
// heads come from the page's ground truth (as an ideal reader would give them); accidentals and
// dots are searched in the page as it is, strokes are traced in the page with its stave lines
// erased by the engine's own eraser after the engine's stave search.
#include <cmath>
#include <cstdio>
#include <map>
#include <set>
#include <tuple>

#include "Code/Vendrel/environ.h"
#include "Code/Vendrel/findskew.h"
#include "Code/Vendrel/findstav.h"
#include "Code/Vendrel/intmath.h"
#include "Code/Vendrel/onebpp.h"
#include "Code/Vendrel/vendrel.h"
#include "reading/EngineView.h"
#include "assembly/NoteMarks.h"
#include "assembly/SlurLinks.h"
#include "assembly/SlurTracing.h"
#include "platform/Choices.h"
#include "reading/ReadingState.h"
#include "reading/StaveBoxes.h"
#include "support/ReadingFixture.h"
#include "training/Baseline.h"
#include "training/ClassifierSamples.h"
#include "training/ObjectPipeline.h"

namespace baseline {

namespace {

namespace gt = groundtruth;

struct Tally {
  int found = 0, right = 0, expected = 0, recalled = 0;
  Figure figure(const char* kind) const {
    return Figure{std::string("assembly.") + kind, found, right, expected, recalled};
  }
};

// The measure's kinds, in the order it gives them.
constexpr const char* kKinds[] = {"dots",       "naturals", "sharps",      "flats",
                                  "slurs-ties", "hairpins", "slur-starts", "slur-ends"};

using ChordKey = std::tuple<int, int, long long>;  // staff, voice, sounding time in 1e-6 wholes

ChordKey KeyAt(int staff, int voice, double when) {
  return {staff, voice, std::llround(when * 1e6)};
}

// The chords a slur or tie starts from and the chords one ends on, by the events file.
void LinkTruth(const gt::MusicTruth& music, std::set<ChordKey>& starts, std::set<ChordKey>& ends) {
  for (const gt::Mark& m : music.marks) {
    const double when = m.onset.value() + m.grace.value();
    const bool slur = m.kind == "slur" || m.kind == "phrasing-slur";
    const std::string detail = m.details.empty() ? "" : m.details[0];
    if ((slur && detail == "start") || m.kind == "tie") starts.insert(KeyAt(m.staff, m.voice, when));
    if (slur && detail == "stop") ends.insert(KeyAt(m.staff, m.voice, when));
    if (m.kind != "tie") continue;
    for (const gt::Note& n : music.notes)
      if (n.staff == m.staff && n.voice == m.voice && n.onset == m.onset && n.grace == m.grace)
        ends.insert(KeyAt(n.staff, n.voice, n.onset.value() + n.duration.length.value()));
  }
}

bool Overlaps(const gt::Box& a, double x0, double y0, double x1, double y1, double slack) {
  return a.x0 - slack <= x1 && x0 <= a.x1 + slack && a.y0 - slack <= y1 && y0 <= a.y1 + slack;
}

// The page with its stave lines erased as the engine erases them after finding its staves; the
// page as it is when the engine finds no staves.
objectpipeline::EnginePage EngineErased(const objectpipeline::EnginePage& page) {
  objectpipeline::EnginePage erased = page;
  vendreltidyup();
  if (objectpipeline::StartEngine() != nullptr ||
      objectpipeline::HandOverPage(page) !=
          nullptr) {
    vendreltidyup();
    return erased;
  }
  if (VendrelFindFiveLineStaves(true, nullptr, nullptr) == 0 &&
      environ_guard([] { findskew_calcfromstaves(); }) == nullptr &&
      environ_guard(findstav_erasestaves) == nullptr) {
    std::fill(erased.bits.begin(), erased.bits.end(), uint8_t(0));
    for (int y = 0; y < page.height; ++y)
      for (int x = 0; x < page.width; ++x)
        if (onebpp_getpixel(y, x)) erased.Set(x, y);
  }
  vendreltidyup();
  return erased;
}

// The reading state a page read starts from, as far as these steps look at it.
void StartReading(const gt::PageTruth& truth, const objectpipeline::EnginePage& image) {
  readScan.nObjectRects = 0;
  readScan.scoreStaves = 0;
  readScan.imageArea = nullptr;
  // Stave lines built for the page before must be built again for this one.
  for (int i = 0; i < kPageMaxStaves; ++i) readScan.staveLinesBuilt[i] = 0;
  for (auto& t : smallstavethreshold) t = 0;
  readScan.scannedDpi = truth.dpi;
  readScan.imageInfo.width = image.width;
  readScan.imageInfo.height = image.height;
  g_ReadingUsingHNP = false;
  StopReading = false;
  ReadingThread = 1;
  g_EngineView.clear();
}

// Runs `step` on each system of the page, with the system's arrays, and takes the heads back.
template <class Step>
void BySystem(readfix::Page& page, Step step) {
  for (int first = 0; first < page.nStaves;) {
    const int inGroup = numStavesinGroup(page.staves.data(), page.nStaves, first);
    readfix::Page g = page.group(page.staves[first].system);
    step(g, first);
    // Heads keep their order within the system: map back by position.
    int k = 0;
    for (int i = 0; i < page.nNotes && k < g.nNotes; ++i)
      if (page.staves[page.noteStave[i]].system == page.staves[first].system &&
          page.notes[i].left == g.notes[k].left && page.notes[i].top == g.notes[k].top)
        page.notes[i] = g.notes[k++];
    first += std::max(1, inGroup);
  }
}

}  // namespace

bool MeasureAssembly(const std::filesystem::path& truthPath, Figures& out, std::string& error) {
  const size_t first = out.size();
  gt::PageTruth truth;
  if (!gt::ReadPageTruth(truthPath, truth, error)) return false;
  gt::MusicTruth music;
  if (!gt::ReadMusicTruth(gt::EventsFile(truthPath.parent_path()), music, error)) return false;
  std::map<int, const gt::Note*> noteById;
  for (const gt::Note& n : music.notes) noteById[n.id] = &n;
  std::set<ChordKey> startTruth, endTruth;
  LinkTruth(music, startTruth, endTruth);
  objectpipeline::EnginePage image;
  if (!objectpipeline::LoadTruthPage(truthPath, truth, image, error)) return false;
  if (intmath_init() != nullptr) {
    error = "the engine's arithmetic tables could not be made";
    return false;
  }
  // The note-mark finder compares accidentals with the committed symbol templates.
  if (!classifiersamples::LoadCommittedClassifierData(error)) return false;
  const objectpipeline::EnginePage erased = EngineErased(image);
  StartReading(truth, image);

  // Staves from the truth (five-line staves only), in page order.
  readfix::Page page;
  std::map<std::pair<int, int>, int> staveOf;  // (system, staff) -> stave
  for (const gt::Stave& s : truth.staves) {
    if (s.lines.size() != 5 || page.nStaves >= kMaxPageStaves) continue;
    const int top = int(std::lround(s.lines[0].y0)), bottom = int(std::lround(s.lines[4].y0));
    const int i = page.addStave(s.system - 1, int(s.lines[0].x0), top, int(s.lines[0].x1), 5,
                                std::max(1, (bottom - top) / 4));
    page.staves[i].bottom = int16_t(bottom);
    page.staves[i].thickness = int16_t(std::max(1.0, std::round(s.thickness)));
    staveOf[{s.system, s.staff}] = i;
  }
  if (page.nStaves == 0) {  // nothing to attach anything to: every figure is empty
    ReadingThread = 0;
    for (const char* kind : kKinds) out.push_back(Tally().figure(kind));
    return true;
  }
  FillStaveBoxes(page.staves.data(), page.nStaves);
  // Heads at their boxes; the truth says which are dotted and which carry which accidental.
  std::set<int> dotted;
  std::map<int, int> accidentalOf;  // event -> mark type
  for (const gt::Symbol& y : truth.symbols) {
    if (y.kind == "Dots") dotted.insert(y.event);
    if (y.kind == "Accidental") {
      const std::map<std::string, int> types = {{"0/1", 128}, {"1/1", 129}, {"-1/1", 130}};
      const auto t = types.find(y.detail);
      accidentalOf[y.event] = t == types.end() ? 0 : t->second;
    }
  }
  std::vector<int> eventOf;
  for (const gt::Symbol& y : truth.symbols) {
    if (y.kind != "NoteHead") continue;
    auto it = staveOf.find({y.system, y.staff});
    if (it == staveOf.end()) continue;
    note& n = page.head(readfix::Head(it->second, int(y.box.x0), 16));
    n.left = int16_t(y.box.x0);
    n.right = int16_t(y.box.x1);
    n.top = int16_t(y.box.y0);
    n.bottom = int16_t(y.box.y1);
    const double gap = page.gapOf(it->second);
    n.linePos = int16_t(std::lround(
        (2 * 5 + 10) - 2 * ((y.box.y0 + y.box.y1) / 2 - page.staves[it->second].top) / gap));
    eventOf.push_back(y.event);
  }

  // Accidentals and dots in the page as it is.
  BySystem(page, [&](readfix::Page& g, int first) {
    FindNoteAppenditures(reinterpret_cast<char*>(image.bits.data()), image.RowBytes() / 4 - 1,
                         g.staves.data(), g.nStaves, g.notes.data(), &g.nNotes, g.symbols.data(),
                         &g.nSymbols, first);
  });
  Tally dots, accidentals[3];
  for (int i = 0; i < page.nNotes; ++i) {
    const note& n = page.notes[i];
    const int event = eventOf[size_t(i)];
    const bool want = dotted.count(event) > 0;
    const bool got = n.dots > 0;
    dots.found += got;
    dots.right += got && want;
    dots.expected += want;
    dots.recalled += got && want;
    const auto a = accidentalOf.find(event);
    const int wantType = a == accidentalOf.end() ? 0 : a->second;
    int gotType = 0;
    for (int m = 0; m < MarksInUse(n); ++m)
      if (n.appenditures[m].type >= 128 && n.appenditures[m].type <= 130)
        gotType = n.appenditures[m].type;
    if (gotType) {
      ++accidentals[gotType - 128].found;
      accidentals[gotType - 128].right += gotType == wantType;
    }
    if (wantType) {
      ++accidentals[wantType - 128].expected;
      accidentals[wantType - 128].recalled += gotType == wantType;
    }
  }

  // Strokes in the page without its stave lines.
  std::vector<slurtie> slurs;
  std::vector<hairpin> lines;
  std::set<ChordKey> pageChords, startChords, endChords;
  bool traced = true;
  BySystem(page, [&](readfix::Page& g, int first) {
    traced = traced &&
             FindSlursTies(const_cast<char*>(reinterpret_cast<const char*>(erased.bits.data())),
                           erased.RowBytes() / 4 - 1, erased.height - 1, g.staves.data(),
                           &g.nStaves, g.notes.data(), &g.nNotes, g.symbols.data(), &g.nSymbols,
                           g.slurs.data(), &g.nSlurs, g.hairpins.data(), &g.nHairpins, first,
                           g.texts16.data(), 0, g.texts256.data(), 0);
    slurs.insert(slurs.end(), g.slurs.begin(), g.slurs.begin() + g.nSlurs);
    for (int i = 0; i < g.nHairpins; ++i)
      // The wedges attached to a head: the line that holds the wedge's opening.
      if (HairpinJoined(g.hairpins[size_t(i)]) && HairpinOpening(g.hairpins[size_t(i)]) > 0)
        lines.push_back(g.hairpins[size_t(i)]);
  });
  ReadingThread = 0;
  nsthstaves = 0;
  if (!traced) {
    error = "slur tracing was cancelled";
    return false;
  }
  for (int i = 0; i < page.nNotes; ++i) {
    auto it = noteById.find(eventOf[size_t(i)]);
    if (it == noteById.end()) continue;
    const gt::Note& n = *it->second;
    const ChordKey key = KeyAt(n.staff, n.voice, n.onset.value() + n.grace.value());
    pageChords.insert(key);
    const note& h = page.notes[i];
    for (int m = 0; m < MarksInUse(h); ++m) {
      const int type = h.appenditures[m].type;
      if (type == kMarkSlurStart || type == kMarkSlurRunsOn) startChords.insert(key);
      if (type == kMarkSlurEnd) endChords.insert(key);
    }
  }
  const double slack = truth.dpi / 60.0;
  Tally curves, wedges;
  std::vector<gt::Box> wantCurves, wantWedges;
  for (const gt::Symbol& y : truth.symbols) {
    if (y.kind == "Slur" || y.kind == "Tie" || y.kind == "PhrasingSlur") wantCurves.push_back(y.box);
    if (y.kind == "Hairpin") wantWedges.push_back(y.box);
  }
  auto tally = [&](Tally& t, const std::vector<gt::Box>& want, auto box, const auto& got) {
    t.found += int(got.size());
    t.expected += int(want.size());
    for (const auto& r : got) {
      double x0, y0, x1, y1;
      box(r, x0, y0, x1, y1);
      for (const gt::Box& w : want)
        if (Overlaps(w, x0, y0, x1, y1, slack)) {
          ++t.right;
          break;
        }
    }
    for (const gt::Box& w : want)
      for (const auto& r : got) {
        double x0, y0, x1, y1;
        box(r, x0, y0, x1, y1);
        if (Overlaps(w, x0, y0, x1, y1, slack)) {
          ++t.recalled;
          break;
        }
      }
  };
  tally(curves, wantCurves, [](const slurtie& s, double& x0, double& y0, double& x1, double& y1) {
    x0 = s.x0;
    x1 = s.x1;
    y0 = std::min({int(s.y0), int(s.y1), SlurApexY(s)});
    y1 = std::max({int(s.y0), int(s.y1), SlurApexY(s)});
  }, slurs);
  tally(wedges, wantWedges, [](const hairpin& h, double& x0, double& y0, double& x1, double& y1) {
    x0 = h.x0;
    x1 = h.x1;
    y0 = std::min<int>(h.y0, h.y1);
    y1 = std::max<int>(h.y0, h.y1);
  }, lines);
  auto links = [&](Tally& t, const std::set<ChordKey>& got, const std::set<ChordKey>& want) {
    for (const ChordKey& k : got) {
      ++t.found;
      t.right += want.count(k) > 0;
    }
    for (const ChordKey& k : want) {
      if (!pageChords.count(k)) continue;
      ++t.expected;
      t.recalled += got.count(k) > 0;
    }
  };
  Tally starts, ends;
  links(starts, startChords, startTruth);
  links(ends, endChords, endTruth);
  for (const Tally* t : {&dots, &accidentals[0], &accidentals[1], &accidentals[2], &curves,
                         &wedges, &starts, &ends})
    out.push_back(t->figure(kKinds[out.size() - first]));
  return true;
}

}  // namespace baseline
