// The ideal reader: records made from the ground truth of every clean 300 dpi test page (staves,
// heads with their line, stem, value and dots, accidentals as marks, rests, clefs, key and time
// signatures, barlines) are converted system by system, and the channels are compared with the
// ground truth: systems, bars, clefs, keys, time signatures, chords (pitch from clef, line, key
// and accidentals) and rests. The figures per page are printed.
#include <cmath>
#include <cstdlib>
#include <cstdio>
#include <functional>
#include <map>
#include <set>
#include <string>

#include "AssemblyHarness.h"
#include "FinishSupport.h"
#include "assembly/NoteValues.h"
#include "assembly/PageFinish.h"
#include "assembly/TextTypes.h"
#include "support/GroundTruth.h"

namespace {

namespace gt = groundtruth;
using asmtest::Bytes;

int Round(double v) { return int(std::lround(v)); }

// A chord of the ground truth: the notes of one staff and voice sounding together.
struct ChordKey {
  int staff, voice;
  int64_t onsetNum, onsetDen, graceNum, graceDen;
  int chord, id;
  bool operator<(const ChordKey& o) const {
    return std::tie(staff, voice, onsetNum, onsetDen, graceNum, graceDen, chord, id) <
           std::tie(o.staff, o.voice, o.onsetNum, o.onsetDen, o.graceNum, o.graceDen, o.chord, o.id);
  }
};

ChordKey KeyOf(const gt::Note& n) {
  return {n.staff, n.voice, n.onset.num, n.onset.den, n.grace.num, n.grace.den, n.chord,
          n.chord == 0 ? n.id : 0};
}

// What one stave of one system shows, in order.
struct StaveTruth {
  std::vector<int> clefs;                    // clef codes
  std::vector<int> keys;                     // + sharps, - flats
  std::vector<std::pair<int, int>> times;    // numerator, denominator code
  int bars = 0;
  // The same with their x, as they are met in the ground truth.
  std::vector<std::pair<int, int>> clefsAt, keysAt;
  std::vector<std::pair<int, std::pair<int, int>>> timesAt;
  // Puts each list in page order.
  void sortByX() {
    std::sort(clefsAt.begin(), clefsAt.end());
    std::sort(keysAt.begin(), keysAt.end());
    std::sort(timesAt.begin(), timesAt.end());
    clefs.clear();
    keys.clear();
    times.clear();
    for (auto& c : clefsAt) clefs.push_back(c.second);
    for (auto& k : keysAt) keys.push_back(k.second);
    for (auto& t : timesAt) times.push_back(t.second);
  }
};

struct Figures {
  int systems = 0, systemsOk = 0;
  int bars = 0, barsOk = 0;
  int clefs = 0, clefsOk = 0;
  int keys = 0, keysOk = 0;
  int times = 0, timesOk = 0;
  int chords = 0, chordsOk = 0;
  int outside = 0;  // chords with a head beyond lines 0-31, which a note byte cannot hold
  int rests = 0, restsOk = 0;
};

int ClefCode(const std::string& glyph, double centreY, const ::stave& s, double gap) {
  if (glyph.rfind("clefs.G", 0) == 0) return 1;
  if (glyph.rfind("clefs.F", 0) == 0) return 7;
  if (glyph.rfind("clefs.percussion", 0) == 0) return 10;
  if (glyph.rfind("clefs.tab", 0) == 0) return 8;
  if (glyph.rfind("clefs.C", 0) == 0) {
    const int line = 5 - Round((centreY - s.top) / gap);  // 1 = bottom line
    return std::clamp(line, 1, 4) + 1;                    // soprano 2 ... tenor 5
  }
  return -1;
}

// Diatonic number (octave x 7 + step) of the bottom line of a five-line stave under a clef.
int BottomLine(int code, int shift) {
  static const int kBottom[8] = {32, 30, 28, 26, 24, 22, 20, 18};
  int d = code >= 0 && code < 8 ? kBottom[code] : 30;
  if (shift == 1) d -= 7;
  if (shift == 2) d += 7;
  return d;
}

int KeyAlter(int key, int step) {
  static const int kSharps[7] = {3, 0, 4, 1, 5, 2, 6};
  static const int kFlats[7] = {6, 2, 5, 1, 4, 0, 3};
  for (int i = 0; i < std::abs(key) && i < 7; ++i)
    if ((key > 0 ? kSharps[i] : kFlats[i]) == step) return key > 0 ? 1 : -1;
  return 0;
}

int Midi(int diatonic, int alter) {
  static const int kSemis[7] = {0, 2, 4, 5, 7, 9, 11};
  const int octave = diatonic >= 0 ? diatonic / 7 : (diatonic - 6) / 7;
  const int step = diatonic - octave * 7;
  return 12 * (octave + 1) + kSemis[step] + alter;
}

int AccidentalAlter(int code) {
  static const int kAlter[8] = {0, 0, 1, -1, 2, -2, 0, 0};
  return kAlter[code & 7];
}

int MarkOfAlter(const gt::Rational& a) {
  const int v = int(a.num / a.den);
  switch (v) {
    case 1: return kMarkSharp;
    case -1: return kMarkFlat;
    case 2: return 131;
    case -2: return 132;
    default: return kMarkNatural;
  }
}

class IdealReader {
 public:
  IdealReader(const gt::PageTruth& page, const gt::MusicTruth& music) : page_(page), music_(music) {
    for (const gt::Note& n : music.notes) {
      notes_[n.id] = &n;
      chords_[KeyOf(n)].push_back(&n);
    }
    for (const gt::Rest& r : music.rests) rests_[r.id] = &r;
  }

  Figures Run() {
    Figures f;
    BuildStaves();
    if (records_.nStaves == 0) return f;
    BuildObjects();
    if (addTexts) addTexts(records_);
    EXPECT_TRUE(asmtest::ConvertPage(records_, hooks));
    Compare(f);
    return f;
  }

