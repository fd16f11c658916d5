// Finding and reading the page's text lines.
#include "findtextfind.h"

#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <string>

#include "bitstrea.h"
#include "concmpts.h"
#include "config.h"
#include "environ.h"
#include "findskew.h"
#include "findtextread.h"
#include "heapmem.h"
#include "intmath.h"
#include "ocrtext.h"
#include "onebpp.h"
#include "smooth.h"
#include "spell.h"
#include "stavequery.h"
#include "textshort.h"

// Searches a page for text and stores what it reads in the lyric and stave-text tables.
// findtext_find first reads short lines as lyrics, just to score rows as possible baselines.
// findreadlonglines then turns component ink into a row profile, keeps the peaks those scores
// support, and reads the components around each peak as chords, lyrics or both, storing the
// cheaper reading that passes its test. A last pass over short lines picks up stave texts. The
// steps share findtextdata and the used marks in concmptshapeused, which findtext_find sizes for
// the page and findtext_freework releases.
findtextwork findtextdata;

void findtext_freework() {
  findtextdata = findtextwork{};
  // Swapping with an empty vector gives the memory back, which clear() would not do.
  std::vector<unsigned char>().swap(concmptshapeused);
  freeshortlinecclists();
}

// ---------------------------------------------------------------------------------------------
// The row histogram

namespace {

int deskewedrow(int row, int column) { return findskew_deskew(row, column).p1; }

}  // namespace

void findtext_addcomponentink(std::vector<int>& histo) {
  const int length = static_cast<int>(histo.size());
  const int n = concmpts_nofshapes();
  for (int k = 0; k < n; ++k) {
    const geombox b = concmpts_getbbox(k);
    const int w = b.right - b.left;
    const int h = b.bottom - b.top;
    // Besides large shapes this drops thin upright strokes: at width 2 a height of 24 still counts
    // and 25 does not.
    if (h > findscal_percent(400) || w > findscal_percent(500) || h > 12 * w) continue;
    const bsshape shape = concmpts_getshape(k);
    for (int r = b.top; r < b.bottom; ++r)
      for (int c = b.left; c < b.right; ++c) {
        if (!bitstrea_readpixel(&shape, r, c)) continue;
        // Each pixel is deskewed by itself, so a text line that slopes across the page still
        // gathers its ink in the same few rows.
        const int row = deskewedrow(r, c);
        if (row >= 0 && row < length) ++histo[static_cast<std::size_t>(row)];
      }
  }
}

void findtext_baselineprofile(std::vector<int>& histo) {
  const int n = static_cast<int>(histo.size());
  if (n == 0) return;
  // The spacing is in 1/1024 pixel: 20480 is 20 pixels and gives a scale of about 1.67.
  smooth_scaled_zeroed(histo.data(), n, findscal_getspacing() / 1024.0 / 12.0);
  // Going upwards in place works because entry i + 1 still holds its smoothed value. Values 5, 40,
  // 10 become -35, 30, 10, so the last row of heavy ink stands out.
  for (int i = 0; i + 1 < n; ++i) histo[static_cast<std::size_t>(i)] -= histo[static_cast<std::size_t>(i + 1)];
}

std::vector<int> findtext_profilemaxima(const std::vector<int>& profile) {
  const int n = static_cast<int>(profile.size());
  const int reach = findscal_percent(125);
  std::vector<int> maxima(profile.size(), 0);
  for (int i = 0; i < n; ++i) {
    const int v = profile[static_cast<std::size_t>(i)];
    bool keep = true;
    // Equal values are allowed before but not after, so a plateau keeps just its last row: 10, 30,
    // 30, 5 keeps the second 30. Two nonzero maxima are therefore always more than the reach
    // apart.
    for (int j = imax(0, i - reach); j < i && keep; ++j) keep = v >= profile[static_cast<std::size_t>(j)];
    for (int j = i + 1; j <= imin(n - 1, i + reach) && keep; ++j) keep = v > profile[static_cast<std::size_t>(j)];
    if (keep) maxima[static_cast<std::size_t>(i)] = v;
  }
  return maxima;
}

