// Test support: stave channels described as music instead of typed as bytes.
//
// A chanfix::Channel writes the objects of one stave channel in one stream version; a
// chanfix::Score holds several channels of the same version and gives their page table rows.
// Header-only and standard library only, so every test suite can use it.
//
//   chanfix::Score score(3);                          // channels 0..2, stream version 5
//   score[0].pageText(chanfix::kTitle, 500, 80, u"Sonata").endPage().endScore();
//   score[1].clef(chanfix::kTreble).key(-3).time(3, 4)
//       .note(chanfix::Note(chanfix::kQuarter, {{2}, {4, chanfix::kFlat}}).dot())
//       .rest(chanfix::Rest(chanfix::kEighth))
//       .bar().endSystem()
//       .multiRest(12).bar(chanfix::kEndRepeat).endSystem().endPage().endScore();
//   const chanfix::Bytes& bytes = score[1].bytes();
//   std::vector<int32_t> rows = score.pagePtr();       // PagePtr layout, 15 entries per page
//
// Every field value must fit its bit field (a beat type in 4 bits, a voice in 2, ...); a value
// that does not throws std::invalid_argument rather than spilling into the next field. Values
// that fit but that the program never writes (beat type 9, clef type 12) are written as given,
// so tests can describe bad data. A text too long for the stream's length field throws
// std::length_error.
#pragma once
#include <algorithm>
#include <array>
#include <cstdint>
#include <initializer_list>
#include <stdexcept>
#include <string>
#include <utility>
#include <vector>