  int skippedStaves = 0;
  // Texts put on the page after its notes and symbols, and what runs during the conversion.
  std::function<void(readfix::Page&)> addTexts;
  asmtest::ConvertHooks hooks;

  // The stave of a system's staff, -1 when the page left it out.
  int StaveFor(int system, int staff) const {
    auto it = staveOf_.find({system, staff});
    return it == staveOf_.end() ? -1 : it->second;
  }

 private:
  const gt::PageTruth& page_;
  const gt::MusicTruth& music_;
  std::map<int, const gt::Note*> notes_;
  std::map<ChordKey, std::vector<const gt::Note*>> chords_;
  std::map<int, const gt::Rest*> rests_;
  std::set<ChordKey> outside_;
  readfix::Page records_;
  std::map<std::pair<int, int>, int> staveOf_;  // (system, staff) -> stave index
  std::vector<StaveTruth> truth_;
  std::vector<int> staveStaff_;
  std::vector<double> gaps_;
  int systems_ = 0;

  void BuildStaves() {
    // Whole systems, while the page's twelve staves hold them.
    std::map<int, int> perSystem;
    for (const gt::Stave& s : page_.staves) ++perSystem[s.system];
    int kept = 0;
    std::set<int> systems;
    for (auto [system, count] : perSystem) {
      if (kept + count > kMaxPageStaves) {
        skippedStaves += count;
        continue;
      }
      kept += count;
      systems.insert(system);
    }
    systems_ = int(systems.size());
    for (const gt::Stave& s : page_.staves) {
      if (!systems.count(s.system) || s.lines.empty()) continue;
      double left = 1e9, right = -1e9;
      for (const gt::Segment& l : s.lines) {
        left = std::min(left, l.x0);
        right = std::max(right, l.x1);
      }
      const gt::StaffInfo* info = music_.FindStaff(s.staff);
      const bool tab = info && info->context == "TabStaff";
      const int lines = int(s.lines.size());
      const int index = records_.addStave(s.system - 1, Round(left), Round(s.lines.front().y0), Round(right),
                                          lines, Round(s.spacing), tab ? kStaveTablature : kStaveNormal);
      ::stave& st = records_.staves[index];
      st.bottom = int16_t(Round(s.lines.back().y0));
      st.thickness = int16_t(std::max(1, Round(s.thickness)));
      st.rightTop = int16_t(Round(s.lines.front().y1));
      st.centreTop = int16_t(Round((s.lines.front().y0 + s.lines.front().y1) / 2));
      staveOf_[{s.system, s.staff}] = index;
      staveStaff_.push_back(s.staff);
      gaps_.push_back(s.spacing);
    }
    truth_.assign(size_t(records_.nStaves), StaveTruth());
  }

  int Position(int stave, double y) const {
    return 4 + Round((y - records_.staves[stave].top) / (gaps_[size_t(stave)] / 2));
  }

