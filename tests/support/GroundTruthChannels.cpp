/*
 * Converts a rendered test piece, read from its events file and page truth files, into one channel
 * per staff plus channel 0 for the titles. Converter::Run drives the steps, and each relies on
 * tables the earlier ones filled: systems and event places, voice slots, signature timelines, then
 * the items themselves. Items gather in one list per staff, each with a musical time and a system
 * index. Printed signs get their time from the notes printed to their right, which ties the page
 * to the events. Emit sorts the lists and writes them system by system; a failed step leaves its
 * reason in the error string.
 */
#include "support/GroundTruthChannels.h"

#include <algorithm>
#include <cctype>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <fstream>
#include <functional>
#include <map>
#include <set>
#include <sstream>

namespace gtchannels {

namespace {

using groundtruth::MakeRational;
using groundtruth::Rational;

// Times serve as map keys through their num and den, and whole values are recognised by den being
// 1, so results are built through MakeRational and not as raw pairs.
Rational Plus(const Rational& a, const Rational& b) { return MakeRational(a.num * b.den + b.num * a.den, a.den * b.den); }
Rational Sub(const Rational& a, const Rational& b) { return MakeRational(a.num * b.den - b.num * a.den, a.den * b.den); }
Rational Mul(const Rational& a, const Rational& b) { return MakeRational(a.num * b.num, a.den * b.den); }
// `b` must not be zero: callers test a tuplet factor for being positive before they divide by it.
Rational Div(const Rational& a, const Rational& b) { return MakeRational(a.num * b.den, a.den * b.num); }
Rational Int(int64_t v) { return MakeRational(v, 1); }
bool Less(const Rational& a, const Rational& b) { return a < b; }
// 128ths of a whole note, rounded to the nearest.
int In128ths(const Rational& r) { return int(std::lround(r.value() * 128.0)); }

// Decodes UTF-8 by the lead byte: C3 A9 gives (3 << 6) | 0x29 = 0xE9. A lead byte with too few
// bytes left falls through to the shorter forms and at the end stands as a unit of its own, so the
// loop moves on by at least one byte and does not read past the end.
std::u16string Utf16(const std::string& s) {
  std::u16string out;
  for (size_t i = 0; i < s.size();) {
    const unsigned char c = static_cast<unsigned char>(s[i]);
    uint32_t cp = c;
    size_t n = 1;
    if (c >= 0xF0 && i + 3 < s.size() + 0) {
      cp = ((c & 0x07u) << 18) | ((s[i + 1] & 0x3Fu) << 12) | ((s[i + 2] & 0x3Fu) << 6) | (s[i + 3] & 0x3Fu);
      n = 4;
    } else if (c >= 0xE0 && i + 2 < s.size()) {
      cp = ((c & 0x0Fu) << 12) | ((s[i + 1] & 0x3Fu) << 6) | (s[i + 2] & 0x3Fu);
      n = 3;
    } else if (c >= 0xC0 && i + 1 < s.size()) {
      cp = ((c & 0x1Fu) << 6) | (s[i + 1] & 0x3Fu);
      n = 2;
    }
    // Code points from 0x10000 on need two UTF-16 units. U+1D11E less 0x10000 is 0xD11E; its upper
    // bits 0x34 give D834 and its low ten bits 0x11E give DD1E.
    if (cp >= 0x10000) {
      cp -= 0x10000;
      out.push_back(char16_t(0xD800 + (cp >> 10)));
      out.push_back(char16_t(0xDC00 + (cp & 0x3FF)));
    } else {
      out.push_back(char16_t(cp));
    }
    i += n;
  }
  return out;
}

bool ContainsNoCase(const std::string& text, const std::string& word) {
  auto lower = [](std::string s) {
    for (char& c : s) c = char(std::tolower(static_cast<unsigned char>(c)));
    return s;
  };
  return lower(text).find(lower(word)) != std::string::npos;
}

// ---- the LilyPond source: titles and instrument names ----

struct SourceTexts {
  std::vector<std::pair<int, std::u16string>> titles;  // subtype, text
  std::vector<std::u16string> staffNames;               // per staff context, in source order
};

// Gives an empty string both when no pair of quotes follows and when the quoted text is empty;
// callers do not tell the two apart. The search has no end limit, so `from` must be just before
// the wanted value.
std::string QuotedAfter(const std::string& text, size_t from) {
  const size_t q1 = text.find('"', from);
  if (q1 == std::string::npos) return {};
  const size_t q2 = text.find('"', q1 + 1);
  if (q2 == std::string::npos) return {};
  return text.substr(q1 + 1, q2 - q1 - 1);
}

// Where `instrumentName` (not shortInstrumentName) is set in text[from, to), or npos.
size_t FindInstrumentName(const std::string& text, size_t from, size_t to) {
  size_t at = from;
  while ((at = text.find("instrumentName", at)) != std::string::npos && at < to) {
    if (at == 0 || !std::isalpha(static_cast<unsigned char>(text[at - 1]))) return at;
    at += 1;
  }
  return std::string::npos;
}

// A source that cannot be opened is no failure: the result stays empty, and Emit then writes no
// titles and leaves the instrument names empty.
SourceTexts ReadSource(const std::filesystem::path& ly) {
  SourceTexts out;
  std::ifstream in(ly, std::ios::binary);
  if (!in) return out;
  std::stringstream ss;
  ss << in.rdbuf();
  const std::string text = ss.str();

  const size_t header = text.find("\\header");
  if (header != std::string::npos) {
    // The fields are looked for only up to the first closing brace after the header; without one,
    // npos lets the search run to the end of the text.
    const size_t close = text.find('}', header);
    const std::pair<const char*, int> fields[] = {{"title", chanfix::kTitle},
                                                  {"subtitle", chanfix::kSubtitle},
                                                  {"composer", chanfix::kComposer},
                                                  {"poet", chanfix::kLyricist},
                                                  {"copyright", chanfix::kCopyright}};
    for (const auto& [name, subtype] : fields) {
      size_t at = header;
      while ((at = text.find(name, at)) != std::string::npos && at < close) {
        // Looking for "title" also hits the tail of "subtitle", where the letter before the match
        // rules it out. Reading text[at - 1] stays in range because the backslash of the header
        // stands before any match.
        const bool wordStart = !std::isalpha(static_cast<unsigned char>(text[at - 1]));
        const size_t eq = text.find_first_not_of(" \t", at + std::strlen(name));
        if (wordStart && eq != std::string::npos && text[eq] == '=') {
          out.titles.emplace_back(subtype, Utf16(QuotedAfter(text, eq)));
          break;
        }
        at += 1;
      }
    }
  }

  // Staff contexts in order; a staff without a name of its own takes that of the last named
  // staff group (a piano staff names both of its staves).
  static const char* const kStaffKinds[] = {"Staff", "DrumStaff", "TabStaff", "RhythmicStaff"};
  static const char* const kGroupKinds[] = {"PianoStaff", "GrandStaff", "ChoirStaff", "StaffGroup"};
  std::u16string groupName;
  size_t at = 0;
  while ((at = text.find("\\new ", at)) != std::string::npos) {
    size_t nameStart = at + 5;
    size_t nameEnd = nameStart;
    while (nameEnd < text.size() && std::isalpha(static_cast<unsigned char>(text[nameEnd]))) ++nameEnd;
    const std::string kind = text.substr(nameStart, nameEnd - nameStart);
    size_t next = text.find("\\new ", nameEnd);
    if (next == std::string::npos) next = text.size();
    // The search stops at the next context, so a name set inside a group's first staff is not
    // taken for the group's. A piano staff named "Piano" with two unnamed staves gives "Piano"
    // twice.
    const size_t nameAt = FindInstrumentName(text, nameEnd, next);
    const std::u16string own = nameAt == std::string::npos ? u"" : Utf16(QuotedAfter(text, nameAt));
    if (std::find(std::begin(kGroupKinds), std::end(kGroupKinds), kind) != std::end(kGroupKinds)) {
      if (!own.empty()) groupName = own;
    } else if (std::find(std::begin(kStaffKinds), std::end(kStaffKinds), kind) != std::end(kStaffKinds)) {
      out.staffNames.push_back(own.empty() ? groupName : own);
    }
    at = nameEnd;
  }
  return out;
}

// ---- clefs ----

// The note (as a diatonic index, octave x 7 + letter) of line byte 0 under clef codes 0..7.
constexpr int kClefPosition0[8] = {2 * 7 + 6, 2 * 7 + 4, 2 * 7 + 2, 2 * 7 + 0,
                                   1 * 7 + 5, 1 * 7 + 3, 1 * 7 + 1, 0 * 7 + 6};
// Octaves the clef's octave code moves the sound: 1 down, 2 up, 3 two down, 4 two up.
int SoundingOctaves(int shift) {
  switch (shift) {
    case 1: return -1;
    case 2: return 1;
    case 3: return -2;
    case 4: return 2;
    default: return 0;
  }
}

// The defaults are what ClefAt reports for a time before the staff's first clef: treble, sounding
// as written.
struct ClefState {
  int code = chanfix::kTreble;
  int shift = chanfix::kNoShift;
};

// ---- accidentals ----

int AccidentalCode(const Rational& alter) {
  // Other alterations, such as 1/2, give -1. Emit turns that into no accidental when the sign was
  // merely printed, but fails the piece when the note needs the sign to sound right.
  if (alter == Int(0)) return chanfix::kNatural;
  if (alter == Int(1)) return chanfix::kSharp;
  if (alter == Int(-1)) return chanfix::kFlat;
  if (alter == Int(2)) return chanfix::kDoubleSharp;
  if (alter == Int(-2)) return chanfix::kDoubleFlat;
  return -1;
}
int AccidentalAlter(int code) {
  switch (code) {
    case chanfix::kNatural: return 0;
    case chanfix::kSharp:
    case chanfix::kSharp2: return 1;
    case chanfix::kFlat:
    case chanfix::kFlat2: return -1;
    case chanfix::kDoubleSharp: return 2;
    case chanfix::kDoubleFlat: return -2;
    default: return 0;
  }
}
// The alteration a key signature gives a letter (0 C .. 6 B).
int KeyAlter(int key, int letter) {
  // Letters in the order signatures add them. Key 2 takes the first two sharps, 3 and 0 (F and C),
  // and gives them 1; key -3 takes 6, 2 and 5 (B, E and A) and gives them -1.
  static const int kSharpOrder[7] = {3, 0, 4, 1, 5, 2, 6};
  static const int kFlatOrder[7] = {6, 2, 5, 1, 4, 0, 3};
  for (int i = 0; i < std::abs(key) && i < 7; ++i) {
    if ((key > 0 ? kSharpOrder[i] : kFlatOrder[i]) == letter) return key > 0 ? 1 : -1;
  }
  return 0;
}

// ---- the items of one staff channel ----

enum ItemKind {
  kItemBarline,
  kItemClef,
  kItemKey,
  kItemTime,
  kItemEnding,
  kItemMiscText,   // subtype `a`, text
  kItemChord,
  kItemRest,
  kItemMultiRest,
  kItemGroupBytes, // a prepared group
  kItemHairpin,
};

// One thing to be written into a staff's channel. Emit orders items by t, then cls; printed signs
// then go by x and seq, voice items by grace, voice, sub and seq. Fields outside the item's class
// keep their defaults and play no part in the order.
struct Item {
  Rational t;          // when it stands in the music
  int cls = 0;         // 0: printed at a place in the bar; 1: belongs to a voice's chord or rest
  Rational grace;      // grace time of the chord or rest (cls 1)
  int voice = 0;       // voice slot (cls 1)
  int sub = 0;         // 0 groups, 1 the chord or rest, 2 its texts (cls 1)
  double x = 0;        // page position (cls 0)
  int seq = 0;         // order of making, for ties
  ItemKind kind = kItemBarline;
  // Meaning depends on kind: `a` is the bar line kind, clef code, key, numerator, bar count, text
  // subtype or hairpin direction; `b` is the clef's octave code, the denominator or the lyric
  // line. `c` is the index of the system, by which Emit picks its items.
  int a = 0, b = 0, c = 0;
  std::u16string text;
  chanfix::Bytes bytes;
  // Borrowed from the piece's music, as is `rest`; the notes and rests there must not move while
  // items are in use.
  std::vector<const groundtruth::Note*> notes;  // a chord, lowest first
  const groundtruth::Rest* rest = nullptr;
  // chord and rest marks
  int mark = chanfix::kNoMark;
  // Bits, so several can be combined, whereas `mark` holds a single value and a later mark
  // replaces an earlier one.
  int articulations = 0;
  int restFermata = 0;
  int cross = 0;       // cross-stave code of a chord
};

// One line of music on one page. `start` is the earliest onset printed in it and means something
// only once hasEvents is set; `end` is the next system's start, or the end of the piece for the
// last. The stave and bar line pointers borrow from Converter::pages.
struct System {
  int page = 0;
  int system = 0;
  Rational start;
  Rational end;
  bool hasEvents = false;
  std::map<int, const groundtruth::Stave*> staves;         // staff -> stave
  std::map<int, std::vector<const groundtruth::Barline*>> bars;  // staff -> barlines by x
  std::vector<std::pair<double, Rational>> eventX;          // (x, onset) of the notes and rests
  std::vector<Rational> suffixMin;                          // min onset from index i on
};

// Added to the page position of a sign over the stave (segno, coda) so that it follows the bar
// line and signatures printed at its time: a jump to it must not land before that bar line.
constexpr double kAfterSigns = 1e6;

// Where an event is first printed. A system of -1 means no symbol was found; PlaceSystems later
// fills in the system by time, but x then keeps its huge starting value.
struct EventPlace {
  int system = -1;   // index into the systems
  double x = 1e18;
};

// The working state of a single conversion. Systems and items point into `pages` and `out.music`,
// so both are filled in ReadFiles and must not be resized afterwards.
struct Converter {
  Converter(const std::filesystem::path& f, Piece& o, std::string& e) : folder(f), out(o), error(e) {}
  const std::filesystem::path folder;
  Piece& out;
  std::string& error;
  std::vector<groundtruth::PageTruth> pages;
  std::vector<System> systems;
  std::vector<EventPlace> place;  // by event id
  // Multi-bar rest id -> the (system, x) of each printed symbol, when it is printed bar by bar.
  std::map<int, std::vector<std::pair<int, double>>> restSymbols;
  std::map<int, int> drumPosition;  // note id -> printed staff position
  std::map<int, int> tabPosition;   // note id -> printed tablature line position
  std::map<int, Rational> printedAlter;  // note id -> printed accidental
  std::map<int, const groundtruth::Note*> noteById;
  std::map<int, const groundtruth::Rest*> restById;
  std::map<int, int> voiceSlot;   // events voice number -> slot 0..3 of its home staff
  std::map<int, int> voiceHome;   // events voice number -> staff it started on
  Rational pieceEnd;
  int staffCount = 0;
  std::vector<std::vector<Item>> items;  // per channel: all its items
  int seq = 0;
  // clef, key, time signature timelines
  struct Timed {
    Rational t;
    double x = 0;
    int a = 0, b = 0;
  };
  std::vector<std::vector<Timed>> clefs;  // per staff: code, shift
  std::vector<std::vector<Timed>> keys;   // per staff: key
  std::vector<Timed> times;               // numerator, denominator
  // A bracket covers the times from `from` up to but not including `to`, and while it does its
  // shift replaces the clef's own in ClefAt.
  struct Ottava {
    int staff;
    Rational from, to;
    int shift;
  };
  std::vector<Ottava> ottavas;