void findtext_dropunsupportedmaxima(std::vector<int>& maxima, const std::vector<int>& abotscores) {
  const int n = static_cast<int>(maxima.size());
  const int reach = findscal_percent(75);
  for (int i = 0; i < n; ++i) {
    if (maxima[static_cast<std::size_t>(i)] == 0) continue;
    long long evidence = 0;
    // The window is cut at both ends of the page, and rows beyond the end of the scores add
    // nothing. A maximum with no scored short line nearby sums to 0 and is dropped.
    for (int j = imax(0, i - reach); j <= imin(n - 1, i + reach); ++j)
      if (j < static_cast<int>(abotscores.size())) evidence += abotscores[static_cast<std::size_t>(j)];
    if (evidence <= 665) maxima[static_cast<std::size_t>(i)] = 0;
  }
}

std::vector<int> findtext_longlinecandidates(const std::vector<int>& maxima) {
  std::vector<int> rows;
  const int threshold = findscal_percent(25) + 8;
  // Rows come out in ascending order, which collectandread needs to find a candidate's neighbours
  // at index - 1 and index + 1. Negative maxima fall out here, as the threshold is positive.
  for (int i = 1; i + 1 < static_cast<int>(maxima.size()); ++i)
    if (maxima[static_cast<std::size_t>(i)] > threshold) rows.push_back(i);
  return rows;
}

// ---------------------------------------------------------------------------------------------
// Components of one candidate

namespace {

// How far a box lies from a candidate: the larger distance of its top and bottom from the row
// 60% above the candidate; a missing neighbour lies 10 spacings away.
int candidatedistance(const geombox& b, int cand) {
  if (cand < 0) return findscal_percent(1000);
  const int mid = cand - findscal_percent(60);
  // With a spacing of 20 and a candidate at row 500, mid is 488; a box from 480 to 500 is 8 and 12
  // away, so its distance is 12.
  return imax(std::abs(b.top - mid), std::abs(b.bottom - mid));
}

}  // namespace

std::vector<int> findtext_candidatecomponents(int prev, int cand, int next, int left, int right) {
  std::vector<int> chosen;
  const int n = concmpts_nofshapes();
  for (int k = 0; k < n; ++k) {
    // Candidate rows are deskewed rows, so the box has to be deskewed before the two are compared.
    const geombox b = textshort_deskewedbox(concmpts_getbbox(k));
    if (!bboxlooksliketext(b)) continue;
    // With a spacing of 20 and a candidate at row 500, the top must lie in rows 456 to 510 and the
    // bottom in rows 470 to 522.
    if (b.top < cand - findscal_percent(220) || b.top > cand + findscal_percent(50)) continue;
    if (b.bottom > cand + findscal_percent(110) || b.bottom < cand - findscal_percent(150)) continue;
    if (b.left < left || b.right > right) continue;
    const int d = candidatedistance(b, cand);
    const int dprev = prev < 0 ? findscal_percent(1000) : candidatedistance(b, prev);
    const int dnext = next < 0 ? findscal_percent(1000) : candidatedistance(b, next);
    // Both comparisons are strict, so a component equally far from two candidates goes to neither
    // and none is read for two lines.
    if (d < dprev && d < dnext) chosen.push_back(k);
  }
  return chosen;
}

// ---------------------------------------------------------------------------------------------
// Read lines to text lines