namespace chanfix {

using Bytes = std::vector<uint8_t>;

// The stream version new scores are written in. Below 3, texts are 8-bit and class-7 objects
// have a one-byte length; from 3, texts are UTF-16 little-endian with a two-byte length.
constexpr uint8_t kNewVersion = 5;

// Structure marks.
constexpr uint8_t kEndOfSystemByte = 0x80;
constexpr uint8_t kEndOfPageByte = 0x88;
constexpr uint8_t kEndOfScoreByte = 0x90;

// Channel slots per page in the page table, and pages it holds.
constexpr int kPageTableSlots = 15;
constexpr int kPageTablePages = 20;

// Object classes (first byte bits 0-2).
enum ObjectClass : uint8_t {
  kBarlineClass = 0,
  kClefClass = 1,
  kKeyClass = 2,
  kTimeClass = 3,
  kNoteClass = 4,
  kRestClass = 5,
  kGroupClass = 6,
  kMiscClass = 7,
};

// Barline kinds (subtype).
enum BarKind : int {
  kPlainBar = 0,
  kDoubleBar = 1,
  kStartRepeat = 2,
  kEndRepeat = 3,
  kEndStartRepeat = 4,
  kFinalBar = 5,
  kCodaMark = 9,
};

// Clef types and octave shift codes.
enum ClefType : int {
  kFrenchViolin = 0,
  kTreble = 1,
  kSoprano = 2,
  kMezzoSoprano = 3,
  kAlto = 4,
  kTenor = 5,
  kBaritone = 6,
  kBass = 7,
  kTabClef = 8,
  kTabClef2 = 9,
  kPercussion = 10,
};
enum OctaveShift : int { kNoShift = 0, kOctaveDown = 1, kOctaveUp = 2, kTwoOctavesDown = 3, kTwoOctavesUp = 4 };

// Beat types: 1/128 of a whole note (0) up to the breve (8).
enum BeatType : int {
  k128th = 0,
  k64th = 1,
  k32nd = 2,
  k16th = 3,
  kEighth = 4,
  kQuarter = 5,
  kHalf = 6,
  kWhole = 7,
  kBreve = 8,
};

// Accidental codes of a note byte.
enum Accidental : int {
  kNoAccidental = 0,
  kNatural = 1,
  kSharp = 2,
  kFlat = 3,
  kDoubleSharp = 4,
  kDoubleFlat = 5,
  kSharp2 = 6,
  kFlat2 = 7,
};

// Fermata and staccato field of a note (byte 2 bits 5-7).
enum NoteMark : int { kNoMark = 0, kFermata = 1, kStaccato = 5, kStaccatissimo = 6 };

// Articulation flags of a note (byte 3 bits 0-6).
enum Articulation : int {
  kAccent = 0x01,
  kMarcato = 0x02,
  kTenuto = 0x04,
  kUpBow = 0x08,
  kDownBow = 0x10,
  kHarmonic = 0x20,
  kPlus = 0x40,
};

// Horizontal group kinds (first byte bits 3-6).
enum GroupKind : int {
  kTupletGroup = 0,
  kSlurGroup = 1,
  kTieGroup = 2,
  kPedalGroup = 10,
  kOrnamentGroup = 12,
  kDeletedGroup = 15,
};

// Misc (class-7) subtypes.
enum MiscKind : int {
  kExpression = 0,
  kLyric = 1,
  kRehearsal = 4,
  kTitle = 5,
  kComposer = 6,
  kLyricist = 7,
  kCopyright = 8,
  kCodaText = 9,
  kSegnoText = 10,
  kEndingNumber = 12,
  kGuitarChord = 14,
  kFingering = 15,
  kStaffPosition = 16,
  kPageText = 17,
  kCrescendo = 18,
  kDiminuendo = 19,
  kPageNumber = 20,
  kDynamic = 21,
  kTechnique = 22,
  kTempo = 23,
  kInstruction = 24,
  kSubtitle = 25,
};

namespace detail {

inline int checked(int value, int low, int high, const char* what) {
  if (value < low || value > high) {
    throw std::invalid_argument(std::string("chanfix: ") + what + " " + std::to_string(value) +
                                " outside " + std::to_string(low) + ".." + std::to_string(high));
  }
  return value;
}

// A sign-and-magnitude byte: bit 7 the sign, bits 0-6 the magnitude (-127..127).
inline uint8_t signMagnitude(int value, const char* what) {
  checked(value, -127, 127, what);
  return value < 0 ? uint8_t(0x80 | -value) : uint8_t(value);
}

inline void put16(Bytes& out, int value) {
  out.push_back(uint8_t(value & 0xFF));
  out.push_back(uint8_t((value >> 8) & 0xFF));
}

}  // namespace detail

// One note of a chord on a normal staff: staff step (0 = bottom line, 1 = first space, ...;
// -12..19) and accidental code.
struct Head {
  int step = 0;
  int accidental = kNoAccidental;
  uint8_t byte() const {
    return uint8_t(detail::checked(step + 12, 0, 31, "staff step + 12") |
                   (detail::checked(accidental, 0, 7, "accidental") << 5));
  }
};

// One note of a chord on a tablature staff: fret (0..31) on string (0 = lowest string).
struct TabHead {
  int fret = 0;
  int string = 0;
  uint8_t byte() const {
    return uint8_t(detail::checked(fret, 0, 31, "fret") | (detail::checked(string, 0, 7, "string") << 5));
  }
};

// The staff step of a pitch on a staff whose bottom line is `bottom` (letter and octave, as
// "E4" for the treble clef or "G2" for the bass clef): Step('C', 5, 'E', 4) is 5.
inline int Step(char letter, int octave, char bottomLetter, int bottomOctave) {
  auto index = [](char l, int o) {
    static const char kLetters[] = "CDEFGAB";
    for (int i = 0; i < 7; ++i) {
      if (kLetters[i] == l) return o * 7 + i;
    }
    throw std::invalid_argument(std::string("chanfix: no note letter ") + l);
  };
  return index(letter, octave) - index(bottomLetter, bottomOctave);
}
inline int TrebleStep(char letter, int octave) { return Step(letter, octave, 'E', 4); }
inline int BassStep(char letter, int octave) { return Step(letter, octave, 'G', 2); }

// A note or chord object, field by field as the object holds them.
struct Note {
  int beat = kQuarter;        // beat type 0..15 (0..8 in use)
  int dots = 0;               // 0..3
  std::vector<uint8_t> heads; // note bytes as stored, lowest first as given
  int voice = 0;              // 0..3
  bool sameTime = false;      // starts with the previous object (another voice)
  bool stemDown = false;
  bool beamed = false;        // part of a beam
  bool beamStart = false;     // first chord of a beam (written with `beamed`)
  int headStyle = 0;          // 0 normal, 1 and 2 special heads (0..3)
  bool grace = false;         // no time value
  bool small = false;
  int crossStave = 0;         // 1 the stave above, 2 the stave below (0..3)
  int mark = kNoMark;         // fermata and staccato field (0..7)
  int articulations = 0;      // Articulation flags (7 bits)

