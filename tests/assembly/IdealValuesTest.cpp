// The note-value pass on the committed test pages: heads as page reading gives them (every
// filled head a crotchet), their candidate stems from the ground truth's stems, barlines and
// rests from the ground truth, and the page image itself (stave lines taken out) as the working
// copy. Printed per page kind: the share of heads whose value, beam flag and stem direction
// match the ground truth, and the heads the pass deleted.
#include <cmath>
#include <cstdio>
#include <filesystem>
#include <map>
#include <set>
#include <string>

#include "AssemblyHarness.h"
#include "assembly/NoteValues.h"
#include "host/resources/HostResources.h"
#include "platform/PageImage.h"
#include "platform/Paths.h"
#include "platform/Sprite.h"
#include "reading/ReadingState.h"
#include "reading/StemLines.h"
#include "support/GroundTruth.h"

namespace {

namespace gt = groundtruth;
namespace fs = std::filesystem;

// Halves go away from zero: 2.5 becomes 3 and -2.5 becomes -3.
int Round(double v) { return int(std::lround(v)); }

// The page image as a 1-bit working copy, ink set; an 8-bit page thresholded at half grey.
struct WorkingCopy {
  // Rows of words * 4 bytes, the leftmost pixel in the lowest bit: pixel 10 of a row is bit 2 of
  // its byte 1.
  std::vector<uint8_t> bytes;
  int words = 0, width = 0, height = 0;
  // A place outside the page reads as white, so callers may probe past the edges.
  bool ink(int x, int y) const {
    return x >= 0 && y >= 0 && x < width && y < height &&
           ((bytes[size_t(y) * size_t(words) * 4 + size_t(x / 8)] >> (x % 8)) & 1);
  }
  void clear(int x, int y) {
    if (x >= 0 && y >= 0 && x < width && y < height)
      bytes[size_t(y) * size_t(words) * 4 + size_t(x / 8)] &= uint8_t(~(1u << (x % 8)));
  }
};

// Fills out only once both sprite calls have succeeded, so a failure leaves out.bytes empty;
// RunPage relies on that to stop early.
bool Load(const fs::path& file, const gt::PageTruth& truth, WorkingCopy& out) {
  char16_t path[kProgramPathBuffer];
  if (Filename_PosixToSemiPosix(file.c_str(), path, kProgramPathBuffer) != noErr) return false;
  int size = 0, words = 0, rows = 0, mode = 0, dpi = 0;
  if (Sprite_PreLoad(path, &size, &words, &rows, &mode, &dpi, false)) return false;
  // Whole 32-bit words keep the headers aligned; adding 3 rounds up, so 1001 + 1032 = 2033 bytes
  // take 509 words.
  std::vector<int32_t> area(size_t(size + 1032 + 3) / 4, 0);
  auto* a = reinterpret_cast<sprite_areainfo*>(area.data());
  a->size = size + 1032;
  if (Sprite_Load(a, path)) return false;
  const sprite_header* h = Sprite_Header(a);
  const unsigned char* pixels = Sprite_Pixels(a);
  // The header holds the words of a row less one, hence the + 1 before turning them into bytes.
  const long rowBytes = long(h->width + 1) * 4;
  out.width = truth.width;
  out.height = truth.height;
  out.words = (truth.width + 31) / 32;
  out.bytes.assign(size_t(out.words) * 4 * size_t(out.height), 0);
  for (int y = 0; y < out.height; ++y)
    for (int x = 0; x < out.width; ++x) {
      const unsigned char* row = pixels + long(y) * rowBytes;
      // A 1-bit page has ink where the bit is set; otherwise each pixel is a byte, and 127 is ink
      // while 128 is white.
      const bool dark = truth.bits == 1 ? ((row[x / 8] >> (x % 8)) & 1) != 0 : row[x] < 128;
      if (dark) out.bytes[size_t(y) * size_t(out.words) * 4 + size_t(x / 8)] |= uint8_t(1u << (x % 8));
    }
  return true;
}

// Takes the stave lines out where nothing crosses them (ink just above and below the line
// keeps its pixels), as the reading task's line removal does before the notes are valued.
void RemoveStaveLines(const gt::PageTruth& truth, WorkingCopy& img) {
  for (const gt::Stave& s : truth.staves)
    for (const gt::Segment& l : s.lines) {
      // Half the line plus half a pixel of margin: thickness 3 gives 2.0, and a line thinner than
      // one pixel counts as one and gives 1.0.
      const double half = std::max(1.0, s.thickness) / 2 + 0.5;
      for (int x = int(std::floor(l.x0)); x <= int(std::ceil(l.x1)); ++x) {
        // Lines may slope, so the height is interpolated per column; a line without width would
        // divide by zero and takes its left end's height.
        const double t = l.x1 > l.x0 ? (x - l.x0) / (l.x1 - l.x0) : 0;
        const double yc = l.y0 + t * (l.y1 - l.y0);
        const int y0 = int(std::floor(yc - half)), y1 = int(std::ceil(yc + half));
        // Centre 100 with half 2 covers rows 98 to 102 and probes 97 and 103. Ink at both means a
        // stem or head crosses here, and clearing would cut it; ink on one side alone does not
        // save the column.
        if (img.ink(x, y0 - 1) && img.ink(x, y1 + 1)) continue;
        for (int y = y0; y <= y1; ++y) img.clear(x, y);
      }
    }
}

// Deleted heads stay in heads and so lower each share taken of it, but they are not counted in
// shorter. matched needs value, beam and stem direction all right.
struct Tally {
  int heads = 0, matched = 0, valueOk = 0, beamOk = 0, stemOk = 0, deleted = 0;
  int shorter = 0, shorterOk = 0;  // heads shorter than a crotchet
  void add(const Tally& o) {
    heads += o.heads, matched += o.matched, valueOk += o.valueOk, beamOk += o.beamOk;
    shorter += o.shorter, shorterOk += o.shorterOk;
    stemOk += o.stemOk, deleted += o.deleted;
  }
};

// Values run as 7 less the duration's log: a crotchet, log 2, is 5 and a quaver, log 3, is 4.
struct Expected {
  int value;
  bool beamed, down;
};

// Values the heads of one page system by system and compares them with the truth. It returns a
// result, so it can't use ASSERT, which needs a void function; a page whose image failed to load
// gives an empty tally.
Tally RunPage(const fs::path& truthPath) {
  Tally t;
  gt::PageTruth page;
  gt::MusicTruth music;
  std::string error;
  EXPECT_TRUE(gt::ReadPageTruth(truthPath, page, error)) << error;
  EXPECT_TRUE(gt::ReadMusicTruth(gt::EventsFile(truthPath.parent_path()), music, error)) << error;
  WorkingCopy img;
  EXPECT_TRUE(Load(truthPath.parent_path() / page.image, page, img)) << page.image;
  if (img.bytes.empty()) return t;
  RemoveStaveLines(page, img);

  asmtest::ResetReading();
  // The page's own resolution and size have to go in after the reset, or the reset would be free
  // to replace them.
  readScan.scannedDpi = page.dpi;
  readScan.imageInfo.width = img.width;
  readScan.imageInfo.height = img.height;
  ReadingThread = 1;

  std::map<int, const gt::Note*> notes;
  for (const gt::Note& n : music.notes) notes[n.id] = &n;
  std::map<int, const gt::Symbol*> stemOf;
  std::set<int> flagged;
  for (const gt::Symbol& y : page.symbols) {
    if (y.kind == "Stem") stemOf[y.event] = &y;
    if (y.kind == "Flag") flagged.insert(y.event);
  }
  // A chord's stem and flag are recorded with one of its notes.
  auto chordKey = [](const gt::Note& n) {
    // A note outside a chord is keyed by its own id, chord notes by the negated chord number, so
    // note 7 and chord 7 don't meet.
    return std::make_tuple(n.staff, n.voice, n.onset.num, n.onset.den, n.grace.num, n.grace.den,
                           n.chord == 0 ? n.id : -n.chord);
  };
  std::map<decltype(chordKey(gt::Note{})), const gt::Symbol*> chordStem;
  std::map<decltype(chordKey(gt::Note{})), bool> chordFlag;
  for (const gt::Note& n : music.notes) {
    if (stemOf.count(n.id)) chordStem[chordKey(n)] = stemOf[n.id];
    if (flagged.count(n.id)) chordFlag[chordKey(n)] = true;
  }

  // Staves of whole systems while twelve hold them.
  readfix::Page rec;
  std::map<std::pair<int, int>, int> staveOf;
  std::map<int, int> perSystem;
  for (const gt::Stave& s : page.staves) ++perSystem[s.system];
  // Systems are taken whole, in number order. One that doesn't fit is passed over while a later,
  // smaller one may still go in: of 5, 5, 3 and 2 staves the 3 is left out.
  int kept = 0;
  std::set<int> systems;
  for (auto [system, count] : perSystem)
    if (kept + count <= kMaxPageStaves) kept += count, systems.insert(system);
  std::set<int> tabStaves;
  for (const gt::Stave& s : page.staves) {
    if (!systems.count(s.system) || s.lines.empty()) continue;
    double left = 1e9, right = -1e9;
    for (const gt::Segment& l : s.lines) left = std::min(left, l.x0), right = std::max(right, l.x1);
    const gt::StaffInfo* info = music.FindStaff(s.staff);
    const bool tab = info && info->context == "TabStaff";
    // The truth counts systems from 1, the page record from 0.
    const int i = rec.addStave(s.system - 1, Round(left), Round(s.lines.front().y0), Round(right),
                               int(s.lines.size()), Round(s.spacing), tab ? kStaveTablature : kStaveNormal);
    // Taken from the last line itself, so it carries no error from the rounded spacing.
    rec.staves[size_t(i)].bottom = int16_t(Round(s.lines.back().y0));
    rec.staves[size_t(i)].thickness = int16_t(std::max(1, Round(s.thickness)));
    if (tab) tabStaves.insert(i);
    staveOf[{s.system, s.staff}] = i;
  }
  processInstruments(rec.texts16.data(), &rec.nTexts16, rec.texts256.data(), &rec.nTexts256,
                     rec.staves.data(), &rec.nStaves);

  std::map<int, Expected> expected;
  for (const gt::Symbol& y : page.symbols) {
    auto si = staveOf.find({y.system, y.staff});
    // Symbols on tablature or on staves of systems left out are neither recorded nor scored.
    if (si == staveOf.end() || tabStaves.count(si->second)) continue;
    const int s = si->second;
    const double gap = rec.gapOf(s);
    if (y.kind == "NoteHead") {
      auto it = notes.find(y.event);
      if (it == notes.end()) continue;
      const gt::Note& n = *it->second;
      const int log = n.duration.log;
      // The pass has to find the short values itself, so log 2 and beyond all go in as crotchets.
      // A minim is 6, a semibreve 7, and longer notes stop at 8.
      const int value = log >= 2 ? kValueCrotchet : std::clamp(7 - log, 6, 8);
      // On a five-line stave 5 + 11 = 16 is the middle line, and detail counts steps from it: -1
      // gives 15, the space below.
      readfix::Head h(s, Round(y.box.x0), rec.staves[size_t(s)].lines + 11 + std::atoi(y.detail.c_str()),
                      Round(y.box.x1 - y.box.x0));
      // The tag carries the note's id through sorting and deletion; it is read back from the
      // reserved bytes after the pass.
      h.value(value).tag(n.id);
      note& r = rec.head(h);
      r.top = int16_t(Round(y.box.y0));
      r.bottom = int16_t(Round(y.box.y1));
      auto stem = chordStem.find(chordKey(n));
      bool down = false;
      if (stem != chordStem.end() && value <= kValueMinim) {
        const gt::Box& b = stem->second->box;
        // y grows downwards: a head centred on 110 with a stem centred on 145 has its stem down.
        down = (b.y0 + b.y1) / 2 > (y.box.y0 + y.box.y1) / 2;
        const bool right = (b.x0 + b.x1) / 2 > (y.box.x0 + y.box.x1) / 2;
        // The length the stem search measures: whole gaps from half a gap inside the head.
        const double reach = down ? b.y1 - (r.top + gap / 2) : (r.top + gap / 2) - b.y0;
        // With gap 20, head top 100 and a stem up to 30, reach is 110 - 30 = 80 and length 4. Part
        // gaps are cut off, but a stem never measures less than 1.
        const int length = std::max(1, int(reach / gap));
        // Must come before the window, which is built from SlightShift.
        setSlightShift(rec.staves.data(), s);
        const int window = Tailstart * SlightShift;
        const int x = Round((b.x0 + b.x1) / 2);
        // Distance of the stem from the outer edge of its search window: with window 6, a head
        // ending at 220 and a stem at 219 give 7. The clamp keeps it in the one byte it gets
        // below.
        const int p = std::clamp(right ? r.right + window - x : x - (r.left - window), 0, 255);
        // 1 is left and up, 2 right and up, 3 left and down, 4 right and down.
        const int kind = 1 + (down ? 2 : 0) + (right ? 1 : 0);
        SetStemLength(r, kind, length);
        // Position in the low byte, length + 1 above it: position 7 and length 4 pack to 7 + 5 *
        // 256 = 1287.
        SetStemInfo(r, kind, p | ((length + 1) << 8));
      }
      // The truth gives no beam here, so a quaver or shorter whose chord has no flag counts as
      // beamed.
      const bool beamed = log >= 3 && !chordFlag[chordKey(n)];
      // Heads without a recorded stem, and semibreves, take part in the pass but are not scored.
      // Expected values stop at 3, so a demisemiquaver is expected as a semiquaver.
      if (value <= kValueMinim && stem != chordStem.end())
        expected[n.id] = {log >= 2 ? std::clamp(7 - log, 3, 5) : value, beamed, down};
    } else if (y.kind == "Rest") {
      const int value = 7 - std::atoi(y.detail.c_str());
      if (value < 0 || value > 7) continue;
      const double top = rec.staves[size_t(s)].top;
      // Here positions count downwards in half gaps with the top line at 4: with gap 20, a box
      // starting 20 below the top line starts at 6.
      rec.symbolAt(s, kSymRestFirst + value, Round(y.box.x0), Round(y.box.x1 - y.box.x0),
                   4 + Round((y.box.y0 - top) / (gap / 2)), 4 + Round((y.box.y1 - top) / (gap / 2)));
    }
  }
  for (const gt::Barline& b : page.bars) {
    auto si = staveOf.find({b.system, b.staff});
    if (b.kind != "BarLine" || si == staveOf.end()) continue;
    // 4 to 12 is eight half gaps, the full height of a five-line stave.
    rec.symbolAt(si->second, kSymSingleBarline, Round(b.box.x0), std::max(1, Round(b.box.x1 - b.box.x0)), 4, 12);
  }

  for (int first = 0; first < rec.nStaves;) {
    // The group is a page of its own, so heads deleted from it leave rec, which steers this loop,
    // as it was.
    readfix::Page g = rec.group(rec.staves[size_t(first)].system);
    asmtest::SortSymbols(g);
    // Gathered before the pass, since a head it deletes could not be counted afterwards.
    std::set<int> tags;
    for (int i = 0; i < g.nNotes; ++i) {
      int32_t tag;
      std::memcpy(&tag, g.notes[size_t(i)].reserved, sizeof tag);
      if (expected.count(tag)) tags.insert(tag);
    }
    EXPECT_EQ(FindNoteValues(reinterpret_cast<char*>(img.bytes.data()), img.words - 1, g.staves.data(),
                             &g.nStaves, g.notes.data(), &g.nNotes, g.symbols.data(), &g.nSymbols,
                             first, nullptr, 0, nullptr, 0),
              1);
    for (int tag : tags) {
      const Expected& e = expected[tag];
      ++t.heads;
      // More than one record may carry the tag. The first is taken unless a later one has the
      // expected stem direction and it has not; records with dodgy above 5 count as deleted.
      const note* best = nullptr;
      for (int i = 0; i < g.nNotes; ++i) {
        const note& n = g.notes[size_t(i)];
        int32_t nt;
        std::memcpy(&nt, n.reserved, sizeof nt);
        if (nt != tag || n.dodgy > 5) continue;
        if (!best || (n.stemDown == e.down && best->stemDown != e.down)) best = &n;
      }
      if (!best) {
        ++t.deleted;
        continue;
      }
      const bool v = best->value == e.value, b = (best->beamed != 0) == e.beamed,
                 d = (best->stemDown != 0) == e.down;
      if (!(v && b && d) && std::getenv("KANTELO_IDEAL_DETAIL"))
        std::printf("  head %d at %d,%d: value %d/%d beamed %d/%d down %d/%d\n", tag, +best->left,
                    +best->top, int(best->value), e.value, +best->beamed, int(e.beamed),
                    +best->stemDown, int(e.down));
      t.valueOk += v;
      t.beamOk += b;
      t.stemOk += d;
      t.matched += v && b && d;
      // Deleted heads have already left the loop, so this share speaks of surviving heads only.
      if (e.value < kValueCrotchet) {
        ++t.shorter;
        t.shorterOk += v && b && d;
      }
    }
    int next = first;
    while (next < rec.nStaves && rec.staves[size_t(next)].system == rec.staves[size_t(first)].system) ++next;
    first = next;
  }
  ReadingThread = 0;
  return t;
}

// The page kind: resolution and variant ("300-clean", "200-clean-grey", "300-scan").
std::string KindOf(const fs::path& p) {
  // From "waltz-p2-300-scan" the dash after the page number starts the kind, "300-scan"; a name
  // with no such dash is its own kind.
  const std::string name = p.stem().string();
  const size_t at = name.rfind("-p");
  const size_t dash = name.find('-', at + 2);
  return dash == std::string::npos ? name : name.substr(dash + 1);
}

std::string Share(int ok, int all) {
  char buf[64];
  std::snprintf(buf, sizeof buf, "%d/%d (%.1f%%)", ok, all, all ? 100.0 * ok / all : 0.0);
  return buf;
}

TEST(IdealValues, CleanPagesAndTheScanAgainstTheirGroundTruth) {
  host::SetResourcesFolder(fs::path(KANTELO_SOURCE_DIR) / "Resources");
  g_ImageNumberInFile = 0;
  createLineData();
  std::map<std::string, Tally> kinds;
  for (const fs::path& path : gt::PageTruthFiles()) {
    const std::string kind = KindOf(path);
    if (kind.find("clean") == std::string::npos && kind != "300-scan") continue;
    SCOPED_TRACE(path.filename().string());
    const Tally t = RunPage(path);
    kinds[kind].add(t);
    if (std::getenv("KANTELO_IDEAL_DETAIL"))
      std::printf("%-36s all three %s deleted %d\n", path.filename().string().c_str(),
                  Share(t.matched, t.heads).c_str(), t.deleted);
  }
  Tally all;
  for (const auto& [kind, t] : kinds) {
    std::printf("%-16s heads %5d  value+beam+stem %s  value %s  beam %s  stem %s  deleted %d"
                "  (quavers and shorter %s)\n",
                kind.c_str(), t.heads, Share(t.matched, t.heads).c_str(),
                Share(t.valueOk, t.heads).c_str(), Share(t.beamOk, t.heads).c_str(),
                Share(t.stemOk, t.heads).c_str(), t.deleted, Share(t.shorterOk, t.shorter).c_str());
    all.add(t);
  }
  // These floors keep the shares below from passing on nothing: with no pages found, 0 >= 0 would
  // hold.
  EXPECT_GE(kinds.size(), 5u);
  EXPECT_GT(all.heads, 500);
  EXPECT_GT(all.shorter, 200);
  // Nine tenths in whole numbers, free of rounding: 540 of 600 passes, 539 fails.
  EXPECT_GE(all.matched * 10, all.heads * 9);
  EXPECT_GE(all.shorterOk * 10, all.shorter * 8);
  asmtest::ResetReading();
}

}  // namespace