textline readlinetotextline(const findtext_readview& r, std::uint32_t type) {
  // The first and last word give the bottom points, so an empty line cannot be converted; callers
  // test for words first.
  KT_INSIST(r.nofwords >= 1 && r.nofwords < 1000 && r.words != nullptr);
  textline line{};
  const readword& first = r.words[0];
  const readword& last = r.words[r.nofwords - 1];
  // The offsets turn positions in the line's image into deskewed page positions, and reskewing
  // puts them back on the page as scanned.
  const geompoint bl = findskew_reskew(r.rowoffset + first.baseline, r.coloffset + first.left);
  const geompoint br = findskew_reskew(r.rowoffset + last.baseline, r.coloffset + last.right);
  line.botlft[0] = bl.p1;
  line.botlft[1] = bl.p2;
  line.botrgt[0] = br.p1;
  line.botrgt[1] = br.p2;
  line.height = r.aBht;
  std::vector<const std::int16_t*> styles;
  for (int i = 0; i < r.nofwords; ++i) styles.push_back(r.words[i].stylecosts);
  line.style = findtext_linestyle(styles);
  line.type = type;
  line.nofwords = r.nofwords;
  heapmem_zalloc(&line.words, sizeof(textword) * static_cast<std::size_t>(r.nofwords));
  for (int i = 0; i < r.nofwords; ++i) {
    const readword& w = r.words[i];
    textword& t = line.words[i];
    const int top = r.rowoffset + w.top;
    const int left = r.coloffset + w.left;
    // One vertical shift, taken at the top left corner, moves the whole box. It keeps its height
    // and its deskewed columns, unlike the bottom points, whose columns are reskewed too.
    const int dy = findskew_reskew(top, left).p1 - top;
    t.box[0] = left;
    t.box[1] = top + dy;
    t.box[2] = r.coloffset + w.right;
    t.box[3] = r.rowoffset + w.bottom + dy;
    const std::string text = findtext_tabletext(w.text);
    // findtext_tabletext returns at most 31 characters, so the text and its NUL fit the 32 bytes.
    std::memcpy(t.text, text.c_str(), text.size() + 1);
    // The cost is worked out from the stored text, after replacement and cutting, not from the
    // OCR's own codes.
    t.cost = findtext_tablecost(w.cost, t.text);
  }
  return line;
}

void findtext_freeline(textline* line) {
  // collectandread also passes lines that never received words, whose pointer is null.
  heapmem_free(&line->words);
  line->nofwords = 0;
}

// ---------------------------------------------------------------------------------------------
// Tests on a read line

namespace {

std::vector<std::string> wordtexts(const textline& line) {
  std::vector<std::string> texts;
  for (int i = 0; i < line.nofwords; ++i) texts.emplace_back(line.words[i].text);
  return texts;
}

geompoint midpoint(const textline& line) {
  return geompoint{(line.botlft[0] + line.botrgt[0]) / 2, (line.botlft[1] + line.botrgt[1]) / 2};
}

}  // namespace

bool findtext_linecollideswithstave(const findtext_readview& r, const textline& line) {
  const int nofstaves = findstav_nofstaves();
  if (nofstaves == 0) return false;
  const geompoint mid = midpoint(line);
  const int above = findstav_staveabove(mid.p1, mid.p2);
  // With no stave above, above is -1 and the first stave becomes the one below.
  const int below = above + 1 < nofstaves ? above + 1 : -1;
  for (int i = 0; i < r.nofwords; ++i) {
    const readword& w = r.words[i];
    const int col = r.coloffset + (w.left + w.right) / 2;
    // The staves around the line's midpoint serve for all its words, but each word is tested at
    // its own column, as staves may slope.
    const int base = r.rowoffset + w.baseline;
    if (above >= 0) {
      const geompoint top = findskew_reskew(base - r.aBht, col);
      // Rows grow downwards, so a letter top with a smaller row than the bottom line reaches into
      // the stave.
      if (top.p1 < findstav_botlineposn(above, top.p2)) return true;
    }
    if (below >= 0) {
      const geompoint bottom = findskew_reskew(base, col);
      if (bottom.p1 > findstav_toplineposn(below, bottom.p2)) return true;
    }
  }
  return false;
}