  // Returns false so that a step can end with `return Fail(...)`. `why` may be `error` itself, as
  // in ReadFiles: the new text is complete before it is assigned. The piece's name must be set
  // first.
  bool Fail(const std::string& why) {
    error = out.name + ": " + why;
    return false;
  }

  int SystemIndex(int page, int system) const {
    for (size_t i = 0; i < systems.size(); ++i)
      if (systems[i].page == page && systems[i].system == system) return int(i);
    return -1;
  }

  // The onset of the first note or rest of the system printed right of x, or the system's end.
  Rational TimeRightOf(int sys, double x) const {
    // The comparison is strict, so an event exactly at x does not count as right of it. The lookup
    // takes the smallest onset from there on, not the nearest symbol's, because symbols close
    // together need not be printed in time order.
    const System& s = systems[size_t(sys)];
    auto it = std::upper_bound(s.eventX.begin(), s.eventX.end(), x,
                               [](double v, const std::pair<double, Rational>& e) { return v < e.first; });
    const size_t i = size_t(it - s.eventX.begin());
    return i < s.suffixMin.size() ? s.suffixMin[i] : s.end;
  }

  // The last system that starts at or before t, or system 0 for a time before them all. It relies
  // on the rising starts that PlaceSystems checks.
  int SystemOfTime(const Rational& t) const {
    int found = 0;
    for (size_t i = 0; i < systems.size(); ++i)
      if (!Less(t, systems[i].start)) found = int(i);
    return found;
  }

  // The reference points into the staff's vector and is good only until the next Add on that
  // staff, so callers fill in the remaining fields at once.
  Item& Add(int staff, ItemKind kind, const Rational& t, int cls, double x, int sys) {
    Item it;
    it.t = t;
    it.cls = cls;
    it.x = x;
    it.kind = kind;
    it.seq = seq++;
    it.c = sys;  // the system the item belongs to; `c` is free for it in every kind but the chord
    items[size_t(staff)].push_back(it);
    return items[size_t(staff)].back();
  }

  // Relies on the timeline being sorted: the last clef at or before t wins, and of two at the same
  // time the one printed further right. An ottava bracket then overrides the octave code but not
  // the clef.
  ClefState ClefAt(int staff, const Rational& t) const {
    ClefState st;
    for (const Timed& c : clefs[size_t(staff)]) {
      if (Less(t, c.t)) break;
      st.code = c.a;
      st.shift = c.b;
    }
    for (const Ottava& o : ottavas) {
      if (o.staff == staff && !Less(t, o.from) && Less(t, o.to)) st.shift = o.shift;
    }
    return st;
  }

