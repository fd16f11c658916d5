/*
 * Cuts labelled training samples out of a page with known ground truth, and reads samples back
 * with the engine's classifiers. CutPage loads the truth, hands the page to the engine, finds the
 * staves and calls the cutters in a fixed order: heads and braces while the stave lines are still
 * there, other symbols from connected components once staves, stems and the shorter notes' heads
 * are erased. Small lookup functions turn the truth's names into type numbers. Samples go to the
 * caller's sink, while Counts tallies them and several kinds of loss. ReadSample runs a sample
 * through the classifier for its kind and grades the answer.
 */
#include "training/SymbolCutter.h"

#include "Code/Vendrel/findheadsearch.h"
#include "Code/Vendrel/findledg.h"
#include "Code/Vendrel/fssrecog.h"
#include "Code/Vendrel/lnheadpt.h"

namespace symbolcutter {

// log is the power of two of the duration: 0 is a whole rest, 2 a quarter, -1 a breve. Types run
// from 40 to 46, so a quarter rest gives 43. Any other log gives 0, which CutSymbols counts as
// untyped.
int RestType(int log) { return log >= -1 && log <= 5 ? 41 + log : 0; }

int ClefType(const std::string& glyph) {
  if (glyph == "clefs.G" || glyph == "clefs.G_change") return 80;
  if (glyph == "clefs.F" || glyph == "clefs.F_change") return 81;
  if (glyph == "clefs.C" || glyph == "clefs.C_change") return 82;
  return 0;
}

// Alterations are matched as text and count semitones: 1/1 is a sharp, -2/1 a double flat. Two
// values with a comma are a natural and a second sign, cut as one symbol with a type of its own.
int AccidentalType(const std::string& alteration) {
  if (alteration == "1/1") return 90;
  if (alteration == "-1/1") return 91;
  if (alteration == "0/1") return 92;
  if (alteration == "2/1") return 93;
  if (alteration == "-2/1") return 94;
  if (alteration == "0/1,1/1") return 95;  // a natural printed before a sharp
  if (alteration == "0/1,-1/1") return 96;
  return 0;
}

// The types 300 to 316 follow the order of kDynamicNames, so reordering that table would change
// what the numbers in samples already cut stand for.
int DynamicType(const std::string& text) {
  for (int i = 0; i < 17; ++i)
    if (text == kDynamicNames[i]) return 300 + i;
  return 0;
}

// The lookup works both ways: 120 gives 170 and 170 gives 120. ReadsAs accepts the twin as a right
// answer even when strict; 0 means there is none.
int AliasOf(int type) {
  static const int twins[][2] = {{120, 170}, {121, 172}, {122, 171}};
  for (const auto& t : twins) {
    if (type == t[0]) return t[1];
    if (type == t[1]) return t[0];
  }
  return 0;
}

// The side matters only for marcato, staccatissimo and fermata. A fermata is 107 above the note
// and 108 below it, while a tenuto is 106 on either side.
int ScriptType(const std::string& name, bool above) {
  if (name == "accent") return 100;
  if (name == "staccato") return 101;
  if (name == "marcato") return above ? 102 : 103;
  if (name == "staccatissimo") return above ? 104 : 105;
  if (name == "tenuto") return 106;
  if (name == "fermata") return above ? 107 : 108;
  if (name == "upbow") return 109;
  if (name == "downbow") return 110;
  if (name == "trill") return 120;
  if (name == "mordent") return 121;
  if (name == "prall") return 122;
  if (name == "turn") return 173;
  if (name == "reverseturn") return 174;
  if (name == "coda") return 130;
  if (name == "segno") return 131;
  return 0;
}

int PedalType(const std::string& text) {
  if (text == "Ped.") return 160;
  if (text == "*") return 161;
  if (text == "*Ped.") return 162;
  return 0;
}

// Takes one digit from 1 to 4 and a full stop: "3." gives 134, while "5." and "1.2." give 0.
int VoltaType(const std::string& text) {
  if (text.size() == 2 && text[1] == '.' && text[0] >= '1' && text[0] <= '4') return 132 + (text[0] - '1');
  return 0;
}

bool IsUpperDigit(int v) { return (v >= 2 && v <= 7) || v == 9 || v == 12; }

bool IsLowerDigit(int v) { return v == 2 || v == 4 || v == 8 || v == 16; }

// Returns a type for the whole signature and, through upper and lower, one for each of its
// numbers: 3/4 gives 1032, 403 and 404, and 12/8 gives 1123, 412 and 408. The last digit of the
// whole is the lower number's power of two. Both outputs stay 0 for an unsupported signature and
// for 490 and 491.
int TimeSigType(const std::string& text, int* upper, int* lower) {
  *upper = *lower = 0;
  // The match is on the exact text, and CutSymbols relies on that: for a signature printed in
  // digits it passes "4/4 " with a trailing space, which misses this test. atoi ignores the space,
  // so the result is 1042.
  if (text == "4/4") return 490;
  if (text == "2/2") return 491;
  size_t slash = text.find('/');
  if (slash == std::string::npos) return 0;
  int n = std::atoi(text.substr(0, slash).c_str()), d = std::atoi(text.substr(slash + 1).c_str());
  if (!IsUpperDigit(n) || !IsLowerDigit(d)) return 0;
  *upper = 400 + n;
  *lower = 400 + d;
  int log = d == 2 ? 1 : d == 4 ? 2 : d == 8 ? 3 : 4;
  return 1000 + 10 * n + log;
}

// A grace note is usable only when filled, as type 4. Other notes give 0 when filled, 1 for a half
// and 2 for a whole note. A breve gives -1 here; CutSymbols cuts it as type 50 instead.
int HeadType(const groundtruth::Note& n) {
  bool grace = n.grace.num != 0;
  if (grace) return n.duration.log >= 2 ? 4 : -1;
  if (n.duration.log >= 2) return 0;
  if (n.duration.log == 1) return 1;
  if (n.duration.log == 0) return 2;
  return -1;
}

// Packs a position class and a stem code, each 0 to 3, into one number from 0 to 15. Position 5
// with stem 1 gives 2 * 4 + 1 = 9, and position -5 with stem 2 gives 14.
int HeadSubgroup(int pos, int stem) {
  int lines = 0;
  if (pos % 2 == 0)
    lines = 0;
  else if (pos >= -3 && pos <= 3)
    lines = 1;
  else
    lines = pos > 0 ? 2 : 3;
  return lines * 4 + stem;
}

bool IsTiny(int k) {
  bsshape shape = concmpts_getshape(k);
  return shapeistoosmallforfss(&shape);
}

// A component belongs to the box when its centre lies inside and no edge sticks out by more than
// slack. For columns 100 to 120 and a slack of 6, a component from 96 to 118 is taken, but one
// from 90 to 118 is not, as it starts before 94.
std::vector<int> ComponentsIn(const groundtruth::Box& box, double slack) {
  std::vector<int> ks;
  for (int k = 0; k < concmpts_nofshapes(); ++k) {
    if (IsTiny(k)) continue;
    geombox b = concmpts_getbbox(k);
    double cx = (b.left + b.right) / 2.0, cy = (b.top + b.bottom) / 2.0;
    if (cx < box.x0 || cx > box.x1 || cy < box.y0 || cy > box.y1) continue;
    if (b.left < box.x0 - slack || b.right > box.x1 + slack || b.top < box.y0 - slack || b.bottom > box.y1 + slack)
      continue;
    ks.push_back(k);
  }
  return ks;
}

// Draws the components into the union of their boxes, whose right and bottom are exclusive. Ink of
// other components in the same area stays out, which a plain crop could not manage. An empty list
// gives an empty image.
ByteImage JoinComponents(const std::vector<int>& ks) {
  ByteImage im;
  if (ks.empty()) return im;
  geombox u = concmpts_getbbox(ks[0]);
  for (int k : ks) {
    geombox b = concmpts_getbbox(k);
    u.left = std::min(u.left, b.left);
    u.top = std::min(u.top, b.top);
    u.right = std::max(u.right, b.right);
    u.bottom = std::max(u.bottom, b.bottom);
  }
  im.left = u.left;
  im.top = u.top;
  im.width = u.right - u.left;
  im.height = u.bottom - u.top;
  if (im.width >= 4 * kMaxSide || im.height >= 4 * kMaxSide) {
    im.width = im.height = 0;  // far beyond any limit: not worth the memory
    return im;
  }
  im.pixels.assign(size_t(im.width) * size_t(im.height), 0);
  for (int k : ks) {
    bsshape s = concmpts_getshape(k);
    std::vector<std::uint8_t> bytes(size_t(s.width) * size_t(s.height));
    bitstrea_makebytearray(&s, bytes.data());
    for (int r = 0; r < s.height; ++r)
      for (int c = 0; c < s.width; ++c)
        if (bytes[size_t(r) * s.width + c])
          im.pixels[size_t(r + s.top - im.top) * im.width + size_t(c + s.left - im.left)] = 1;
  }
  return im;
}

// Refuses an image that holds too little of the symbol, such as a glyph that lost part of its
// components. The overlap must reach 60 % of the box both ways: a box of 20 by 50 needs 12 columns
// and 30 rows.
ByteImage Covering(const ByteImage& im, const groundtruth::Box& box) {
  if (im.Empty()) return im;
  double ox = std::min<double>(im.left + im.width, box.x1) - std::max<double>(im.left, box.x0);
  double oy = std::min<double>(im.top + im.height, box.y1) - std::max<double>(im.top, box.y0);
  if (ox >= 0.6 * (box.x1 - box.x0) && oy >= 0.6 * (box.y1 - box.y0)) return im;
  return ByteImage{};
}

// The images are lined up on their middle rows. For heights 20 and 31 the middles are 10 and 15,
// so the result is 31 rows high, starts 5 rows above a, and row r of a lands in row r + 5.
ByteImage SideBySide(const ByteImage& a, const ByteImage& b, int gap) {
  ByteImage im;
  int ca = a.height / 2, cb = b.height / 2;
  int top = -std::max(ca, cb);
  int bottom = std::max(a.height - ca, b.height - cb);
  im.left = a.left;
  im.top = a.top + ca + top;
  im.width = a.width + gap + b.width;
  im.height = bottom - top;
  im.pixels.assign(size_t(im.width) * im.height, 0);
  for (int r = 0; r < a.height; ++r)
    for (int c = 0; c < a.width; ++c)
      if (a.pixels[size_t(r) * a.width + c]) im.pixels[size_t(r - ca - top) * im.width + c] = 1;
  for (int r = 0; r < b.height; ++r)
    for (int c = 0; c < b.width; ++c)
      if (b.pixels[size_t(r) * b.width + c]) im.pixels[size_t(r - cb - top) * im.width + a.width + gap + c] = 1;
  return im;
}

// which is 0 for the upper number and 1 for the lower. The band keeps the left and top of the
// whole signature even when it is the lower one, so its own place cannot be read from it and
// callers pass the stave along.
ByteImage TimeSigBand(const ByteImage& whole, int stave, int which) {
  ByteImage band;
  std::vector<std::uint8_t> out(whole.pixels.size());
  int w = 0, h = 0;
  if (!mclassif_timesigband(whole.pixels.data(), whole.left, whole.top, whole.left + whole.width,
                            whole.top + whole.height, stave, which, out.data(), &w, &h) ||
      w <= 0 || h <= 0)
    return band;
  band.left = whole.left;
  band.top = whole.top;
  band.width = w;
  band.height = h;
  band.pixels.assign(out.begin(), out.begin() + size_t(w) * h);
  return band;
}

double CentreX(const groundtruth::Box& b) { return (b.x0 + b.x1) / 2; }

double CentreY(const groundtruth::Box& b) { return (b.y0 + b.y1) / 2; }

// The arguments come as x, y, but the engine's function takes the row first. With no staves it is
// not called, and -1 tells the caller so.
int NearestStave(double x, double y) {
  if (findstav_nofstaves() == 0) return -1;
  return findstav_neareststave(int(std::lround(y)), int(std::lround(x)));
}

// kMaxSide is an exclusive limit, while the page's own limits are inclusive. CutPage must have set
// those from the stave spacing before a cutter runs.
bool WithinLimits(const PageContext& ctx, int w, int h) {
  return w > 0 && h > 0 && w < kMaxSide && h < kMaxSide && w <= ctx.maxWidth && h <= ctx.maxHeight;
}

// A negative stave asks for the one nearest to the image's centre. Emptiness is tested before
// size, so an image without ink counts as empty whatever its dimensions. The sample's left and top
// are page pixels, its spacing is in 1/1024 pixel.
void EmitSymbol(const PageContext& ctx, const ByteImage& im, Kind kind, int type, int alias, bool band,
                int stave, const Sink& sink, Counts& counts) {
  if (im.Empty() || im.Ink() == 0) {
    ++counts.empty;
    return;
  }
  if (!WithinLimits(ctx, im.width, im.height)) {
    ++counts.tooBig;
    return;
  }
  Sample s;
  s.kind = kind;
  s.type = type;
  s.alias = alias;
  s.band = band;
  s.left = im.left;
  s.top = im.top;
  s.width = im.width;
  s.height = im.height;
  s.stave = stave >= 0 ? stave : NearestStave(im.left + im.width / 2.0, im.top + im.height / 2.0);
  if (s.stave < 0) return;
  s.spacing = findstav_spacingforstave(s.stave);
  s.image = im.pixels;
  ++counts.samples;
  sink(s);
}

// The finder's candidate for a head: of the unclassified candidates of the head type's list whose
// row lies within a quarter of a spacing of the head's centre row (on whichever stave the finder
// put it: a head between two staves may be on the ledger lines of either), the one whose left and
// right columns lie nearest to the head's (each within 15 % of the head's width, at least 2
// pixels); null when the finder has none.
const nheadcand* FinderCandidate(int list, const groundtruth::Box& head) {
  const nheadcandlist& cands = findhead_candlist(list);
  // A head 20 pixels wide allows 3 pixels at each side, one 10 wide the minimum of 2. The engine's
  // rows and spacings are in 1/1024 pixel and are scaled before they are compared with the truth.
  const double tolerance = std::max(2.0, 0.15 * (head.x1 - head.x0));
  const double row = CentreY(head);
  const nheadcand* best = nullptr;
  double bestCost = 0;
  for (int i = 0; i < cands.count; ++i) {
    const nheadcand& c = cands.cands[i];
    const double dl = std::fabs(c.left - head.x0), dr = std::fabs(c.right - head.x1);
    if (dl > tolerance || dr > tolerance) continue;
    const double sp = findstav_spacingforstave(c.stave) / 1024.0;
    const double dy = std::fabs(c.row / 1024.0 - row);
    if (dy > 0.25 * sp) continue;
    const double cost = dl + dr + dy;
    if (best == nullptr || cost < bestCost) {
      best = &c;
      bestCost = cost;
    }
  }
  return best;
}

// Each head is cut where the finder placed it, not at the truth's box, so the samples carry the
// finder's own small offsets. The truth supplies the type, the position and the stems.
void CutHeads(const PageContext& ctx, const Sink& sink, Counts& counts) {
  const groundtruth::PageTruth& truth = *ctx.truth;
  std::vector<const groundtruth::Symbol*> stems;
  for (const groundtruth::Symbol& s : truth.symbols)
    if (s.kind == "Stem") stems.push_back(&s);
  // The notehead finder's candidates of the page, before its classifier sees them.
  findhead_findcandidates();
  for (const groundtruth::Symbol& sym : truth.symbols) {
    if (sym.kind != "NoteHead") continue;
    auto it = ctx.notes.find(sym.event);
    if (it == ctx.notes.end() || !it->second->pitched) continue;
    int type = HeadType(*it->second);
    if (type < 0) continue;
    int ts = objectpipeline::TruthStave(truth, sym.system, sym.staff);
    // HeadSubgroup takes -3 to 3 as the odd positions inside the stave, which holds only for five
    // lines.
    if (ts < 0 || truth.staves[ts].lines.size() != 5) continue;
    int pos = 0;
    // stoi throws when the text does not start with a number or the number is out of range; such a
    // head is skipped without being counted.
    try {
      pos = std::stoi(sym.detail);
    } catch (...) {
      continue;
    }
    // Grace heads have a list of their own.
    const nheadcand* cand = FinderCandidate(type == 4 ? 3 : type, sym.box);
    if (cand == nullptr) {
      ++counts.unfound;
      continue;
    }
    const int stave = cand->stave;
    const double sp = findstav_spacingforstave(stave) / 1024.0;
    Sample s;
    nheadimagebox box{};
    // The engine writes into a buffer of the largest size an image can have; once the box is
    // known, the image is cut down to its real dimensions.
    s.image.assign(nheadimagemaxpixels, 0);
    if (!findhead_nheadimage(type, stave, cand->row, cand->left, cand->right, &box, s.image.data())) {
      ++counts.tooBig;
      continue;
    }
    s.image.resize(size_t(box.width) * box.height);
    if (std::none_of(s.image.begin(), s.image.end(), [](std::uint8_t p) { return p != 0; })) {
      ++counts.empty;
      continue;
    }
    // Where a stem meets the image.
    const double row = cand->row / 1024.0, g = (box.height - 1) / 2.0;
    // A stem counts when it touches the head's columns, give or take a pixel, and the image's
    // rows. For an image 21 rows high around row 100, the limits are 95 and 105: a stem from 60 to
    // 98 reaches only above and gives 1, one from 60 to 110 gives 3.
    const int top = box.top, bottom = box.top + box.height - 1;
    bool upper = false, lower = false;
    for (const groundtruth::Symbol* st : stems) {
      if (st->box.x1 < sym.box.x0 - 1 || st->box.x0 > sym.box.x1 + 1) continue;
      if (st->box.y1 < top || st->box.y0 > bottom) continue;
      if (st->box.y0 < row - g / 2) upper = true;
      if (st->box.y1 > row + g / 2) lower = true;
    }
    int stem = upper && lower ? 3 : upper ? 1 : lower ? 2 : 0;
    s.kind = Kind::kHead;
    s.type = type;
    s.sub = HeadSubgroup(pos, stem);
    s.left = box.left;
    s.top = box.top;
    s.width = box.width;
    s.height = box.height;
    s.stave = stave;
    s.spacing = findstav_spacingforstave(stave);
    ++counts.samples;
    sink(s);
    // What the candidate would see half a spacing higher (a wrong pitch position) and one head
    // further left: no head, unless another head stands there.
    const int l = cand->left, r = cand->right;
    // With a spacing of 20 and columns 100 to 124, the counterexamples lie 10 rows higher and 24
    // columns further left.
    const double shifts[2][2] = {{0, -0.5 * sp}, {-double(r - l), 0}};
    for (const auto& d : shifts) {
      // The row limit of 0.4 spacings is below the shift of 0.5, so a head centred on the
      // candidate's row does not rule out its own raised counterexample.
      double cx = (l + r) / 2.0 + d[0], cy = row + d[1];
      bool head = false;
      for (const groundtruth::Symbol& o : truth.symbols)
        if (o.kind == "NoteHead" && std::fabs(CentreX(o.box) - cx) < (r - l) && std::fabs(CentreY(o.box) - cy) < 0.4 * sp)
          head = true;
      if (head) continue;
      // The copy keeps the head's type, because ReadSample asks of a counterexample whether it
      // would be accepted as that type. Image, box and subgroup are replaced.
      Sample n = s;
      n.kind = Kind::kNotHead;
      n.sub = 0;
      const int dx = int(std::lround(d[0]));
      nheadimagebox nbox{};
      n.image.assign(nheadimagemaxpixels, 0);
      if (!findhead_nheadimage(type, stave, cand->row + int(std::lround(d[1] * 1024)), l + dx, r + dx, &nbox,
                               n.image.data()))
        continue;
      n.image.resize(size_t(nbox.width) * nbox.height);
      n.left = nbox.left;
      n.top = nbox.top;
      n.width = nbox.width;
      n.height = nbox.height;
      ++counts.samples;
      sink(n);
    }
  }
}

// Neighbouring staves of one system are sampled whether or not a brace joins them, so the same
// region yields both examples and counterexamples. A system of staves 0 to 2 is tried as 0 with 1
// and 1 with 2.
void CutBraces(const PageContext& ctx, const Sink& sink, Counts& counts) {
  const groundtruth::PageTruth& truth = *ctx.truth;
  int n = findstav_nofstaves();
  int p50 = findscal_percent(50);
  for (int upper = 0; upper + 1 < n; ++upper) {
    if (findstav_systemnum(upper) != findstav_systemnum(upper + 1)) continue;
    int k, lo, bh, bw;
    if (!findstav_braceregion(upper, &k, &lo, &bh, &bw)) continue;
    int hi = lo + bw - 1, g = k + bh - 1;
    // The truth's brace must share rows k to g with the region and reach its columns lo to hi,
    // widened by p50 on both sides.
    bool brace = false;
    for (const groundtruth::Symbol& s : truth.symbols)
      if (s.kind == "SystemStartBrace" && s.box.x1 >= lo - p50 && s.box.x0 <= hi + p50 && s.box.y0 <= g &&
          s.box.y1 >= k)
        brace = true;
    Sample smp;
    smp.kind = brace ? Kind::kBrace : Kind::kNotBrace;
    smp.type = brace ? 800 : 0;
    smp.left = lo;
    smp.top = k;
    smp.width = bw;
    smp.height = bh / 4;
    smp.spacing = findscal_getspacing();
    smp.stave = upper;
    smp.full.assign(size_t(bw) * bh, 0);
    smp.fullHeight = bh;
    onebpp_getarea8bpp(smp.full.data(), k, lo, bh, bw);
    if (bw > 250 || bh / 4 > 250 || bw < 2 || bh / 4 < 2) {
      ++counts.tooBig;
      continue;
    }
    // The image keeps every fourth row: a region of 400 rows gives 100, the last taken from row
    // 396. The full region stays in the sample because ReadSample tests for a brace on that.
    smp.image.assign(size_t(bw) * smp.height, 0);
    for (int r = 0; r < smp.height; ++r)
      std::copy_n(smp.full.begin() + size_t(4 * r) * bw, bw, smp.image.begin() + size_t(r) * bw);
    ++counts.samples;
    sink(smp);
  }
}

// Components are connected ink, so a flag can be cut by itself only once its stem is gone. Heads
// of whole notes and longer stay, since CutSymbols cuts them as types 51 and 50. The page image
// itself is changed, so CutPage copies it first.
void EraseStemsAndHeads(const PageContext& ctx) {
  const groundtruth::PageTruth& truth = *ctx.truth;
  int w = onebpp_getwidth(), h = onebpp_getheight();
  for (const groundtruth::Symbol& s : truth.symbols) {
    if (s.kind == "Stem") {
      // The stem is widened by a column on each side to take its rim along. A box from 10.4 to
      // 12.2 clears columns 9 to 13, c1 being exclusive.
      int c0 = std::max(0, int(std::floor(s.box.x0)) - 1), c1 = std::min(w, int(std::ceil(s.box.x1)) + 1);
      int r0 = std::max(0, int(std::floor(s.box.y0))), r1 = std::min(h, int(std::ceil(s.box.y1)));
      for (int r = r0; r < r1; ++r)
        for (int c = c0; c < c1; ++c) onebpp_setpixel(r, c, false);
    } else if (s.kind == "NoteHead") {
      auto it = ctx.notes.find(s.event);
      if (it == ctx.notes.end() || it->second->duration.log <= 0) continue;
      double cx = CentreX(s.box), cy = CentreY(s.box);
      // The ellipse is 12 % larger than the head's box plus half a pixel on each side; a head 20
      // wide gets a half-width of 11.7. Its rounded shape spares ink of neighbours in the corners
      // of the box.
      double rx = 0.56 * (s.box.x1 - s.box.x0) + 0.5, ry = 0.56 * (s.box.y1 - s.box.y0) + 0.5;
      int c0 = std::max(0, int(std::floor(cx - rx))), c1 = std::min(w, int(std::ceil(cx + rx)) + 1);
      int r0 = std::max(0, int(std::floor(cy - ry))), r1 = std::min(h, int(std::ceil(cy + ry)) + 1);
      for (int r = r0; r < r1; ++r)
        for (int c = c0; c < c1; ++c) {
          double dx = (c + 0.5 - cx) / rx, dy = (r + 0.5 - cy) / ry;
          if (dx * dx + dy * dy <= 1) onebpp_setpixel(r, c, false);
        }
    }
  }
}

bool Above(const groundtruth::Symbol& a, const groundtruth::Symbol& b) { return CentreY(a.box) < CentreY(b.box); }

const groundtruth::Symbol* HeadOf(const PageContext& ctx, int event) {
  auto it = ctx.byEvent.find(event);
  if (it == ctx.byEvent.end()) return nullptr;
  for (const groundtruth::Symbol* s : it->second)
    if (s->kind == "NoteHead") return s;
  return nullptr;
}

// Only the horizontal distance counts, within the same system and staff, and it must be under two
// spacings or the result is null. Rests count as well as heads. At equal distance the first in the
// truth's list wins.
const groundtruth::Symbol* NearestNote(const groundtruth::PageTruth& truth, const groundtruth::Symbol& sym,
                                       double sp) {
  const groundtruth::Symbol* best = nullptr;
  double bestd = 2 * sp;
  for (const groundtruth::Symbol& s : truth.symbols) {
    if ((s.kind != "NoteHead" && s.kind != "Rest") || s.system != sym.system || s.staff != sym.staff) continue;
    double d = std::fabs(CentreX(s.box) - CentreX(sym.box));
    if (d < bestd) {
      bestd = d;
      best = &s;
    }
  }
  return best;
}

void CutSymbols(const PageContext& ctx, const Sink& sink, Counts& counts) {
  const groundtruth::PageTruth& truth = *ctx.truth;
  std::vector<ByteImage> naturals, sharps, flats;
  bool printed[2] = {false, false};  // natural-sharps, natural-flats printed on the page
  for (const groundtruth::Symbol& sym : truth.symbols) {
    int stave = NearestStave(CentreX(sym.box), CentreY(sym.box));
    if (stave < 0) return;
    double sp = findstav_spacingforstave(stave) / 1024.0;
    // LilyPond's boxes of some glyphs (trills, short rests, dynamics) fall short of their ink by
    // more than half a spacing.
    double slack = 0.6 * sp;
    auto emit = [&](const ByteImage& im, int type, int alias = 0) {
      EmitSymbol(ctx, im, Kind::kSymbol, type, alias, false, -1, sink, counts);
    };
    // Cuts the symbol at its own box and also returns the image, which the accidentals need again
    // later. It holds slack by reference, so a branch that changes slack first changes what is
    // gathered here.
    auto one = [&](int type, int alias = 0) {
      ByteImage im = Covering(JoinComponents(ComponentsIn(sym.box, slack)), sym.box);
      emit(im, type, alias);
      return im;
    };
    const std::string& kind = sym.kind;
    if (kind == "Rest") {
      auto it = ctx.rests.find(sym.event);
      int log = 0;
      try {
        log = std::stoi(sym.detail);
      } catch (...) {
        ++counts.untyped;
        continue;
      }
      int type = RestType(log);
      if (type == 0) {
        ++counts.untyped;
        continue;
      }
      int dots = it != ctx.rests.end() ? it->second->duration.dots : 0;
      groundtruth::Box box = sym.box;
      if (dots > 0) {
        if (dots > 3) continue;
        // Dotted rests get types of their own: a quarter rest, 43, becomes 703 with one dot and
        // 713 with two. The box grows to take in the dots, so that they are cut along with the
        // rest.
        type += 650 + 10 * dots;
        auto ev = ctx.byEvent.find(sym.event);
        if (ev != ctx.byEvent.end())
          for (const groundtruth::Symbol* d : ev->second)
            if (d->kind == "Dots") box = objectpipeline::MakeBox(std::min(box.x0, d->box.x0), std::min(box.y0, d->box.y0),
                                                                std::max(box.x1, d->box.x1), std::max(box.y1, d->box.y1));
      }
      emit(Covering(JoinComponents(ComponentsIn(box, slack)), box), type);
    } else if (kind == "Flag") {
      auto it = ctx.notes.find(sym.event);
      const groundtruth::Symbol* head = HeadOf(ctx, sym.event);
      if (it == ctx.notes.end() || head == nullptr) continue;
      // The number of tails is log - 2: an eighth note, log 3, has one and a sixty-fourth, log 6,
      // has four.
      int tails = it->second->duration.log - 2;
      if (tails < 1 || tails > 4) continue;
      // A flag above its head hangs down from the top of an upward stem, its tails running down
      // and to the right (61-64); a flag below its head points up from the bottom of a downward
      // stem (71-74).
      bool hangsdown = Above(sym, *head);
      one((hangsdown ? 60 : 70) + tails);
    } else if (kind == "Clef") {
      int t = ClefType(sym.detail);
      if (t) one(t);
    } else if (kind == "Accidental") {
      int t = AccidentalType(sym.detail);
      if (t == 0) {
        ++counts.untyped;
        continue;
      }
      ByteImage im = one(t);
      // Single signs are kept as material for the joined pairs at the end. A 95 or 96 really
      // printed on the page is noted instead, and no pair of that type is then made up.
      if (!im.Empty() && WithinLimits(ctx, im.width, im.height)) {
        if (t == 92) naturals.push_back(im);
        if (t == 90) sharps.push_back(im);
        if (t == 91) flats.push_back(im);
        if (t == 95 || t == 96) printed[t - 95] = true;
      }
    } else if (kind == "Script") {
      // The truth gives only the script's name, so its side is worked out from the nearest note or
      // rest. Without one the side is unknown and the script is dropped.
      const groundtruth::Symbol* head = NearestNote(truth, sym, sp);
      if (head == nullptr) continue;
      bool above = Above(sym, *head);
      int t = ScriptType(sym.detail, above);
      if (t) one(t, AliasOf(t));
    } else if (kind == "CodaMark" || kind == "SegnoMark") {
      // Only the plain sign (not a doubled or numbered one).
      if (sym.detail == (kind == "CodaMark" ? "\xF0\x9D\x84\x8C" : "\xF0\x9D\x84\x8B")) one(kind == "CodaMark" ? 130 : 131);
    } else if (kind == "VoltaBracket") {
      int t = VoltaType(sym.detail);
      if (t) one(t);
    } else if (kind == "Dots") {
      // Augmentation dots of a note: each dot on its own.
      if (ctx.notes.find(sym.event) == ctx.notes.end()) continue;
      for (int k : ComponentsIn(sym.box, slack)) emit(JoinComponents({k}), 150);
    } else if (kind == "SustainPedal" || kind == "PianoPedalText") {
      int t = PedalType(sym.detail);
      if (t) one(t);
    } else if (kind == "DynamicText") {
      int t = DynamicType(sym.detail);
      if (t) one(t);
    } else if (kind == "TupletNumber") {
      int v = std::atoi(sym.detail.c_str());
      // The text must be the number and nothing else: atoi reads 3 from "3:2" too, but comparing
      // it with "3" turns that away. The types are 352 to 356.
      if (v >= 2 && v <= 6 && sym.detail == std::to_string(v)) one(350 + v);
    } else if (kind == "TimeSignature") {
      int up = 0, lo = 0;
      int t = TimeSigType(sym.detail, &up, &lo);
      // 4/4 and 2/2 printed with digits span the stave; the signs are about two spacings high.
      if ((t == 490 || t == 491) && sym.box.y1 - sym.box.y0 > 3 * sp) t = TimeSigType(t == 490 ? "4/4 " : "2/2 ", &up, &lo);
      if (t == 0) continue;
      ByteImage whole = JoinComponents(ComponentsIn(sym.box, slack));
      // Below 1000 only the signs 490 and 491 are left, which are a single piece and have no bands
      // to cut.
      if (t < 1000) {
        emit(whole, t);
        continue;
      }
      // One signature can give three samples: for 3/4 the whole as 1032, the upper band as 403 and
      // the lower as 404. The stave is passed on rather than looked up from the image.
      EmitSymbol(ctx, whole, Kind::kTimeSig, t, 0, false, stave, sink, counts);
      if (whole.Empty()) continue;
      EmitSymbol(ctx, TimeSigBand(whole, stave, 0), Kind::kSymbol, up, 0, true, stave, sink, counts);
      EmitSymbol(ctx, TimeSigBand(whole, stave, 1), Kind::kSymbol, lo, 0, true, stave, sink, counts);
    } else if (kind == "KeySignature") {
      int n = 0, sharpsN = 0, flatsN = 0;
      size_t start = 0;
      while (start <= sym.detail.size()) {
        size_t comma = sym.detail.find(',', start);
        std::string a = sym.detail.substr(start, comma == std::string::npos ? std::string::npos : comma - start);
        ++n;
        if (a == "1/1") ++sharpsN;
        if (a == "-1/1") ++flatsN;
        if (comma == std::string::npos) break;
        start = comma + 1;
      }
      // Every entry must be the same sign, and at most seven are allowed: "1/1,1/1" gives 502 and
      // three flats give 513. An empty text counts as one entry that is neither sign, so it is
      // skipped.
      if (n > 7 || (sharpsN != n && flatsN != n)) continue;
      ByteImage im = JoinComponents(ComponentsIn(sym.box, slack));
      if (!im.Empty() && (im.width > 6 * sp || im.width >= kMaxSide)) {
        ++counts.tooBig;
        continue;
      }
      emit(im, sharpsN == n ? 500 + n : 510 + n);
    } else if (kind == "NoteHead") {
      auto it = ctx.notes.find(sym.event);
      if (it == ctx.notes.end() || it->second->grace.num != 0) continue;
      // A head on a ledger line is joined to it: only heads clear of ledger lines are samples.
      slack = 0.15 * sp;
      // The narrower slack set just above already holds in these calls.
      if (it->second->duration.log == -1) one(50);
      if (it->second->duration.log == 0) one(51);
    }
  }
  for (const groundtruth::Barline& bar : truth.bars) {
    if (bar.kind != "BarLine" || bar.glyph.find(':') == std::string::npos) continue;
    int stave = NearestStave((bar.box.x0 + bar.box.x1) / 2, (bar.box.y0 + bar.box.y1) / 2);
    if (stave < 0) continue;
    double sp = findstav_spacingforstave(stave) / 1024.0;
    // A bar line whose glyph has a colon carries repeat dots. Only components under 0.8 of a
    // spacing both ways are taken, which leaves out the lines themselves.
    for (int k : ComponentsIn(bar.box, 0.15 * sp)) {
      geombox b = concmpts_getbbox(k);
      if (b.right - b.left < 0.8 * sp && b.bottom - b.top < 0.8 * sp)
        EmitSymbol(ctx, JoinComponents({k}), Kind::kSymbol, 140, 0, false, -1, sink, counts);
    }
  }
  // Natural-sharp and natural-flat, where the page prints none: a natural and a sharp (flat) of
  // the page side by side.
  auto joined = [&](const std::vector<ByteImage>& others, int type) {
    size_t n = printed[type - 95] ? 0 : std::min<size_t>({naturals.size(), others.size(), 3});
    // The first natural goes with the first sharp or flat, and so on, for at most three pairs a
    // type. Five naturals and two sharps give two pairs; with a spacing of 20 pixels the gap is 4.
    for (size_t i = 0; i < n; ++i) {
      int stave = NearestStave(naturals[i].left + naturals[i].width / 2.0, naturals[i].top + naturals[i].height / 2.0);
      if (stave < 0) continue;
      int gap = int(std::lround(0.2 * findstav_spacingforstave(stave) / 1024.0));
      EmitSymbol(ctx, SideBySide(naturals[i], others[i], gap), Kind::kSymbol, type, 0, false, stave, sink, counts);
    }
  };
  joined(sharps, 95);
  joined(flats, 96);
}

bool CutPage(const std::filesystem::path& truthPath, const Sink& sink, Counts& counts, std::string& error,
             const std::function<void()>& afterTidyup) {
  ++counts.pages;
  groundtruth::PageTruth truth;
  groundtruth::MusicTruth music;
  objectpipeline::EnginePage page;
  if (!groundtruth::ReadPageTruth(truthPath, truth, error) ||
      !groundtruth::ReadMusicTruth(truthPath.parent_path() / (truth.piece + ".events"), music, error) ||
      !objectpipeline::LoadTruthPage(truthPath, truth, page, error)) {
    ++counts.failedPages;
    return false;
  }
  // The context holds pointers into truth and music, so both must outlive it and keep their lists
  // unchanged. Symbols with event 0 belong to no event and are not indexed.
  PageContext ctx;
  ctx.truth = &truth;
  for (const groundtruth::Note& n : music.notes) ctx.notes[n.id] = &n;
  for (const groundtruth::Rest& r : music.rests) ctx.rests[r.id] = &r;
  for (const groundtruth::Symbol& s : truth.symbols)
    if (s.event != 0) ctx.byEvent[s.event].push_back(&s);

  // The engine holds its page in shared state, so leftovers are dropped before the new page goes
  // in, and again at the end even when the page failed. afterTidyup runs in between, so what it
  // sets is not undone by this tidy-up.
  vendreltidyup();
  if (afterTidyup) afterTidyup();
  errortag tag = objectpipeline::HandOverPage(page);
  // The conditions are tested from left to right: staves are looked for only when the page was
  // handed over without an error, and counted only when the finder returned 0.
  bool ok = tag == nullptr && VendrelFindFiveLineStaves(true, nullptr, nullptr) == 0 && findstav_nofstaves() > 0;
  if (!ok) {
    error = tag != nullptr ? std::string("page set-up: ") + tag : "no staves found";
  } else {
    // The engine work runs under a guard that hands back a tag when the engine stops. Samples
    // delivered before such a stop stay with the sink, although the page is then counted as
    // failed.
    tag = environ_guard([&] {
      findskew_calcfromstaves();
      int largest = 0;
      for (int s = 0; s < findstav_nofstaves(); ++s) largest = std::max(largest, findstav_spacingforstave(s));
      // Symbols may be 6 spacings wide and 10 high, by the largest stave of the page. A spacing of
      // 20 pixels, 20480 in the engine's units, gives 120 by 200; 499 is the upper bound for both.
      ctx.maxWidth = std::min(6 * largest / 1024, 499);
      ctx.maxHeight = std::min(10 * largest / 1024, 499);
      lnheadpt_init();
      findledg_find();
      CutHeads(ctx, sink, counts);
      CutBraces(ctx, sink, counts);
      // From here on the image is altered, so heads and braces had to be cut before. The
      // components are gathered only after the erasing, since stave lines and stems would tie
      // separate symbols into one.
      onebpp_makecopyofimage();
      findstav_erasestaves();
      EraseStemsAndHeads(ctx);
      concmpts_init();
      concmpts_findall(1000, 900, 1600);
      CutSymbols(ctx, sink, counts);
      onebpp_restorecopyofimage();
    });
    if (tag != nullptr) {
      error = std::string("engine stopped with ") + tag;
      ok = false;
    }
  }
  vendreltidyup();
  if (!ok) ++counts.failedPages;
  return ok;
}

// The names must stay in the order of the group constants, and g is not checked: it has to lie
// from 0 to kGroups - 1.
const char* GroupName(int g) {
  static const char* const names[kGroups] = {"clefs",         "accidentals", "rests",     "flags",
                                             "time signatures", "dynamics",  "articulations", "braces",
                                             "noteheads",     "no heads",    "other"};
  return names[g];
}

// The ranges mirror the numbers given out by the type functions, so a new type needs a range here
// or it falls into gOther, as key signatures and pedal marks do. Dotted rests span 700 to 726.
int GroupOf(int type) {
  if (type >= 80 && type <= 82) return gClefs;
  if (type >= 90 && type <= 96) return gAccidentals;
  if ((type >= 40 && type <= 46) || (type >= 700 && type <= 726)) return gRests;
  if ((type >= 61 && type <= 64) || (type >= 71 && type <= 74)) return gFlags;
  if (type == 490 || type == 491 || (type >= 402 && type <= 416) || (type >= 1001 && type <= 1999)) return gTime;
  if (type >= 300 && type <= 316) return gDynamics;
  if ((type >= 100 && type <= 110) || (type >= 120 && type <= 122) || (type >= 170 && type <= 174))
    return gArticulations;
  if (type == 800) return gBraces;
  return gOther;
}

// The default covers whole and grace heads, types 2 and 4. The limit is inclusive: a filled head
// at distance 3400 is accepted, one at 3401 is not.
int HeadAcceptDistance(int headtype) {
  switch (headtype) {
    case 0: return 3400;
    case 1: return 3200;
    default: return 3000;
  }
}

// Finds the nearest reference of this type in categories 0, 1 and 3. If there is none, the
// starting value 1 << 30 comes back, far above the limits of HeadAcceptDistance, so the head is
// refused.
int HeadDistance(const std::uint8_t* features, int type) {
  int bestd = 1 << 30;
  for (int i = 0; i < muslref_nofnhrefs(); ++i) {
    int cat = muslref_categoryofnhref(i);
    if ((cat != 0 && cat != 1 && cat != 3) || muslref_nhtypeofnhref(i) != type) continue;
    bestd = std::min(bestd, muslref_nheadrefdist(features, i));
  }
  return bestd;
}

bool AcceptsHead(const std::uint8_t* features, int type) {
  return HeadDistance(features, type) <= HeadAcceptDistance(type);
}

bool ReadsAs(int truth, int alias, int got, bool strict) {
  if (got < 0) return false;
  if (got == truth || (alias != 0 && got == alias)) return true;
  if (strict) return false;
  // These types look alike when cut out of their surroundings, so they pass unless the reading is
  // strict. A sharp, 90, is the same sign as a key signature of one sharp, 501; a whole and a half
  // rest, 41 and 42, differ mainly in how they sit on the line.
  static const int same[][2] = {{140, 150}, {101, 140}, {101, 150}, {90, 501}, {91, 511}, {41, 42}};
  for (const auto& p : same)
    if ((truth == p[0] && got == p[1]) || (truth == p[1] && got == p[0])) return true;
  return false;
}

Reading ReadSample(const Sample& s) {
  Reading r;
  if (s.band) return r;
  r.counted = true;
  if (s.kind == Kind::kHead) {
    std::uint8_t v[edgefeat_mainlength];
    edgefeat_borderlessfeatures(v, s.image.data(), s.width, s.height);
    r.group = gHeads;
    // Head answers are 1000 plus the type, with -1 for no head. Whole time signatures also use
    // numbers above 1000, so truth and got are clear only together with the group.
    r.truth = 1000 + s.type;
    r.right = r.strictlyRight = AcceptsHead(v, s.type);
    r.got = r.right ? r.truth : -1;
  } else if (s.kind == Kind::kNotHead) {
    std::uint8_t v[edgefeat_mainlength];
    edgefeat_borderlessfeatures(v, s.image.data(), s.width, s.height);
    r.group = gNotHeads;
    r.truth = -1;
    r.right = r.strictlyRight = !AcceptsHead(v, s.type);
    r.got = r.right ? -1 : 1000 + s.type;
  } else if (s.kind == Kind::kBrace || s.kind == Kind::kNotBrace) {
    bool brace = mclassif_isstavebrace(s.full.data(), s.width, s.fullHeight);
    r.group = gBraces;
    r.truth = s.type;
    r.got = brace ? 800 : 0;
    r.right = r.strictlyRight = brace == (s.kind == Kind::kBrace);
  } else {
    int focus = 0;
    clist c = mclassif_image(s.image.data(), s.left, s.top, s.left + s.width, s.top + s.height, &focus);
    r.group = GroupOf(s.type);
    r.truth = s.type;
    // Only the first candidate is graded. An empty list gives -1, which ReadsAs takes as wrong.
    r.got = c.count > 0 ? c.candidates[0].type : -1;
    r.right = ReadsAs(s.type, s.alias, r.got);
    r.strictlyRight = ReadsAs(s.type, s.alias, r.got, true);
  }
  return r;
}

}  // namespace symbolcutter