bool findtext_lookslikelyricline(const findtext_readview& r, const textline& line) {
  if (line.nofwords == 0 || !findtext_textislyriclike(wordtexts(line))) return false;
  const geompoint mid = midpoint(line);
  const int nofstaves = findstav_nofstaves();
  const int above = findstav_staveabove(mid.p1, mid.p2);
  if (config_lookforlyricsposn() == 1) {
    const int below = above + 1;
    // With lyrics looked for above their stave, the next stave must start within 10 spacings of
    // the midpoint, 200 pixels at a spacing of 20.
    if (below >= nofstaves || findstav_toplineposn(below, mid.p2) - mid.p1 > findscal_percent(1000)) return false;
  }
  if (findtext_linecollideswithstave(r, line)) return false;
  // This depends on the reading order: candidates are read from the top down, so lyrics found
  // higher up are already in the table when a line below the last stave is tested.
  if (config_lookforlyricsposn() != 1 && nofstaves > 0 && above == nofstaves - 1 && noflyriclines == 0)
    return false;
  return true;
}

bool findtext_lookslikechordline(const findtext_readview& r, const textline& line) {
  return line.nofwords > 0 && findtext_textischordline(wordtexts(line)) && !findtext_linecollideswithstave(r, line);
}

bool findtext_lookslikestavetext(const findtext_readview& r, const textline& line) {
  return line.nofwords > 0 && findtext_textisstavetext(wordtexts(line)) && !findtext_linecollideswithstave(r, line);
}

// ---------------------------------------------------------------------------------------------
// Chord lines

void findtext_splitchordline(const textline& line) {
  const int r0 = line.botlft[0], c0 = line.botlft[1];
  const int r1 = line.botrgt[0], c1 = line.botrgt[1];
  auto baselineat = [&](int col) {
    // A line whose ends share a column has no slope, and the division below would be by zero.
    if (c1 == c0) return r0;
    // From (100, 200) to (110, 700), column 450 gives 100 + 10 * 250 / 500 = 105. The product is
    // taken in 64 bits so that it cannot overflow.
    return r0 + static_cast<int>(static_cast<long long>(r1 - r0) * (col - c0) / (c1 - c0));
  };
  // When the table is full the remaining chords are left out; the room set in findtext_find is not
  // extended here.
  for (int i = 0; i < line.nofwords && nofstavetextlines < nofstavetextlinestheresroomfor; ++i) {
    const textword& w = line.words[i];
    textline one{};
    one.botlft[0] = baselineat(w.box[0]);
    one.botlft[1] = w.box[0];
    one.botrgt[0] = baselineat(w.box[2]);
    one.botrgt[1] = w.box[2];
    one.height = line.height;
    one.style = line.style;
    one.type = 1;
    one.nofwords = 1;
    heapmem_zalloc(&one.words, sizeof(textword));
    // The word is copied with its text into an array of its own, so the caller still owns the
    // chord line and has to free it.
    one.words[0] = w;
    findtext_addstavetextline(one);
  }
}

// ---------------------------------------------------------------------------------------------
// Long lines

