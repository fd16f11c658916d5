/*
 * Turns the two kinds of ground-truth text file into PageTruth and MusicTruth records, derives
 * clef lines from the page geometry, and lists the committed files. Both readers follow one path:
 * LineReader hands out the next line that holds a record, Fields cuts it up, the first field picks
 * the branch, and the Parse helpers check the values before the record is stored. The first bad
 * line ends the reading with false and a message through LineReader::Fail, so the output may then
 * be partly filled. Each branch tests the field count before it indexes a field, because Fields
 * does no bounds check. Conditions that need the whole file, such as missing records or references
 * to staves and voices, are tested after the loop.
 */
#include "training/GroundTruth.h"

#include <algorithm>
#include <charconv>
#include <cmath>
#include <fstream>
#include <numeric>
#include <system_error>

namespace groundtruth {

namespace {

// One line cut into fields at spaces; `Rest(n)` is the text after the first n fields as it
// stands (for free text such as lyrics and symbol details).
class Fields {
 public:
  // starts_ and fields_ grow together, so one index serves both: "sym 1 2" gives the starts 0, 4
  // and 6. Spaces alone separate fields; a tab stays inside its field.
  explicit Fields(const std::string& line) : line_(line) {
    size_t i = 0;
    while (i < line.size()) {
      while (i < line.size() && line[i] == ' ') ++i;
      if (i >= line.size()) break;
      size_t j = i;
      while (j < line.size() && line[j] != ' ') ++j;
      starts_.push_back(i);
      fields_.push_back(line.substr(i, j - i));
      i = j;
    }
  }
  size_t size() const { return fields_.size(); }
  const std::string& operator[](size_t i) const { return fields_[i]; }
  // Cuts from the original line, so runs of spaces inside the free text survive. With n or fewer
  // fields the result is empty.
  std::string Rest(size_t n) const { return n < starts_.size() ? line_.substr(starts_[n]) : std::string(); }

 private:
  std::string line_;
  std::vector<std::string> fields_;
  std::vector<size_t> starts_;
};

// The whole string must be consumed, so "12x" and "12 " are refused, as are a leading plus sign
// and values beyond 64 bits. A refused "12x" has already written 12 to out, so callers must not
// use out after false.
bool ParseInt(const std::string& s, int64_t& out) {
  if (s.empty()) return false;
  const char* b = s.data();
  const char* e = b + s.size();
  auto r = std::from_chars(b, e, out);
  return r.ec == std::errc() && r.ptr == e;
}

// Reads through 64 bits so that a value too large for int is refused instead of being cut down.
// Here out keeps its old value on failure.
bool ParseInt(const std::string& s, int& out) {
  int64_t v = 0;
  if (!ParseInt(s, v) || v < INT32_MIN || v > INT32_MAX) return false;
  out = static_cast<int>(v);
  return true;
}

// from_chars accepts "inf" and "nan" as numbers, hence the isfinite test. Without it a NaN could
// slip through range checks such as spacing <= 0, which are false for NaN.
bool ParseDouble(const std::string& s, double& out) {
  if (s.empty()) return false;
  const char* b = s.data();
  const char* e = b + s.size();
  auto r = std::from_chars(b, e, out);
  return r.ec == std::errc() && r.ptr == e && std::isfinite(out);
}

// Reads a file line by line, skipping blank lines and comments, and reports errors with the
// file name and line number.
class LineReader {
 public:
  // Keeps a reference to the caller's error string, which must outlive the reader. A failed open
  // does not throw; Start reports it.
  LineReader(const std::filesystem::path& path, std::string& error) : path_(path), error_(error) {
    in_.open(path, std::ios::binary);
  }
  // Opens the file and checks its first line; false with the reason when either fails.
  bool Start(const char* header, const char* refusal) {
    if (!in_.is_open()) {
      error_ = path_.string() + ": cannot be opened";
      return false;
    }
    std::string line;
    // Next skips blank lines and comments, so these may stand before the header. The header itself
    // must match exactly, trailing spaces included.
    if (!Next(line) || line != header) return Fail(refusal);
    return true;
  }
  // The next line that holds a record: blank lines (spaces only) and comments are skipped, so
  // every line handed out has at least one field.
  bool Next(std::string& line) {
    while (std::getline(in_, line)) {
      // Counts skipped lines too, so that the number in a message is the line's place in the file.
      ++number_;
      // The file is opened in binary mode, so the carriage return of a CRLF ending is still there.
      // It must go before the blank test, or an empty CRLF line would count as a record.
      if (!line.empty() && line.back() == '\r') line.pop_back();
      // A comment needs its # in the first column; an indented one is handed out as a record.
      if (line.find_first_not_of(' ') == std::string::npos || line[0] == '#') continue;
      return true;
    }
    return false;
  }
  // Returns false so that a reader can report and leave in one statement. After the end of the
  // file the number is that of the last line read.
  bool Fail(const std::string& why) {
    error_ = path_.filename().string() + ":" + std::to_string(number_) + ": " + why;
    return false;
  }