  Note() = default;
  Note(int beatType, std::initializer_list<Head> chord) : beat(beatType) {
    for (const Head& h : chord) heads.push_back(h.byte());
  }
  // A chord on a tablature staff.
  static Note Tab(int beatType, std::initializer_list<TabHead> chord) {
    Note n;
    n.beat = beatType;
    for (const TabHead& h : chord) n.heads.push_back(h.byte());
    return n;
  }
  // Note bytes as stored (for values the Head helpers do not describe).
  static Note Raw(int beatType, std::initializer_list<uint8_t> noteBytes) {
    Note n;
    n.beat = beatType;
    n.heads.assign(noteBytes);
    return n;
  }

  Note& dot(int count = 1) { dots = count; return *this; }
  Note& inVoice(int v) { voice = v; return *this; }
  Note& together() { sameTime = true; return *this; }
  Note& down() { stemDown = true; return *this; }
  // First chord of a beam, or a later chord of it.
  Note& beamFirst() { beamed = true; beamStart = true; return *this; }
  Note& beamNext() { beamed = true; beamStart = false; return *this; }
  Note& head(int style) { headStyle = style; return *this; }
  Note& asGrace() { grace = true; return *this; }
  Note& asSmall() { small = true; return *this; }
  Note& cross(int stave) { crossStave = stave; return *this; }
  Note& withMark(int m) { mark = m; return *this; }
  Note& withArticulations(int flags) { articulations = flags; return *this; }

  Bytes bytes() const {
    using detail::checked;
    checked(int(heads.size()), 0, 31, "note count");
    Bytes b;
    b.push_back(uint8_t((heads.size() << 3) | kNoteClass));
    b.push_back(uint8_t((sameTime ? 1 : 0) | (checked(beat, 0, 15, "beat type") << 2) |
                        (checked(dots, 0, 3, "dots") << 6)));
    b.push_back(uint8_t((checked(crossStave, 0, 3, "cross-stave") << 3) | (checked(mark, 0, 7, "mark") << 5)));
    b.push_back(uint8_t(checked(articulations, 0, 0x7F, "articulations") | (small ? 0x80 : 0)));
    b.push_back(uint8_t(checked(headStyle, 0, 3, "head style") | (grace ? 0x04 : 0) |
                        (checked(voice, 0, 3, "voice") << 3) | (stemDown ? 0x20 : 0) |
                        (beamed ? 0x40 : 0) | (beamStart ? 0x80 : 0)));
    b.insert(b.end(), heads.begin(), heads.end());
    return b;
  }
};

// A rest of one beat type (0..7).
struct Rest {
  int beat = kQuarter;
  int dots = 0;           // 0..3
  int voice = 0;          // 0..3
  bool sameTime = false;
  int fermata = 0;        // 0..3
  bool hidden = false;

  Rest() = default;
  explicit Rest(int beatType) : beat(beatType) {}
  Rest& dot(int count = 1) { dots = count; return *this; }
  Rest& inVoice(int v) { voice = v; return *this; }
  Rest& together() { sameTime = true; return *this; }
  Rest& withFermata(int f = 1) { fermata = f; return *this; }
  Rest& asHidden() { hidden = true; return *this; }