namespace {

findtext_readview viewof(const readline& r) { return findtext_readview{r.rowoffset, r.coloffset, r.aBht, r.nofwords, r.words}; }

long long meancostnumerator(const textline& line) {
  long long sum = 0;
  for (int i = 0; i < line.nofwords; ++i) sum += line.words[i].cost;
  return sum;
}

// Whether the lyric line's mean word cost is strictly below the chord line's.
bool lyriccheaper(const textline& lyric, const textline& chord) {
  // Multiplying crosswise compares the means without rounding: 300 over 4 words against 240 over 3
  // gives 900 < 960, so the lyric is cheaper.
  return meancostnumerator(lyric) * chord.nofwords < meancostnumerator(chord) * lyric.nofwords;
}

// Reads the components chosen for one candidate as the kind given and converts the result when
// the test passes; otherwise the line has no words.
textline readcandidate(const std::vector<int>& chosen, int kind, std::uint32_t type,
                       bool (*looks)(const findtext_readview&, const textline&)) {
  textline none{};
  const readline r = makeandreadshapelist(chosen.data(), static_cast<int>(chosen.size()), kind);
  if (r.nofwords <= 0) return none;
  const findtext_readview view = viewof(r);
  textline line = readlinetotextline(view, type);
  if (looks(view, line)) return line;
  // The caller gets an empty line instead, so the words of the refused one have to be freed here.
  findtext_freeline(&line);
  return none;
}

void collectandread(int index, bool readlyrics, bool readstavetext) {
  const std::vector<int>& cands = findtextdata.longlinerposncands;
  const int r = cands[static_cast<std::size_t>(index)];
  const int nofstaves = findstav_nofstaves();
  const int column = onebpp_getheight() / 2;
  const int above = findstav_staveabove(r, column);
  const int below = above + 1 < nofstaves ? above + 1 : -1;
  const int lyricstave = config_lookforlyricsposn() == 1 ? below : above;
  int chordstave = below;
  // Chords normally belong to the stave below. Setting -1 takes the stave above, and setting 0
  // falls back to it when none lies below; with another setting, a missing stave below means
  // chords are not tried.
  if (config_lookforchordsposn() == -1 || (config_lookforchordsposn() == 0 && below < 0)) chordstave = above;
  const bool trylyrics = readlyrics && lyricstave >= 0;
  const bool trychords = readstavetext && chordstave >= 0;
  if (!trylyrics && !trychords) return;
  int left = 0, right = 0;
  bool any = false;
  for (int s : {trylyrics ? lyricstave : -1, trychords ? chordstave : -1}) {
    if (s < 0) continue;
    // The column range spans every stave that is tried, so one choice of components serves both
    // readings.
    left = any ? imin(left, findstav_leftposn(s)) : findstav_leftposn(s);
    right = any ? imax(right, findstav_rightposn(s)) : findstav_rightposn(s);
    any = true;
  }
  const int prev = index > 0 ? cands[static_cast<std::size_t>(index - 1)] : -1;
  const int next = index + 1 < static_cast<int>(cands.size()) ? cands[static_cast<std::size_t>(index + 1)] : -1;
  findtextdata.posstextshapelist = findtext_candidatecomponents(prev, r, next, left, right);
  const std::vector<int>& chosen = findtextdata.posstextshapelist;
  if (chosen.empty()) return;
  textline chord{}, lyric{};
  if (trychords) chord = readcandidate(chosen, ocrtext_kindchord, 1, findtext_lookslikechordline);
  if (trylyrics) lyric = readcandidate(chosen, ocrtext_kindlyric, 2, findtext_lookslikelyricline);
  if (chord.nofwords == 0 && lyric.nofwords == 0) return;
  // On equal mean costs the chord reading wins, as lyriccheaper is strict.
  const bool lyricwins = chord.nofwords == 0 || (lyric.nofwords > 0 && lyriccheaper(lyric, chord));
  if (lyricwins) {
    // The table takes over the lyric's words, so only the chord reading is freed. In the other
    // branch splitting copied the words, and both readings are freed.
    findtext_addlyricline(lyric);
    findtext_freeline(&chord);
  } else {
    findtext_splitchordline(chord);
    findtext_freeline(&chord);
    findtext_freeline(&lyric);
  }
  // Components are marked only after a reading was accepted; those of a refused candidate stay
  // unmarked.
  for (int k : chosen) concmptshapeused[static_cast<std::size_t>(k)] = 1;
}

}  // namespace

void findreadlonglines(bool readlyrics, bool readstavetext) {
  // The histogram must arrive zeroed and one entry per deskewed row long, as findtext_find leaves
  // it, because ink is added to what is there.
  findtext_addcomponentink(findtextdata.verticaltexthisto);
  findtext_baselineprofile(findtextdata.verticaltexthisto);
  findtextdata.verttexthistomaxima = findtext_profilemaxima(findtextdata.verticaltexthisto);
  findtext_dropunsupportedmaxima(findtextdata.verttexthistomaxima, findtextdata.verttextabotscores);
  findtextdata.longlinerposncands = findtext_longlinecandidates(findtextdata.verttexthistomaxima);
  const int nofcands = static_cast<int>(findtextdata.longlinerposncands.size());
  // A candidate yields at most one lyric line, so this room is enough for the loop.
  findtext_reservelyriclines(nofcands);
  for (int i = 0; i < nofcands; ++i) {
    collectandread(i, readlyrics, readstavetext);
    environ_mtask();
  }
  // The mean needs the heights of all lyric lines, so it waits until the last candidate is read.
  findtext_evenlyricheights();
}