  void BuildObjects() {
    std::map<int, const gt::Symbol*> stemOf, accidentalOf;
    std::set<int> flagged, beamStarts;
    std::map<ChordKey, int> chordGroup;
    for (const gt::Symbol& y : page_.symbols) {
      if (y.kind == "Stem") stemOf[y.event] = &y;
      if (y.kind == "Accidental") accidentalOf[y.event] = &y;
      if (y.kind == "Flag") flagged.insert(y.event);
      if (y.kind == "Beam") beamStarts.insert(y.event);
    }
    // The stem of a chord is recorded with one of its notes.
    std::map<ChordKey, const gt::Symbol*> chordStem;
    std::map<ChordKey, bool> chordFlagged, chordBeamStart;
    for (const auto& [key, members] : chords_)
      for (const gt::Note* n : members) {
        if (stemOf.count(n->id)) chordStem[key] = stemOf[n->id];
        if (flagged.count(n->id)) chordFlagged[key] = true;
        if (beamStarts.count(n->id)) chordBeamStart[key] = true;
      }

    for (const gt::Symbol& y : page_.symbols) {
      const int s = StaveFor(y.system, y.staff);
      if (s < 0) continue;
      const double gap = gaps_[size_t(s)];
      const int x0 = Round(y.box.x0), x1 = Round(y.box.x1);
      if (y.kind == "NoteHead") {
        auto it = notes_.find(y.event);
        if (it == notes_.end()) continue;
        const gt::Note& n = *it->second;
        const ChordKey key = KeyOf(n);
        const int lines = records_.staves[size_t(s)].lines;
        const int linePos = lines + 11 + std::atoi(y.detail.c_str());
        if (linePos < 0 || linePos > 31) outside_.insert(KeyOf(n));
        readfix::Head h(s, x0, linePos, x1 - x0);
        h.value(std::clamp(7 - n.duration.log, 0, 8)).dots(n.duration.dots).tag(n.id);
        if (!chordGroup.count(key)) chordGroup[key] = int(chordGroup.size()) + 1;
        h.stemGroup(chordGroup[key]);
        auto acc = accidentalOf.find(n.id);
        if (acc != accidentalOf.end()) h.mark(MarkOfAlter(n.alter));
        note& r = records_.head(h);
        r.top = int16_t(Round(y.box.y0));
        r.bottom = int16_t(Round(y.box.y1));
        if (acc != accidentalOf.end()) {
          appenditure& a = r.appenditures[r.nAppend - 1];
          a.left = int16_t(Round(acc->second->box.x0));
          a.right = int16_t(Round(acc->second->box.x1));
          a.top = int16_t(Round(acc->second->box.y0));
          a.bottom = int16_t(Round(acc->second->box.y1));
        }
        auto stem = chordStem.find(key);
        if (stem != chordStem.end() && r.value <= kValueMinim) {
          const gt::Box& b = stem->second->box;
          const double headY = (y.box.y0 + y.box.y1) / 2;
          const bool down = (b.y0 + b.y1) / 2 > headY;
          const bool right = (b.x0 + b.x1) / 2 > (y.box.x0 + y.box.x1) / 2;
          const int length = std::max(1, Round((b.y1 - b.y0) / gap));
          setSlightShift(records_.staves.data(), s);
          const int reach = Tailstart * SlightShift;
          const int stemX = Round((b.x0 + b.x1) / 2);
          const int info = std::clamp(right ? r.right + reach - stemX : stemX - (r.left - reach), 0, 255);
          r.stemDown = down;
          r.stemRight = right;
          if (down && right) r.stemDownRight = int16_t(length), r.stemDownRightInfo = uint16_t(info);
          if (down && !right) r.stemDownLeft = int16_t(length), r.stemDownLeftInfo = uint16_t(info);
          if (!down && right) r.stemUpRight = int16_t(length), r.stemUpRightInfo = uint16_t(info);
          if (!down && !right) r.stemUpLeft = int16_t(length), r.stemUpLeftInfo = uint16_t(info);
          if (r.value <= kValueQuaver && !chordFlagged[key]) {
            r.beamed = 1;
            r.flagOrRightBeam = chordBeamStart[key] ? 1 : 0;
          }
        }
      } else if (y.kind == "Rest") {
        auto it = rests_.find(y.event);
        const int value = 7 - std::atoi(y.detail.c_str());
        if (it == rests_.end() || value < 0 || value > 7) continue;
        symbol& r = records_.symbolAt(s, kSymRestFirst + value, x0, x1 - x0, Position(s, y.box.y0),
                                      Position(s, y.box.y1), it->second->duration.dots);
        r.link = y.event;
      } else if (y.kind == "MultiMeasureRest") {
        auto it = rests_.find(y.event);
        if (it == rests_.end()) continue;
        symbol& r = records_.symbolAt(s, kSymMultirest, x0, x1 - x0, 6, 10, MultirestBars(*it->second, s));
        r.link = y.event;
      } else if (y.kind == "Clef") {
        int code = ClefCode(y.detail, (y.box.y0 + y.box.y1) / 2, records_.staves[size_t(s)], gap);
        if (code < 0) continue;
        int shift = ClefShift(y);
        ClefFromNextNote(y, s, code, shift);
        records_.clef(s, x0, code + 1, shift);
        truth_[size_t(s)].clefsAt.push_back({x0, code});
      } else if (y.kind == "KeySignature") {
        int count = 0;
        if (!y.detail.empty()) count = 1 + int(std::count(y.detail.begin(), y.detail.end(), ','));
        const bool sharps = !y.detail.empty() && y.detail[0] != '-';
        records_.symbolAt(s, sharps ? kSymKeySharps : kSymKeyFlats, x0, x1 - x0, 2, 12, count);
        truth_[size_t(s)].keysAt.push_back({x0, sharps ? count : -count});
      } else if (y.kind == "KeyCancellation" && !KeyFollows(y, gap)) {
        // Naturals with no new signature after them: the key of no accidentals.
        records_.symbolAt(s, kSymKeyFlats, x0, x1 - x0, 2, 12, 0);
        truth_[size_t(s)].keysAt.push_back({x0, 0});
      } else if (y.kind == "TimeSignature") {
        const size_t slash = y.detail.find('/');
        if (slash == std::string::npos) continue;
        const std::string upper = y.detail.substr(0, slash), lower = y.detail.substr(slash + 1);
        const int num = std::atoi(upper.c_str()), den = std::atoi(lower.c_str());
        timeOf_[s] = {num, den};
        if (y.detail == "4/4") records_.symbolAt(s, kSymCommonTime, x0, x1 - x0, 4, 12);
        else if (y.detail == "2/2") records_.symbolAt(s, kSymCutTime, x0, x1 - x0, 4, 12);
        else TimeDigits(s, y, upper, lower);
        int code = 7;
        for (int d = den; d > 1; d /= 2) --code;
        truth_[size_t(s)].timesAt.push_back({x0, {num, code}});
      }
    }
    for (const gt::Barline& b : page_.bars) {
      if (b.kind != "BarLine") continue;
      const int s = StaveFor(b.system, b.staff);
      if (s < 0) continue;
      int type = kSymSingleBarline;
      if (b.glyph == "|.") type = kSymFinalBarline;
      else if (b.glyph == "||") type = kSymDoubleBarline;
      else if (b.glyph == ".|:") type = kSymStartRepeat;
      else if (b.glyph == ":|.") type = kSymEndRepeat;
      records_.symbolAt(s, type, Round(b.box.x0), std::max(1, Round(b.box.x1 - b.box.x0)), 4, 12);
      ++truth_[size_t(s)].bars;
    }
    for (StaveTruth& t : truth_) t.sortByX();
  }

  std::map<int, std::pair<int, int>> timeOf_;

  int MultirestBars(const gt::Rest& r, int s) const {
    auto it = timeOf_.find(s);
    const std::pair<int, int> t = it == timeOf_.end() ? std::make_pair(4, 4) : it->second;
    const double bar = double(t.first) / t.second;
    return std::max(1, Round(r.duration.length.value() / bar));
  }

  bool KeyFollows(const gt::Symbol& cancel, double gap) const {
    for (const gt::Symbol& k : page_.symbols)
      if (k.kind == "KeySignature" && k.system == cancel.system && k.staff == cancel.staff &&
          k.box.x0 >= cancel.box.x1 - 1 && k.box.x0 <= cancel.box.x1 + 3 * gap)
        return true;
    return false;
  }

  int ClefShift(const gt::Symbol& clef) const {
    for (const gt::Symbol& m : page_.symbols) {
      if (m.kind != "ClefModifier" || m.system != clef.system || m.staff != clef.staff) continue;
      if (m.box.x1 < clef.box.x0 || m.box.x0 > clef.box.x1) continue;
      return (m.box.y0 + m.box.y1) / 2 > (clef.box.y0 + clef.box.y1) / 2 ? 1 : 2;
    }
    return 0;
  }