  Bytes bytes() const {
    using detail::checked;
    return {uint8_t(kRestClass | (checked(beat, 0, 7, "rest beat type") << 4) | (sameTime ? 0x80 : 0)),
            uint8_t(checked(dots, 0, 3, "dots") | (checked(fermata, 0, 3, "fermata") << 2) |
                    (hidden ? 0x20 : 0) | (checked(voice, 0, 3, "voice") << 6))};
  }
};

// Guitar chord data: a grid (base fret and six string values, 7 = not played, string 1 first)
// and a chord symbol (root and bass key values 0..16, type 0..48).
struct GuitarChordData {
  bool grid = true;
  bool symbol = true;
  int baseFret = 0;                           // 0..15
  std::array<int, 6> strings = {7, 7, 7, 7, 7, 7};
  int root = 0;                               // 0..31
  int type = 0;                               // 0..63
  int bass = 0;                               // 0..31

  // The five data bytes after the two offset bytes.
  std::array<uint8_t, 5> bytes() const {
    using detail::checked;
    uint32_t packed = 0;
    for (int s = 0; s < 6; ++s) packed |= uint32_t(checked(strings[size_t(s)], 0, 7, "string value")) << (3 * s);
    std::array<uint8_t, 5> d{};
    d[0] = uint8_t((grid ? 1 : 0) | (symbol ? 2 : 0) | (checked(baseFret, 0, 15, "base fret") << 2) |
                   ((packed & 3) << 6));
    d[1] = uint8_t(packed >> 2);
    d[2] = uint8_t(packed >> 10);
    d[3] = uint8_t(checked(root, 0, 31, "root") | ((checked(type, 0, 63, "chord type") & 7) << 5));
    d[4] = uint8_t((type >> 3) | (checked(bass, 0, 31, "bass") << 3));
    return d;
  }
};

// The bytes of one stave channel in one stream version. Objects are appended in order; the
// page starts are recorded as pages are ended.
class Channel {
 public:
  explicit Channel(uint8_t version = kNewVersion) : version_(version) {}

  uint8_t version() const { return version_; }
  const Bytes& bytes() const { return bytes_; }
  int32_t size() const { return int32_t(bytes_.size()); }
  // Offsets at which each object written through this class begins, in order.
  const std::vector<int32_t>& objectOffsets() const { return objects_; }
  // Offset of the most recent object.
  int32_t last() const { return objects_.empty() ? -1 : objects_.back(); }

  // Bytes appended as one object, as given.
  Channel& raw(std::initializer_list<uint8_t> b) { return object(Bytes(b)); }
  Channel& raw(const Bytes& b) { return object(b); }

  // ---- structure ----
  Channel& bar(int kind = kPlainBar) {
    return object({uint8_t((detail::checked(kind, 0, 31, "barline kind") << 3) | kBarlineClass)});
  }
  Channel& endSystem() { return object({kEndOfSystemByte}); }
  Channel& endPage() {
    object({kEndOfPageByte});
    pageEnds_.push_back(size());
    return *this;
  }
  Channel& endScore() { return object({kEndOfScoreByte}); }
  // Closes the channel: end of page and end of score.
  Channel& finish() { return endPage().endScore(); }

  // ---- signatures ----
  Channel& clef(int type, int shift = kNoShift) {
    return object({uint8_t((detail::checked(type, 0, 15, "clef type") << 3) | kClefClass),
                   uint8_t(detail::checked(shift, 0, 7, "octave shift"))});
  }
  // +n sharps or -n flats (0..7); `hidden` for a key signature that is not shown.
  Channel& key(int sharpsOrFlats, bool hidden = false) {
    const int n = detail::checked(sharpsOrFlats < 0 ? -sharpsOrFlats : sharpsOrFlats, 0, 7, "key count");
    return object({uint8_t(kKeyClass | (sharpsOrFlats > 0 ? 0x08 : 0) | (n << 4) | (hidden ? 0x80 : 0))});
  }
  // numerator/denominator with a denominator of 1, 2, 4, ... 128.
  Channel& time(int numerator, int denominator, bool symbol = false, bool invisible = false, bool deleted = false) {
    int code = -1;
    for (int c = 0; c <= 7; ++c) {
      if ((128 >> c) == denominator) code = c;
    }
    if (code < 0) throw std::invalid_argument("chanfix: time signature denominator " + std::to_string(denominator));
    return timeCode(numerator, code, symbol, invisible, deleted);
  }
  // The same with the beat code of the denominator (0 = 128th .. 7 = whole).
  Channel& timeCode(int numerator, int code, bool symbol = false, bool invisible = false, bool deleted = false) {
    return object({uint8_t((detail::checked(numerator, 0, 31, "time numerator") << 3) | kTimeClass),
                   uint8_t(detail::checked(code, 0, 7, "time beat code") | (invisible ? 0x08 : 0) |
                           (symbol ? 0x20 : 0) | (deleted ? 0x80 : 0))});
  }

