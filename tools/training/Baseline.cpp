/*
 * Scores the parts of the music reader against the ground truth of the test pages and compares the
 * scores with stored ones. A measure reads a page's truth, runs one part of the reader on its
 * image and appends figures, each a kind with four counts: found and right for what the reader
 * gave, expected and matched for what the truth holds. Measures work through engine state and the
 * global page records readScan and openScan, so RunMeasure has StartClean reset these before it
 * runs one. The figures go to and from a plain text file, and are compared by page and kind, not
 * by their order.
 */
#include "training/Baseline.h"

#include <algorithm>
#include <array>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <fstream>
#include <map>
#include <set>
#include <sstream>

#include "Code/Vendrel/intmath.h"
#include "Code/Vendrel/vendrel.h"
#include "document/OpenFiles.h"
#include "pages/PageFolders.h"
#include "pages/PageList.h"
#include "reading/PageBitmap.h"
#include "reading/ReadingState.h"
#include "reading/StemLines.h"
#include "reading/SymbolTemplates.h"
#include "reading/TextCharacters.h"
#include "reading/StaveGeometry.h"
#include "reading/StaveFinding.h"
#include "reading/StaveLineRemoval.h"
#include "platform/Sprite.h"
#include "records/PageRecord.h"
#include "training/ClassifierSamples.h"
#include "training/GraphPipeline.h"
#include "training/GroundTruth.h"
#include "training/NoteheadScore.h"
#include "training/ScoreFigures.h"
#include "training/ObjectPipeline.h"
#include "training/BridgeFigures.h"
#include "training/NoteheadFigures.h"
#include "training/PageReading.h"
#include "training/StaveFigures.h"
#include "training/SymbolCutter.h"
#include "training/SymbolFigures.h"
#include "training/TextPipeline.h"

namespace fs = std::filesystem;