  // The clef that puts the next note of its stave at its pitch: a clef's line and octave come
  // from the music, its family from the glyph.
  void ClefFromNextNote(const gt::Symbol& clef, int s, int& code, int& shift) const {
    if (code == 8) return;
    const gt::Symbol* next = nullptr;
    for (const gt::Symbol& y : page_.symbols)
      if (y.kind == "NoteHead" && y.system == clef.system && y.staff == clef.staff &&
          y.box.x0 > clef.box.x1 && (!next || y.box.x0 < next->box.x0) && notes_.count(y.event))
        next = &y;
    if (!next) return;
    for (const gt::Symbol& y : page_.symbols)
      if (y.kind == "Clef" && y.system == clef.system && y.staff == clef.staff && y.box.x0 > clef.box.x1 &&
          y.box.x0 < next->box.x0)
        return;  // another clef comes first
    const gt::Note& n = *notes_.at(next->event);
    const int lines = records_.staves[size_t(s)].lines;
    const int linePos = lines + 11 + std::atoi(next->detail.c_str());
    const int bottom = n.octave * 7 + n.step - (linePos - 12);
    if (!n.pitched) return;
    // The glyph's family first, then any clef.
    const int first = code <= 1 ? 0 : code <= 5 ? 2 : code <= 7 ? 6 : 0;
    const int last = code <= 1 ? 1 : code <= 5 ? 5 : 7;
    for (int pass = 0; pass < 2; ++pass)
      for (int c = pass ? 0 : first; c <= (pass ? 7 : last); ++c)
        for (int sh : {0, 1, 2})
          if (BottomLine(c, sh) == bottom) {
            code = c;
            shift = sh;
            return;
          }
  }

  void TimeDigits(int s, const gt::Symbol& y, const std::string& upper, const std::string& lower) {
    const double mid = (y.box.x0 + y.box.x1) / 2;
    const double digit = (y.box.x1 - y.box.x0) / double(std::max(upper.size(), lower.size()));
    auto place = [&](const std::string& digits, int top) {
      const double start = mid - digit * double(digits.size()) / 2;
      for (size_t i = 0; i < digits.size(); ++i)
        records_.symbolAt(s, kSymTimeDigit0 + (digits[i] - '0'), Round(start + digit * double(i)),
                          std::max(1, Round(digit) - 1), top, top + 4);
    };
    place(upper, 4);
    place(lower, 8);
  }

  // Splits each channel into its systems' runs, finds each object's box (boxes are kept in
  // writing order: system by system, channel by channel) and compares each run with its stave.
  void Compare(Figures& f) {
    std::map<std::pair<int, int>, int> byChannel;  // (system, channel) -> stave
    for (int i = 0; i < records_.nStaves; ++i)
      byChannel[{records_.staves[size_t(i)].system, records_.staves[size_t(i)].inSystem}] = i;
    std::vector<int> systemNumbers;
    for (int i = 0; i < records_.nStaves; ++i)
      if (i == 0 || records_.staves[size_t(i)].system != records_.staves[size_t(i - 1)].system)
        systemNumbers.push_back(records_.staves[size_t(i)].system);

    const int channels = pageChannelCount();
    std::vector<std::vector<std::vector<Bytes>>> runs(size_t(std::max(channels, 1)));
    f.systems = systems_;
    std::vector<bool> systemOk(size_t(systems_), true);
    for (int c = 1; c < channels; ++c) {
      Bytes bytes = asmtest::Channel(c);
      ChannelCheck check = checkChannel(bytes.data(), int32_t(bytes.size()), CurrentScoreVersion);
      if (!check.ok() || check.systems != systems_) systemOk.assign(size_t(systems_), false);
      ChannelWalker walk(bytes.data(), int32_t(bytes.size()), CurrentScoreVersion);
      runs[size_t(c)].emplace_back();
      while (!walk.atEnd()) {
        const uint8_t* o = walk.object();
        if (o[0] == kEndOfSystem) runs[size_t(c)].emplace_back();
        else runs[size_t(c)].back().emplace_back(o, o + walk.objectLength());
        if (!walk.next()) break;
      }
    }
    int box = 0;
    for (int run = 0; run < systems_; ++run)
      for (int c = 1; c < channels; ++c) {
        if (size_t(run) >= runs[size_t(c)].size()) continue;
        const std::vector<Bytes>& objects = runs[size_t(c)][size_t(run)];
        auto it = byChannel.find({systemNumbers[size_t(run)], c});
        if (it == byChannel.end()) {
          if (!objects.empty()) systemOk[size_t(run)] = false;
        } else {
          if (std::count_if(objects.begin(), objects.end(), [](const Bytes& o) { return o[0] == 0x87; }) != 1)
            systemOk[size_t(run)] = false;
          CompareStave(f, it->second, objects, box);
        }
        box += int(objects.size());
      }
    for (bool ok : systemOk) f.systemsOk += ok ? 1 : 0;
  }

  // The tag kept with an object's box: the event a chord or rest was made from.
  static int TagAt(int box) {
    return box < readScan.nObjectRects ? int(readScan.objectValues[box]) : -1;
  }