  // ---- notes and rests ----
  Channel& note(const Note& n) { return object(n.bytes()); }
  Channel& rest(const Rest& r) { return object(r.bytes()); }
  Channel& rest(int beatType, int voice = 0) { return rest(Rest(beatType).inVoice(voice)); }
  // A rest of 1..1023 bars.
  Channel& multiRest(int bars, int voice = 0) {
    detail::checked(bars, 0, 1023, "multi-bar rest bars");
    return object({uint8_t(((bars & 0x0F) << 4) | 0x08 | kRestClass),
                   uint8_t((bars >> 4) | (detail::checked(voice, 0, 3, "voice") << 6))});
  }

  // ---- horizontal groups ----
  // A tuplet of `notes` in the time of `normal` over `span128` 128ths of a whole note.
  Channel& tuplet(int notes, int normal, int span128, int voice = 0, bool bracket = true) {
    detail::checked(normal, 1, 128, "tuplet normal notes");
    return tupletRaw(notes, 128 / normal - 1, span128, voice, bracket);
  }
  // A tuplet with its fifth byte as given (128 / normal notes - 1).
  Channel& tupletRaw(int notes, int unitByte, int span128, int voice = 0, bool bracket = true) {
    return group(kTupletGroup, span128, voice,
                 uint8_t(detail::checked(notes, 0, 127, "tuplet notes") | (bracket ? 0x80 : 0)),
                 uint8_t(detail::checked(unitByte, 0, 255, "tuplet unit byte")));
  }
  Channel& slur(int span128, int voice = 0) { return group(kSlurGroup, span128, voice, 0, 0); }
  Channel& tie(int span128 = 0, int voice = 0) { return group(kTieGroup, span128, voice, 0, 0); }
  // Pedal code 0 down, 1 up; ornament code 0 trill .. 4 inverted turn.
  Channel& pedal(int code) { return group(kPedalGroup, 0, 0, uint8_t(detail::checked(code, 0, 255, "pedal")), 0); }
  Channel& ornament(int code) {
    return group(kOrnamentGroup, 0, 0, uint8_t(detail::checked(code, 0, 255, "ornament")), 0);
  }
  // Any group: kind, 14-bit span in 128ths, voice, bytes 3 and 4. The editor sets bit 7 of the
  // first byte of the groups it makes; `flag` writes it.
  Channel& group(int kind, int span128, int voice, uint8_t b3, uint8_t b4, bool flag = true) {
    detail::checked(span128, 0, 0x3FFF, "group span");
    return object({uint8_t((flag ? 0x80 : 0) | (detail::checked(kind, 0, 15, "group kind") << 3) | kGroupClass),
                   uint8_t(span128 & 0xFF),
                   uint8_t((span128 >> 8) | (detail::checked(voice, 0, 3, "voice") << 6)), b3, b4});
  }