  int KeyAt(int staff, const Rational& t) const {
    int key = 0;
    for (const Timed& k : keys[size_t(staff)]) {
      if (Less(t, k.t)) break;
      key = k.a;
    }
    return key;
  }

  // A whole note until the first time signature, then the signature read as a fraction: under 3/4
  // a bar lasts 3/4.
  Rational BarLengthAt(const Rational& t) const {
    Rational len = Int(1);
    for (const Timed& ts : times) {
      if (Less(t, ts.t)) break;
      len = MakeRational(ts.a, ts.b);
    }
    return len;
  }

  bool Run();
  bool ReadFiles();
  bool PlaceSystems();
  void AssignVoices();
  bool ReadSignatures();
  bool MakeVoiceItems();
  bool MakeMarks();
  void MakeBarlinesAndSigns();
  bool Emit();
  int ClefCodeOf(const groundtruth::Symbol& sym, const groundtruth::Stave& stave, int page, int& shift) const;
};

bool Converter::ReadFiles() {
  out.name = folder.filename().string();
  if (!groundtruth::ReadMusicTruth(groundtruth::EventsFile(folder), out.music, error)) return Fail(error);
  out.pages = out.music.pages;
  for (int p = 1; p <= out.music.pages; ++p) {
    const auto file = folder / (out.name + "-p" + std::to_string(p) + "-300-clean.txt");
    groundtruth::PageTruth page;
    if (!groundtruth::ReadPageTruth(file, page, error)) return Fail(error);
    pages.push_back(std::move(page));
  }
  staffCount = int(out.music.staves.size());
  // One slot more than there are staves is needed, since channel 0 carries the titles.
  if (staffCount < 1 || staffCount + 1 > chanfix::kPageTableSlots) return Fail("staff count out of range");
  for (size_t i = 0; i < out.music.staves.size(); ++i) {
    // Staff numbers index the per-staff tables and the channels directly, so a gap or a different
    // order would put music on the wrong staff.
    if (out.music.staves[i].number != int(i) + 1) return Fail("staves are not numbered 1..n");
  }
  for (const auto& n : out.music.notes) noteById[n.id] = &n;
  for (const auto& r : out.music.rests) restById[r.id] = &r;
  for (const auto& v : out.music.voices) voiceHome[v.number] = v.staff;
  // Event ids count from 1 and index this table directly; entry 0 stays unused. The staff tables
  // below are laid out the same way.
  place.assign(size_t(out.music.eventCount) + 1, EventPlace{});
  items.assign(size_t(staffCount) + 1, {});
  clefs.assign(size_t(staffCount) + 1, {});
  keys.assign(size_t(staffCount) + 1, {});
  return true;
}

// Joins the printed page to the events. Systems are listed in page order, symbols give each event
// its place, the places give each system its start and end, and events without a symbol are placed
// last because that needs the finished starts.
bool Converter::PlaceSystems() {
  for (size_t p = 0; p < pages.size(); ++p) {
    const auto& page = pages[p];
    for (int s = 1; s <= page.SystemCount(); ++s) {
      System sys;
      sys.page = int(p) + 1;
      sys.system = s;
      systems.push_back(sys);
    }
    for (const auto& st : page.staves) {
      const int i = SystemIndex(int(p) + 1, st.system);
      if (i < 0) return Fail("stave of an unknown system");
      systems[size_t(i)].staves[st.staff] = &st;
    }
    for (const auto& bar : page.bars) {
      if (bar.kind != "BarLine") continue;
      const int i = SystemIndex(int(p) + 1, bar.system);
      if (i < 0) return Fail("barline of an unknown system");
      systems[size_t(i)].bars[bar.staff].push_back(&bar);
    }
    for (const auto& sym : page.symbols) {
      // Symbols that carry no event of the music, such as those with event 0, have no place to
      // give.
      if (sym.event <= 0 || sym.event > out.music.eventCount) continue;
      if (sym.kind != "NoteHead" && sym.kind != "TabNoteHead" && sym.kind != "Rest" && sym.kind != "MultiMeasureRest")
        continue;
      const int i = SystemIndex(int(p) + 1, sym.system);
      if (i < 0) return Fail("symbol of an unknown system");
      if (sym.kind == "MultiMeasureRest") restSymbols[sym.event].emplace_back(i, sym.box.x0);
      EventPlace& e = place[size_t(sym.event)];
      // The first system in which the event is printed keeps it, with the leftmost symbol there; a
      // rest that goes on into later systems stays placed where it begins.
      if (e.system < 0 || (e.system == i && sym.box.x0 < e.x)) {
        e.system = i;
        e.x = sym.box.x0;
      }
      if (sym.kind == "NoteHead" || sym.kind == "TabNoteHead") {
        int pos = 0;
        try {
          pos = std::stoi(sym.detail);
        } catch (...) {
          return Fail("notehead without a staff position");
        }
        (sym.kind == "NoteHead" ? drumPosition : tabPosition)[sym.event] = pos;
      }
    }
    for (const auto& sym : page.symbols) {
      if (sym.kind != "Accidental" || sym.event <= 0) continue;
      Rational alter;
      if (groundtruth::ParseRational(sym.detail, alter)) printedAlter[sym.event] = alter;
    }
  }
  // Left to right order matters later: a volta checks whether it reaches the last bar line, and a
  // jump text takes the first one to its right.
  for (auto& b : systems)
    for (auto& [staff, list] : b.bars)
      std::sort(list.begin(), list.end(), [](auto* l, auto* r) { return l->box.x0 < r->box.x0; });

  // System starts: the earliest onset printed in each.
  auto consider = [&](const groundtruth::VoiceEvent& e, const Rational& length) {
    // The end of the piece is updated before the place is checked, so an event with no printed
    // symbol still counts towards it, though not towards any system's start.
    const Rational end = Plus(e.onset, length);
    if (Less(pieceEnd, end)) pieceEnd = end;
    const EventPlace& pl = place[size_t(e.id)];
    if (pl.system < 0) return;
    System& s = systems[size_t(pl.system)];
    if (!s.hasEvents || Less(e.onset, s.start)) s.start = e.onset;
    s.hasEvents = true;
    s.eventX.emplace_back(pl.x, e.onset);
  };
  for (const auto& n : out.music.notes) consider(n, n.duration.length);
  for (const auto& r : out.music.rests) {
    consider(r, r.duration.length);
    // A multi-bar rest printed bar by bar stands at each bar's time, so that the bar lines
    // between its symbols close the bars they end.
    auto syms = restSymbols.find(r.id);
    if (!r.multiBar || syms == restSymbols.end() || syms->second.size() < 2) continue;
    std::sort(syms->second.begin(), syms->second.end());
    // A rest lasting 4 with four symbols gives bars of 1, so the symbols after the first stand at
    // onset + 1, + 2 and + 3. The first is already entered by `consider`, hence the loop from 1.
    const Rational bar = Div(r.duration.length, Int(int64_t(syms->second.size())));
    for (size_t k = 1; k < syms->second.size(); ++k)
      systems[size_t(syms->second[k].first)].eventX.emplace_back(syms->second[k].second,
                                                                  Plus(r.onset, Mul(bar, Int(int64_t(k)))));
  }
  for (size_t i = 0; i < systems.size(); ++i) {
    // Starts must exist and rise strictly: each system ends where the next begins, and
    // SystemOfTime picks a system by its start alone.
    if (!systems[i].hasEvents) return Fail("a system without notes or rests");
    if (i > 0 && !Less(systems[i - 1].start, systems[i].start)) return Fail("systems out of time order");
  }
  for (size_t i = 0; i < systems.size(); ++i) {
    System& s = systems[i];
    s.end = i + 1 < systems.size() ? systems[i + 1].start : pieceEnd;
    std::sort(s.eventX.begin(), s.eventX.end(), [](const auto& a, const auto& b) { return a.first < b.first; });
    s.suffixMin.assign(s.eventX.size(), s.end);
    // Runs from the right so that each entry builds on the one after it. Onsets 0, 1/2, 1/4 from
    // left to right in a system ending at 1 give 0, 1/4, 1/4: a sign just left of the 1/2 is dated
    // 1/4.
    for (size_t k = s.eventX.size(); k-- > 0;) {
      const Rational next = k + 1 < s.eventX.size() ? s.suffixMin[k + 1] : s.end;
      s.suffixMin[k] = Less(s.eventX[k].second, next) ? s.eventX[k].second : next;
    }
  }
  // Events without a printed symbol (tablature rests and tied-over notes) go by their time.
  auto placeByTime = [&](const groundtruth::VoiceEvent& e) {
    if (place[size_t(e.id)].system < 0) place[size_t(e.id)].system = SystemOfTime(e.onset);
  };
  for (const auto& n : out.music.notes) placeByTime(n);
  for (const auto& r : out.music.rests) placeByTime(r);
  return true;
}

// Each voice of the events gets a slot 0..3 of the staff it started on: the slot its name asks
// for ("1".."4") when free, else the first slot none of whose voices sounds at the same time.
void Converter::AssignVoices() {
  // Grace notes are left out of the spans, so a voice's grace notes alone do not keep another
  // voice from its slot.
  std::map<int, std::vector<std::pair<Rational, Rational>>> spans;  // voice -> [start, end)
  for (const auto& n : out.music.notes)
    if (n.grace == Int(0)) spans[n.voice].emplace_back(n.onset, Plus(n.onset, n.duration.length));
  for (const auto& r : out.music.rests) spans[r.voice].emplace_back(r.onset, Plus(r.onset, r.duration.length));
  // The spans are half open: a voice ending at 1 and another beginning at 1 do not overlap and may
  // share a slot.
  auto overlaps = [&](int a, int b) {
    for (const auto& x : spans[a])
      for (const auto& y : spans[b])
        if (Less(x.first, y.second) && Less(y.first, x.second)) return true;
    return false;
  };
  std::map<std::pair<int, int>, std::vector<int>> taken;  // (staff, slot) -> voices
  for (const auto& v : out.music.voices) {
    int preferred = -1;
    if (v.id.size() == 1 && v.id[0] >= '1' && v.id[0] <= '4') preferred = v.id[0] - '1';
    auto freeSlot = [&](int slot) {
      for (int other : taken[{v.staff, slot}])
        if (overlaps(v.number, other)) return false;
      return true;
    };
    int slot = -1;
    if (preferred >= 0 && freeSlot(preferred)) slot = preferred;
    for (int s = 0; s < 4 && slot < 0; ++s)
      if (freeSlot(s)) slot = s;
    // When all four slots are sounding, the voice shares slot 3 instead of failing the piece.
    if (slot < 0) slot = 3;
    taken[{v.staff, slot}].push_back(v.number);
    voiceSlot[v.number] = slot;
  }
}

// Takes the kind of clef from the start of the glyph name and the exact code from the stave line
// it stands on. `page` is an index from 0 here, unlike the page numbers given to SystemIndex.
// `shift` is set on every path.
int Converter::ClefCodeOf(const groundtruth::Symbol& sym, const groundtruth::Stave& stave, int page,
                          int& shift) const {
  shift = chanfix::kNoShift;
  const std::string& g = sym.detail;
  if (g.rfind("clefs.percussion", 0) == 0) return chanfix::kPercussion;
  if (g.rfind("clefs.tab", 0) == 0) return chanfix::kTabClef;
  // The tests below need the line numbers of a five-line stave; on fewer lines the clef is read as
  // plain treble. Percussion and tablature clefs have already returned, as their code does not
  // depend on a line.
  if (stave.lines.size() < 5) return chanfix::kTreble;
  const int line = groundtruth::ClefLine(stave, sym);
  const double centre = (sym.box.y0 + sym.box.y1) / 2;
  int code = chanfix::kTreble;
  if (g.rfind("clefs.G", 0) == 0) {
    code = line == 1 ? chanfix::kFrenchViolin : chanfix::kTreble;
  } else if (g.rfind("clefs.F", 0) == 0) {
    code = line <= 3 ? chanfix::kBaritone : chanfix::kBass;  // the sub-bass clef is read as a bass clef
  } else if (g.rfind("clefs.C", 0) == 0) {
    static const int kByLine[6] = {chanfix::kSoprano, chanfix::kSoprano, chanfix::kMezzoSoprano,
                                   chanfix::kAlto,    chanfix::kTenor,   chanfix::kBaritone};
    // A C clef on the top line sounds as the F clef on the middle line.
    code = kByLine[std::clamp(line, 0, 5)];
  }
  // An octave mark printed over or under the clef.
  for (const auto& m : pages[size_t(page)].symbols) {
    if (m.kind != "ClefModifier" || m.system != sym.system || m.staff != sym.staff) continue;
    const double mx = (m.box.x0 + m.box.x1) / 2;
    // The mark belongs to this clef when its centre lies within the clef's width, give or take 2.
    // Page positions grow downwards, so a smaller y means it stands above.
    if (mx < sym.box.x0 - 2 || mx > sym.box.x1 + 2) continue;
    const bool above = (m.box.y0 + m.box.y1) / 2 < centre;
    const bool fifteen = m.detail.find("15") != std::string::npos;
    shift = above ? (fifteen ? chanfix::kTwoOctavesUp : chanfix::kOctaveUp)
                  : (fifteen ? chanfix::kTwoOctavesDown : chanfix::kOctaveDown);
  }
  return code;
}

// Dates the printed clefs, keys, time signatures and ottava brackets, and keeps each clef, key and
// time twice: on a timeline that ClefAt, KeyAt and BarLengthAt search, and as an item to be
// written. The timelines are sorted before the brackets are turned into clefs, because that step
// looks up the clef in force.
bool Converter::ReadSignatures() {
  for (size_t p = 0; p < pages.size(); ++p) {
    const auto& page = pages[p];
    // key symbols gathered by (system, staff, time): a new signature, or a cancellation alone
    std::map<std::tuple<int, int, int64_t, int64_t>, std::pair<int, bool>> keyAt;  // -> key, has signature
    std::map<std::tuple<int, int, int64_t, int64_t>, double> keyX;
    for (const auto& sym : page.symbols) {
      const int sys = SystemIndex(int(p) + 1, sym.system);
      if (sys < 0) continue;
      const System& s = systems[size_t(sys)];
      const bool clef = sym.kind == "Clef", key = sym.kind == "KeySignature", cancel = sym.kind == "KeyCancellation",
                 time = sym.kind == "TimeSignature", ottava = sym.kind == "OttavaBracket";
      if (!clef && !key && !cancel && !time && !ottava) continue;
      const Rational t = TimeRightOf(sys, sym.box.x1);
      // Handled before the end-of-system test below, since that test dates a sign by its right
      // edge and a bracket may well run to the end of the line.
      if (ottava) {
        ottavas.push_back({sym.staff, TimeRightOf(sys, sym.box.x0), TimeRightOf(sys, sym.box.x1), chanfix::kOctaveUp});
        continue;
      }
      // With no note to its right the sign is dated at the system's end; it enters neither the
      // timelines nor the items.
      if (t == s.end) continue;  // a warning at the end of the line
      if (sym.staff < 1 || sym.staff > staffCount) continue;
      if (clef) {
        auto st = s.staves.find(sym.staff);
        if (st == s.staves.end()) return Fail("clef on a missing stave");
        int shift = 0;
        const int code = ClefCodeOf(sym, *st->second, int(p), shift);
        clefs[size_t(sym.staff)].push_back({t, sym.box.x0, code, shift});
        Item& it = Add(sym.staff, kItemClef, t, 0, sym.box.x0, sys);
        it.a = code;
        it.b = shift;
      } else if (key || cancel) {
        int count = 0;
        int sign = 0;
        std::stringstream ss(sym.detail);
        std::string part;
        while (std::getline(ss, part, ',')) {
          Rational r;
          if (!groundtruth::ParseRational(part, r)) return Fail("bad key signature detail");
          ++count;
          // The detail lists one alteration for each sign, so the key is their count with the sign
          // of the last: "-1,-1,-1" gives -3.
          sign = r.num < 0 ? -1 : 1;
        }
        const auto k = std::make_tuple(sys, sym.staff, t.num, t.den);
        // A new entry starts as key 0 without a signature, which is just what a cancellation alone
        // means. When both are printed at one time, the signature decides in whichever order they
        // come.
        auto& entry = keyAt[k];
        if (key) entry = {count * sign, true};
        if (!keyX.count(k) || sym.box.x0 < keyX[k]) keyX[k] = sym.box.x0;
      } else {
        int num = 0, den = 0;
        if (std::sscanf(sym.detail.c_str(), "%d/%d", &num, &den) != 2) return Fail("bad time signature detail");
        Item& it = Add(sym.staff, kItemTime, t, 0, sym.box.x0, sys);
        it.a = num;
        it.b = den;
        // The sign is printed on each staff and needs an item on each, but the timeline is shared
        // by all staves and takes only one entry for a time.
        if (std::none_of(times.begin(), times.end(), [&](const Timed& x) { return x.t == t; }))
          times.push_back({t, sym.box.x0, num, den});
      }
    }
    for (const auto& [k, entry] : keyAt) {
      const auto [sys, staff, tn, td] = k;
      const Rational t = MakeRational(tn, td);
      const int value = entry.second ? entry.first : 0;
      keys[size_t(staff)].push_back({t, keyX[k], value, 0});
      Item& it = Add(staff, kItemKey, t, 0, keyX[k], sys);
      it.a = value;
    }
  }
  // The lookups go on past entries of equal time, so ordering those by x makes the rightmost sign
  // the one in force.
  auto byTime = [](const Timed& a, const Timed& b) { return Less(a.t, b.t) || (a.t == b.t && a.x < b.x); };
  for (auto& c : clefs) std::stable_sort(c.begin(), c.end(), byTime);
  for (auto& k : keys) std::stable_sort(k.begin(), k.end(), byTime);
  std::stable_sort(times.begin(), times.end(), byTime);
  // The octave-up clef over an ottava bracket and the clef in force after it.
  for (const Ottava& o : ottavas) {
    if (o.staff < 1 || o.staff > staffCount) return Fail("ottava on no staff");
    const ClefState before = ClefAt(o.staff, o.from);
    // The large x puts this clef after the other signs of its time, even those moved by
    // kAfterSigns, so it stands directly before the notes. ClefAt already counts the bracket,
    // which is why only the code is taken from `before`.
    Item& on = Add(o.staff, kItemClef, o.from, 0, 1e9, SystemOfTime(o.from));
    on.a = before.code;
    on.b = o.shift;
    Ottava off = o;
    // Searches the clefs directly and not through ClefAt, which would mix in the octave of another
    // bracket beginning where this one ends.
    const ClefState base = [&] {
      ClefState st;
      for (const Timed& c : clefs[size_t(o.staff)]) {
        if (Less(o.to, c.t)) break;
        st.code = c.a;
        st.shift = c.b;
      }
      return st;
    }();
    // The far negative x puts the return ahead of the other signs of its time, so a bar line, a
    // new clef or the next bracket's clef follows it.
    Item& back = Add(o.staff, kItemClef, off.to, 0, -1e9, SystemOfTime(off.to));
    back.a = base.code;
    back.b = base.shift;
  }
  return true;
}

// Makes one item for each chord, rest or printed multi-bar rest symbol, on the channel of the
// staff its voice started on. It needs the voice slots and, for the length of a bar, the time
// signatures. A note of the same voice, onset and grace time joins the same chord.
bool Converter::MakeVoiceItems() {
  // chords: notes of one staff, voice, onset and grace time
  std::map<std::tuple<int, int64_t, int64_t, int64_t, int64_t>, std::vector<const groundtruth::Note*>> chords;
  for (const auto& n : out.music.notes)
    chords[{n.voice, n.onset.num, n.onset.den, n.grace.num, n.grace.den}].push_back(&n);
  for (auto& [key, list] : chords) {
    const groundtruth::Note* first = list.front();
    const int home = voiceHome.count(first->voice) ? voiceHome[first->voice] : first->staff;
    if (home < 1 || home > staffCount) return Fail("note of a voice on no staff");
    Item& it = Add(home, kItemChord, first->onset, 1, 0, place[size_t(first->id)].system);
    it.grace = first->grace;
    it.voice = voiceSlot[first->voice];
    it.sub = 1;
    it.notes = list;
    std::sort(it.notes.begin(), it.notes.end(), [](auto* a, auto* b) { return a->midi < b->midi; });
    // A voice stays in its home channel when its notes move to another staff: 1 means they are
    // printed on a lower-numbered staff, 2 on a higher one. For home staff 2, notes on staff 1
    // give 1.
    if (first->staff != home) it.cross = first->staff < home ? 1 : 2;
  }
  for (const auto& r : out.music.rests) {
    const int home = voiceHome.count(r.voice) ? voiceHome[r.voice] : r.staff;
    if (home < 1 || home > staffCount) return Fail("rest of a voice on no staff");
    if (!r.multiBar) {
      Item& it = Add(home, kItemRest, r.onset, 1, 0, place[size_t(r.id)].system);
      it.grace = r.grace;
      it.voice = voiceSlot[r.voice];
      it.sub = 1;
      it.rest = &r;
      continue;
    }
    // A multi-bar rest: one printed rest per symbol, each of its bars or all of them.
    std::vector<std::tuple<int, int, double>> syms;  // page, system, x
    for (size_t p = 0; p < pages.size(); ++p)
      for (const auto& sym : pages[p].symbols)
        if (sym.kind == "MultiMeasureRest" && sym.event == r.id) syms.emplace_back(int(p) + 1, sym.system, sym.box.x0);
    std::sort(syms.begin(), syms.end());
    const Rational barLength = BarLengthAt(r.onset);
    const Rational barsR = Div(r.duration.length, barLength);
    // A rest lasting 9/4 under 3/4 divides to 3/1, three bars; a remainder would leave a
    // denominator other than 1.
    if (barsR.den != 1 || barsR.num < 1) return Fail("multi-bar rest not a whole number of bars");
    const int bars = int(barsR.num);
    // A rest with no printed symbol still gets one item. The page of -1 sends it to SystemOfTime
    // for its system.
    if (syms.empty()) syms.emplace_back(-1, -1, 0.0);
    // Three symbols for three bars stand for one bar each, and a single symbol stands for all
    // three. Two symbols for three bars cannot be shared out, so the piece fails.
    const int each = int(syms.size()) == bars ? 1 : bars;
    if (int(syms.size()) != bars && syms.size() != 1) return Fail("multi-bar rest printed in pieces");
    for (size_t i = 0; i < syms.size(); ++i) {
      const Rational t = Plus(r.onset, Mul(barLength, Int(int64_t(i))));
      int sys = std::get<0>(syms[i]) > 0 ? SystemIndex(std::get<0>(syms[i]), std::get<1>(syms[i])) : SystemOfTime(t);
      Item& it = Add(home, kItemMultiRest, t, 1, 0, sys);
      it.voice = voiceSlot[r.voice];
      it.sub = 1;
      it.a = each;
      it.rest = &r;
    }
  }
  return true;
}

// Attaches the events' marks and the printed syllables to chord and rest items, so MakeVoiceItems
// must have run. Some marks only set fields on the item; the others become items of their own at
// the same time and voice, with sub 0 to be written before the chord and sub 2 after it.
bool Converter::MakeMarks() {
  // the chord or rest item of a voice at a time
  auto findTarget = [&](const groundtruth::VoiceEvent& e) -> Item* {
    // The match is by slot, onset and grace time in the voice's home channel. Multi-bar rests are
    // not searched, and null means there is no such item.
    const int home = voiceHome.count(e.voice) ? voiceHome[e.voice] : e.staff;
    if (home < 1 || home > staffCount) return nullptr;
    const int slot = voiceSlot[e.voice];
    for (Item& it : items[size_t(home)]) {
      if ((it.kind == kItemChord || it.kind == kItemRest) && it.voice == slot && it.t == e.onset && it.grace == e.grace)
        return &it;
    }
    return nullptr;
  };
  // A new item at the chord or rest `target`; adding may move the items, so the target's fields
  // are copied first and `target` must not be used afterwards.
  auto attach = [&](const Item& target, int staff, ItemKind kind, int sub) -> Item& {
    const Rational t = target.t, grace = target.grace;
    const int system = target.c, voice = target.voice;
    Item& it = Add(staff, kind, t, 1, 0, system);
    it.grace = grace;
    it.voice = voice;
    it.sub = sub;
    return it;
  };
  auto homeOf = [&](const groundtruth::VoiceEvent& e) { return voiceHome.count(e.voice) ? voiceHome[e.voice] : e.staff; };

  // Each note of a chord can carry a tie mark of its own; this set lets only the first of them
  // write a tie group for the chord.
  std::set<std::tuple<int, int64_t, int64_t, int64_t, int64_t>> tied;
  // Keyed by kind as well as voice, so a phrasing slur around a slur is closed by its own stop.
  // Within a kind the slur opened last closes first, and a stop without a start is ignored.
  std::map<std::pair<int, std::string>, std::vector<const groundtruth::Mark*>> openSlurs;
  std::map<int, const groundtruth::Mark*> openTuplet;
  for (const auto& m : out.music.marks) {
    Item* target = findTarget(m);
    const std::string detail = m.details.empty() ? std::string() : m.details[0];
    if (m.kind == "articulation") {
      if (!target) return Fail("articulation without its note, event " + std::to_string(m.id));
      if (target->kind == kItemRest) {
        if (detail == "fermata") target->restFermata = 1;
        continue;
      }
      if (detail == "staccato") target->mark = chanfix::kStaccato;
      else if (detail == "staccatissimo") target->mark = chanfix::kStaccatissimo;
      else if (detail == "fermata") target->mark = chanfix::kFermata;
      else if (detail == "accent") target->articulations |= chanfix::kAccent;
      else if (detail == "marcato") target->articulations |= chanfix::kMarcato;
      else if (detail == "tenuto") target->articulations |= chanfix::kTenuto;
      else if (detail == "stopped") target->articulations |= chanfix::kPlus;
      else if (detail == "portato") {
        target->articulations |= chanfix::kTenuto;
        target->mark = chanfix::kStaccato;
      } else if (detail == "trill") {
        Item& g = attach(*target, homeOf(m), kItemGroupBytes, 0);
        // The group is encoded by a separate channel and its bytes kept, because the staff's own
        // channel can only be written in order, once the items are sorted.
        chanfix::Channel scratch;
        scratch.ornament(0);
        g.bytes = scratch.bytes();
      }
    } else if (m.kind == "tie") {
      if (!target) return Fail("tie without its note, event " + std::to_string(m.id));
      if (!tied.insert({m.voice, m.onset.num, m.onset.den, m.grace.num, m.grace.den}).second) continue;
      Item& g = attach(*target, homeOf(m), kItemGroupBytes, 0);
      chanfix::Channel scratch;
      scratch.tie(1, g.voice);
      g.bytes = scratch.bytes();
    } else if (m.kind == "slur" || m.kind == "phrasing-slur") {
      auto& stack = openSlurs[{m.voice, m.kind}];
      if (detail == "start") {
        stack.push_back(&m);
      } else if (!stack.empty()) {
        const groundtruth::Mark* start = stack.back();
        stack.pop_back();
        Item* first = findTarget(*start);
        if (!first) return Fail("slur without its first note, event " + std::to_string(start->id));
        // A read page's slur spans the written lengths of its voice's chords and rests after its
        // first chord, up to and including its last.
        Rational span = Int(0);
        // The chord under the start is left out and the one under the stop is counted. A slur over
        // four quarter notes thus spans three of them: 3/4, or 96 in 128ths.
        for (const Item& it : items[size_t(homeOf(*start))]) {
          if (it.voice != first->voice || it.grace != Int(0) || !Less(start->onset, it.t) || Less(m.onset, it.t))
            continue;
          Rational written = Int(0);
          if (it.kind == kItemMultiRest) {
            written = Int(it.a);  // a whole note for each bar
          } else if (it.kind == kItemChord || (it.kind == kItemRest && it.rest)) {
            const groundtruth::Duration& d = it.kind == kItemChord ? it.notes.front()->duration : it.rest->duration;
            // Undoes the tuplet factor to get the written value: a triplet eighth sounds for 1/12,
            // and 1/12 divided by 2/3 is 1/8. The test keeps a zero factor out of the division.
            written = d.scale.num > 0 ? Div(d.length, d.scale) : d.length;
          } else {
            continue;
          }
          span = Plus(span, written);
        }
        Item& g = attach(*first, homeOf(*start), kItemGroupBytes, 0);
        chanfix::Channel scratch;
        scratch.slur(std::clamp(In128ths(span), 0, 0x3FFF), g.voice);
        g.bytes = scratch.bytes();
      }
    } else if (m.kind == "tuplet") {
      if (detail == "start") {
        openTuplet[m.voice] = &m;
      } else if (openTuplet.count(m.voice)) {
        const groundtruth::Mark* start = openTuplet[m.voice];
        openTuplet.erase(m.voice);
        Item* first = findTarget(*start);
        if (!first) return Fail("tuplet without its first note, event " + std::to_string(start->id));
        Rational scale;
        if (start->details.size() < 2 || !groundtruth::ParseRational(start->details[1], scale) || scale.num <= 0)
          return Fail("tuplet without its factor");
        // the chords and rests of the voice from the first to the last, and where the last ends
        std::set<std::pair<int64_t, int64_t>> onsets;
        Rational end = start->onset;
        // the stop stands where the tuplet ends
        auto take = [&](const groundtruth::VoiceEvent& e, const Rational& len) {
          // Only the tuplet's own voice counts, without grace notes, and an event starting at the
          // stop is already outside. Onsets go into a set, so a chord counts as one note.
          if (e.voice != m.voice || e.grace != Int(0) || Less(e.onset, start->onset) || !Less(e.onset, m.onset)) return;
          onsets.insert({e.onset.num, e.onset.den});
          const Rational stop = Plus(e.onset, len);
          if (Less(end, stop)) end = stop;
        };
        for (const auto& n : out.music.notes) take(n, n.duration.length);
        for (const auto& r : out.music.rests) take(r, r.duration.length);
        const Rational span = Sub(end, start->onset);
        const int notes = int(onsets.size());
        const Rational written = Div(span, scale);
        // For three triplet eighths the span is 1/4 and the factor 2/3: the written length is 3/8,
        // or 48, so each of 3 notes gets 16. The group is then written with 3, 15 and 32. With
        // mixed values this is the average.
        const int unit = notes > 0 ? In128ths(written) / notes : 0;
        if (notes < 1 || unit < 1) return Fail("empty tuplet");
        Item& g = attach(*first, homeOf(*start), kItemGroupBytes, 0);
        chanfix::Channel scratch;
        scratch.tupletRaw(notes, unit - 1, In128ths(span), g.voice);
        g.bytes = scratch.bytes();
      }
    } else if (m.kind == "dynamic") {
      if (!target) return Fail("dynamic without its note, event " + std::to_string(m.id));
      Item& t = attach(*target, homeOf(m), kItemMiscText, 2);
      t.a = chanfix::kDynamic;
      t.text = Utf16(detail);
    } else if ((m.kind == "cresc" || m.kind == "decresc") && detail == "start") {
      if (!target) return Fail("hairpin without its note, event " + std::to_string(m.id));
      Item& h = attach(*target, homeOf(m), kItemHairpin, 2);
      h.a = m.kind == "cresc" ? 1 : 0;
    }
  }

  // Lyrics: each printed syllable goes to the chord at its time on the staff printed above it.
  std::map<int, const groundtruth::Syllable*> syllables;
  for (const auto& s : out.music.syllables) syllables[s.id] = &s;
  for (size_t p = 0; p < pages.size(); ++p) {
    for (const auto& sym : pages[p].symbols) {
      if (sym.kind != "LyricText" || !syllables.count(sym.event)) continue;
      const groundtruth::Syllable& syl = *syllables[sym.event];
      const int sys = SystemIndex(int(p) + 1, sym.system);
      if (sys < 0) continue;
      const double y = (sym.box.y0 + sym.box.y1) / 2;
      // Picks the staff nearest above the syllable: of the staves whose middle line has a smaller
      // y than the text, the one with the largest. Text above all staves finds none and is
      // skipped.
      int staff = -1;
      double best = -1e18;
      for (const auto& [number, stave] : systems[size_t(sys)].staves) {
        const double mid = stave->lines.empty() ? 0 : stave->lines[stave->lines.size() / 2].y0;
        if (mid < y && mid > best) {
          best = mid;
          staff = number;
        }
      }
      if (staff < 1) continue;
      Item* target = nullptr;
      for (Item& it : items[size_t(staff)]) {
        // Of the chords sounding at the syllable's time the one in the lowest voice slot gets it,
        // so a syllable is written once even when several voices move together. Without such a
        // chord it is dropped.
        if (it.kind == kItemChord && it.t == syl.onset && it.grace == syl.grace && (!target || it.voice < target->voice))
          target = &it;
      }
      if (!target) continue;
      Item& t = attach(*target, staff, kItemMiscText, 2);
      t.a = chanfix::kLyric;
      t.b = syl.lyrics;
      t.text = Utf16(syl.text);
    }
  }
  return true;
}

// Turns the bar lines and the marks printed over the staves into items. Each keeps the index of
// the system it is printed in, since a sign at the end of a line has the same time as the start of
// the next line.
void Converter::MakeBarlinesAndSigns() {
  for (size_t i = 0; i < systems.size(); ++i) {
    for (const auto& [staff, list] : systems[i].bars) {
      if (staff < 1 || staff > staffCount) continue;
      for (const groundtruth::Barline* bar : list) {
        // The kind a bar line keeps when its glyph matches none of the names below.
        int kind = chanfix::kPlainBar;
        if (bar->glyph == "||") kind = chanfix::kDoubleBar;
        else if (bar->glyph == ".|:" || bar->glyph == "[|:") kind = chanfix::kStartRepeat;
        else if (bar->glyph == ":|." || bar->glyph == ":|]") kind = chanfix::kEndRepeat;
        else if (bar->glyph == ":..:" || bar->glyph == ":|.|:" || bar->glyph == ":|.:") kind = chanfix::kEndStartRepeat;
        else if (bar->glyph == "|.") kind = chanfix::kFinalBar;
        // Dated by the first note after it, so a bar line carries the time at which its bar ends.
        // The last one of a line gets the system's end.
        Item& it = Add(staff, kItemBarline, TimeRightOf(int(i), bar->box.x1), 0, bar->box.x0, int(i));
        it.a = kind;
      }
    }
  }

  // Marks above the music: endings, segno, coda, jump texts, tempo.
  struct Volta {
    // A bracket being gathered. `sys` moves on when the bracket continues on the next line, and
    // `toEnd` tells that it reached the last bar line of that system and so may continue.
    int sys, staff;
    double x0;
    std::string text;
    int bars;
    bool toEnd;
  };
  std::vector<Volta> voltas;
  std::vector<std::tuple<int, double, int>> codas;  // system, x, staff
  for (size_t p = 0; p < pages.size(); ++p) {
    for (const auto& sym : pages[p].symbols) {
      const int sys = SystemIndex(int(p) + 1, sym.system);
      if (sys < 0) continue;
      const System& s = systems[size_t(sys)];
      const int staff = sym.staff >= 1 && sym.staff <= staffCount ? sym.staff
                                                                   : (s.staves.empty() ? 1 : s.staves.begin()->first);
      const double cx = (sym.box.x0 + sym.box.x1) / 2;
      if (sym.kind == "VoltaBracket") {
        int bars = 0;
        bool toEnd = false;
        auto it = s.bars.find(staff);
        if (it != s.bars.end()) {
          for (const auto* bar : it->second) {
            // The margins leave out the bar line on which the bracket opens and take in the one on
            // which it closes, so the count is the number of bars under it.
            if (bar->box.x0 > sym.box.x0 + 1 && bar->box.x0 <= sym.box.x1 + 2) {
              ++bars;
              if (bar == it->second.back()) toEnd = true;
            }
          }
        }
        // A bracket left of the system's first note continues the previous one if that reached the
        // end of the line just before and has the same text. One bar on each side of the break
        // then gives a single ending of 2 bars.
        const bool atStart = s.eventX.empty() || sym.box.x0 < s.eventX.front().first;
        if (atStart && !voltas.empty() && voltas.back().toEnd && voltas.back().text == sym.detail &&
            voltas.back().sys == sys - 1) {
          voltas.back().bars += bars;  // the same bracket carried over the line
          voltas.back().toEnd = toEnd;
          voltas.back().sys = sys;
          continue;
        }
        voltas.push_back({sys, staff, sym.box.x0, sym.detail, bars, toEnd});
        Item& e = Add(staff, kItemEnding, TimeRightOf(sys, sym.box.x0), 0, sym.box.x0, sys);
        e.text = Utf16(sym.detail);
        e.seq = int(voltas.size()) - 1;  // patched below with the final bar count
      } else if (sym.kind == "SegnoMark") {
        Item& e = Add(staff, kItemMiscText, TimeRightOf(sys, cx), 0, kAfterSigns + sym.box.x0, sys);
        e.a = chanfix::kSegnoText;
      } else if (sym.kind == "CodaMark") {
        codas.emplace_back(sys, sym.box.x0, staff);
      } else if (sym.kind == "TextMark") {
        const bool jump = ContainsNoCase(sym.detail, "D.S.") || ContainsNoCase(sym.detail, "D.C.") ||
                          ContainsNoCase(sym.detail, "fine");
        if (!jump) {
          Item& e = Add(staff, kItemMiscText, TimeRightOf(sys, cx), 0, sym.box.x0, sys);
          e.a = chanfix::kExpression;
          e.text = Utf16(sym.detail);
          continue;
        }
        // A jump is taken where its bar ends: right after the bar line that closes the bar.
        Rational t = s.end;
        // These values hold when no bar line follows the text: the jump then stands at the
        // system's end, after its other signs.
        double x = 1e9;
        auto it = s.bars.find(staff);
        if (it != s.bars.end()) {
          for (const auto* bar : it->second) {
            if (bar->box.x0 > cx) {
              t = TimeRightOf(sys, bar->box.x1);
              // Half a unit right of the bar line sorts the jump directly behind it and ahead of
              // signatures printed further on at the same time.
              x = bar->box.x0 + 0.5;
              break;
            }
          }
        }
        Item& e = Add(staff, kItemMiscText, t, 0, x, sys);
        e.a = chanfix::kSegnoText;
        e.text = Utf16(sym.detail);
      } else if (sym.kind == "MetronomeMark") {
        if (sym.detail.find_first_of("0123456789") == std::string::npos) continue;  // a section label
        Item& e = Add(staff, kItemMiscText, TimeRightOf(sys, sym.box.x0), 0, sym.box.x0, sys);
        e.a = chanfix::kTempo;
        e.text = Utf16(sym.detail);
      }
    }
  }
  // Waits until all pages are read, because a bracket's bar count can still grow on a later
  // system. Until now seq held the index into `voltas`; here it becomes a normal tie-breaker
  // again.
  for (auto& list : items)
    for (Item& it : list)
      if (it.kind == kItemEnding) {
        it.a = voltas[size_t(it.seq)].bars;
        it.seq = seq++;
      }
  std::sort(codas.begin(), codas.end());
  // Only the last coda mark in playing order is the coda itself, so the marks are gathered and
  // sorted before any is written. With two marks, the first becomes a "To Coda" text and the
  // second the coda bar line.
  for (size_t i = 0; i < codas.size(); ++i) {
    const auto [sys, x, staff] = codas[i];
    if (i + 1 < codas.size()) {
      Item& e = Add(staff, kItemMiscText, TimeRightOf(sys, x), 0, kAfterSigns + x, sys);
      e.a = chanfix::kCodaText;
      e.text = u"To Coda";
    } else {
      // The coda itself is the coda barline: it opens a bar number of its own, so a jump text
      // at the same bar line stays a mark apart from it.
      Item& e = Add(staff, kItemBarline, TimeRightOf(sys, x), 0, kAfterSigns + x, sys);
      e.a = chanfix::kCodaMark;
    }
  }
}

// Writes the finished channels and fills the piece's staff setups, bar ends and voice places. Each
// staff's items are sorted once and then passed over system by system, while the accidentals in
// force are tracked so that each note gets a sign only when its pitch would otherwise come out
// wrong.
bool Converter::Emit() {
  chanfix::Score& score = out.score.emplace(staffCount + 1);
  const SourceTexts source =
      ReadSource(std::filesystem::path(KANTELO_SOURCE_DIR) / "tools" / "testpages" / "music" / (out.name + ".ly"));
  out.staves.assign(size_t(staffCount) + 1, StaveSetup{});
  for (int s = 1; s <= staffCount; ++s) {
    StaveSetup& setup = out.staves[size_t(s)];
    const std::string& context = out.music.staves[size_t(s - 1)].context;
    setup.tab = context == "TabStaff";
    setup.drum = context == "DrumStaff";
    // Names are matched to staves by order alone, so they are used only when the source gives
    // exactly one for each staff.
    if (int(source.staffNames.size()) == staffCount) setup.instrument = source.staffNames[size_t(s - 1)];
    for (const System& sys : systems) {
      auto it = sys.staves.find(s);
      if (it != sys.staves.end()) {
        setup.lines = int(it->second->lines.size());
        break;
      }
    }
  }

  // channel 0: the titles on the first page
  chanfix::Channel& base = score[0];
  int y = 100;
  for (const auto& [subtype, text] : source.titles) {
    base.pageText(subtype, 500, y, text);
    y += 60;
  }
  // Channel 0 gets as many page ends as the piece has pages, in step with the staff channels.
  for (int p = 0; p < out.pages; ++p) base.endPage();
  base.endScore();

  out.barEnds.assign(size_t(staffCount) + 1, {});
  for (const auto& [voice, slot] : voiceSlot)
    out.voicePlaces[voice] = {voiceHome.count(voice) ? voiceHome.at(voice) : 0, slot};
  for (int staff = 1; staff <= staffCount; ++staff) {
    chanfix::Channel& ch = score[staff];
    std::vector<Item>& list = items[size_t(staff)];
    // At one time the printed signs come first, from left to right, then the voices' items. Grace
    // time is compared before voice, so a grace time below 0 goes ahead of the main chords at 0;
    // sub then keeps each chord's groups before it and its texts after it.
    std::stable_sort(list.begin(), list.end(), [](const Item& a, const Item& b) {
      if (!(a.t == b.t)) return Less(a.t, b.t);
      if (a.cls != b.cls) return a.cls < b.cls;
      if (a.cls == 0) return a.x < b.x || (a.x == b.x && a.seq < b.seq);
      if (!(a.grace == b.grace)) return Less(a.grace, b.grace);
      if (a.voice != b.voice) return a.voice < b.voice;
      if (a.sub != b.sub) return a.sub < b.sub;
      return a.seq < b.seq;
    });
    const bool drum = out.staves[size_t(staff)].drum;
    const bool tab = out.staves[size_t(staff)].tab;
    // Holds the accidentals met since the last bar line, clef or key. It is cleared at each of
    // these; after a clef change a line byte stands for another note.
    std::map<int, int> table;  // line byte -> alteration in the bar
    std::map<int, int> tabString;  // MIDI note -> string of the last tablature note
    for (size_t sysIndex = 0; sysIndex < systems.size(); ++sysIndex) {
      const System& sys = systems[sysIndex];
      const bool present = sys.staves.count(staff) != 0;
      // Tells whether the next chord or rest begins together with the one before it in this
      // channel; the first of a system does not.
      bool havePrevious = false;
      Rational prevOnset, prevGrace;
      for (const Item& it : list) {
        // Selected by system and not by time, so a sign dated at the system's end is written on
        // the line where it is printed.
        if (it.c != int(sysIndex)) continue;
        if (!present) return Fail("staff " + std::to_string(staff) + " has music in a system that lacks it");
        switch (it.kind) {
          case kItemBarline:
            out.barEnds[size_t(staff)].emplace_back(it.t, it.a);
            ch.bar(it.a);
            table.clear();
            break;
          case kItemClef:
            ch.clef(it.a, it.b);
            table.clear();
            break;
          case kItemKey:
            ch.key(it.a);
            table.clear();
            break;
          case kItemTime:
            ch.time(it.a, it.b, (it.a == 4 && it.b == 4) || (it.a == 2 && it.b == 2));
            break;
          case kItemEnding:
            ch.noteText(chanfix::kEndingNumber, 0, 10, it.text, uint8_t(std::clamp(it.a, 0, 255)));
            break;
          case kItemMiscText:
            if (it.a == chanfix::kLyric) ch.noteText(it.a, 0, -std::min(120, 10 + 5 * it.b), it.text);
            else ch.noteText(it.a, 0, it.a == chanfix::kDynamic ? -10 : 10, it.text);
            break;
          case kItemHairpin:
            ch.hairpin(it.a == 1, 0, -50, 200, -50, 40);
            break;
          case kItemGroupBytes:
            ch.raw(it.bytes);
            break;
          case kItemChord: {
            const groundtruth::Note* first = it.notes.front();
            const int log = first->duration.log;
            if (log < -1 || log > 7) return Fail("note value out of range");
            chanfix::Note note;
            // Turns the logarithm of the note value round: a quarter note, log 2, gives 5; a whole
            // note, log 0, gives 7; and a breve, log -1, gives 8.
            note.beat = 7 - log;
            note.dots = std::min(first->duration.dots, 3);
            note.voice = it.voice;
            note.grace = !(it.grace == Int(0));
            note.crossStave = it.cross;
            note.mark = it.mark;
            note.articulations = it.articulations;
            // The heads of a cross-staff chord are printed on the neighbouring staff, so their
            // lines are counted under that staff's clef.
            const int clefStaff = it.cross == 1 ? staff - 1 : it.cross == 2 ? staff + 1 : staff;
            ClefState clef = ClefAt(clefStaff, it.t);
            const bool pitchedHere = !tab && !drum && clef.code <= chanfix::kBass;
            // Notes beyond the lines a note byte holds are written under the same clef with an
            // octave mark, which is put back after the chord.
            const ClefState written = clef;
            if (pitchedHere) {
              // Line byte 0 takes no key signature when played: it is kept free as well.
              auto fits = [&](int code, int shift) {
                for (const groundtruth::Note* n : it.notes) {
                  const int line = n->octave * 7 + n->step - kClefPosition0[code] - 7 * SoundingOctaves(shift);
                  if (line < 1 || line > 31) return false;
                }
                return true;
              };
              // Tries the clef in force first, then bass and treble, each with the octave codes in
              // the order listed; the first fit is written. With line byte 0 at 18, octave 7 step
              // 2 is 51 - 18 = 33, too high; an octave up makes it 26. Cross-staff chords are left
              // out because the clef would go into this staff's channel, not the one their heads
              // are read under.
              if (!fits(clef.code, clef.shift) && it.cross == 0) {
                bool found = false;
                for (int code : {clef.code, int(chanfix::kBass), int(chanfix::kTreble)}) {
                  for (int shift : {chanfix::kNoShift, chanfix::kOctaveDown, chanfix::kOctaveUp,
                                    chanfix::kTwoOctavesDown, chanfix::kTwoOctavesUp}) {
                    if (!found && fits(code, shift)) {
                      found = true;
                      clef = ClefState{code, shift};
                      ch.clef(code, shift);
                      table.clear();
                    }
                  }
                }
              }
            }
            const int keyValue = KeyAt(staff, it.t);
            for (const groundtruth::Note* n : it.notes) {
              if (tab) {
                int string = -1;
                // Printed positions run in steps of two, so -5 gives string 0 and 5 gives string
                // 5. A note without a printed head, such as one tied over, takes the string last
                // used for its pitch.
                if (tabPosition.count(n->id)) string = (tabPosition[n->id] + 5) / 2;
                else if (tabString.count(n->midi)) string = tabString[n->midi];
                // Last resort: the highest-numbered string whose open note is not above this one,
                // which gives the lowest fret the search order allows.
                for (int s = 5; s >= 0 && string < 0; --s)
                  if (n->midi >= kGuitarOpenMidi[s]) string = s;
                if (string < 0 || string > 5 || n->midi - kGuitarOpenMidi[string] < 0 || n->midi - kGuitarOpenMidi[string] > 31)
                  return Fail("tablature note off the strings, event " + std::to_string(n->id));
                tabString[n->midi] = string;
                note.heads.push_back(chanfix::TabHead{n->midi - kGuitarOpenMidi[string], string}.byte());
                continue;
              }
              if (drum || !n->pitched || clef.code == chanfix::kPercussion) {
                if (!drumPosition.count(n->id)) return Fail("drum note without a notehead, event " + std::to_string(n->id));
                // Printed positions count from the middle of the stave and the head's from its
                // bottom line, so the middle, 0, becomes 4.
                note.heads.push_back(chanfix::Head{drumPosition[n->id] + 4, chanfix::kNoAccidental}.byte());
                continue;
              }
              if (clef.code > chanfix::kBass) return Fail("pitched note under a percussion or tablature clef");
              // Counts diatonic steps up from the clef's lowest line byte, taking out the octaves
              // the clef itself adds. Under a clef starting at 18, octave 4 step 4 is 32 - 18 =
              // 14, and the head below is written at 14 - 12 = 2.
              const int line = n->octave * 7 + n->step - kClefPosition0[clef.code] - 7 * SoundingOctaves(clef.shift);
              if (line < 0 || line > 31) return Fail("note off the staff's range, event " + std::to_string(n->id));
              if (n->alter.den != 1) return Fail("quarter-tone note, event " + std::to_string(n->id));
              const int alter = int(n->alter.num);
              int code = chanfix::kNoAccidental;
              if (printedAlter.count(n->id)) code = std::max(0, AccidentalCode(printedAlter[n->id]));
              // What the note would sound like as written: its own accidental first, then one
              // earlier in the bar on the same line, then the key. In a key of one sharp an F
              // natural without a sign implies 1 against 0, so a natural is added; the table then
              // holds 0 and the next F natural needs none.
              const int implied = code != 0 ? AccidentalAlter(code)
                                            : (table.count(line) ? table[line] : KeyAlter(keyValue, n->step));
              if (implied != alter) code = AccidentalCode(n->alter);
              if (code < 0) return Fail("alteration without an accidental, event " + std::to_string(n->id));
              if (code != 0) table[line] = AccidentalAlter(code);
              note.heads.push_back(chanfix::Head{line - 12, code}.byte());
            }
            // Chords of different voices at the same onset and grace time follow each other in the
            // list; the later one is flagged as starting with the one before.
            if (havePrevious && prevOnset == it.t && prevGrace == it.grace) note.sameTime = true;
            havePrevious = true;
            prevOnset = it.t;
            prevGrace = it.grace;
            ch.note(note);
            // Puts back the clef that an out-of-range chord replaced, so that the notes after it
            // are read under the clef ClefAt reports.
            if (written.shift != clef.shift || written.code != clef.code) {
              ch.clef(written.code, written.shift);
              table.clear();
            }
            break;
          }
          case kItemRest: {
            const int log = it.rest->duration.log;
            if (log < -1 || log > 7) return Fail("rest value out of range");
            // A breve rest is written as two whole rests: a rest holds no breve.
            if (log == -1) {
              chanfix::Rest whole(chanfix::kWhole);
              whole.inVoice(it.voice);
              if (havePrevious && prevOnset == it.t && prevGrace == it.grace) whole.together();
              ch.rest(whole);
              ch.rest(chanfix::Rest(chanfix::kWhole).inVoice(it.voice));
              // The second whole rest starts later than the breve's onset, so what follows must
              // not be marked as beginning together with it.
              havePrevious = false;
              break;
            }
            chanfix::Rest rest(7 - log);
            rest.dot(std::min(it.rest->duration.dots, 3)).inVoice(it.voice).withFermata(it.restFermata);
            if (havePrevious && prevOnset == it.t && prevGrace == it.grace) rest.together();
            havePrevious = true;
            prevOnset = it.t;
            prevGrace = it.grace;
            ch.rest(rest);
            break;
          }
          case kItemMultiRest:
            if (it.a == 1) ch.rest(chanfix::Rest(chanfix::kWhole).inVoice(it.voice));
            else ch.multiRest(it.a, it.voice);
            // The bars inside one long rest have no bar line item, so their ends are recorded here
            // with kind -1. Four bars of 3/4 from 0 add 3/4, 3/2 and 9/4; the last bar's end comes
            // from the printed bar line.
            for (int k = 1; k < it.a; ++k)
              out.barEnds[size_t(staff)].emplace_back(Plus(it.t, Mul(BarLengthAt(it.t), Int(k))), -1);
            havePrevious = false;
            break;
        }
      }
      // Written even for a system that lacks this staff, so that all staff channels have the same
      // number of system and page ends.
      ch.endSystem();
      const bool lastOfPage = sysIndex + 1 == systems.size() || systems[sysIndex + 1].page != sys.page;
      if (lastOfPage) ch.endPage();
    }
    ch.endScore();
  }
  return true;
}

// The signatures come before the voice items, which need the bar length for multi-bar rests, and
// the marks come after them, as they look up the chords and rests made there. The first step to
// fail ends the run.
bool Converter::Run() {
  if (!ReadFiles() || !PlaceSystems()) return false;
  AssignVoices();
  if (!ReadSignatures() || !MakeVoiceItems() || !MakeMarks()) return false;
  MakeBarlinesAndSigns();
  return Emit();
}

}  // namespace

// Clears `out` before starting, so nothing of an earlier piece remains. On false, `error` holds
// the reason and `out` may be only partly filled.
bool ConvertPiece(const std::filesystem::path& pieceFolder, Piece& out, std::string& error) {
  out = Piece{};
  Converter converter(pieceFolder, out, error);
  return converter.Run();
}

}  // namespace gtchannels