  void CompareStave(Figures& f, int stave, const std::vector<Bytes>& objects, int firstBox) {
    const StaveTruth& want = truth_[size_t(stave)];
    StaveTruth got;
    int clef = 1, shift = 0, key = 0;
    std::map<int, int> barAlters;
    const bool pitched = staveStaff_[size_t(stave)] > 0 && music_.FindStaff(staveStaff_[size_t(stave)]) &&
                         music_.FindStaff(staveStaff_[size_t(stave)])->context == "Staff";
    for (size_t k = 0; k < objects.size(); ++k) {
      const Bytes& o = objects[k];
      const int box = firstBox + int(k);
      switch (objectClass(o[0])) {
        case kClassBarline:
          ++got.bars;
          barAlters.clear();
          break;
        case kClassClef:
          clef = clefCode(o.data());
          shift = clefOctaveShift(o.data());
          got.clefs.push_back(clef);
          break;
        case kClassKeySig:
          // A hidden signature (the group pass's placeholder) is skipped, as the channel's readers do.
          if (o[0] & 0x80) break;
          key = keySignatureValue(o[0]);
          got.keys.push_back(key);
          break;
        case kClassTimeSig:
          if (!timeSigDeleted(o.data())) got.times.push_back({timeSigNumerator(o.data()), timeSigBeatCode(o.data())});
          break;
        case kClassNote: {
          const int id = TagAt(box);
          auto it = notes_.find(id);
          if (it != notes_.end() && outside_.count(KeyOf(*it->second))) {
            ++f.outside;
            break;
          }
          ++f.chords;
          if (it == notes_.end()) break;
          const std::vector<const gt::Note*>& members = chords_[KeyOf(*it->second)];
          std::multiset<int> want, have;
          for (const gt::Note* n : members) want.insert(n->midi);
          for (size_t i = 5; i < o.size(); ++i) {
            const int d = BottomLine(clef, shift) + (o[i] & 0x1F) - 12;
            const int step = ((d % 7) + 7) % 7;
            const int code = o[i] >> 5;
            int alter;
            if (code) alter = barAlters[d] = AccidentalAlter(code);
            else if (barAlters.count(d)) alter = barAlters[d];
            else alter = KeyAlter(key, step);
            have.insert(Midi(d, alter));
          }
          const gt::Note& n = *it->second;
          const bool valueOk = noteBeatCode(o.data()) == std::clamp(7 - n.duration.log, 0, 8) &&
                               noteDots(o.data()) == n.duration.dots;
          if (valueOk && (!pitched || want == have)) ++f.chordsOk;
          else if (std::getenv("KANTELO_IDEAL_DETAIL")) {
            std::printf("  stave %d event %d: value %d/%d dots %d/%d pitches", stave, id, noteBeatCode(o.data()),
                        7 - n.duration.log, noteDots(o.data()), n.duration.dots);
            for (int m : have) std::printf(" %d", m);
            std::printf(" want");
            for (int m : want) std::printf(" %d", m);
            std::printf(" key %d clef %d\n", key, clef);
          }
          break;
        }
        case kClassRest: {
          const int id = TagAt(box);
          auto it = rests_.find(id);
          // The page's tab numbers are not among the records, so the tab stave is given rests
          // under every note of the stave above; those are not the page's own rests.
          if (it == rests_.end() && records_.staves[size_t(stave)].kind == kStaveTablature) break;
          ++f.rests;
          if (it == rests_.end()) break;
          const gt::Rest& r = *it->second;
          if (restIsMultirest(o.data())) {
            // A minim or semibreve rest alone in its bar is written as a one-bar rest.
            if (r.multiBar || r.duration.log <= 1) ++f.restsOk;
          } else if (restBeatCode(o.data()) == 7 - r.duration.log && restDots(o.data()) == r.duration.dots) {
            ++f.restsOk;
          }
          break;
        }
        default:
          break;
      }
    }
    f.bars += want.bars;
    f.barsOk += std::min(want.bars, got.bars);
    if (got.bars > want.bars) f.bars += got.bars - want.bars;
    f.clefs += int(want.clefs.size());
    f.clefsOk += got.clefs == want.clefs ? int(want.clefs.size()) : 0;
    f.keys += int(want.keys.size());
    f.keysOk += got.keys == want.keys ? int(want.keys.size()) : 0;
    f.times += int(want.times.size());
    f.timesOk += got.times == want.times ? int(want.times.size()) : 0;
  }

};

}  // namespace