void findtext_evenlyricheights() {
  long long words = 0, weighted = 0;
  for (int i = 0; i < noflyriclines; ++i) {
    words += lyriclines[i].nofwords;
    weighted += static_cast<long long>(lyriclines[i].height) * lyriclines[i].nofwords;
  }
  if (words == 0) return;
  // Six words at height 20 and two at height 28 give 176 / 8 = 22 for every lyric line. Without
  // words the return above avoids a division by zero.
  const int height = static_cast<int>(idiv64(weighted, words));
  for (int i = 0; i < noflyriclines; ++i) lyriclines[i].height = height;
}

// ---------------------------------------------------------------------------------------------
// The driver

namespace {

// The number of rows of the page once sheared.
int shearedpageheight() {
  const int w = onebpp_getwidth();
  const int h = onebpp_getheight();
  int bottom = 0;
  // A shear reaches its largest row at a corner, so four points are enough.
  for (int r : {0, h - 1})
    for (int c : {0, w - 1}) bottom = imax(bottom, deskewedrow(imax(0, r), imax(0, c)));
  return h > 0 && w > 0 ? bottom + 1 : 0;
}

std::vector<shortreadline> readpageshortlines(int kind) {
  // The lists are built anew on each call and freed once read; the second call comes after the
  // long lines have marked their components.
  mergeshapesintoshortlines(concmpts_nofshapes());
  std::vector<shortreadline> lines = readshortlines(&shortlinecclists, kind);
  freeshortlinecclists();
  return lines;
}

}  // namespace

void findtext_find(bool readlyrics, bool readstavetext) {
  KT_INSIST(noflyriclines == 0 && nofstavetextlines == 0);
  if (!readlyrics && !readstavetext) return;
  const int length = shearedpageheight();
  findtextdata.verticaltexthisto.assign(static_cast<std::size_t>(length), 0);
  findtextdata.verttexthistomaxima.assign(static_cast<std::size_t>(length), 0);
  findtextdata.verttextabotscores.assign(static_cast<std::size_t>(length), 0);
  concmptshapeused.assign(static_cast<std::size_t>(concmpts_nofshapes()), 0);

  {
    const std::vector<shortreadline> lyriclike = readpageshortlines(ocrtext_kindlyric);
    // This room is the limit for chords split from long lines and for the stave texts of the last
    // pass together.
    findtext_reservestavetextlines(static_cast<int>(lyriclike.size()) + 100);
    makeverttextabotscores(lyriclike, findtextdata.verttextabotscores.data(), length);
  }
  environ_mtask();

  findreadlonglines(readlyrics, readstavetext);
  environ_mtask();

  if (readstavetext) {
    const std::vector<shortreadline> lines = readpageshortlines(ocrtext_kindstavetext);
    for (const shortreadline& s : lines) {
      if (nofstavetextlines >= nofstavetextlinestheresroomfor) break;
      const findtext_readview view{s.rowoffset, s.coloffset, s.aBht, static_cast<int>(s.words.size()), s.words.data()};
      if (view.nofwords == 0) continue;
      textline line = readlinetotextline(view, 0);
      if (!findtext_lookslikestavetext(view, line)) {
        findtext_freeline(&line);
        continue;
      }
      // A lone chord symbol gets the same type as the chords split from a long line.
      if (line.nofwords == 1 && spell_isguitarchord(line.words[0].text)) line.type = 1;
      findtext_addstavetextline(line);
    }
    environ_mtask();
  }
  ocrtext_tidyup();
}