 private:
  std::filesystem::path path_;
  std::string& error_;
  std::ifstream in_;
  int number_ = 0;
};

// Takes four fields from first on, which the caller must know to exist. A box of zero width or
// height passes; one with swapped corners does not.
bool ParseBox(const Fields& f, size_t first, Box& box) {
  return ParseDouble(f[first], box.x0) && ParseDouble(f[first + 1], box.y0) &&
         ParseDouble(f[first + 2], box.x1) && ParseDouble(f[first + 3], box.y1) &&
         box.x0 <= box.x1 && box.y0 <= box.y1;
}

// Takes four fields: log, dots, scale and length. For example "2 1 2/3 1/4" is a dotted quarter in
// a triplet: 3/8 times 2/3 gives 1/4. The length is stored as given, not computed from the other
// three.
bool ParseDuration(const Fields& f, size_t first, Duration& d) {
  return ParseInt(f[first], d.log) && d.log >= -3 && d.log <= 10 && ParseInt(f[first + 1], d.dots) &&
         d.dots >= 0 && d.dots <= 4 && ParseRational(f[first + 2], d.scale) && d.scale.num > 0 &&
         ParseRational(f[first + 3], d.length) && d.length.num >= 0;
}

// id staff voice onset grace: the common start of note, rest and mark lines.
bool ParseEventStart(const Fields& f, VoiceEvent& e) {
  // Needs six fields. Staff 0 and voice 0 pass here, but ReadMusicTruth refuses them in its
  // closing checks.
  return ParseInt(f[1], e.id) && e.id > 0 && ParseInt(f[2], e.staff) && e.staff >= 0 && ParseInt(f[3], e.voice) &&
         e.voice >= 0 && ParseRational(f[4], e.onset) && e.onset.num >= 0 && ParseRational(f[5], e.grace) &&
         e.grace.num <= 0;
}

}  // namespace

// The sign stays in the numerator: -6/4 becomes -3/2. Zero becomes 0/1, since gcd(0, den) is den.
Rational MakeRational(int64_t num, int64_t den) {
  int64_t g = std::gcd(num < 0 ? -num : num, den);
  return Rational{num / g, den / g};
}

// "6/8" gives 3/4 and "3" gives 3/1, while "1/2/3" and "3/-4" are refused. The 32-bit limit
// applies to the parts as written, before they are reduced. On failure out is unchanged.
bool ParseRational(const std::string& text, Rational& out) {
  size_t slash = text.find('/');
  int64_t num = 0;
  int64_t den = 1;
  if (slash == std::string::npos) {
    if (!ParseInt(text, num)) return false;
  } else {
    if (!ParseInt(text.substr(0, slash), num) || !ParseInt(text.substr(slash + 1), den) || den <= 0) return false;
  }
  // Both parts within 32 bits, so that comparing two fractions (products of two parts) cannot
  // overflow.
  if (num < INT32_MIN || num > INT32_MAX || den > INT32_MAX) return false;
  out = MakeRational(num, den);
  return true;
}

// The operation's name alone decides; its value is not looked at.
bool PageTruth::Inverted() const {
  return std::any_of(operations.begin(), operations.end(),
                     [](const auto& op) { return op.first == "invert"; });
}

// This is the highest system number among the staves, not a count of different ones; 0 when the
// page has no staves.
int PageTruth::SystemCount() const {
  int n = 0;
  for (const Stave& s : staves) n = std::max(n, s.system);
  return n;
}

int ClefLine(const Stave& stave, const Symbol& clef) {
  // The spacing is a divisor further down, so zero must be turned away here.
  if (stave.lines.size() < 5 || stave.spacing <= 0) return 0;
  // The distance of the box's centre from the middle line, across the line and towards the top
  // line, wherever a turned page has put it.
  const Segment& middle = stave.lines[2];
  const double dx = middle.x1 - middle.x0, dy = middle.y1 - middle.y0, length = std::hypot(dx, dy);
  if (length <= 0) return 0;
  // A unit vector at right angles to the middle line. For a level line drawn left to right it is
  // (0, 1), which points down the page because y grows downwards.
  double nx = -dy / length, ny = dx / length;
  // The sums of end points are twice the midpoints, which is enough as just the sign matters. For
  // an upright stave, top minus bottom has a negative y, so (0, 1) is flipped to (0, -1) and
  // positions count upwards.
  const Segment &top = stave.lines[0], &bottom = stave.lines[4];
  if ((top.x0 + top.x1 - bottom.x0 - bottom.x1) * nx + (top.y0 + top.y1 - bottom.y0 - bottom.y1) * ny < 0)
    nx = -nx, ny = -ny;
  const double cx = (clef.box.x0 + clef.box.x1) / 2, cy = (clef.box.y0 + clef.box.y1) / 2;
  const double pos = ((cx - middle.x0) * nx + (cy - middle.y0) * ny) / (stave.spacing / 2);  // staff positions
  const std::string& g = clef.detail;
  // A G clef's box reaches far below its curl and an F clef's far above its dots.
  if (g.rfind("clefs.G", 0) == 0) return std::lround(pos / 2) <= -1 ? 1 : 2;
  if (g.rfind("clefs.F", 0) == 0) return 4 + int(std::lround((pos - 0.8) / 2));
  if (g.rfind("clefs.C", 0) == 0) return 3 + int(std::lround(pos / 2));
  return 0;
}

bool IsBassClef(const PageTruth& truth, const Symbol& clef) {
  if (clef.detail.rfind("clefs.F", 0) != 0) return false;
  // The first stave with the clef's system and staff decides. One with fewer than five lines
  // counts as bass, because ClefLine would return 0 there.
  for (const Stave& s : truth.staves)
    if (s.system == clef.system && s.staff == clef.staff) return s.lines.size() < 5 || ClefLine(s, clef) >= 4;
  return true;
}

bool ReadPageTruth(const std::filesystem::path& path, PageTruth& out, std::string& error) {
  // Clears whatever an earlier read left, since the vectors below are appended to.
  out = PageTruth();
  LineReader in(path, error);
  if (!in.Start("kantelo-page 1", "not a page ground-truth file")) return false;
  std::string line;
  bool haveImage = false, havePiece = false, haveVariant = false, haveTransform = false;
  size_t linesDue = 0;  // staff lines still to come for the last stave
  while (in.Next(line)) {
    Fields f(line);
    const std::string& tag = f[0];
    // With the linesDue test in the "line" branch, this ties each stave to exactly the number of
    // lines it announced, directly after it.
    if (linesDue > 0 && tag != "line") return in.Fail("stave has fewer lines than it announced");
    if (tag == "image") {
      if (f.size() != 6 || !ParseInt(f[2], out.width) || !ParseInt(f[3], out.height) ||
          !ParseInt(f[4], out.dpi) || !ParseInt(f[5], out.bits) || out.width <= 0 || out.height <= 0 ||
          out.dpi <= 0 || (out.bits != 1 && out.bits != 8))
        return in.Fail("bad image line");
      out.image = f[1];
      haveImage = true;
    } else if (tag == "piece") {
      if (f.size() != 4 || !ParseInt(f[2], out.page) || !ParseInt(f[3], out.pages) || out.page < 1 ||
          out.page > out.pages)
        return in.Fail("bad piece line");
      out.piece = f[1];
      havePiece = true;
    } else if (tag == "variant") {
      // Read as 64 bits because the upper half of the unsigned 32-bit range does not fit an int.
      int64_t seed = 0;
      if (f.size() < 3 || !ParseInt(f[2], seed) || seed < 0 || seed > UINT32_MAX) return in.Fail("bad variant line");
      out.variant = f[1];
      out.seed = static_cast<uint32_t>(seed);
      for (size_t i = 3; i < f.size(); ++i) {
        // Splits at the first equals sign, so a value may be empty or contain further ones, but a
        // name may not be empty.
        size_t eq = f[i].find('=');
        if (eq == std::string::npos || eq == 0) return in.Fail("bad operation " + f[i]);
        out.operations.emplace_back(f[i].substr(0, eq), f[i].substr(eq + 1));
      }
      // Comparing the two truths with != refuses both mismatches at once: "clean" with operations,
      // and another name without them.
      if ((out.variant == "clean") != out.operations.empty())
        return in.Fail("a clean page has no operations, a degraded one has some");
      haveVariant = true;
    } else if (tag == "transform") {
      if (f.size() != 7) return in.Fail("bad transform line");
      for (int i = 0; i < 6; ++i)
        if (!ParseDouble(f[i + 1], out.transform.m[i])) return in.Fail("bad transform value");
      haveTransform = true;
    } else if (tag == "stave") {
      Stave s;
      int count = 0;
      if (f.size() != 6 || !ParseInt(f[1], s.system) || !ParseInt(f[2], s.staff) || !ParseInt(f[3], count) ||
          !ParseDouble(f[4], s.spacing) || !ParseDouble(f[5], s.thickness) || s.system < 1 || s.staff < 0 ||
          count < 1 || count > 12 || s.spacing <= 0 || s.thickness <= 0)
        return in.Fail("bad stave line");
      // The stave is stored before its lines are known; the line records that follow append to
      // staves.back().
      out.staves.push_back(s);
      linesDue = static_cast<size_t>(count);
    } else if (tag == "line") {
      Segment seg;
      if (linesDue == 0) return in.Fail("staff line outside a stave");
      if (f.size() != 5 || !ParseDouble(f[1], seg.x0) || !ParseDouble(f[2], seg.y0) || !ParseDouble(f[3], seg.x1) ||
          !ParseDouble(f[4], seg.y1))
        return in.Fail("bad line record");
      out.staves.back().lines.push_back(seg);
      --linesDue;
    } else if (tag == "bar") {
      Barline b;
      if (f.size() != 10 || !ParseInt(f[1], b.system) || !ParseInt(f[2], b.staff) || !ParseInt(f[4], b.barNumber) ||
          !ParseBox(f, 5, b.box) || b.system < 1 || b.staff < 0 || (f[3] != "BarLine" && f[3] != "SpanBar"))
        return in.Fail("bad bar line");
      b.kind = f[3];
      // A dash holds the place of a missing glyph, keeping the field count at ten.
      b.glyph = f[9] == "-" ? std::string() : f[9];
      out.bars.push_back(b);
    } else if (tag == "sym") {
      Symbol s;
      if (f.size() < 9 || !ParseInt(f[1], s.system) || !ParseInt(f[2], s.staff) || !ParseInt(f[4], s.event) ||
          !ParseBox(f, 5, s.box) || s.system < 0 || s.staff < 0 || s.event < 0)
        return in.Fail("bad sym line");
      s.kind = f[3];
      // Nine fields are enough, in which case the detail is empty. What follows them is kept as it
      // stands, spaces included.
      s.detail = f.Rest(9);
      out.symbols.push_back(s);
    } else {
      return in.Fail("unknown record " + tag);
    }
  }
  // The test inside the loop needs another record to fire, so a file that stops too early is
  // caught here.
  if (linesDue > 0) return in.Fail("file ends inside a stave");
  if (!haveImage || !havePiece || !haveVariant || !haveTransform)
    return in.Fail("image, piece, variant or transform line missing");
  return true;
}

const StaffInfo* MusicTruth::FindStaff(int number) const {
  // The pointer returned points into staves and goes stale when that vector is changed or
  // destroyed.
  for (const StaffInfo& s : staves)
    if (s.number == number) return &s;
  return nullptr;
}

bool ReadMusicTruth(const std::filesystem::path& path, MusicTruth& out, std::string& error) {
  out = MusicTruth();
  LineReader in(path, error);
  if (!in.Start("kantelo-events 1", "not an events file")) return false;
  std::string line;
  bool havePiece = false;
  int lastId = 0;
  while (in.Next(line)) {
    Fields f(line);
    const std::string& tag = f[0];
    // Notes, rests, syllables and marks share one run of ids in file order, so a gap, a repeat or
    // a swap is refused. lastId moves on only when the id fits.
    auto nextId = [&](int id) {
      if (id != lastId + 1) return false;
      lastId = id;
      return true;
    };
    if (tag == "piece") {
      if (f.size() != 3 || !ParseInt(f[2], out.pages) || out.pages < 1) return in.Fail("bad piece line");
      out.piece = f[1];
      havePiece = true;
    } else if (tag == "staff") {
      StaffInfo s;
      // Numbers must run from 1 without gaps, so staff n sits at index n - 1. The closing checks
      // rely on this when they test a reference by range alone; voices and lyrics lines follow the
      // same rule.
      if (f.size() != 4 || !ParseInt(f[1], s.number) || s.number != static_cast<int>(out.staves.size()) + 1)
        return in.Fail("bad staff line");
      s.context = f[2];
      s.id = f[3];
      out.staves.push_back(s);
    } else if (tag == "voice") {
      VoiceInfo v;
      if (f.size() != 5 || !ParseInt(f[1], v.number) || !ParseInt(f[2], v.staff) ||
          v.number != static_cast<int>(out.voices.size()) + 1 || v.staff < 0)
        return in.Fail("bad voice line");
      v.context = f[3];
      v.id = f[4];
      out.voices.push_back(v);
    } else if (tag == "lyrics") {
      LyricsInfo l;
      if (f.size() != 3 || !ParseInt(f[1], l.number) || l.number != static_cast<int>(out.lyrics.size()) + 1)
        return in.Fail("bad lyrics line");
      l.id = f[2];
      out.lyrics.push_back(l);
    } else if (tag == "note") {
      Note n;
      if (f.size() != 16 || !ParseEventStart(f, n) ||
          !ParseDuration(f, 6, n.duration) || !ParseInt(f[15], n.chord) || n.chord < 0)
        return in.Fail("bad note line");
      n.drum = f[14];
      // A dash for the step marks an unpitched note: alteration, octave and MIDI number must then
      // be dashes too, and a drum type is required.
      if (f[10] == "-") {
        n.pitched = false;
        if (f[11] != "-" || f[12] != "-" || f[13] != "-" || n.drum == "-") return in.Fail("bad drum note");
      } else if (!ParseInt(f[10], n.step) || n.step < 0 || n.step > 6 || !ParseRational(f[11], n.alter) ||
                 !ParseInt(f[12], n.octave) || !ParseInt(f[13], n.midi) || n.midi < 0 || n.midi > 127) {
        return in.Fail("bad pitch");
      }
      if (!nextId(n.id)) return in.Fail("event ids must run 1, 2, 3 ...");
      out.notes.push_back(n);
    } else if (tag == "rest" || tag == "mmrest") {
      Rest r;
      if (f.size() != 10 || !ParseEventStart(f, r) ||
          !ParseDuration(f, 6, r.duration))
        return in.Fail("bad rest line");
      r.multiBar = tag == "mmrest";
      if (!nextId(r.id)) return in.Fail("event ids must run 1, 2, 3 ...");
      out.rests.push_back(r);
    } else if (tag == "lyric") {
      // A syllable names a lyrics line instead of a staff and voice, so its duration starts at
      // field 5, not at 6 as in notes and rests.
      Syllable s;
      if (f.size() < 9 || !ParseInt(f[1], s.id) || !ParseInt(f[2], s.lyrics) || !ParseRational(f[3], s.onset) ||
          !ParseRational(f[4], s.grace) || !ParseDuration(f, 5, s.duration) || s.lyrics < 1)
        return in.Fail("bad lyric line");
      s.text = f.Rest(9);
      if (!nextId(s.id)) return in.Fail("event ids must run 1, 2, 3 ...");
      out.syllables.push_back(s);
    } else if (tag == "mark") {
      Mark m;
      if (f.size() < 7 || !ParseEventStart(f, m))
        return in.Fail("bad mark line");
      m.kind = f[6];
      for (size_t i = 7; i < f.size(); ++i) m.details.push_back(f[i]);
      if (!nextId(m.id)) return in.Fail("event ids must run 1, 2, 3 ...");
      out.marks.push_back(m);
    } else {
      return in.Fail("unknown record " + tag);
    }
  }
  if (!havePiece) return in.Fail("piece line missing");
  // Ids run from 1 without gaps, so the last one is also the number of events.
  out.eventCount = lastId;
  // Every reference must name a staff, voice or lyrics line of the file.
  auto staffOk = [&](int s) { return s >= 1 && s <= static_cast<int>(out.staves.size()); };
  // Tested after the loop, so events may precede the staff and voice lines they name.
  auto voiceOk = [&](int v) { return v >= 1 && v <= static_cast<int>(out.voices.size()); };
  auto placed = [&](const VoiceEvent& e) { return staffOk(e.staff) && voiceOk(e.voice); };
  for (const Note& n : out.notes)
    if (!placed(n)) return in.Fail("note " + std::to_string(n.id) + " names no staff or voice");
  for (const Rest& r : out.rests)
    if (!placed(r)) return in.Fail("rest " + std::to_string(r.id) + " names no staff or voice");
  for (const Mark& m : out.marks)
    if (!placed(m)) return in.Fail("mark " + std::to_string(m.id) + " names no staff or voice");
  // The lower bound was tested when the line was read.
  for (const Syllable& s : out.syllables)
    if (s.lyrics > static_cast<int>(out.lyrics.size())) return in.Fail("syllable names no lyrics line");
  return true;
}

std::filesystem::path PagesFolder() { return std::filesystem::path(KANTELO_SOURCE_DIR) / "tests" / "data" / "pages"; }

std::vector<std::filesystem::path> PieceFolders() {
  std::vector<std::filesystem::path> out;
  // With an error code, a folder that cannot be opened gives an empty list rather than an
  // exception.
  std::error_code ec;
  for (const auto& e : std::filesystem::directory_iterator(PagesFolder(), ec))
    if (e.is_directory()) out.push_back(e.path());
  // Directory order is unspecified; sorting makes the list the same on each run.
  std::sort(out.begin(), out.end());
  return out;
}

std::vector<std::filesystem::path> PageTruthFiles() {
  std::vector<std::filesystem::path> out;
  for (const auto& folder : PieceFolders()) {
    std::error_code ec;
    for (const auto& e : std::filesystem::directory_iterator(folder, ec)) {
      const auto& p = e.path();
      // Goes by the extension alone, in lower case; it does not look for the image beside the
      // file.
      if (p.extension() == ".txt") out.push_back(p);
    }
  }
  std::sort(out.begin(), out.end());
  return out;
}

std::filesystem::path EventsFile(const std::filesystem::path& pieceFolder) {
  // A folder "pages/abc" gives "pages/abc/abc.events". The path must not end in a separator, as
  // filename() would then be empty. Whether the file exists is not tested.
  return pieceFolder / (pieceFolder.filename().string() + ".events");
}

}  // namespace groundtruth