namespace {

bool CleanPage300(const std::filesystem::path& p) {
  const std::string name = p.filename().string();
  return name.size() > 14 && name.compare(name.size() - 14, 14, "-300-clean.txt") == 0;
}

// A page's ground truth and its piece's events, on a clean page being read.
void ReadCleanPage(const std::filesystem::path& path, gt::PageTruth& page, gt::MusicTruth& music) {
  std::string error;
  ASSERT_TRUE(gt::ReadPageTruth(path, page, error)) << error;
  ASSERT_TRUE(gt::ReadMusicTruth(gt::EventsFile(path.parent_path()), music, error)) << error;
  asmtest::ResetReading();
}

std::string Ratio(int ok, int all) { return std::to_string(ok) + "/" + std::to_string(all); }

TEST(IdealReader, CleanPagesConvertAsTheirGroundTruth) {
  int pages = 0;
  for (const auto& path : gt::PageTruthFiles()) {
    if (!CleanPage300(path)) continue;
    SCOPED_TRACE(path.filename().string());
    gt::PageTruth page;
    gt::MusicTruth music;
    ASSERT_NO_FATAL_FAILURE(ReadCleanPage(path, page, music));
    // Values as the ground truth gives them: the note-value pass is left out here.
    g_UseVendrelBeamsFlags = true;
    IdealReader reader(page, music);
    const Figures f = reader.Run();
    g_UseVendrelBeamsFlags = false;
    ++pages;
    std::printf("%-34s systems %s bars %s clefs %s keys %s times %s chords %s (+%d off lines 0-31) rests %s%s\n",
                path.filename().string().c_str(), Ratio(f.systemsOk, f.systems).c_str(),
                Ratio(f.barsOk, f.bars).c_str(), Ratio(f.clefsOk, f.clefs).c_str(),
                Ratio(f.keysOk, f.keys).c_str(), Ratio(f.timesOk, f.times).c_str(),
                Ratio(f.chordsOk, f.chords).c_str(), f.outside, Ratio(f.restsOk, f.rests).c_str(),
                reader.skippedStaves ? (" (" + std::to_string(reader.skippedStaves) + " staves beyond twelve left out)").c_str() : "");
    // The group pass over barlines and signatures changes a few pages on purpose: it lets the
    // staves of a system vote on one key (a transposing part takes the majority's key, a lone
    // stave's cancellation loses its vote, and the pitches under it follow), gives a tablature
    // stave, whose clef it does not count, a second tab clef, and puts a one-bar rest into a bar
    // the records leave empty. Those pages keep their figures exactly; every other page converts
    // as its ground truth.
    struct GroupPassPage { const char* page; int clefsOk, keysOk, restsOk, chordsOk; };
    static const GroupPassPage kGroupPass[] = {
        {"01-scales-treble", 7, 13, 0, 102}, {"03-note-values", 5, 0, 34, 113},
        {"07-guitar", 2, 0, 4, 65},          {"09-string-trio", 11, 18, 8, 174},
        {"10-orchestra-p1", 12, 9, 8, 136},  {"10-orchestra-p2", 12, 18, 0, 63},
        {"13-quintet", 10, 15, 15, 118},
    };
    const GroupPassPage* changed = nullptr;
    for (const auto& g : kGroupPass)
      if (path.filename().string().rfind(g.page, 0) == 0) changed = &g;
    EXPECT_EQ(f.systemsOk, f.systems);
    EXPECT_EQ(f.barsOk, f.bars);
    EXPECT_EQ(f.timesOk, f.times);
    if (changed) {
      EXPECT_EQ(f.clefsOk, changed->clefsOk);
      EXPECT_EQ(f.keysOk, changed->keysOk);
      EXPECT_EQ(f.restsOk, changed->restsOk);
      EXPECT_EQ(f.chordsOk, changed->chordsOk);
    } else {
      EXPECT_EQ(f.clefsOk, f.clefs);
      EXPECT_EQ(f.keysOk, f.keys);
      EXPECT_EQ(f.restsOk, f.rests);
      // Heads under ottava lines and under clefs the page's own model misjudges stay apart.
      EXPECT_GE(f.chordsOk * 10, f.chords * 9);
    }
  }
  EXPECT_GE(pages, 10);
  asmtest::ResetReading();
}

// The same pages finished (their tuplet marks are not in the records): how many bars fill their
// time signature before and after, the triplets the correction restores against those of the
// source, and whether any printed time signature changed.
TEST(IdealReader, FinishedPagesFillTheirBars) {
  int pages = 0;
  finishtest::FillFigures all0, all1;
  for (const auto& path : gt::PageTruthFiles()) {
    if (!CleanPage300(path)) continue;
    SCOPED_TRACE(path.filename().string());
    gt::PageTruth page;
    gt::MusicTruth music;
    ASSERT_NO_FATAL_FAILURE(ReadCleanPage(path, page, music));
    // Values as the ground truth gives them: the note-value pass is left out here.
    g_UseVendrelBeamsFlags = true;
    IdealReader reader(page, music);
    reader.Run();
    g_UseVendrelBeamsFlags = false;
    const int channels = pageChannelCount();
    const finishtest::FillFigures before = finishtest::MeasureFill(channels);
    EXPECT_TRUE(FinishPage());
    const finishtest::FillFigures after = finishtest::MeasureFill(channels);
    for (int c = 1; c < channels; ++c) {
      ChannelCheck check = checkChannel(manuscriptAreaT[c], manuscriptPtrT[c], CurrentScoreVersion);
      EXPECT_TRUE(check.ok()) << "channel " << c;
    }
    int triplets = 0;
    for (const gt::Mark& m : music.marks)
      if (m.kind == "tuplet" && m.details.size() >= 2 && m.details[0] == "start" && m.details[1] == "2/3") ++triplets;
    if (music.pages > 1) triplets = -1;  // the source's triplets are not counted per page
    ++pages;
    std::printf("%-34s filled bars %s -> %s, tuplets %d -> %d (source triplets %d), printed signatures %zu -> %zu%s, revived %d\n",
                path.filename().string().c_str(), Ratio(before.filled, before.bars).c_str(),
                Ratio(after.filled, after.bars).c_str(), before.tuplets, after.tuplets, triplets,
                before.printedSignatures.size(), after.printedSignatures.size(),
                before.printedSignatures == after.printedSignatures ? " unchanged" : " CHANGED",
                g_finishPageReport.revivedSignatures);
    if (before.printedSignatures != after.printedSignatures && !after.printedSignatures.empty())
      std::printf("  signatures now: %d/%d code %d (byte 1 0x%02X) first\n", after.printedSignatures[0][0] >> 3,
                  128 >> (after.printedSignatures[0][1] & 7), after.printedSignatures[0][1] & 7,
                  after.printedSignatures[0][1]);
    // Bars are never lost or merged, and no tuplet of the records is dropped.
    EXPECT_EQ(after.bars, before.bars);
    EXPECT_GE(after.tuplets, before.tuplets);
    EXPECT_GE(after.filled, before.filled);
    all0.bars += before.bars;
    all0.filled += before.filled;
    all1.bars += after.bars;
    all1.filled += after.filled;
  }
  std::printf("all clean pages: filled bars %s -> %s\n", Ratio(all0.filled, all0.bars).c_str(),
              Ratio(all1.filled, all1.bars).c_str());
  EXPECT_GE(pages, 10);
  asmtest::ResetReading();
}

}  // namespace

