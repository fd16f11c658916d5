// Dots, slurs, ties and hairpins on the committed clean pages and the scanned variant: the page
// image is loaded as the reading task gets it, the staves and heads come from the page's ground
// truth, dots are searched in the page as it is, and strokes are traced in the page with the
// ground truth's stave lines wiped out. The figures per page are printed.
#include <cmath>
#include <cstdio>
#include <map>
#include <set>
#include <tuple>

#include "AssemblyHarness.h"
#include "assembly/NoteMarks.h"
#include "assembly/SlurLinks.h"
#include "assembly/SlurTracing.h"
#include "reading/StaveBoxes.h"
#include "support/GroundTruth.h"
#include "training/ObjectPipeline.h"

namespace {

namespace gt = groundtruth;

bool FigurePage(const std::filesystem::path& p) {
  const std::string n = p.filename().string();
  return n.find("-clean") != std::string::npos || n.find("-300-scan") != std::string::npos;
}

struct Tally {
  int found = 0, right = 0, expected = 0, recalled = 0;
  std::string text() const {
    char b[96];
    std::snprintf(b, sizeof b, "precision %d/%d recall %d/%d", right, found, recalled, expected);
    return b;
  }
};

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

TEST(PageFigures, DotsSlursTiesAndHairpins) {
  int pages = 0;
  Tally dotsAll, curvesAll, wedgesAll, startsAll, endsAll;
  for (const auto& path : gt::PageTruthFiles()) {
    if (!FigurePage(path)) continue;
    gt::PageTruth truth;
    std::string error;
    ASSERT_TRUE(gt::ReadPageTruth(path, truth, error)) << error;
    if (truth.variant != "clean" && truth.variant != "scan") continue;
    gt::MusicTruth music;
    ASSERT_TRUE(gt::ReadMusicTruth(gt::EventsFile(path.parent_path()), music, error)) << error;
    std::map<int, const gt::Note*> noteById;
    for (const gt::Note& n : music.notes) noteById[n.id] = &n;
    std::set<ChordKey> startTruth, endTruth;
    LinkTruth(music, startTruth, endTruth);
    objectpipeline::EnginePage image;
    ASSERT_TRUE(objectpipeline::LoadTruthPage(path, truth, image, error)) << error;
    asmtest::ResetReading();
    readScan.scannedDpi = truth.dpi;
    readScan.imageInfo.width = image.width;
    readScan.imageInfo.height = image.height;
    StopReading = false;
    ReadingThread = 1;
    g_EngineView.clear();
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
    if (page.nStaves == 0) continue;
    ++pages;
    FillStaveBoxes(page.staves.data(), page.nStaves);
    // Heads at their boxes; the truth's events say which are dotted.
    std::set<int> dotted;
    for (const gt::Symbol& y : truth.symbols)
      if (y.kind == "Dots") dotted.insert(y.event);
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
    // Dots in the page as it is, system by system.
    for (int first = 0; first < page.nStaves;) {
      const int inGroup = numStavesinGroup(page.staves.data(), page.nStaves, first);
      readfix::Page g = page.group(page.staves[first].system);
      FindNoteAppenditures(reinterpret_cast<char*>(image.bits.data()), image.RowBytes() / 4 - 1,
                           g.staves.data(), g.nStaves, g.notes.data(), &g.nNotes,
                           g.symbols.data(), &g.nSymbols, first);
      // Heads keep their order within the system: map back by position.
      int k = 0;
      for (int i = 0; i < page.nNotes && k < g.nNotes; ++i)
        if (page.staves[page.noteStave[i]].system == page.staves[first].system &&
            page.notes[i].left == g.notes[k].left && page.notes[i].top == g.notes[k].top)
          page.notes[i].dots = g.notes[k++].dots;
      first += std::max(1, inGroup);
    }
    Tally dots;
    for (int i = 0; i < page.nNotes; ++i) {
      const bool want = dotted.count(eventOf[size_t(i)]) > 0;
      const bool got = page.notes[i].dots > 0;
      dots.found += got;
      dots.right += got && want;
      dots.expected += want;
      dots.recalled += got && want;
    }
    // Strokes in the page without its stave lines.
    objectpipeline::EnginePage wiped = image;
    for (const gt::Stave& s : truth.staves)
      for (const gt::Segment& l : s.lines)
        for (int x = int(l.x0); x <= int(l.x1); ++x) {
          const double y = l.y0 + (l.y1 - l.y0) * (x - l.x0) / std::max(1.0, l.x1 - l.x0);
          const int h = int(std::ceil(s.thickness / 2 + 0.5));
          // Keep the pixels a crossing stroke leaves above and below the line.
          const bool above = x >= 0 && x < wiped.width && int(y) - h - 1 >= 0 &&
                             ((wiped.bits[size_t(int(y) - h - 1) * wiped.RowBytes() + x / 8] >> (x % 8)) & 1);
          const bool below = x >= 0 && x < wiped.width && int(y) + h + 1 < wiped.height &&
                             ((wiped.bits[size_t(int(y) + h + 1) * wiped.RowBytes() + x / 8] >> (x % 8)) & 1);
          if (above || below) continue;
          for (int yy = int(y) - h; yy <= int(y) + h; ++yy)
            if (x >= 0 && x < wiped.width && yy >= 0 && yy < wiped.height)
              wiped.bits[size_t(yy) * wiped.RowBytes() + x / 8] &= uint8_t(~(1u << (x % 8)));
        }
    std::vector<slurtie> slurs;
    std::vector<hairpin> lines;
    std::set<ChordKey> pageChords, startChords, endChords;
    for (int first = 0; first < page.nStaves;) {
      const int inGroup = numStavesinGroup(page.staves.data(), page.nStaves, first);
      readfix::Page g = page.group(page.staves[first].system);
      ASSERT_TRUE(FindSlursTies(reinterpret_cast<char*>(wiped.bits.data()),
                                wiped.RowBytes() / 4 - 1, wiped.height - 1, g.staves.data(),
                                &g.nStaves, g.notes.data(), &g.nNotes, g.symbols.data(),
                                &g.nSymbols, g.slurs.data(), &g.nSlurs, g.hairpins.data(),
                                &g.nHairpins, first, g.texts16.data(), 0, g.texts256.data(), 0));
      slurs.insert(slurs.end(), g.slurs.begin(), g.slurs.begin() + g.nSlurs);
      int k = 0;
      for (int i = 0; i < page.nNotes && k < g.nNotes; ++i)
        if (page.staves[page.noteStave[i]].system == page.staves[first].system &&
            page.notes[i].left == g.notes[k].left && page.notes[i].top == g.notes[k].top) {
          const note& h = g.notes[k++];
          auto it = noteById.find(eventOf[size_t(i)]);
          if (it == noteById.end()) continue;
          const gt::Note& n = *it->second;
          const ChordKey key = KeyAt(n.staff, n.voice, n.onset.value() + n.grace.value());
          pageChords.insert(key);
          for (int m = 0; m < MarksInUse(h); ++m) {
            const int type = h.appenditures[m].type;
            if (type == kMarkSlurStart || type == kMarkSlurRunsOn) startChords.insert(key);
            if (type == kMarkSlurEnd) endChords.insert(key);
          }
        }
      for (int i = 0; i < g.nHairpins; ++i)
        // The wedges attached to a head: the line that holds the wedge's opening.
        if (HairpinJoined(g.hairpins[size_t(i)]) && HairpinOpening(g.hairpins[size_t(i)]) > 0)
          lines.push_back(g.hairpins[size_t(i)]);
      first += std::max(1, inGroup);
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
    std::printf("%-38s dots %s | slurs/ties %s | wedges %s | chords linked as start %s, as end %s\n",
                path.filename().string().c_str(), dots.text().c_str(), curves.text().c_str(),
                wedges.text().c_str(), starts.text().c_str(), ends.text().c_str());
    auto add = [](Tally& a, const Tally& b) {
      a.found += b.found;
      a.right += b.right;
      a.expected += b.expected;
      a.recalled += b.recalled;
    };
    add(dotsAll, dots);
    add(curvesAll, curves);
    add(wedgesAll, wedges);
    add(startsAll, starts);
    add(endsAll, ends);
  }
  ReadingThread = 0;
  nsthstaves = 0;
  std::printf("all pages: dots %s | slurs/ties %s | wedges %s | chords linked as start %s, as end %s\n",
              dotsAll.text().c_str(), curvesAll.text().c_str(), wedgesAll.text().c_str(),
              startsAll.text().c_str(), endsAll.text().c_str());
  EXPECT_GT(pages, 10);
  // Most dots of the truth are found, and found dots are mostly dots; most slurs and ties are
  // traced.
  EXPECT_GE(dotsAll.recalled * 10, dotsAll.expected * 9);
  EXPECT_GE(dotsAll.right * 10, dotsAll.found * 7);
  EXPECT_GE(curvesAll.recalled * 10, curvesAll.expected * 6);
}

}  // namespace