  // ---- texts and other class-7 objects ----
  // A text placed relative to its note or stave position: offsets in steps of 5 units
  // (-127..127). Subtype 12 carries one more prefix byte (`extra`).
  Channel& noteText(int subtype, int dx, int dy, const std::u16string& text, uint8_t extra = 0) {
    Bytes prefix{detail::signMagnitude(dx, "text x offset"), detail::signMagnitude(dy, "text y offset")};
    if (subtype == kEndingNumber) prefix.push_back(extra);
    return misc(subtype, prefix, encode(text));
  }
  // A text placed on the page at (x, y), unsigned 16-bit page units.
  Channel& pageText(int subtype, int x, int y, const std::u16string& text) {
    return misc(subtype, position(x, y), encode(text));
  }
  // The same with the text bytes exactly as given (8-bit bytes, or UTF-16 LE units).
  Channel& noteTextBytes(int subtype, int dx, int dy, const Bytes& textBytes, uint8_t extra = 0) {
    Bytes prefix{detail::signMagnitude(dx, "text x offset"), detail::signMagnitude(dy, "text y offset")};
    if (subtype == kEndingNumber) prefix.push_back(extra);
    return misc(subtype, prefix, textBytes);
  }
  Channel& pageTextBytes(int subtype, int x, int y, const Bytes& textBytes) {
    return misc(subtype, position(x, y), textBytes);
  }
  // Where the staff lies on its page.
  Channel& staffPosition(int x, int y) { return misc(kStaffPosition, position(x, y), {}); }
  // A hairpin (crescendo or diminuendo) in page units: x values in steps of 5 (15-bit magnitude
  // and a sign), y values in steps of 5 (-127..127), the opening in steps of 10 (0..255).
  Channel& hairpin(bool crescendo, int x1, int y1, int x2, int y2, int height) {
    Bytes d;
    putHairpinX(d, x1);
    d.push_back(hairpinY(y1));
    putHairpinX(d, x2);
    d.push_back(hairpinY(y2));
    d.push_back(uint8_t(detail::checked(height / 10, 0, 255, "hairpin height")));
    return misc(crescendo ? kCrescendo : kDiminuendo, d, {});
  }
  Channel& guitarChord(int dx, int dy, const GuitarChordData& chord) {
    const auto data = chord.bytes();
    return misc(kGuitarChord, {detail::signMagnitude(dx, "chord x offset"), detail::signMagnitude(dy, "chord y offset")},
                Bytes(data.begin(), data.end()));
  }
  // Fingering for up to ten notes, finger 0 (none) to 15 each.
  Channel& fingering(std::initializer_list<int> fingers) {
    detail::checked(int(fingers.size()), 0, 10, "fingers");
    Bytes d(5, 0);
    int i = 0;
    for (int f : fingers) {
      detail::checked(f, 0, 15, "finger");
      d[size_t(i / 2)] |= uint8_t((i & 1) ? f << 4 : f);
      ++i;
    }
    return misc(kFingering, {}, d);
  }
  // A class-7 object: subtype, the bytes between header and data, the data bytes.
  Channel& misc(int subtype, const Bytes& prefix, const Bytes& data) {
    const size_t length = prefix.size() + data.size();
    const size_t maxLength = version_ < 3 ? 0xFF : 0xFFFF;
    if (length > maxLength) throw std::length_error("chanfix: class-7 object too long for its length field");
    Bytes b{uint8_t((detail::checked(subtype, 0, 31, "misc subtype") << 3) | kMiscClass)};
    if (version_ < 3) {
      b.push_back(uint8_t(length));
    } else {
      detail::put16(b, int(length));
    }
    b.insert(b.end(), prefix.begin(), prefix.end());
    b.insert(b.end(), data.begin(), data.end());
    return object(b);
  }

  // Text bytes in this channel's version: UTF-16 little-endian from version 3; below it one
  // byte per character, the character's code (Latin 1, so the letters of Windows Latin 1 other
  // than those of 0x80-0x9F; characters above 0xFF: std::invalid_argument). For other 8-bit
  // bytes, use noteTextBytes / pageTextBytes.
  Bytes encode(const std::u16string& text) const {
    Bytes out;
    for (char16_t c : text) {
      if (version_ >= 3) {
        detail::put16(out, int(c));
      } else {
        if (c > 0xFF) throw std::invalid_argument("chanfix: character above 0xFF in an 8-bit score text");
        out.push_back(uint8_t(c));
      }
    }
    return out;
  }