namespace {

// ---------------------------------------------------------------------------------------------
// Texts made from the ground truth: the page files' text boxes with their texts, on the ideal
// reader's staves, heads and rests. Lyric syllables arrive as the text reader gives them, kind
// 13 and tied to their note after the positions are settled; segno, coda and ending marks as the
// engine names them; every other text as plain text for the classification to decide.

std::u16string Utf16(const std::string& s) {
  std::u16string out;
  for (size_t i = 0; i < s.size();) {
    const unsigned char c = static_cast<unsigned char>(s[i]);
    const int extra = c < 0x80 ? 0 : c < 0xE0 ? 1 : c < 0xF0 ? 2 : 3;
    uint32_t u = extra == 0 ? c : c & (0x3F >> extra);
    for (int k = 1; k <= extra && i + size_t(k) < s.size(); ++k) u = (u << 6) | (static_cast<unsigned char>(s[i + size_t(k)]) & 0x3F);
    i += size_t(extra) + 1;
    if (u >= 0x10000) {
      out.push_back(char16_t(0xD800 + ((u - 0x10000) >> 10)));
      out.push_back(char16_t(0xDC00 + ((u - 0x10000) & 0x3FF)));
    } else {
      out.push_back(char16_t(u));
    }
  }
  return out;
}

struct TextKindFigures {
  const char* kind;
  int texts = 0, tied = 0, written = 0, both = 0;
};

// One text put on the page: its record index, the ground-truth events it may be tied to, the
// first byte of the object it should be written as and the words that object should hold.
struct PlacedText {
  size_t kind = 0;
  int index = 0;
  std::set<int> right;
  uint8_t first = 0;
  std::u16string words;
  int host = -1;
};

const char* const kTextKinds[] = {"LyricText", "ChordName",  "DynamicText", "MetronomeMark",
                                  "TextMark",  "SegnoMark",  "CodaMark",    "VoltaBracket"};

class TextPlacer {
 public:
  TextPlacer(const gt::PageTruth& page, const gt::MusicTruth& music, IdealReader& reader)
      : page_(page), music_(music), reader_(reader) {}

  std::vector<PlacedText> placed;
  std::map<int, int> lyricNote;  // text index -> note id the reader ties it to

  void Add(readfix::Page& records) {
    for (const gt::Symbol& y : page_.symbols) {
      const size_t kind = size_t(std::find(std::begin(kTextKinds), std::end(kTextKinds), y.kind) - std::begin(kTextKinds));
      if (kind == std::size(kTextKinds)) continue;
      const int s = Stave(records, y);
      if (s < 0) continue;
      PlacedText t;
      t.kind = kind;
      std::u16string text = Utf16(y.detail);
      text.erase(0, text.find_first_not_of(u' '));
      bool engine = false;
      if (y.kind == "SegnoMark" || y.kind == "CodaMark" || y.kind == "VoltaBracket") {
        engine = true;
        text = std::u16string(1, kFlowControlMarker) +
               (y.kind == "SegnoMark" ? u"SEGNO" : y.kind == "CodaMark" ? u"CODA" : u"ENDING " + text);
      }
      static const uint8_t kFirst[] = {0x0F, 0x77, 0xAF, 0xBF, 0x07, 0x57, 0x4F, 0x67};
      t.first = kFirst[kind];
      if (y.kind == "TextMark" && text.find(u"D.S.") != std::u16string::npos) t.first = 0x57;
      if (!engine && y.kind != "ChordName") t.words = text.substr(0, text.find(u' '));
      // The events of the anchor: the syllable's or the mark's own, or the head or rest whose
      // left edge lies nearest the text's on its staff; a chord's every head counts.
      const int staff = staffOf(s);
      gt::Rational onset{-1, 1};
      if (y.kind == "LyricText") {
        for (const gt::Syllable& l : music_.syllables)
          if (l.id == y.event) onset = l.onset;
      } else if (y.event) {
        onset = OnsetOf(y.event);
      } else {
        double best = 1e9;
        for (const gt::Symbol& h : page_.symbols)
          if ((h.kind == "NoteHead" || h.kind == "Rest") && h.system == y.system && h.staff == staff &&
              std::abs(h.box.x0 - y.box.x0) < best)
            best = std::abs(h.box.x0 - y.box.x0), onset = OnsetOf(h.event);
      }
      for (const gt::Note& n : music_.notes)
        if (n.staff == staff && n.onset == onset && n.grace.num == 0)
          t.right.insert(n.id);
      for (const gt::Rest& r : music_.rests)
        if (r.staff == staff && r.onset == onset) t.right.insert(r.id);
      const int l = Round(y.box.x0), tp = Round(y.box.y0), r = std::max(l, Round(y.box.x1)), b = Round(y.box.y1);
      if (text.size() < size_t(kText16Units)) {
        if (size_t(records.nTexts16) >= records.texts16.size()) continue;
        text16& x = records.texts16[size_t(records.nTexts16)];
        x = {};
        std::copy(text.begin(), text.end(), x.text);
        x.left = int16_t(l), x.top = int16_t(tp), x.right = int16_t(r), x.bottom = int16_t(b);
        x.anchorY = int16_t(b);
        x.flags = engine ? kTextSkipTitle : 0;
        t.index = records.nTexts16++;
      } else {
        if (size_t(records.nTexts256) >= records.texts256.size()) continue;
        text256& x = records.texts256[size_t(records.nTexts256)];
        x = {};
        std::copy(text.begin(), text.begin() + long(std::min<size_t>(text.size(), kText256Units - 1)), x.text);
        x.left = int16_t(l), x.top = int16_t(tp), x.right = int16_t(r), x.bottom = int16_t(b);
        x.anchorY = int16_t(b);
        t.index = kLongTextIndex + records.nTexts256++;
      }
      if (y.kind == "LyricText" && !t.right.empty()) lyricNote[t.index] = *t.right.begin();
      placed.push_back(t);
    }
  }

  // The text reader's part: lyric syllables of kind 13, each tied to its note.
  void TieLyrics(readfix::Page& records) {
    for (auto [index, id] : lyricNote) {
      if (index >= kLongTextIndex) records.texts256[size_t(index - kLongTextIndex)].kind = kKindLyric;
      else records.texts16[size_t(index)].kind = kKindLyric;
      for (int i = 0; i < records.nNotes; ++i) {
        note& n = records.notes[size_t(i)];
        if (TagOf(n) != id || n.nAppend >= kMaxAppenditures) continue;
        n.appenditures[n.nAppend].type = 19;
        n.appenditures[n.nAppend++].link = int16_t(index);
        break;
      }
    }
  }

