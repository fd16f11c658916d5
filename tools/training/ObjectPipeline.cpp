/*
 * Loads a test page, packs it into the engine's one-bit form, runs the stave and object finders
 * over it and scores what they found against the ground truth. LoadTruthPage makes the page and,
 * for a turned one, moves the truth onto the upright page. FindStavesAndObjects then starts the
 * engine, hands the page over, finds the staves and runs the steps in order. The finders keep
 * their results inside the engine, so CollectFound copies them into Found before the engine is
 * tidied up. ScorePage works on the truth and that copy alone.
 */
#include "training/ObjectPipeline.h"

#include <algorithm>
#include <cstring>

namespace objectpipeline {

// Works in two passes: Sprite_PreLoad measures the file so that the area can be allocated, then
// Sprite_Load fills it. Both return nullptr on success. The page number is a global and has to be
// set before either call.
bool LoadImage(const std::filesystem::path& file, int page, LoadedImage& out, std::string& error) {
  char16_t path[kProgramPathBuffer];
  std::string absolute = std::filesystem::absolute(file).string();
  if (Filename_PosixToSemiPosix(absolute.c_str(), path, kProgramPathBuffer) != noErr) {
    error = "path too long: " + absolute;
    return false;
  }
  g_ImageNumberInFile = static_cast<uint16_t>(page);
  int size = 0, width = 0, height = 0, mode = 0, dpi = 0;
  if (Sprite_PreLoad(path, &size, &width, &height, &mode, &dpi, false) != nullptr) {
    error = "cannot measure " + absolute;
    return false;
  }
  // Room for the sprite and 1032 bytes more, rounded up to units of four bytes: a size of 101
  // needs 1133 bytes and gets 284 units, or 1136. The full size goes into the area's header before
  // Sprite_Load, which is given no other size.
  out.area.assign(size_t((int64_t(size) + 1032 + 3) / 4), 0);
  auto* info = reinterpret_cast<sprite_areainfo*>(out.area.data());
  info->size = size + 1032;
  if (Sprite_Load(info, path) != nullptr) {
    error = "cannot load " + absolute;
    return false;
  }
  sprite_info si{};
  Sprite_ReadInfo(info, "scanned", &si);
  out.bitsPerPixel = si.mode == kSpriteMode1 ? 1 : si.mode == kSpriteMode8 ? 8 : 0;
  if (out.bitsPerPixel == 0) {
    error = "only 1-bit and 8-bit pages are handled";
    return false;
  }
  out.width = si.width;
  out.height = si.height;
  out.rowBytes = Sprite_RowBytes(si.width, out.bitsPerPixel);
  return true;
}

bool InBorder(int x, int y, int width, int height) {
  return x < 2 || y < 2 || x >= width - 2 || y >= height - 2;
}

void MakeEnginePage(const LoadedImage& image, bool invert, int threshold, EnginePage& page) {
  page.Reset(image.width, image.height);
  const int width = image.width;
  const size_t rowBytes = size_t(page.RowBytes());
  const unsigned char* pixels = image.Pixels();
  // Rows 0, 1 and the last two stay white; so do columns 0, 1, the last two and the bits
  // beyond the width.
  for (int y = 2; y < image.height - 2; ++y) {
    const unsigned char* in = pixels + y * image.rowBytes;
    uint8_t* out = page.bits.data() + size_t(y) * rowBytes;
    if (image.bitsPerPixel == 1) {
      // The loader's 1-bit rows are the engine's: whole bytes, leftmost pixel in the low bit.
      std::memcpy(out, in, std::min(rowBytes, size_t(image.rowBytes)));
      // Inverting flips whole bytes, so it also turns the margin and the bits past the width
      // black. The masks below must therefore come after it.
      if (invert)
        for (size_t i = 0; i < rowBytes; ++i) out[i] = uint8_t(~out[i]);
    } else {
      // The same bit order as the 1-bit rows: column 10 is bit 2 of byte 1. Comparing with invert
      // swaps dark and light, so on an inverted page the pixels at or above the threshold are set.
      for (int x = 2; x < width - 2; ++x)
        if ((in[x] < threshold) != invert) out[x >> 3] |= uint8_t(1u << (x & 7));
    }
    // Clears columns 0 and 1, then everything from width - 2 to the end of the row. With a width
    // of 30 and four bytes to a row, that is columns 28 to 31.
    out[0] &= 0xFC;
    for (int x = std::max(width - 2, 0); x < int(rowBytes * 8); ++x) out[x >> 3] &= uint8_t(~(1u << (x & 7)));
  }
}

bool HasOperation(const groundtruth::PageTruth& truth, const char* name) {
  return std::any_of(truth.operations.begin(), truth.operations.end(),
                     [&](const auto& op) { return op.first == name; });
}

bool IsTurned(const groundtruth::PageTruth& truth) { return truth.variant.rfind("turn", 0) == 0; }

// Solves x = m0*ox + m1*oy + m2 and y = m3*ox + m4*oy + m5, so the determinant must not be 0. With
// m = 0, -1, 100, 1, 0, 0 the point (70, 20) has dx = -30, dy = 20 and det = 1, which gives (20,
// 30). x and y are copies, so a caller may pass the same variables as input and output.
void Untransform(const groundtruth::Transform& t, double x, double y, double& ox, double& oy) {
  double det = t.m[0] * t.m[4] - t.m[1] * t.m[3];
  double dx = x - t.m[2], dy = y - t.m[5];
  ox = (t.m[4] * dx - t.m[1] * dy) / det;
  oy = (-t.m[3] * dx + t.m[0] * dy) / det;
}

// All four corners are needed: after a quarter turn the old top left is no longer the top left,
// and under a slight slant the extremes come from different corners.
void UntransformBox(const groundtruth::Transform& t, groundtruth::Box& b) {
  double xs[4], ys[4];
  Untransform(t, b.x0, b.y0, xs[0], ys[0]);
  Untransform(t, b.x1, b.y0, xs[1], ys[1]);
  Untransform(t, b.x0, b.y1, xs[2], ys[2]);
  Untransform(t, b.x1, b.y1, xs[3], ys[3]);
  b.x0 = *std::min_element(xs, xs + 4);
  b.x1 = *std::max_element(xs, xs + 4);
  b.y0 = *std::min_element(ys, ys + 4);
  b.y1 = *std::max_element(ys, ys + 4);
}

// truth must already be read, since it names the image and its size. For a turned page its staves,
// bars, symbols and size are rewritten to upright coordinates while variant and transform stay as
// they were, so a second call with the same truth would convert them again.
bool LoadTruthPage(const std::filesystem::path& truthPath, groundtruth::PageTruth& truth, EnginePage& page,
                   std::string& error) {
  LoadedImage image;
  if (!LoadImage(truthPath.parent_path() / truth.image, 0, image, error)) return false;
  if (image.width != truth.width || image.height != truth.height) {
    error = "the image is not the size its ground truth gives";
    return false;
  }
  bool invert = HasOperation(truth, "invert");
  if (!IsTurned(truth)) {
    MakeEnginePage(image, invert, 128, page);
    return true;
  }
  // Each pixel of the upright page takes the image pixel its centre maps onto.
  const groundtruth::Transform& t = truth.transform;
  // In a quarter turn the first matrix term is near 0, so width and height change places: a 2000
  // by 3000 image becomes a 3000 by 2000 page. In a half turn it is near -1 and the size stays.
  bool side = std::fabs(t.m[0]) < 0.5;
  int w = side ? truth.height : truth.width, h = side ? truth.width : truth.height;
  page.Reset(w, h);
  for (int y = 0; y < h; ++y)
    for (int x = 0; x < w; ++x) {
      double ix = 0, iy = 0;
      t.Apply(x + 0.5, y + 0.5, ix, iy);
      // floor and not a plain cast: -0.2 becomes -1 and fails the range test, where a cast would
      // give 0 and repeat the edge pixel. Pixels that map outside the image are left unset.
      int px = int(std::floor(ix)), py = int(std::floor(iy));
      if (px >= 0 && py >= 0 && px < truth.width && py < truth.height && image.Dark(px, py, 128) != invert &&
          !InBorder(x, y, w, h))
        page.Set(x, y);
    }
  for (groundtruth::Stave& s : truth.staves)
    for (groundtruth::Segment& l : s.lines) {
      Untransform(t, l.x0, l.y0, l.x0, l.y0);
      Untransform(t, l.x1, l.y1, l.x1, l.y1);
      // A half turn swaps a line's ends, so they are put back in left-to-right order, each row
      // moving with its column.
      if (l.x1 < l.x0) {
        std::swap(l.x0, l.x1);
        std::swap(l.y0, l.y1);
      }
    }
  for (groundtruth::Barline& b : truth.bars) UntransformBox(t, b.box);
  for (groundtruth::Symbol& s : truth.symbols) UntransformBox(t, s.box);
  // Set last, because the pixel loop above still tests against the size of the image as loaded.
  truth.width = w;
  truth.height = h;
  return true;
}

// A folder gives all .txt files below it, sorted because directory order is not fixed. Any other
// path, even one that does not exist, comes back as the single entry, so a wrong name shows up
// when it is read.
std::vector<std::filesystem::path> TruthFiles(const std::filesystem::path& p) {
  std::vector<std::filesystem::path> files;
  std::error_code ec;
  if (std::filesystem::is_directory(p, ec)) {
    for (const auto& e : std::filesystem::recursive_directory_iterator(p, ec))
      if (e.is_regular_file() && e.path().extension() == ".txt") files.push_back(e.path());
    std::sort(files.begin(), files.end());
  } else {
    files.push_back(p);
  }
  return files;
}

std::string& LearnedAppFolder() {
  static std::string folder = KANTELO_SOURCE_DIR;
  return folder;
}

// The folder must be set before the engine is initialised. nullptr means success, so a failure
// that recorded no tag gets a fallback one and cannot pass for a good start.
errortag StartEngine() {
  getfpath_setappfolder(LearnedAppFolder().c_str());
  if (InitialiseVendrel() == 0) return nullptr;
  errortag tag = environ_lasterror().tag;
  return tag != nullptr ? tag : "Xrdomrdat";
}

errortag HandOverPage(const EnginePage& page) {
  return environ_guard([&] { return onebpp_kantelobmpsetup(page.bits.data(), page.width, page.height, 0); });
}

// The order matters. The image is copied before findstav_erasestaves and restored after
// concmpts_findall, so those component steps work on the erased page and findtupb_find on the
// restored one. The names are what RunResult reports for times and for a failed step.
const std::vector<Step>& AfterStavesSteps() {
  static const std::vector<Step> steps = {
      {"findskew_calcfromstaves", [] { findskew_calcfromstaves(); }},
      {"lnheadpt_init", lnheadpt_init},
      {"findledg_find", findledg_find},
      {"findbarl_find", findbarl_find},
      {"findhead_find", findhead_find},
      {"origccs_findccs", origccs_findccs},
      {"findhpin_find", [] { findhpin_find(); }},
      {"origccs_loseccs", origccs_loseccs},
      {"findbeam_find", findbeam_find},
      {"findstem_find", findstem_find},
      {"findslur_find", findslur_find},
      {"onebpp_makecopyofimage", onebpp_makecopyofimage},
      {"findstav_erasestaves", findstav_erasestaves},
      {"concmpts_init", concmpts_init},
      {"concmpts_findall", [] { concmpts_findall(1000, 900, 1600); }},
      {"onebpp_restorecopyofimage", onebpp_restorecopyofimage},
      {"findtupb_find", [] { findtupb_find(); }},
  };
  return steps;
}

groundtruth::Box MakeBox(double x0, double y0, double x1, double y1) {
  groundtruth::Box b;
  b.x0 = std::min(x0, x1);
  b.x1 = std::max(x0, x1);
  b.y0 = std::min(y0, y1);
  b.y1 = std::max(y0, y1);
  return b;
}

// Reads the engine's current results, so it must run after the steps and before vendreltidyup. It
// appends, so the caller passes an empty Found.
void CollectFound(Found& found) {
  for (int s = 0; s < findstav_nofstaves(); ++s) {
    int mid = (findstav_leftposn(s) + findstav_rightposn(s)) / 2;
    Found::StaveRows rows;
    rows.top = findstav_toplineposn(s, mid);
    rows.bottom = findstav_botlineposn(s, mid);
    // The engine gives spacing in 1/1024 pixel: 20480 becomes 20.0.
    rows.spacing = findstav_spacingforstave(s) / 1024.0;
    rows.left = findstav_leftposn(s);
    rows.right = findstav_rightposn(s);
    found.staves.push_back(rows);
  }
  for (int i = 0; i < findhead_nofnoteheads(); ++i) {
    Found::Item it;
    // The box is one row high and starts at the head's row, so y0 is a position to compare with a
    // truth head's centre and not the head's upper edge.
    it.box = MakeBox(findhead_getleftposn(i), findhead_getrposn(i), findhead_getrightposn(i), findhead_getrposn(i) + 1);
    int row = 0, pitch = 0;
    findhead_getvertposn(i, &row, &it.stave, &pitch);
    it.type = findhead_getnotetype(i);
    it.cost = findhead_getcomparablecost(i);
    found.heads.push_back(it);
  }
  for (int i = 0; i < findbarl_nofbarlines(); ++i) {
    Found::Item it;
    geompoint top = findbarl_gettop(i), bottom = findbarl_getbottom(i);
    it.box = MakeBox(findbarl_getleft(i), top.p1, findbarl_getright(i), bottom.p1 + 1);
    it.stave = findbarl_getstave(i);
    // below is an index into the engine's barlines. ScorePage uses it on found.barlines, so this
    // loop must keep the engine's order and skip none.
    it.below = findbarl_getbelow(i);
    it.cost = findbarl_getcomparablecost(i);
    found.barlines.push_back(it);
  }
  for (int i = 0; i < findbeam_getnofbeams(); ++i) {
    Found::Item it;
    geompoint l = findbeam_getleftend(i), r = findbeam_getrightend(i);
    // The thickness is in 1/1024 pixel too, and 2048 also halves it: 10240 gives 5. A beam with
    // its ends on rows 100 and 110 then gets a box from 95 to 116, which covers the whole slant.
    double half = findbeam_getthickness(i) / 2048.0;
    it.box = MakeBox(l.p2, std::min(l.p1, r.p1) - half, r.p2, std::max(l.p1, r.p1) + half + 1);
    it.cost = findbeam_getcomparablecost(i);
    found.beams.push_back(it);
  }
  for (int i = 0; i < findstem_getnofstems(); ++i) {
    Found::Item it;
    geompoint t = findstem_gettop(i), b = findstem_getbottom(i);
    it.box = MakeBox(std::min(t.p2, b.p2), t.p1, std::max(t.p2, b.p2) + 1, b.p1 + 1);
    it.cost = findstem_getcomparablecost(i);
    found.stems.push_back(it);
  }
  for (int i = 0; i < findslur_nofslurs(); ++i) {
    Found::Item it;
    const slurmodel* m = findslur_get(i);
    it.box = MakeBox(m->leftcol, m->minrow, m->rightcol + 1, m->maxrow);
    it.cost = m->cost;
    found.slurs.push_back(it);
  }
  for (int i = 0; i < findhpin_nofhpins(); ++i) {
    Found::Item it;
    it.box = MakeBox(findhpin_getleft(i), findhpin_gettop(i), findhpin_getright(i), findhpin_getbottom(i));
    found.hairpins.push_back(it);
  }
  for (int i = 0; i < findtupb_noftupletbrackets(); ++i) {
    Found::Item it;
    tupletbracketrec t = findtupb_gettupletbracket(i);
    it.box = MakeBox(t.leftcol, std::min(t.leftrow, t.rightrow), t.rightcol, std::max(t.leftrow, t.rightrow) + 1);
    found.tupletBrackets.push_back(it);
  }
  for (int i = 0; i < findledg_nofllines(); ++i) {
    Found::Item it;
    int row = findledg_getrposn(i);
    it.box = MakeBox(findledg_getleftposn(i), row, findledg_getrightposn(i), row + 1);
    it.stave = findledg_getllinevertposn(i).stave;
    found.ledgerLines.push_back(it);
  }
}

// Check both tag and staveResult: when the stave search returns non-zero, no step runs and found
// stays empty although tag is nullptr. A failed step also leaves found empty, since collecting
// waits for all of them. The engine is tidied up before the start, to drop an earlier run's state,
// and on each return.
RunResult FindStavesAndObjects(const EnginePage& page, Found& found) {
  RunResult result;
  found = Found{};
  vendreltidyup();
  result.tag = StartEngine();
  if (result.tag != nullptr) {
    result.failedStep = "InitialiseVendrel";
    vendreltidyup();
    return result;
  }
  result.tag = HandOverPage(page);
  if (result.tag != nullptr) {
    result.failedStep = "onebpp_kantelobmpsetup";
    vendreltidyup();
    return result;
  }
  auto start = std::chrono::steady_clock::now();
  // Restarts the clock at each call, so a time covers one step. It is called before the tag is
  // tested, so a failing step is timed as well.
  auto lap = [&](const char* name) {
    auto now = std::chrono::steady_clock::now();
    result.times.emplace_back(name, std::chrono::duration<double, std::milli>(now - start).count());
    start = now;
  };
  result.staveResult = VendrelFindFiveLineStaves(true, nullptr, nullptr);
  lap("VendrelFindFiveLineStaves");
  if (result.staveResult == 0) {
    for (const Step& step : AfterStavesSteps()) {
      result.tag = environ_guard(step.run);
      lap(step.name);
      if (result.tag != nullptr) {
        result.failedStep = step.name;
        break;
      }
    }
    if (result.tag == nullptr) CollectFound(found);
  }
  vendreltidyup();
  return result;
}

// The index is the kind's enum value, so the names must keep the enum's order, and a new kind
// without a name here would give a null pointer.
const char* KindName(int k) {
  static const char* names[kKinds] = {"barlines", "span-joins", "ledger-lines", "beams",
                                      "stems",    "slurs",      "hairpins",     "tuplet-brackets"};
  return names[k];
}

// Negative when the ranges are apart, by the size of the space between them: 0 to 10 against 14 to
// 20 gives -4. ExpectedLedgerLines relies on this.
double Overlap(double a0, double a1, double b0, double b1) { return std::min(a1, b1) - std::max(a0, b0); }

// Both boxes grow by tol on each side, so a space of less than twice tol is bridged: with tol 2, 0
// to 10 and 13 to 20 overlap by 1. The fractions are taken of the smaller grown box; a fraction of
// 0 asks for no more than some overlap.
bool Meets(const groundtruth::Box& f, const groundtruth::Box& e, const Rule& rule) {
  double fx0 = f.x0 - rule.tol, fx1 = f.x1 + rule.tol, ex0 = e.x0 - rule.tol, ex1 = e.x1 + rule.tol;
  double fy0 = f.y0 - rule.tol, fy1 = f.y1 + rule.tol, ey0 = e.y0 - rule.tol, ey1 = e.y1 + rule.tol;
  double ox = Overlap(fx0, fx1, ex0, ex1), oy = Overlap(fy0, fy1, ey0, ey1);
  if (ox <= 0 || oy <= 0) return false;
  return ox >= rule.xFraction * std::min(fx1 - fx0, ex1 - ex0) && oy >= rule.yFraction * std::min(fy1 - fy0, ey1 - ey0);
}

// Also extends the line beyond its ends. From (0, 100) to (200, 104), x = 50 gives 101. Equal end
// columns would divide by 0, so they return the first row.
double LineY(const groundtruth::Segment& l, double x) {
  if (l.x1 == l.x0) return l.y0;
  return l.y0 + (l.y1 - l.y0) * (x - l.x0) / (l.x1 - l.x0);
}

int TruthStave(const groundtruth::PageTruth& truth, int system, int staff) {
  for (size_t i = 0; i < truth.staves.size(); ++i)
    if (truth.staves[i].system == system && truth.staves[i].staff == staff) return int(i);
  return -1;
}

// Pairs staves by the row of their top lines, which must differ by less than half a spacing. With
// spacing 20 and a truth top at 300, a found top at 306 fits and one at 312 does not. Each truth
// stave needs at least one line; one without a partner keeps -1.
std::vector<int> EngineStaveOf(const groundtruth::PageTruth& truth, const Found& found) {
  std::vector<int> of(truth.staves.size(), -1);
  for (size_t i = 0; i < truth.staves.size(); ++i) {
    const groundtruth::Stave& s = truth.staves[i];
    double mid = (s.lines.front().x0 + s.lines.front().x1) / 2;
    double best = s.spacing / 2;
    for (size_t e = 0; e < found.staves.size(); ++e) {
      double d = std::fabs(found.staves[e].top - LineY(s.lines.front(), mid));
      if (d < best) {
        best = d;
        of[i] = int(e);
      }
    }
  }
  return of;
}

std::vector<ExpectedLedger> ExpectedLedgerLines(const groundtruth::PageTruth& truth) {
  std::vector<ExpectedLedger> lines;
  for (const groundtruth::Symbol& sym : truth.symbols) {
    if (sym.kind != "NoteHead") continue;
    int stave = TruthStave(truth, sym.system, sym.staff);
    if (stave < 0 || truth.staves[stave].lines.size() != 5) continue;
    int pos = 0;
    try {
      pos = std::stoi(sym.detail);
    } catch (...) {
      continue;
    }
    const groundtruth::Stave& s = truth.staves[stave];
    double cx = (sym.box.x0 + sym.box.x1) / 2;
    double middle = LineY(s.lines[2], cx);
    int sign = pos > 0 ? 1 : -1;
    // Positions count half spacings from the middle line, so the outer lines are at 4 and -4 and
    // the first ledger line is at 6. A head at 9 needs lines at 6 and 8. Rows grow downwards,
    // hence the minus: with the middle at 200 and spacing 20, position 6 is row 140. This counting
    // is why staves without five lines are passed over.
    for (int p = 6; p <= std::abs(pos); p += 2) {
      double row = middle - sign * p * s.spacing / 2;
      groundtruth::Box b = MakeBox(sym.box.x0, row - s.thickness / 2, sym.box.x1, row + s.thickness / 2);
      bool merged = false;
      for (ExpectedLedger& l : lines) {
        if (l.stave != stave || l.position != sign * p) continue;
        // Heads side by side share one ledger line: with spacing 20, boxes on the same line less
        // than 5 apart become one expected line.
        if (Overlap(l.box.x0, l.box.x1, b.x0, b.x1) > -s.spacing / 4) {
          l.box.x0 = std::min(l.box.x0, b.x0);
          l.box.x1 = std::max(l.box.x1, b.x1);
          merged = true;
          break;
        }
      }
      if (!merged) lines.push_back(ExpectedLedger{stave, sign * p, b});
    }
  }
  return lines;
}

std::vector<groundtruth::Box> SymbolBoxes(const groundtruth::PageTruth& truth,
                                          std::initializer_list<const char*> kinds) {
  std::vector<groundtruth::Box> boxes;
  for (const groundtruth::Symbol& s : truth.symbols)
    for (const char* k : kinds)
      if (s.kind == k) boxes.push_back(s.box);
  return boxes;
}

// The median, so one small stave among others does not shift the tolerances: 12, 20, 20 gives 20.
// With an even count the upper middle value is taken, and with no staves 10.
double TruthSpacing(const groundtruth::PageTruth& truth) {
  std::vector<double> v;
  for (const groundtruth::Stave& s : truth.staves) v.push_back(s.spacing);
  if (v.empty()) return 10;
  std::sort(v.begin(), v.end());
  return v[v.size() / 2];
}

PageScore ScorePage(const groundtruth::PageTruth& truth, const Found& found) {
  PageScore score;
  double sp = TruthSpacing(truth);
  std::vector<int> engineOf = EngineStaveOf(truth, found);
  // Both indices must be 0 or more; otherwise a truth stave that was not found (-1) would equal a
  // found item with stave -1.
  auto sameStave = [&](int truthStave, int engineStave) {
    return truthStave >= 0 && engineStave >= 0 && engineOf[truthStave] == engineStave;
  };

  // Barlines: a barline of one stave, on the same stave; the bar at the start of a system may be
  // found as well.
  {
    std::vector<groundtruth::Box> expected;
    std::vector<int> staveOf;
    for (const groundtruth::Barline& b : truth.bars)
      if (b.kind == "BarLine") {
        expected.push_back(b.box);
        staveOf.push_back(TruthStave(truth, b.system, b.staff));
      }
    // Bars are thin, so their columns need just to meet within the tolerance while half the
    // shorter height must agree. The tolerance is a fifth of a spacing but at least 2 pixels: 4 at
    // spacing 20, 2 at spacing 8.
    Rule rule{std::max(2.0, 0.2 * sp), 0.0, 0.5};
    score.kinds[kBarlines] = MatchBoxes(found.barlines, expected, SymbolBoxes(truth, {"SystemStartBar"}),
                                        [&](const Found::Item& f, const groundtruth::Box& e, int k) {
                                          // staveOf has entries for the expected bars alone, so a
                                          // negative k skips the stave test.
                                          if (k >= 0 && !sameStave(staveOf[k], f.stave)) return false;
                                          return Meets(f.box, e, rule);
                                        });
  }

  // Span joins: where a bar runs on between two neighbouring staves, the engine's barline of the
  // upper stave continues into one of the lower.
  {
    std::vector<groundtruth::Box> expected;
    std::vector<int> upperOf;
    for (const groundtruth::Barline& b : truth.bars) {
      if (b.kind != "SpanBar") continue;
      // A bar through three staves gives two expected joins, one for each neighbouring pair, which
      // needs the truth to list staves from top to bottom. With a space from row 180 to 260 and
      // spacing 20 the bar must start by 190 and end at 250 or later; the join is then cut to the
      // space itself.
      for (size_t i = 0; i + 1 < truth.staves.size(); ++i) {
        const groundtruth::Stave& u = truth.staves[i];
        const groundtruth::Stave& l = truth.staves[i + 1];
        if (u.system != b.system || l.system != b.system) continue;
        double cx = (b.box.x0 + b.box.x1) / 2;
        double gap0 = LineY(u.lines.back(), cx), gap1 = LineY(l.lines.front(), cx);
        if (b.box.y0 <= gap0 + sp / 2 && b.box.y1 >= gap1 - sp / 2) {
          expected.push_back(MakeBox(b.box.x0, gap0, b.box.x1, gap1));
          upperOf.push_back(int(i));
        }
      }
    }
    std::vector<Found::Item> joins;
    for (const Found::Item& f : found.barlines)
      if (f.below >= 0 && f.below < int(found.barlines.size())) {
        // The copy keeps the upper bar's stave, which is compared with upperOf. The box runs from
        // the upper bar's bottom to the lower bar's top.
        Found::Item j = f;
        const Found::Item& lower = found.barlines[f.below];
        j.box = MakeBox(std::min(f.box.x0, lower.box.x0), f.box.y1, std::max(f.box.x1, lower.box.x1), lower.box.y0);
        joins.push_back(j);
      }
    Rule rule{std::max(2.0, 0.2 * sp), 0.0, 0.5};
    score.kinds[kSpanJoins] =
        MatchBoxes(joins, expected, {}, [&](const Found::Item& f, const groundtruth::Box& e, int k) {
          return sameStave(upperOf[k], f.stave) && Meets(f.box, e, rule);
        });
  }

  // Ledger lines: within a third of a spacing of the expected row, over at least half of the
  // narrower of the two. Between two staves a line may be taken as one of either stave's.
  {
    std::vector<ExpectedLedger> lines = ExpectedLedgerLines(truth);
    std::vector<groundtruth::Box> expected;
    for (const ExpectedLedger& l : lines) expected.push_back(l.box);
    score.kinds[kLedgerLines] =
        MatchBoxes(found.ledgerLines, expected, {}, [&](const Found::Item& f, const groundtruth::Box& e, int) {
          double fy = (f.box.y0 + f.box.y1) / 2, ey = (e.y0 + e.y1) / 2;
          if (std::fabs(fy - ey) > sp / 3) return false;
          return Overlap(f.box.x0, f.box.x1, e.x0, e.x1) >= 0.5 * std::min(f.box.x1 - f.box.x0, e.x1 - e.x0);
        });
  }

  // These kinds are matched by place alone; the found item's stave plays no part.
  auto byBoxes = [&](int kind, const std::vector<Found::Item>& items, std::initializer_list<const char*> kinds,
                     Rule rule) {
    score.kinds[kind] = MatchBoxes(items, SymbolBoxes(truth, kinds), {},
                                   [&](const Found::Item& f, const groundtruth::Box& e, int) { return Meets(f.box, e, rule); });
  };
  // A beam lies inside its group's box (which holds all the group's beam lines).
  byBoxes(kBeams, found.beams, {"Beam"}, Rule{std::max(2.0, 0.25 * sp), 0.5, 0.5});
  // A stem: the same column, over half of the shorter of the two.
  byBoxes(kStems, found.stems, {"Stem"}, Rule{std::max(1.5, 0.15 * sp), 0.5, 0.5});
  // Slurs, ties, hairpins and tuplet brackets: over half of the narrower of the two, rows meeting.
  byBoxes(kSlurs, found.slurs, {"Slur", "Tie"}, Rule{0.25 * sp, 0.5, 0.0});
  byBoxes(kHairpins, found.hairpins, {"Hairpin"}, Rule{0.25 * sp, 0.5, 0.0});
  byBoxes(kTupletBrackets, found.tupletBrackets, {"TupletBracket"}, Rule{0.25 * sp, 0.5, 0.0});
  return score;
}

void PrintScores(const char* label, const PageScore& s) {
  for (int k = 0; k < kKinds; ++k) {
    const Tally& t = s.kinds[k];
    std::printf("OBJECTS %-9s %-16s precision %5.1f%% (%d/%d)  recall %5.1f%% (%d/%d)\n", label, KindName(k),
                100 * t.Precision(), t.foundMatched, t.found, 100 * t.Recall(), t.expectedMatched, t.expected);
  }
}

}  // namespace objectpipeline