  // Page starts as the page table holds them: page 1 at 0, page k + 1 right after the k-th end
  // of page that is followed by more data; the entry after the last page is where the last page
  // ends (right after its end-of-page mark, or the end of the bytes without one). Only end-of-page
  // marks written with endPage() count.
  std::vector<int32_t> pageStarts() const {
    std::vector<int32_t> starts{0};
    for (int32_t end : pageEnds_) {
      starts.push_back(end);
      if (end >= size() || bytes_[size_t(end)] == kEndOfScoreByte) return starts;
    }
    starts.push_back(size());
    return starts;
  }
  // Pages of the channel (at least 1).
  int pages() const { return int(pageStarts().size()) - 1; }

 private:
  Channel& object(const Bytes& b) {
    objects_.push_back(size());
    bytes_.insert(bytes_.end(), b.begin(), b.end());
    return *this;
  }
  Bytes position(int x, int y) const {
    Bytes p;
    detail::put16(p, detail::checked(x, 0, 0xFFFF, "page x"));
    detail::put16(p, detail::checked(y, 0, 0xFFFF, "page y"));
    return p;
  }
  static void putHairpinX(Bytes& d, int x) {
    const int m = detail::checked((x < 0 ? -x : x) / 5, 0, 0x7FFF, "hairpin x");
    d.push_back(uint8_t(m & 0xFF));
    d.push_back(uint8_t((m >> 8) | (x < 0 ? 0x80 : 0)));
  }
  // The y bytes carry the sign the other way round: bit 7 set for a value of 0 or more.
  static uint8_t hairpinY(int y) {
    const int m = detail::checked((y < 0 ? -y : y) / 5, 0, 0x7F, "hairpin y");
    return uint8_t(m | (y >= 0 ? 0x80 : 0));
  }

  uint8_t version_;
  Bytes bytes_;
  std::vector<int32_t> objects_;
  std::vector<int32_t> pageEnds_;
};

// Several channels of one score in one stream version: channel 0 the titles channel, 1 and up
// one staff each.
class Score {
 public:
  explicit Score(int channels, uint8_t version = kNewVersion) : version_(version) {
    detail::checked(channels, 1, kPageTableSlots, "channels");
    for (int c = 0; c < channels; ++c) channels_.emplace_back(version);
  }

  uint8_t version() const { return version_; }
  int channelCount() const { return int(channels_.size()); }
  Channel& operator[](int c) { return channels_.at(size_t(c)); }
  const Channel& operator[](int c) const { return channels_.at(size_t(c)); }

  // The most pages any channel has.
  int pages() const {
    int n = 1;
    for (const Channel& c : channels_) n = std::max(n, c.pages());
    return n;
  }

  // The page table: entry (p - 1) * 15 + c is where page p (from 1) begins in channel c, for
  // pages 1 .. 21 (the row after the last page holds the end of the last page). Entries of
  // pages a channel does not have are 0. More than 20 pages in a channel: std::length_error.
  std::vector<int32_t> pagePtr() const {
    std::vector<int32_t> table(size_t((kPageTablePages + 1) * kPageTableSlots), 0);
    for (int c = 0; c < channelCount(); ++c) {
      const std::vector<int32_t> starts = channels_[size_t(c)].pageStarts();
      if (int(starts.size()) > kPageTablePages + 1) throw std::length_error("chanfix: more pages than the page table holds");
      for (size_t p = 0; p < starts.size(); ++p) table[p * kPageTableSlots + size_t(c)] = starts[p];
    }
    return table;
  }

  // Copies the channels into a score document: `setChannel(c, bytes)` stores channel c, then
  // the version, the page count and the page table are set. `Document` needs the members
  // CurrentScoreVersion, NumPages and PagePtr of the score document.
  template <typename Document, typename SetChannel>
  void installInto(Document& doc, SetChannel&& setChannel) const {
    doc.CurrentScoreVersion = version_;
    for (int c = 0; c < channelCount(); ++c) setChannel(c, channels_[size_t(c)].bytes());
    const std::vector<int32_t> table = pagePtr();
    for (size_t i = 0; i < table.size(); ++i) doc.PagePtr[i] = table[i];
    doc.NumPages = pages();
  }

 private:
  uint8_t version_;
  std::vector<Channel> channels_;
};

}  // namespace chanfix