  // Which head or rest of a converted system holds each text's mark.
  void Hosts(readfix::Page& g) {
    auto look = [&](const appenditure* a, int n, int id) {
      for (int k = 0; k < n; ++k)
        for (PlacedText& t : placed)
          if (a[k].link == t.index && TextMark(a[k].type)) t.host = id;
    };
    // The pipeline empties the group's counts once it is written; the records stay behind them.
    for (const note& n : g.notes) look(n.appenditures, std::clamp<int>(n.nAppend, 0, kMaxAppenditures), TagOf(n));
    for (const symbol& y : g.symbols) look(y.appenditures, std::clamp<int>(y.nAppend, 0, kMaxAppenditures), y.link);
  }

  std::function<int(int)> staffOf;

 private:
  const gt::PageTruth& page_;
  const gt::MusicTruth& music_;
  IdealReader& reader_;

  // The mark types that tie a text to its head or rest.
  static bool TextMark(int type) {
    return type == 16 || type == 19 || (type >= 22 && type <= 27) || type == 31 || (type >= 208 && type <= 215);
  }
  static int TagOf(const note& n) {
    int32_t t;
    std::memcpy(&t, n.reserved, sizeof t);
    return t;
  }
  gt::Rational OnsetOf(int id) const {
    for (const gt::Note& n : music_.notes)
      if (n.id == id) return n.onset;
    for (const gt::Rest& r : music_.rests)
      if (r.id == id) return r.onset;
    return {-1, 1};
  }
  // The text's stave: its own staff's, or for a text of no staff the system's stave nearest
  // below it (above it for a lyric syllable).
  int Stave(const readfix::Page& records, const gt::Symbol& y) const {
    if (y.staff) return reader_.StaveFor(y.system, y.staff);
    int best = -1;
    for (int i = 0; i < records.nStaves; ++i) {
      const ::stave& s = records.staves[size_t(i)];
      if (s.system != y.system - 1) continue;
      if (y.kind == "LyricText" ? s.bottom < y.box.y0 : (best < 0 && s.bottom > y.box.y1)) best = i;
    }
    return best;
  }
};

TEST(IdealReader, TextsOfTheGroundTruthAreTiedAndWritten) {
  std::vector<TextKindFigures> all;
  for (const char* k : kTextKinds) all.push_back({k});
  int pages = 0;
  for (const auto& path : gt::PageTruthFiles()) {
    if (!CleanPage300(path)) continue;
    SCOPED_TRACE(path.filename().string());
    gt::PageTruth page;
    gt::MusicTruth music;
    ASSERT_NO_FATAL_FAILURE(ReadCleanPage(path, page, music));
    readScan.imageInfo.width = int16_t(page.width);
    for (uint8_t& o : readSession.ReadTextType) o = 1;
    g_UseVendrelBeamsFlags = true;
    IdealReader reader(page, music);
    TextPlacer placer(page, music, reader);
    placer.staffOf = [&](int stave) {
      for (const gt::Stave& s : page.staves)
        if (reader.StaveFor(s.system, s.staff) == stave) return s.staff;
      return 0;
    };
    reader.addTexts = [&](readfix::Page& r) { placer.Add(r); };
    reader.hooks.positioned = [&](readfix::Page& r) { placer.TieLyrics(r); };
    reader.hooks.converted = [&](readfix::Page& g) { placer.Hosts(g); };
    reader.Run();
    g_UseVendrelBeamsFlags = false;
    EXPECT_TRUE(FinishPage());
    // Objects written in the stave channels, each taken by one text at most.
    std::vector<Bytes> objects;
    for (int c = kFirstStaveChannel; c < pageChannelCount(); ++c)
      for (const Bytes& o : asmtest::Objects(c)) objects.push_back(o);
    std::vector<bool> taken(objects.size(), false);
    for (const PlacedText& t : placer.placed) {
      TextKindFigures& f = all[t.kind];
      ++f.texts;
      const bool tied = t.right.count(t.host) > 0;
      bool written = false;
      Bytes words;
      for (char16_t c : t.words) words.push_back(uint8_t(c)), words.push_back(uint8_t(c >> 8));
      for (size_t i = 0; i < objects.size() && !written; ++i) {
        if (taken[i] || objects[i][0] != t.first) continue;
        if (!words.empty() && std::search(objects[i].begin(), objects[i].end(), words.begin(), words.end()) == objects[i].end())
          continue;
        taken[i] = written = true;
      }
      f.tied += tied;
      f.written += written;
      f.both += tied && written;
    }
    ++pages;
  }
  // The share of each kind tied to the right note and written as its object, in per cent, a
  // few points below what the pages give (274/278 lyrics, 29/32 chord symbols, 2/5 metronome
  // marks, 1/1 segno, 1/2 codas, 1/3 endings). The classifiers claim no dynamics and the one
  // staff text, "D.S. al Coda", waits for an engine coda, so those two kinds give none.
  const struct { const char* kind; int both; } kFloor[] = {
      {"LyricText", 95}, {"ChordName", 87}, {"DynamicText", 0}, {"MetronomeMark", 35},
      {"TextMark", 0},   {"SegnoMark", 95}, {"CodaMark", 45},   {"VoltaBracket", 30}};
  for (size_t k = 0; k < all.size(); ++k) {
    const TextKindFigures& f = all[k];
    std::printf("%-14s texts %3d tied %s written %s both %s\n", f.kind, f.texts, Ratio(f.tied, f.texts).c_str(),
                Ratio(f.written, f.texts).c_str(), Ratio(f.both, f.texts).c_str());
    EXPECT_GE(f.both * 100, kFloor[k].both * f.texts) << f.kind;
  }
  EXPECT_GE(pages, 10);
  readScan.imageInfo.width = 0;
  asmtest::ResetReading();
}

}  // namespace