namespace baseline {

fs::path BaselineFile() { return groundtruth::PagesFolder() / "baseline.txt"; }

// Names a page by its path below the pages folder, without extension and with forward slashes, so
// a truth file at a/b.xyz below it gives "a/b" on any platform. The key must hold no white space,
// because ReadBaseline splits its lines there.
std::string PageKey(const fs::path& truthPath) {
  fs::path relative = truthPath.lexically_relative(groundtruth::PagesFolder());
  // The relative path is empty when none can be formed and begins with ".." when the file lies
  // outside the folder; such a page goes by its file name alone.
  if (relative.empty() || *relative.begin() == "..") relative = truthPath.filename();
  return relative.replace_extension().generic_string();
}

// Replaces what out held. After a bad line out still has the figures of the lines before it, so
// callers must look at the result before using it.
bool ReadBaseline(const fs::path& path, Pages& out, std::string& error) {
  out.clear();
  std::ifstream in(path);
  if (!in) {
    error = path.string() + ": cannot be read";
    return false;
  }
  std::string line;
  // Blank and comment lines are counted too, so the number in an error message is the one an
  // editor shows.
  for (int number = 1; std::getline(in, line); ++number) {
    if (line.empty() || line[0] == '#') continue;
    std::istringstream fields(line);
    std::string page, rest;
    Figure f;
    // A line must have exactly six fields, so a seventh word is refused as well as a missing one.
    // The ranges follow from what is counted: "p k 5 6 8 4" fails, since 6 right ones cannot come
    // from 5 found.
    if (!(fields >> page >> f.kind >> f.found >> f.right >> f.expected >> f.matched) || (fields >> rest) ||
        f.found < 0 || f.expected < 0 || f.right < 0 || f.right > f.found || f.matched < 0 ||
        f.matched > f.expected) {
      error = path.string() + " line " + std::to_string(number) + ": not PAGE KIND FOUND RIGHT EXPECTED MATCHED";
      return false;
    }
    out[page].push_back(f);
  }
  return true;
}

// Writes a temporary file beside the real one and renames it over the old file, so a write that
// fails part way leaves the old baseline whole.
bool WriteBaseline(const fs::path& path, const Pages& pages, std::string& error) {
  const fs::path temporary = path.string() + "~new";
  {
    // This stream lives in a block of its own so that it is closed before the rename; some systems
    // refuse to rename an open file.
    std::ofstream out(temporary, std::ios::trunc);
    out << "# The figures of the committed test pages (tests/data/pages/BASELINE.md); written by\n"
           "# tools/testpages/baseline. PAGE KIND FOUND RIGHT EXPECTED MATCHED\n";
    for (const auto& [page, figures] : pages) {
      // Sorted by kind, so the file stays the same when measures run in another order; the copy is
      // needed because the pages are const.
      Figures sorted = figures;
      std::sort(sorted.begin(), sorted.end(), [](const Figure& a, const Figure& b) { return a.kind < b.kind; });
      for (const Figure& f : sorted)
        out << page << ' ' << f.kind << ' ' << f.found << ' ' << f.right << ' ' << f.expected << ' ' << f.matched
            << '\n';
    }
    // A failed open or write stays recorded in the stream, and the flush brings out errors of text
    // still in the buffer, so one test covers them all.
    if (!out.flush()) {
      error = temporary.string() + ": cannot be written";
      return false;
    }
  }
  std::error_code ec;
  fs::rename(temporary, path, ec);
  if (ec) {
    error = path.string() + ": " + ec.message();
    return false;
  }
  return true;
}

namespace {

// The engine's calls return null for success and a message or tag for failure, hence the
// comparison with null.
bool EngineReady(std::string& error) {
  if (intmath_init() == nullptr) return true;
  error = "the engine's arithmetic tables could not be made";
  return false;
}

// False with the reason when the staves were not found or a step of the run failed.
bool RunFinders(const objectpipeline::RunResult& run, std::string& error) {
  // Both tests are needed: staves may be found and a later step still fail. That case reads "stave
  // finding gave 0, step X failed: ..." in the message.
  if (run.staveResult == 0 && run.tag == nullptr) return true;
  error = "stave finding gave " + std::to_string(run.staveResult) +
          (run.tag ? std::string(", step ") + run.failedStep + " failed: " + run.tag : "");
  return false;
}

}  // namespace

// Nothing is appended until each step has succeeded, so out is unchanged on failure. The found
// side's matches become RIGHT and the truth side's become MATCHED, which makes right/found the
// precision and matched/expected the recall.
bool MeasureObjects(const fs::path& truthPath, Figures& out, std::string& error) {
  using namespace objectpipeline;
  groundtruth::PageTruth truth;
  EnginePage page;
  if (!groundtruth::ReadPageTruth(truthPath, truth, error) || !LoadTruthPage(truthPath, truth, page, error))
    return false;
  if (!EngineReady(error)) return false;
  Found found;
  if (!RunFinders(FindStavesAndObjects(page, found), error)) return false;
  const PageScore score = ScorePage(truth, found);
  for (int k = 0; k < kKinds; ++k) {
    const Tally& t = score.kinds[k];
    out.push_back({std::string("objects.") + KindName(k), t.found, t.foundMatched, t.expected, t.expectedMatched});
  }
  return true;
}

// Cuts the page's symbols out by the truth and has each read by itself. Every counted sample is
// both something read and something expected, so the two pairs of counts are equal by design.
bool MeasureSymbols(const fs::path& truthPath, Figures& out, std::string& error) {
  using namespace symbolcutter;
  if (!EngineReady(error)) return false;
  int right[kGroups] = {}, total[kGroups] = {};
  const auto sink = [&](const Sample& s) {
    const Reading r = ReadSample(s);
    // Samples the reading marks as not counted enter neither total.
    if (!r.counted) return;
    ++total[r.group];
    if (r.right) ++right[r.group];
  };
  Counts counts;
  // The callback below returns nothing to CutPage, so a failed engine start is kept here and
  // looked at after the cut. Once false it stays false, and the engine is not started again.
  bool loaded = true;
  const bool cut = CutPage(truthPath, sink, counts, error,
                           [&] { loaded = loaded && objectpipeline::StartEngine() == nullptr; });
  // Comes before the failure tests, so the engine is tidied up whichever way the function ends.
  vendreltidyup();
  if (!cut) return false;
  if (!loaded) {
    error = "the learned patterns could not be loaded";
    return false;
  }
  for (int g = 0; g < kGroups; ++g) {
    // A kind must be a single word in the baseline file, so a group named "a b" becomes
    // "symbols.a-b".
    std::string name = GroupName(g);
    std::replace(name.begin(), name.end(), ' ', '-');
    out.push_back({"symbols." + name, total[g], right[g], total[g], right[g]});
  }
  return true;
}

// Scores noteheads by kind for the truth's side only; found and right stand in heads.all alone,
// and are 0 in the figures of the single kinds.
bool MeasureHeads(const fs::path& truthPath, Figures& out, std::string& error) {
  using namespace objectpipeline;
  using namespace noteheadscore;
  groundtruth::PageTruth truth;
  groundtruth::MusicTruth music;
  EnginePage page;
  if (!groundtruth::ReadPageTruth(truthPath, truth, error) ||
      !groundtruth::ReadMusicTruth(groundtruth::EventsFile(truthPath.parent_path()), music, error) ||
      !LoadTruthPage(truthPath, truth, page, error))
    return false;
  if (!EngineReady(error)) return false;
  Found found;
  if (!RunFinders(FindStavesAndObjects(page, found), error)) return false;
  const HeadScore score = ScoreHeads(truth, ExpectedHeads(truth, music), found);
  // Found and right come from the overall score, while expected and matched are summed in the
  // loop. Two kinds with 9 of 10 and 4 of 5 matched give 13 matched of 15 expected.
  Figure all{"heads.all", score.all.found, score.all.foundMatched, 0, 0};
  for (int k = 0; k < kHeadKinds; ++k) {
    const Tally& t = score.kinds[k];
    out.push_back({std::string("heads.") + HeadKindName(k), 0, 0, t.expected, t.expectedMatched});
    all.expected += t.expected;
    all.matched += t.expectedMatched;
  }
  out.push_back(all);
  return true;
}

// Runs the graph once and scores the objects both as they were before it and as they are after it.
// The two lists use the same kind names in the same order, so they can be compared figure by
// figure.
bool MeasureGraph(const fs::path& truthPath, GraphFigures& out, std::string& error) {
  using namespace graphpipeline;
  groundtruth::PageTruth truth;
  objectpipeline::EnginePage page;
  if (!groundtruth::ReadPageTruth(truthPath, truth, error) ||
      !objectpipeline::LoadTruthPage(truthPath, truth, page, error))
    return false;
  if (!EngineReady(error)) return false;
  const GraphRun g = RunGraph(page);
  // Tested before anything is put in out, so a failed run leaves the vertex count and both lists
  // as they were.
  if (!RunFinders(g.run, error)) return false;
  out.vertices = g.vertices;
  out.capped = g.capped;
  const Score before = ScoreObjects(truth, g.before), after = ScoreObjects(truth, g.after);
  for (int k = 0; k < kKinds; ++k) {
    const std::string kind = std::string("resolved.") + KindName(k);
    const Tally &b = before.kinds[k], &a = after.kinds[k];
    out.before.push_back({kind, b.found, b.foundMatched, b.expected, b.expectedMatched});
    out.after.push_back({kind, a.found, a.foundMatched, a.expected, a.expectedMatched});
  }
  return true;
}

// Keeps only the scores after the graph; the scores before it are for callers of MeasureGraph.
bool MeasureResolved(const fs::path& truthPath, Figures& out, std::string& error) {
  GraphFigures graph;
  if (!MeasureGraph(truthPath, graph, error)) return false;
  out.insert(out.end(), graph.after.begin(), graph.after.end());
  return true;
}

bool MeasureText(const fs::path& truthPath, Figures& out, std::string& error) {
  using namespace textpipeline;
  groundtruth::PageTruth truth;
  objectpipeline::EnginePage page;
  if (!groundtruth::ReadPageTruth(truthPath, truth, error)) return false;
  if (!objectpipeline::LoadTruthPage(truthPath, truth, page, error)) return false;
  if (!EngineReady(error)) return false;
  const TextRun run = FindText(page);
  if (!RunFinders(run.run, error)) return false;
  const TextScore score = ScoreText(truth, run);
  // The table holds pointers into score, which must outlive the loop below.
  const std::pair<const char*, const Count*> kinds[] = {{"text.lyric-words", &score.lyricWords},
                                                        {"text.lyric-lines", &score.lyricLines},
                                                        {"text.chord-words", &score.chordWords},
                                                        {"text.other-words", &score.otherWords},
                                                        {"text.characters", &score.characters}};
  for (const auto& [name, c] : kinds) out.push_back({name, c->found, c->right, c->expected, c->matched});
  return true;
}

namespace {

// y of a ground-truth line's centre at x.
double LineY(const groundtruth::Segment& l, double x) {
  // Linear between the segment's ends: from (100, 50) to (300, 54), x = 200 gives 52. An x beyond
  // the ends carries the slope on, and a segment without width gives its y0 instead of dividing by
  // zero.
  return l.x1 == l.x0 ? l.y0 : l.y0 + (l.y1 - l.y0) * (x - l.x0) / (l.x1 - l.x0);
}

// Pixels outside the page count as white, so callers may step over the edge. The lowest bit of a
// byte is its leftmost pixel: x = 10 is bit 2 of the row's byte 1.
bool Ink(const objectpipeline::EnginePage& p, int x, int y) {
  return x >= 0 && y >= 0 && x < p.width && y < p.height &&
         ((p.bits[size_t(y) * size_t(p.RowBytes()) + size_t(x / 8)] >> (x % 8)) & 1);
}

// The thickness of a stave's lines as they stand in the page (a blurred page prints them thicker
// than engraved): the median vertical ink run through the lines' rows at every 4th column, runs
// longer than half a line spacing left out; the engraved thickness when no run is found.
int MeasuredThickness(const groundtruth::Stave& t, const objectpipeline::EnginePage& page) {
  std::vector<int> runs;
  // Runs longer than this come from something crossing the line, such as a stem or a head, and
  // would spoil the measure. A spacing of 21 gives 10.
  const int longest = int(t.spacing / 2);
  for (const groundtruth::Segment& l : t.lines)
    for (int x = int(std::ceil(l.x0)); x <= int(std::floor(l.x1)); x += 4) {
      int y = int(std::floor(LineY(l, x)));
      // Columns where the line's centre row is white give no run, so gaps and lines that lie off
      // their place are left out.
      if (!Ink(page, x, y)) continue;
      // The run grows up, then down, until it meets white or is one pixel over the limit. With a
      // limit of 10, a run of 10 is kept, while a longer one stops growing at 11 and is dropped by
      // the test below.
      int top = y, bottom = y;
      while (top - 1 >= 0 && Ink(page, x, top - 1) && bottom - top < longest) --top;
      while (Ink(page, x, bottom + 1) && bottom - top < longest) ++bottom;
      if (bottom - top + 1 <= longest) runs.push_back(bottom - top + 1);
    }
  // At least 1, so that a hairline still has a thickness.
  if (runs.empty()) return int(std::max(1L, std::lround(t.thickness)));
  // Only the middle element has to be in place, so no full sort is done. With an even count the
  // upper middle is taken: 3, 3, 4, 5 gives 4.
  std::nth_element(runs.begin(), runs.begin() + long(runs.size() / 2), runs.end());
  return runs[runs.size() / 2];
}

// The stave record and line table of a ground-truth stave as the stave finder would give them:
// the lines' rows are the rows holding their centres, the thickness is measured in the page.
bool TruthStave(const groundtruth::Stave& t, const objectpipeline::EnginePage& page, int index, stave& s) {
  // The index is the stave's slot in readScan's line table and must equal its place in the
  // caller's array. The table is written only after the last test, so a refused stave leaves its
  // slot alone.
  const int lines = int(t.lines.size());
  // The line table has room for kPageMaxStaveLines lines to a stave; more would be written past
  // its end.
  if (lines < 1 || lines > kPageMaxStaveLines) return false;
  // The lines may begin and end at different columns, so the stave spans from the leftmost start
  // to the rightmost end.
  double x0 = t.lines[0].x0, x1 = t.lines[0].x1;
  for (const groundtruth::Segment& l : t.lines) {
    x0 = std::min(x0, l.x0);
    x1 = std::max(x1, l.x1);
  }
  s = stave{};
  s.left = int16_t(std::lround(x0));
  // One past the rounded end: lines from 100.2 to 900.6 give left 100 and right 902.
  s.right = int16_t(std::lround(x1) + 1);
  if (s.right <= s.left) return false;
  auto row = [&](int j, double x) { return int(std::floor(LineY(t.lines[size_t(j)], x))); };
  s.top = int16_t(row(0, s.left));
  s.bottom = int16_t(row(lines - 1, s.left));
  s.lines = int16_t(lines);
  s.thickness = int16_t(MeasuredThickness(t, page));
  // Systems count from 1 in the truth and from 0 in the record.
  s.system = int16_t(t.system - 1);
  s.centreX = int16_t((s.left + s.right) / 2);
  s.centreTop = int16_t(row(0, s.centreX));
  s.rightTop = int16_t(row(0, s.right));
  // The kind follows from the number of lines alone: five is a normal stave, four or six a
  // tablature, any other number a stave of few lines.
  s.kind = lines == 5 ? kStaveNormal : lines == 4 || lines == 6 ? kStaveTablature : kStaveFewLines;
  s.innerRight = s.innerLeft = -1;
  // The samples are evenly spaced from the left edge, so the last one lies a step short of the
  // right edge. The table holds rows relative to the stave's top, which lets a sloping line have
  // negative entries.
  const double step = (s.right - s.left) / double(kStaveLineSamples);
  for (int j = 0; j < lines; ++j)
    for (int k = 0; k < kStaveLineSamples; ++k)
      readScan.staveLineY[index][j][k] = int16_t(row(j, s.left + int(k * step)) - s.top);
  // Raised only now that the slot's whole table is filled.
  readScan.staveLinesBuilt[index] = 1;
  return true;
}

// Sets `bit` in `mask` for the pixels of a box, grown by `grow` pixels, clipped to the page.
void MarkBox(std::vector<uint8_t>& mask, int width, int height, const groundtruth::Box& b, int grow, uint8_t bit) {
  // A box's far edges are exclusive, hence the ceil less 1. A box from 10.2 to 14.0 covers columns
  // 10 to 13, and 9 to 14 when grown by 1. A box wholly off the page gives an empty range, so
  // nothing is marked.
  const int x0 = std::max(0, int(std::floor(b.x0)) - grow), x1 = std::min(width - 1, int(std::ceil(b.x1)) - 1 + grow);
  const int y0 = std::max(0, int(std::floor(b.y0)) - grow), y1 = std::min(height - 1, int(std::ceil(b.y1)) - 1 + grow);
  for (int y = y0; y <= y1; ++y)
    for (int x = x0; x <= x1; ++x) mask[size_t(y) * size_t(width) + size_t(x)] |= bit;
}

}  // namespace

// Removes the lines with the staves laid where the truth has them, so errors of stave finding do
// not enter the result. It writes the page's size, resolution and line table into readScan, and
// clears the table's flags again at the end.
bool RunLineRemoval(const fs::path& truthPath, LineRemovalRun& out, std::string& error) {
  if (!groundtruth::ReadPageTruth(truthPath, out.truth, error) ||
      !objectpipeline::LoadTruthPage(truthPath, out.truth, out.page, error))
    return false;
  // Both bitmaps start alike, so any difference between them afterwards is the work of the
  // removal.
  out.removed = out.page;
  // The page being read, as far as line removal looks at it.
  readScan.imageArea = nullptr;
  readScan.imageInfo.width = out.page.width;
  readScan.imageInfo.height = out.page.height;
  readScan.scannedDpi = out.truth.dpi;
  // Flags left from another page would pass its line rows off as this page's.
  for (int i = 0; i < kPageMaxStaves; ++i) readScan.staveLinesBuilt[i] = 0;
  for (auto& t : smallstavethreshold) t = 0;
  std::vector<stave> staves;
  for (const groundtruth::Stave& t : out.truth.staves) {
    if (int(staves.size()) >= kPageMaxStaves) break;
    stave s;
    // The slot is the number of staves accepted so far, so a refused stave leaves no gap between
    // the array and the line table.
    if (TruthStave(t, out.page, int(staves.size()), s)) staves.push_back(s);
  }
  // The width is handed over as 32-bit words less one: a row of 100 bytes gives 24.
  const unsigned wordsMinusOne = unsigned(out.page.RowBytes() / 4 - 1);
  char* src = reinterpret_cast<char*>(out.page.bits.data());
  char* dst = reinterpret_cast<char*>(out.removed.bits.data());
  // Only the removal itself is timed, not the loading or the measuring of thickness.
  const auto start = std::chrono::steady_clock::now();
  for (size_t i = 0; i < staves.size(); ++i) {
    unsigned height = 0;
    RemoveStaveLines(src, dst, nullptr, wordsMinusOne, 0, nullptr, staves.data(), int(staves.size()), unsigned(i),
                     &height);
  }
  out.seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
  out.staves = int(staves.size());
  // The table describes this run's staves only; the next page has to build its own.
  for (int i = 0; i < kPageMaxStaves; ++i) readScan.staveLinesBuilt[i] = 0;
  return true;
}

// Removes the lines on the page as prepared in openScan, with the staves the reader found there.
// The truth is rewritten to match: its staves become the found ones, symbols and barlines take
// their numbers, and those that lie on no found stave are dropped. skipped may be null.
bool RunFoundLineRemoval(const fs::path& truthPath, LineRemovalRun& out, int* skipped, std::string& error) {
  if (skipped != nullptr) *skipped = 0;
  if (!groundtruth::ReadPageTruth(truthPath, out.truth, error)) return false;
  stavefigures::PageStaves found;
  if (!stavefigures::ReadPageStaves(truthPath, found, error)) return false;
  if (openScan.imageArea == nullptr) {
    error = "no page was prepared";
    return false;
  }
  stavefigures::LayTruth(out.truth, found);

  // The prepared page.
  const sprite_header* header = Sprite_Header(openScan.imageArea);
  // The sprite header stores its width in words less one and its height in rows less one: a width
  // of 31 means 32 words, or 128 bytes to a row.
  const size_t spriteRow = size_t(header->width + 1) * 4;
  const uint8_t* pixels = Sprite_Pixels(openScan.imageArea);
  // The lesser height is taken, so the copy below never reads past the sprite's last row.
  out.page.Reset(openScan.imageInfo.width, std::min<int>(openScan.imageInfo.height, header->height + 1));
  // The two bitmaps may pad their rows differently, so only the bytes both have are copied.
  const size_t row = std::min(spriteRow, size_t(out.page.RowBytes()));
  for (int y = 0; y < out.page.height; ++y)
    std::copy_n(pixels + size_t(y) * spriteRow, row, out.page.bits.begin() + long(y) * out.page.RowBytes());
  out.removed = out.page;

  // The staves found, as the truth's staves.
  const int n = openScan.nStaves;
  // At least one record, so the array has storage even when no stave was found.
  std::vector<stave> st(size_t(std::max(n, 1)));
  for (int i = 0; i < n; ++i) StaveDataToStave(openScan.staves[i], st[size_t(i)]);
  std::vector<groundtruth::Stave> staves;
  for (int i = 0; i < n; ++i) {
    const stave& s = st[size_t(i)];
    groundtruth::Stave t;
    t.system = s.system + 1;
    // Staff numbers run on through the whole page here and do not start again in each system;
    // symbols and barlines are renumbered the same way below.
    t.staff = i + 1;
    t.thickness = s.thickness;
    for (int j = 0; j < s.lines; ++j)
      t.lines.push_back({double(s.left), double(s.top + GetStaveYL(st.data(), i, j, s.left, &openScan)),
                         double(s.right), double(s.top + GetStaveYL(st.data(), i, j, s.right, &openScan))});
    const int centre = (s.left + s.right) / 2;
    // The mean gap at the middle of the stave: five lines with 80 rows from first to last give 20.
    // A single line gives 0.
    t.spacing = s.lines > 1 ? double(GetStaveYL(st.data(), i, s.lines - 1, centre, &openScan) -
                                     GetStaveYL(st.data(), i, 0, centre, &openScan)) / (s.lines - 1)
                            : 0;
    staves.push_back(t);
  }
  // The found stave a truth stave lies on at column x, or -1.
  auto foundAt = [&](int system, int staff, double x) {
    // A found stave fits when it has as many lines, spans column x and has its top line within
    // half a spacing of the truth's there, but at least one pixel. At a spacing of 20 the top
    // lines may lie 10 pixels apart.
    for (const groundtruth::Stave& t : out.truth.staves) {
      if (t.system != system || t.staff != staff || t.lines.empty()) continue;
      for (int i = 0; i < n; ++i) {
        const stave& s = st[size_t(i)];
        if (s.lines != int(t.lines.size()) || x < s.left || x > s.right) continue;
        const double y = s.top + GetStaveYL(st.data(), i, 0, int(x), &openScan);
        if (std::fabs(y - LineY(t.lines.front(), x)) <= std::max(1.0, staves[size_t(i)].spacing / 2)) return i;
      }
    }
    return -1;
  };
  std::vector<groundtruth::Symbol> symbols;
  for (groundtruth::Symbol s : out.truth.symbols) {
    // The middle of the box decides, so a symbol that sticks out over the end of a stave still
    // belongs to it.
    const int i = foundAt(s.system, s.staff, (s.box.x0 + s.box.x1) / 2);
    if (i < 0) {
      const bool cut = s.kind == "Clef" || s.kind == "KeySignature" || s.kind == "TimeSignature" ||
                       s.kind == "Rest" || s.kind == "MultiMeasureRest";
      // Only dropped symbols of these kinds count as skipped, and only those given to a staff;
      // staff 0 is left out.
      if (skipped != nullptr && cut && s.staff != 0) ++*skipped;
      continue;
    }
    s.system = staves[size_t(i)].system;
    s.staff = staves[size_t(i)].staff;
    symbols.push_back(s);
  }
  std::vector<groundtruth::Barline> bars;
  for (groundtruth::Barline b : out.truth.bars) {
    const int i = foundAt(b.system, b.staff, (b.box.x0 + b.box.x1) / 2);
    if (i < 0) continue;
    b.system = staves[size_t(i)].system;
    b.staff = staves[size_t(i)].staff;
    bars.push_back(b);
  }
  // The truth is replaced only now, because foundAt looks up the truth's own staves for each
  // symbol and barline above.
  out.truth.symbols = std::move(symbols);
  out.truth.bars = std::move(bars);
  out.truth.staves = std::move(staves);

  // Line removal on the page being read: the page shown and its staves.
  CopyPageStaves(openScan, readScan);
  // The image is borrowed, not copied; openScan goes on owning it.
  readScan.imageArea = openScan.imageArea;
  readScan.imageInfo = openScan.imageInfo;
  readScan.scannedDpi = openScan.scannedDpi;
  // The header's width already is the word count less one, so nothing is taken off here.
  const unsigned wordsMinusOne = unsigned(header->width);
  // The removal works on copies, so the page shown keeps its stave lines.
  std::vector<uint8_t> src(pixels, pixels + spriteRow * size_t(header->height + 1)), dst = src;
  const auto start = std::chrono::steady_clock::now();
  for (int i = 0; i < n; ++i) {
    unsigned height = 0;
    RemoveStaveLines(reinterpret_cast<char*>(src.data()), reinterpret_cast<char*>(dst.data()), nullptr,
                     wordsMinusOne, 0, nullptr, st.data(), n, unsigned(i), &height);
  }
  out.seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
  out.staves = n;
  // Ends the loan, so that two records do not hold the same area when pages are freed.
  readScan.imageArea = nullptr;
  for (int i = 0; i < kPageMaxStaves; ++i) readScan.staveLinesBuilt[i] = 0;
  for (int y = 0; y < out.removed.height; ++y)
    std::copy_n(dst.data() + size_t(y) * spriteRow, row, out.removed.bits.begin() + long(y) * out.removed.RowBytes());
  return true;
}

// Compares the page before and after removal pixel by pixel. It asks two things: how much of the
// bare line ink went, and how much of the ink in symbol boxes stayed.
bool MeasureLineRemoval(const fs::path& truthPath, Figures& out, std::string& error) {
  LineRemovalRun run;
  if (!RunLineRemoval(truthPath, run, error)) return false;
  const int width = run.page.width, height = run.page.height;
  // Per pixel: 1 inside a symbol or barline box, 2 on a stave line whose lines were removed,
  // 4, 8, 16, 32 inside a notehead, clef, accidental or rest box.
  enum : uint8_t { kBoxed = 1, kOnLine = 2 };
  // The order matters: group g has the mask bit 4 << g, so noteheads are 4, clefs 8, accidentals
  // 16 and rests 32.
  const std::pair<const char*, std::vector<std::string>> groups[] = {
      {"noteheads", {"NoteHead"}},
      {"clefs", {"Clef"}},
      {"accidentals", {"Accidental", "KeySignature", "KeyCancellation"}},
      {"rests", {"Rest", "MultiMeasureRest"}}};
  std::vector<uint8_t> mask(size_t(width) * size_t(height), 0);
  for (const groundtruth::Symbol& s : run.truth.symbols) {
    // Grown by a pixel so that a symbol's blurred rim is not taken for bare line. The group bits
    // below use the box as it is, so kept ink is counted within the symbol's own bounds.
    MarkBox(mask, width, height, s.box, 1, kBoxed);
    for (int g = 0; g < 4; ++g)
      if (std::find(groups[g].second.begin(), groups[g].second.end(), s.kind) != groups[g].second.end())
        MarkBox(mask, width, height, s.box, 0, uint8_t(4 << g));
  }
  for (const groundtruth::Barline& b : run.truth.bars) MarkBox(mask, width, height, b.box, 1, kBoxed);
  // The rows a line covers, and one more on either side for lines thickened by blur.
  int staveCount = 0;
  for (const groundtruth::Stave& t : run.truth.staves) {
    if (staveCount >= run.staves) break;
    if (t.lines.empty() || t.lines.size() > size_t(kPageMaxStaveLines)) continue;
    // Counts staves with a usable number of lines, so that marking stops at as many staves as had
    // their lines removed.
    ++staveCount;
    for (const groundtruth::Segment& l : t.lines)
      for (int x = std::max(0, int(std::ceil(l.x0))); x <= std::min(width - 1, int(std::floor(l.x1))); ++x) {
        // The line's height is taken at the middle of the pixel column.
        const double y = LineY(l, x + 0.5);
        const int y0 = std::max(0, int(std::floor(y - t.thickness / 2)) - 1);
        const int y1 = std::min(height - 1, int(std::ceil(y + t.thickness / 2)));
        for (int r = y0; r <= y1; ++r) mask[size_t(r) * size_t(width) + size_t(x)] |= kOnLine;
      }
  }
  Figure lines{"lineremoval.lines"};
  int ink[4] = {}, kept[4] = {};
  for (int y = 0; y < height; ++y)
    for (int x = 0; x < width; ++x) {
      if (!Ink(run.page, x, y)) continue;
      const uint8_t m = mask[size_t(y) * size_t(width) + size_t(x)];
      const bool gone = !Ink(run.removed, x, y);
      if (gone) {
        // Every removed pixel counts as found and is right on a line's rows, even inside a
        // symbol's box.
        ++lines.found;
        if (m & kOnLine) ++lines.right;
      }
      // Inside a box, ink on a line's rows may belong to the symbol, so only ink clear of the
      // boxes is expected to go. Right and matched are thus counted over different pixels.
      if ((m & kOnLine) && !(m & kBoxed)) {
        ++lines.expected;
        if (gone) ++lines.matched;
      }
      for (int g = 0; g < 4; ++g)
        if (m & (4 << g)) {
          // Stave line ink within the box counts too: of 200 black pixels with 30 removed, the
          // figure is 170 of 200 even if all 30 were line. A pixel in boxes of two groups counts
          // for both.
          ++ink[g];
          if (!gone) ++kept[g];
        }
    }
  out.push_back(lines);
  for (int g = 0; g < 4; ++g)
    out.push_back({std::string("lineremoval.") + groups[g].first, ink[g], kept[g], ink[g], kept[g]});
  return true;
}

// Tests the classifiers on symbols cut where the truth puts them, so a miss is the classifier's
// and not the finder's. The digits and heads come from the page as it is, the big symbols from the
// page without its lines.
bool MeasureClassifiers(const fs::path& truthPath, Figures& out, std::string& error) {
  groundtruth::PageTruth truth;
  groundtruth::MusicTruth music;
  objectpipeline::EnginePage page;
  if (!groundtruth::ReadPageTruth(truthPath, truth, error) ||
      !groundtruth::ReadMusicTruth(groundtruth::EventsFile(truthPath.parent_path()), music, error) ||
      !objectpipeline::LoadTruthPage(truthPath, truth, page, error) ||
      !classifiersamples::LoadCommittedClassifierData(error))
    return false;
  Figure frets{"classifiers.fret-digits", 0, 0, 0, 0};
  for (const auto& s : classifiersamples::FretCharacters(truth, music, page)) {
    char16_t read[4] = {};
    // A certainty of 90 or more is accepted here, whereas the template scores further down must be
    // above 90.
    const bool accepted = classifiersamples::ReadCharacter(page, s, read) > 89;
    const bool right = accepted && classifiersamples::ReadAsFretCharacter(read[0], s.ch);
    frets.found += accepted;
    frets.right += right;
    ++frets.expected;
    frets.matched += right;
  }
  Figure heads{"classifiers.filled-heads", 0, 0, 0, 0};
  for (const auto& c : classifiersamples::HeadCuts(truth, music, page)) {
    const bool accepted = classifiersamples::HeadCertainty(c) > 89;
    heads.found += accepted;
    heads.right += accepted && c.head;
    // The cuts include places that are not heads. One of those raises found when it is accepted,
    // and never expected.
    heads.expected += c.head;
    heads.matched += accepted && c.head;
  }
  out.push_back(frets);
  out.push_back(heads);
  // The big-symbol template search at the truth's clefs (a window per clef component), time
  // digits and rests, on the page with its lines removed: found = first choice above 90.
  LineRemovalRun run;
  if (!RunFoundLineRemoval(truthPath, run, nullptr, error)) return false;
  Figure big[3] = {{"classifiers.clef-templates"}, {"classifiers.time-templates"}, {"classifiers.rest-templates"}};
  for (const auto& w : classifiersamples::BigSymbolWindows(run.truth, run.removed)) {
    const auto choice = classifiersamples::ChooseBigTemplate(w);
    // Codes below 32 or from 80 up are clefs, 32 to 63 time digits and 64 to 79 rests.
    Figure& f = big[w.code < 32 || w.code >= 80 ? 0 : w.code < 64 ? 1 : 2];
    const bool accepted = choice.score > 90;
    // A clef can have several windows, one per component, so the right code with the wrong
    // component is not enough.
    const bool right = accepted && choice.code == w.code && choice.component == w.component;
    f.found += accepted;
    f.right += right;
    ++f.expected;
    f.matched += right;
  }
  for (const Figure& f : big) out.push_back(f);
  return true;
}

// Built on the first call and never changed after it, so pointers to its entries stay good for the
// rest of the run.
const std::vector<Measure>& Measures() {
  static const std::vector<Measure> measures = {
      {"objects", MeasureObjects},
      {"symbols", MeasureSymbols},
      {"heads", MeasureHeads},
      {"resolved", MeasureResolved},
      {"text", MeasureText},
      {"assembly", MeasureAssembly},
      {"read", pagereading::MeasureRead},
      {"staves", MeasureStaves},
      {"lineremoval", MeasureLineRemoval},
      {"bridge", bridgefigures::MeasureBridge},
      {"classifiers", MeasureClassifiers},
      {"bigsymbols", symbolfigures::MeasureBigSymbols},
      {"noteheads", noteheadfigures::MeasureNoteheads},
      {"score", scorefigures::MeasureScore},
  };
  return measures;
}

// The name must match exactly; null means there is no such measure.
const Measure* FindMeasure(const std::string& name) {
  for (const Measure& m : Measures())
    if (name == m.name) return &m;
  return nullptr;
}

namespace {

// The page records' sprite areas, freed: a record owns its areas, but the page being read may
// borrow the page shown's.
void FreePageRecord(readscanattr& record, const readscanattr* lender) {
  // Either area may be borrowed from either of the lender's, so each is compared with both. A
  // borrowed one is only forgotten, and its owner frees it.
  for (sprite_areainfo** area : {&record.imageArea, &record.greyArea}) {
    const bool borrowed =
        lender != nullptr && *area != nullptr && (*area == lender->imageArea || *area == lender->greyArea);
    if (borrowed)
      *area = nullptr;
    else
      FreePageArea(area);
  }
  // Emptied as at start-up: the record keeps who works on it, and holds no page-list entry.
  const PageRecordUser user = record.user;
  // Clears the record byte by byte, pointers and counts included, so the user has to be saved
  // before it and put back after.
  std::memset(static_cast<void*>(&record), 0, sizeof record);
  record.user = user;
  // Zero would name the first entry of the page list, so "none" has to be -1.
  record.scanEntry = -1;
}

}  // namespace

// Puts the engine, both page records, the page list and the reading flags back to an empty start,
// so a page's figures do not depend on what was measured before it.
bool StartClean(std::string& error) {
  vendreltidyup();
  // The pages: the page being read first, since it may borrow the page shown's image.
  FreePageRecord(readScan, &openScan);
  // If this record were emptied first, the borrowed test for readScan would compare with null
  // pointers and the shared image would be freed twice.
  FreePageRecord(openScan, nullptr);
  if (scannedgreyArea != nullptr) Mem_Free(reinterpret_cast<void**>(&scannedgreyArea));
  scannedgreyArea = nullptr;
  nScans = 0;
  currScan = -1;
  imageexists = false;
  justscanned = false;
  // The reading flags and what a read leaves of the page it read.
  ReadingThread = 0;
  FindingStaves = 0;
  StopReading = false;
  g_OpeningFiles = false;
  for (auto& t : smallstavethreshold) t = 0;
  Gtsigtop = 0;
  Gtsigbot = 0;
  // The tables and data files start-up makes and loads.
  createLineData();
  // The old templates are released before the load at the end of the function brings in the
  // committed set.
  freeOMRSymbols();
  nNewChars = 0;
  // The comma expression sets the message and then yields false, which keeps both outcomes in one
  // return.
  return intmath_init() == nullptr ? classifiersamples::LoadCommittedClassifierData(error)
                                   : (error = "the engine's arithmetic tables could not be made", false);
}

// The measure does not run when the reset fails; error then holds the reset's reason.
bool RunMeasure(const Measure& measure, const fs::path& truthPath, Figures& out, std::string& error) {
  return StartClean(error) && measure.run(truthPath, out, error);
}

namespace {

const char* const kFields[] = {"found", "right", "expected", "matched"};

// The order must be that of kFields, since both are indexed together when moves are put into
// words.
std::array<int, 4> Values(const Figure& f) { return {f.found, f.right, f.expected, f.matched}; }

// The measure's part of a kind, up to the first dot: "heads.all" gives "heads". A kind without a
// dot is returned whole.
std::string Prefix(const std::string& kind) { return kind.substr(0, kind.find('.')); }

// "rose FIELD OLD -> NEW" or "fell ..." for each figure that moved, joined by ", ".
std::string FieldMoves(const Figure& before, const Figure& after) {
  std::string text;
  // Fields that stayed the same are left out: found 10 to 12 and matched 7 to 6 give "rose found
  // 10 -> 12, fell matched 7 -> 6".
  const auto a = Values(before), b = Values(after);
  for (size_t i = 0; i < a.size(); ++i) {
    if (a[i] == b[i]) continue;
    if (!text.empty()) text += ", ";
    text += std::string(b[i] > a[i] ? "rose " : "fell ") + kFields[i] + ' ' + std::to_string(a[i]) + " -> " +
            std::to_string(b[i]);
  }
  return text;
}

// The four counts stand in the order of the baseline file, so the text can be searched for there.
std::string Line(const Figure& f) {
  return f.kind + ' ' + std::to_string(f.found) + ' ' + std::to_string(f.right) + ' ' + std::to_string(f.expected) +
         ' ' + std::to_string(f.matched);
}

}  // namespace

// Gives one line for each kind that is new, changed or gone, and an empty list when the figures
// agree.
std::vector<std::string> Differences(const Figures& base, const Figures& now) {
  std::vector<std::string> out;
  std::set<std::string> measures;
  for (const Figure& f : now) {
    // Remembers which measures were run, for the search for missing kinds below.
    measures.insert(Prefix(f.kind));
    const auto b = std::find_if(base.begin(), base.end(), [&](const Figure& x) { return x.kind == f.kind; });
    if (b == base.end())
      out.push_back(f.kind + ": not in the baseline (run tools/testpages/baseline)");
    else if (Values(*b) != Values(f))
      out.push_back(f.kind + ": " + FieldMoves(*b, f) + " (the baseline " + Line(*b) + ", now " + Line(f) + ")");
  }
  // A missing kind is reported only if its measure gave other figures this time. After a run of
  // "heads" alone, the baseline's "text" figures are passed over.
  for (const Figure& b : base)
    if (measures.count(Prefix(b.kind)) &&
        std::none_of(now.begin(), now.end(), [&](const Figure& x) { return x.kind == b.kind; }))
      out.push_back(b.kind + ": in the baseline but no longer measured");
  return out;
}

// Compares two whole baselines. Unlike Differences, it gives a line of its own to each field that
// moved, and reports whatever is missing on either side.
std::vector<std::string> Moves(const Pages& before, const Pages& after) {
  std::vector<std::string> out;
  // The pages of both sides in sorted order, so a page only one side has is still visited.
  std::set<std::string> keys;
  for (const auto& [page, figures] : before) keys.insert(page);
  for (const auto& [page, figures] : after) keys.insert(page);
  // Stands in for a page one side lacks, so all its kinds come out as new or gone.
  static const Figures none;
  for (const std::string& page : keys) {
    const auto b = before.find(page), a = after.find(page);
    const Figures& old = b == before.end() ? none : b->second;
    const Figures& now = a == after.end() ? none : a->second;
    // Pairs the old and new figure of each kind; a side without the kind keeps a null pointer. The
    // pointers lead into the two inputs, which stay in place throughout.
    std::map<std::string, std::pair<const Figure*, const Figure*>> kinds;
    for (const Figure& f : old) kinds[f.kind].first = &f;
    for (const Figure& f : now) kinds[f.kind].second = &f;
    for (const auto& [kind, pair] : kinds) {
      const auto [was, is] = pair;
      if (was == nullptr) {
        out.push_back("new " + page + ' ' + Line(*is));
      } else if (is == nullptr) {
        out.push_back("gone " + page + ' ' + Line(*was));
      } else {
        const auto x = Values(*was), y = Values(*is);
        for (size_t i = 0; i < x.size(); ++i)
          if (x[i] != y[i])
            out.push_back(std::string(y[i] > x[i] ? "rose " : "fell ") + page + ' ' + kind + ' ' + kFields[i] + ' ' +
                          std::to_string(x[i]) + " -> " + std::to_string(y[i]));
      }
    }
  }
  return out;
}

// One line of text, with right/found and then matched/expected for each kind: found 10, right 9,
// expected 12 and matched 8 give "heads.all 9/10,8/12".
std::string Describe(const Figures& figures) {
  std::string text;
  for (const Figure& f : figures) {
    if (!text.empty()) text += ' ';
    text += f.kind + ' ' + std::to_string(f.right) + '/' + std::to_string(f.found) + ',' + std::to_string(f.matched) +
            '/' + std::to_string(f.expected);
  }
  return text;
}

}  // namespace baseline
