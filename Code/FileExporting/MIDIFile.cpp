/*
 * Writes the score as a Standard MIDI File of format 1 with 256 ticks to the quarter note.
 * SaveMIDIFile settles ranges and channels, then writes a conductor track with titles, tempo map
 * and time signatures, followed by a track for each sounding stave or voice. A TrackWriter follows
 * the play order, gathers simultaneous notes and rests into a slice, turns closed slices into
 * timed commands in the shared bar buffers, and writes those out at the end of the bar. Track
 * lengths are patched in last, and any failed write abandons the new file.
 */
#include "Code/FileExporting/MIDIFile.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <new>
#include <string>

#include "Code/FileExporting/ExportSaved.h"
#include "Code/FileExporting/KTDocInterface.h"
#include "Code/FileExporting/MIDIPlayOrder.h"
#include "Code/FileExporting/MIDITables.h"
#include "document/NiffWriterError.h"
#include "Code/MacOS_Specific/FloatingLib/TextConv.h"
#include "document/ManuscriptFile.h"
#include "document/Neighbours.h"
#include "records/ScoreDocument.h"
#include "document/StaveChannel.h"
#include "platform/Choices.h"
#include "platform/File.h"
#include "platform/Msgs.h"
#include "platform/Paths.h"
#include "platform/ReplacingFile.h"

namespace {

constexpr int kMessageWriteFailed = 664;
constexpr int kMessageCopyright = 703;
constexpr int32_t kFermataTempo = 3750000;  // microseconds per crotchet: 16 beats a minute

const uint8_t* channelData(int c) { return c >= 0 && c < kScoreChannels ? manuscriptArea[c] : nullptr; }
// A channel without data has length 0, so loops over it end at once.
int32_t channelEnd(int c) { return channelData(c) ? manuscriptPtr[c] : 0; }

// Bytes out to a stream, remembering whether any write failed.
class MidiOut {
 public:
  explicit MidiOut(FILE* f) : f_(f) {}
  void bytes(const void* p, size_t n) {
    // A failure is remembered instead of returned; callers write on and SaveMIDIFile checks ok()
    // once at the end.
    if (n && std::fwrite(p, 1, n, f_) != n) ok_ = false;
  }
  void u8(int v) {
    const uint8_t b = uint8_t(v);
    bytes(&b, 1);
  }
  void be16(int v) {
    u8(v >> 8);
    u8(v);
  }
  void be24(int32_t v) {
    u8(v >> 16);
    u8(v >> 8);
    u8(v);
  }
  void be32(uint32_t v) {
    u8(int(v >> 24));
    u8(int(v >> 16));
    u8(int(v >> 8));
    u8(int(v));
  }
  void varLen(uint32_t v) {
    // Even the value 0 takes one byte, so a result of 0 can only mean failure.
    if (writeVarLen(f_, v) == 0) ok_ = false;
  }
  // A meta event with an 8-bit text.
  void metaText(int type, const char* text) {
    const size_t n = std::strlen(text);
    u8(0xFF);
    u8(type);
    varLen(uint32_t(n));
    bytes(text, n);
  }
  long pos() {
    const long p = std::ftell(f_);
    if (p < 0) ok_ = false;
    return p;
  }
  // Writes `value` big-endian at `at` and returns to the end.
  void patch32(long at, uint32_t value) {
    if (std::fseek(f_, at, SEEK_SET) != 0) {
      ok_ = false;
      return;
    }
    be32(value);
    if (std::fseek(f_, 0, SEEK_END) != 0) ok_ = false;
  }
  bool ok() const { return ok_; }
  void fail() { ok_ = false; }
  FILE* file() const { return f_; }

 private:
  FILE* f_;
  bool ok_ = true;
};

// The 8-bit text of a program text (current code page).
std::string ansi(const char16_t* text) { return text ? std::string(UnicodeToAnsi(text)) : std::string(); }

// The base is 8 << code and each dot adds half of the previous addition: code 5 is 256 ticks, 384
// with one dot and 448 with two.
int durationTicks(int code, int dots) {
  int32_t d = 8 << code;
  int32_t add = d;
  for (int i = 0; i < dots; ++i) {
    add /= 2;
    d += add;
  }
  return d;
}

}  // namespace

// ---- buffers and small routines ----

bool MIDIBarBuffers::allocate() {
  try {
    commands.assign(kMusicCommands, MusicCommand{});
    chords.assign(kMusicChords, MusicChord{});
    strings.assign(kMusicStrings, MusicString{});
  } catch (const std::bad_alloc&) {
    // Emptied together on failure, so the buffers are never left partly allocated.
    commands.clear();
    chords.clear();
    strings.clear();
    return false;
  }
  commandCount = chordCount = stringCount = 0;
  return true;
}

int writeVarLen(FILE* file, uint32_t value) {
  uint8_t buffer[5];
  int n = 0;
  // Groups of seven bits are collected lowest first and then reversed, with the top bit set on all
  // but the last byte written. 200 gives 0x48 and 0x81, written as 81 48. Five bytes are enough
  // for 32 bits.
  buffer[n++] = uint8_t(value & 0x7F);
  while ((value >>= 7) != 0) buffer[n++] = uint8_t(0x80 | (value & 0x7F));
  uint8_t out[5];
  for (int i = 0; i < n; ++i) out[i] = buffer[n - 1 - i];
  if (!file || std::fwrite(out, 1, size_t(n), file) != size_t(n)) return 0;
  return n;
}

int getMIDIClicks(int numerator, int code) {
  // The result is MIDI clocks per metronome click, at 24 to the quarter. Quarter beats (code 5)
  // give 96 / 4 = 24; 6/8 gives 288 / 8 = 36, a dotted quarter; 5/8 gives 192 / 8 = 24.
  const int d = 1 << std::clamp(7 - code, 0, 7);
  if (d >= 8 && numerator % 3 == 0) return 288 / d;
  if (d >= 8) return 192 / d;
  return 96 / d;
}

int inVolumeLimits(int v) {
  // Note-on with velocity 0 means note-off in MIDI, so a sounding note needs at least 1.
  if (v <= 0) return 1;
  if (v >= 128) return 127;
  return v;
}

bool insertIntoBar(MusicCommand* commands, uint8_t mask, int& count, int32_t time, int32_t value, int32_t kind,
                   int32_t value2) {
  // Keeps the commands sorted by time and places the new one after those of equal time, so starts
  // and texts keep their order of arrival. A full buffer refuses the command and returns false.
  if (count >= kMusicCommands) return false;
  int at = count;
  while (at > 0 && commands[at - 1].time > time) --at;
  std::memmove(&commands[at + 1], &commands[at], sizeof(MusicCommand) * size_t(count - at));
  commands[at] = MusicCommand{kind, value, time, value2, mask};
  ++count;
  return true;
}

bool insertChordStart(MusicCommand* commands, uint8_t mask, int& count, int32_t time, int32_t chord, int32_t length) {
  return insertIntoBar(commands, mask, count, time, chord, kCommandChordStart, length);
}

bool insertIntoBarFirst(MusicCommand* commands, uint8_t mask, int& count, int32_t time, int32_t value, int32_t kind,
                        int32_t value2) {
  // Two program changes at the same time would make the first pointless, so the new value takes
  // over the existing command. This also works when the buffer is full.
  if (kind == kCommandProgram) {
    for (int i = 0; i < count; ++i) {
      if (commands[i].kind == kCommandProgram && commands[i].time == time) {
        commands[i].value = value;
        return true;
      }
    }
  }
  if (count >= kMusicCommands) return false;
  // Unlike insertIntoBar, this goes before commands of equal time. Chord ends thus come ahead of
  // chord starts, and a repeated pitch is switched off before it is struck again.
  int at = 0;
  while (at < count && commands[at].time < time) ++at;
  std::memmove(&commands[at + 1], &commands[at], sizeof(MusicCommand) * size_t(count - at));
  commands[at] = MusicCommand{kind, value, time, value2, mask};
  ++count;
  return true;
}

bool insertChordEnd(MusicCommand* commands, uint8_t mask, int& count, int32_t time, int32_t chord) {
  return insertIntoBarFirst(commands, mask, count, time, chord, kCommandChordEnd, 0);
}

// The value of a chord-start command is an index into chords. Chords already placed at this time
// get the new base velocity; their accents stay as they are.
void setBaseVolumeAt(const MusicCommand* commands, int count, MusicChord* chords, int32_t time, int32_t velocity) {
  for (int i = 0; i < count; ++i)
    if (commands[i].kind == kCommandChordStart && commands[i].time == time) chords[commands[i].value].baseVelocity = velocity;
}

void setNoteDurationAt(MusicCommand* commands, int count, int32_t time, int32_t percent) {
  for (int i = 0; i < count; ++i) {
    if (commands[i].kind != kCommandChordStart || commands[i].time != time) continue;
    const int32_t chord = commands[i].value;
    // A start command holds the chord's length in value2, so the end is worked out afresh: start
    // 256, length 256 and 50 percent give 384.
    const int32_t end = time + percent * commands[i].value2 / 100;
    for (int j = 0; j < count; ++j) {
      if (commands[j].kind != kCommandChordEnd || commands[j].value != chord) continue;
      commands[j].time = end;
      // bubble the moved end back into time order
      int k = j;
      while (k > 0 && commands[k - 1].time > commands[k].time) {
        std::swap(commands[k - 1], commands[k]);
        --k;
      }
      while (k + 1 < count && commands[k + 1].time < commands[k].time) {
        std::swap(commands[k + 1], commands[k]);
        ++k;
      }
      // A chord has one end command in the bar, so the search can stop. A tied chord has none yet
      // and is left alone.
      break;
    }
  }
}

void resetArticulation(Articulation articulations[4]) {
  for (int v = 0; v < 4; ++v) articulations[v] = Articulation{};
}

// Returns the ticks to cut from the end of a note; the first matching mark wins. For 256 ticks,
// up-bow cuts 48, staccatissimo 185 and staccato 128. Without such a mark, optimised or playback
// output cuts a tenth, here 25, or 1/128 under a slur, here 2, and at most 50.
int32_t calcNotePause(int32_t length, const Articulation& a, bool forPlayback, bool underSlur) {
  if (a.flag[kArtUpBow]) return length - int32_t(std::trunc(length / 1.23));
  if (a.flag[kArtStaccatissimo]) return length - int32_t(std::trunc(length / 3.6));
  if (a.flag[kArtStaccato]) return length - int32_t(std::trunc(length * 0.5));
  if (OptimiseMIDIForPlayback || forPlayback) return std::min<int32_t>(underSlur ? length / 128 : length / 10, 50);
  return 0;
}

// Returns the voice of the first note in the range, or -1 when there is none, the channel is empty
// or an object length cannot be read. hasNote relies on the sign alone.
int findNextNoteId(int channel, int32_t from, int32_t to) {
  const uint8_t* data = channelData(channel);
  if (!data) return -1;
  to = std::min(to, channelEnd(channel));
  for (int32_t pos = std::max<int32_t>(from, 0); pos < to;) {
    const int32_t len = objectLengthWithin(data + pos, to - pos, CurrentScoreVersion);
    if (len <= 0) return -1;
    if (objectClass(data[pos]) == kClassNote) return noteVoice(data + pos);
    pos += len;
  }
  return -1;
}

int voicesUsedInStave(int channel) {
  const uint8_t* data = channelData(channel);
  int mask = 0;
  if (!data) return 0;
  const int32_t end = channelEnd(channel);
  // The scan stops early once all four voice bits are set.
  for (int32_t pos = 0; pos < end && mask != 0x0F;) {
    const int32_t len = objectLengthWithin(data + pos, end - pos, CurrentScoreVersion);
    if (len <= 0) break;
    if (objectClass(data[pos]) == kClassNote) mask |= 1 << noteVoice(data + pos);
    pos += len;
  }
  return mask;
}

// ---- initial settings ----

int getInitialSettings(const int32_t* starts, InitialSettings& s) {
  // Collects what is in force at each stave's start position by reading the stave from its
  // beginning. Objects before the start overwrite each other, so the last one holds. If there were
  // none, the first one after the start still counts, provided no note or rest comes before it.
  // Without starts, each stave begins at 0.
  s = InitialSettings{};
  s.tempo = MIDITempo;
  const int n = midiChannelCount();
  for (int c = 0; c < 16; ++c) {
    s.clef[c] = 1;
    s.velocity[c] = 76;
    s.lengthPercent[c] = 100;
    s.program[c] = -1;
  }
  int pages = 1;
  // Unlike the clef and key flags, these are shared by the staves: a time signature applies to the
  // whole score, so once one stave has supplied it, one found after another stave's start is
  // ignored.
  bool timeBefore = false, timeAfter = false;
  for (int c = 1; c < n; ++c) {
    const uint8_t* data = channelData(c);
    if (!data) continue;
    const int32_t start = starts ? starts[c] : 0;
    const int32_t end = channelEnd(c);
    bool clefBefore = false, clefAfter = false, keyBefore = false, keyAfter = false;
    bool musicAfterStart = false;  // a note or rest after the start: later signatures are changes
    // Counted afresh for each stave, so the result is the start page found in the last stave that
    // has data.
    pages = 1;
    for (int32_t pos = 0; pos < end;) {
      const uint8_t* o = data + pos;
      const int32_t len = objectLengthWithin(o, end - pos, CurrentScoreVersion);
      if (len <= 0) break;
      const bool before = pos < start;
      if (o[0] == kEndOfPage && before) ++pages;
      const bool firstAfter = !before && !musicAfterStart;
      if (!before && (objectClass(o[0]) == kClassNote || objectClass(o[0]) == kClassRest)) musicAfterStart = true;
      switch (objectClass(o[0])) {
        case kClassClef:
          // Later clefs beyond the start are changes, which the track writer applies when it
          // reaches them.
          if (before || (firstAfter && !clefBefore && !clefAfter)) {
            s.clef[c] = (o[0] >> 3) & 7;
            s.clefOctave[c] = o[1] & 7;
            (before ? clefBefore : clefAfter) = true;
          }
          break;
        case kClassKeySig:
          // Skips keys whose top bit is set, as the track writer does in take.
          if (!(o[0] & 0x80) && (before || (firstAfter && !keyBefore && !keyAfter))) {
            s.keySharps[c] = (o[0] & 0x08) != 0;
            s.keyCount[c] = (o[0] >> 4) & 7;
            (before ? keyBefore : keyAfter) = true;
          }
          break;
        case kClassTimeSig:
          if (!timeSigDeleted(o) && (before || (firstAfter && !timeBefore && !timeAfter))) {
            s.numerator = timeSigNumerator(o);
            s.code = timeSigBeatCode(o);
            (before ? timeBefore : timeAfter) = true;
          }
          break;
        case kClassText:
          if (before && !isStructureMark(o[0])) {
            const int sub = objectSubtype(o[0]);
            char16_t text[256];
            if (sub == kTextCrescendo) s.velocity[c] = 96;
            if (sub == kTextDiminuendo) s.velocity[c] = 48;
            if (sub == kTextDynamic || sub == kTextTempo) {
              getTextRelative(o, text, 256);
              int code = 0, value = 0;
              // A metronome mark is tried first; text that is not one is then read as a playing
              // instruction.
              if (sub == kTextTempo && retrieveTempo(text, &value, nullptr) && value > 0) {
                s.tempo = value;
              } else if (interpretMusicText(text, &code, &value)) {
                // Percentages are scaled to MIDI velocities: 60 becomes 60 * 127 / 100 = 76.
                if (code == kPlayVelocity) s.velocity[c] = value * 127 / 100;
                if (code == kPlayVelocityChange) s.velocity[c] += value * 127 / 100;
                if (code == kPlayAccent) s.velocity[c] = value < 0 ? 1 : 127;
                if (code == kPlayNoteLength) s.lengthPercent[c] = value;
                if (code == kPlayProgram) s.program[c] = value;
                if (code == kPlayTempo && value > 0) s.tempo = value;
              }
            }
          }
          break;
        default:
          break;
      }
      pos += len;
    }
  }
  return pages;
}

// ---- one track ----

namespace {

// Percussion and melodic channel numbers, tablature and transposition of one track.
struct TrackSetup {
  int stave = 0;
  uint8_t voiceMask = 0x0F;
  int channel = 1;        // 1..16
  int program = 1;        // 1..128
  int transposition = 0;
  uint8_t percussionMap[kPercussionMapBytes] = {};
  bool tab = false;
};

// An open tuplet in ticks: written is the notated length of its notes, real the time they actually
// take, start the beat where it began, and progress the written length used so far. A written
// length of 0 means no tuplet is open.
struct Tuplet {
  int32_t real = 0, written = 0, start = 0, progress = 0;
};

// What one voice contributes to a slice: its longest chord and the length of its longest rest.
struct SliceVoice {
  const uint8_t* chord = nullptr;
  int32_t chordOffset = 0;
  int32_t chordLength = 0;
  int32_t restLength = 0;
  bool multiRest = false;
  int32_t multiBars = 0;
};

// Writes one track. Notes and rests that start together form a slice, which closeSlice places once
// the next object shows that it is complete. The per-voice beats count from the start of the bar
// and return to zero in endBar, while ties, slurs, open tuplets and the unspent delta time carry
// over from bar to bar.
class TrackWriter {
 public:
  TrackWriter(MidiOut& out, MIDIBarBuffers& buffers, const TrackSetup& setup, const InitialSettings& initial,
              bool forPlayback, bool optimise, bool shortRests, bool performance, RepeatObject* objects,
              int objectCount, const int32_t* starts, const int32_t* ends, bool fillPlayedBars)
      : out_(out),
        b_(buffers),
        setup_(setup),
        forPlayback_(forPlayback),
        optimise_(optimise),
        shortRests_(shortRests),
        performance_(performance),
        objects_(objects),
        objectCount_(objectCount),
        starts_(starts),
        ends_(ends),
        fillPlayedBars_(fillPlayedBars) {
    const int s = setup.stave;
    clef_ = initial.clef[s];
    clefOctave_ = initial.clefOctave[s];
    keySharps_ = initial.keySharps[s];
    keyCount_ = initial.keyCount[s];
    velocity_ = initial.velocity[s];
    percent_ = initial.lengthPercent[s];
    numerator_ = initial.numerator;
    code_ = initial.code;
    tempo_ = initial.tempo;
    const int n = midiChannelCount();
    // The neighbouring staves' clefs are kept for chords that cross over to them; at the edges of
    // the score fixed clefs stand in.
    clefAbove_ = s > 1 ? initial.clef[s - 1] : 1;
    clefBelow_ = s + 1 < n ? initial.clef[s + 1] : 7;
    UpdateAccidentals(accidentals_, keySharps_, keyCount_, clef_);
    resetArticulation(articulation_);
    // Queued as a command at time 0 instead of being written directly, so it goes out with the
    // first bar. Channel 10 takes no program from the score text.
    if (setup.channel != 10 && initial.program[s] != -1)
      insertIntoBarFirst(b_.commands.data(), 15, b_.commandCount, 0, initial.program[s], kCommandProgram, 0);
  }

  void write() {
    PlayOrderWalker walker(setup_.stave, starts_[setup_.stave], ends_[setup_.stave], performance_, objects_,
                           objectCount_);
    PlayStep step;
    while (walker.next(step)) {
      if (step.jumped) {
        // Pitches are worked out when a slice closes, so its notes must be placed before the clef
        // and key of the jump target take over.
        closeSlice();
        numerator_ = step.state.numerator;
        code_ = step.state.code;
        clef_ = step.state.clef;
        clefOctave_ = step.state.clefOctave;
        keySharps_ = step.state.keySharps;
        keyCount_ = step.state.keyCount;
        tempo_ = step.state.tempo;
        UpdateAccidentals(accidentals_, keySharps_, keyCount_, clef_);
      }
      page_ = step.page;
      system_ = step.system;
      bar_ = step.bar;
      if (!step.object) {
        // an empty system that no stave fills: its time passes in silence
        closeSlice();
        // The bar so far is written first, so that the silence falls after it.
        if (notesSinceBar_) endBar();
        pending_ += step.silence;
        continue;
      }
      take(step);
    }
    closeSlice();
    // A bar without a closing barline is still written, and so are commands that wait with no
    // notes, such as a program change.
    if (notesSinceBar_ || b_.commandCount > 0) endBar();
    // end of track one tick after the last event
    out_.u8(1);
    out_.u8(0xFF);
    out_.u8(0x2F);
    out_.u8(0);
  }

 private:
  // 4/4 with code 5 gives (4 << 5) * 8 = 1024 ticks; 6/8 with code 4 gives 768.
  int32_t barLength() const { return (numerator_ << code_) * 8; }

  void take(const PlayStep& step) {
    const uint8_t* o = step.object;
    const uint8_t b = o[0];
    const int cls = objectClass(b);
    const bool sliceObject = (cls == kClassNote && noteSameTime(o)) ||
                             (cls == kClassRest && !restIsMultirest(o) && restSameTime(o));
    // The slice is closed before the new object takes effect, so a clef or key change cannot alter
    // notes that precede it. Groups and texts leave the slice open, since more notes sounding with
    // it may follow them.
    if (sliceOpen_ && !sliceObject && cls != kClassGroup && cls != kClassText) closeSlice();
    // Groups read while a slice is open belong to the chord that follows them: to the slice when
    // that chord sounds with it, otherwise to the next slice (closeSlice takes them then).
    if (sliceOpen_ && sliceObject) flushGroups();
    if (b == kEndOfSystem) {
      // A bar runs on into the next system, unless the page ends here.
      const uint8_t* data = channelData(step.channel);
      const bool pageEnd = data && step.offset + 1 < channelEnd(step.channel) && data[step.offset + 1] == kEndOfPage;
      if (notesSinceBar_ && pageEnd) endBar();
      return;
    }
    if (b == kEndOfPage || b == kEndOfData) return;
    switch (cls) {
      case kClassBarline:
        if (step.barEnd) endBar();
        // Accidentals lapse at a barline even when the step does not end the bar.
        UpdateAccidentals(accidentals_, keySharps_, keyCount_, clef_);
        break;
      case kClassClef:
        clef_ = (b >> 3) & 7;
        clefOctave_ = o[1] & 7;
        UpdateAccidentals(accidentals_, keySharps_, keyCount_, clef_);
        break;
      case kClassKeySig:
        if (!(b & 0x80)) {
          keySharps_ = (b & 0x08) != 0;
          keyCount_ = (b >> 4) & 7;
          // written at once: it lands at the time of the last event written
          out_.u8(0);
          out_.u8(0xFF);
          out_.u8(0x59);
          out_.u8(2);
          // The key signature event counts sharps as positive and flats as negative: three flats
          // give -3, stored as the byte 0xFD.
          out_.u8(keySharps_ ? keyCount_ : -keyCount_);
          out_.u8(0);
          UpdateAccidentals(accidentals_, keySharps_, keyCount_, clef_);
        }
        break;
      case kClassTimeSig:
        if (!timeSigDeleted(o)) {
          numerator_ = timeSigNumerator(o);
          code_ = timeSigBeatCode(o);
        }
        break;
      case kClassGroup:
        // A borrowed step acts through its barlines, clefs and signatures; its groups, texts,
        // notes and rests are not played in this track.
        if (step.borrowed) break;
        if (sliceOpen_) pendingGroups_.push_back(o);
        else processMIDITimeBlock(o);
        break;
      case kClassText:
        if (step.borrowed) break;
        if (objectSubtype(b) == kTextTempo) {
          char16_t text[256];
          getTextRelative(o, text, 256);
          int value = 0;
          // Kept for the return from a fermata and for the played-bar times. The tempo event of
          // the mark itself comes from the conductor track.
          if (retrieveTempo(text, &value, nullptr) && value > 0) tempo_ = value;
        }
        // The time of a text is that of its slice, which is known only when the slice closes.
        if (sliceOpen_) pendingTexts_.push_back(o);
        else processMIDIMiscBlock(o);
        break;
      case kClassRest:
      case kClassNote:
        if (step.borrowed) break;
        addToSlice(o, step.offset);
        break;
      default:
        break;
    }
  }

  void addToSlice(const uint8_t* o, int32_t offset) {
    sliceOpen_ = true;
    notesSinceBar_ = true;
    if (objectClass(o[0]) == kClassRest) {
      const int v = restVoice(o);
      SliceVoice& sv = slice_[v];
      if (restIsMultirest(o)) {
        sv.multiRest = true;
        sv.multiBars = shortRests_ ? 1 : std::max(1, multirestBars(o));
        // A multi-bar rest fills this one bar; closeSlice adds the remaining bars as silence.
        sv.restLength = std::max(sv.restLength, barLength());
      } else {
        int32_t d = durationTicks(restBeatCode(o), restDots(o));
        setMIDIDuration(page_, setup_.stave, offset, d);
        sv.restLength = std::max(sv.restLength, d);
      }
      return;
    }
    const int v = noteVoice(o);
    SliceVoice& sv = slice_[v];
    int32_t d = durationTicks(noteBeatCode(o) & 7, noteDots(o));
    // Code 8 does not fit the three-bit mask above and needs its own length: 2048 ticks, twice a
    // whole note, or 3072 with a dot.
    if (noteBeatCode(o) == 8) d = 2048 + (noteDots(o) ? 1024 : 0);
    if (noteArrhythmic(o)) d /= 2;
    setMIDIDuration(page_, setup_.stave, offset, d);
    // The longest chord stands for the voice in this slice; on equal length the first one stays.
    if (!sv.chord || d > sv.chordLength) {
      sv.chord = o;
      sv.chordOffset = offset;
      sv.chordLength = d;
    }
  }

  // A group: tuplet, slur or tie of a voice.
  void processMIDITimeBlock(const uint8_t* o) {
    const int v = groupVoice(o);
    const int32_t length = groupTime(o) * 8;
    switch (groupKind(o)) {
      case kGroupTuplet:
        // The tuplet begins at the voice's present beat. This is why a group read while a slice is
        // open has to wait: the beat must first move past that slice.
        tuplet_[v] = Tuplet{length, tupletNotes(o) * tupletUnit(o) * 8, beat_[v], 0};
        break;
      case kGroupSlur:
        slur_[v] = length;
        break;
      case kGroupTie:
        // Taken up by the next chord placed in this voice.
        tieNext_[v] = true;
        break;
      default:
        break;
    }
  }

  // Recorded playing times of the shown page replace a value; none are kept here yet, so the
  // value stays as written.
  void setMIDIDuration(int page, int stave, int32_t position, int32_t& duration) {
    (void)page;
    (void)stave;
    (void)position;
    (void)duration;
  }

  void closeSlice() {
    if (!sliceOpen_) return;
    sliceOpen_ = false;
    int32_t chordLen[4], restLen[4];
    bool inTuplet = false, grace = false;
    for (int v = 0; v < 4; ++v) {
      chordLen[v] = slice_[v].chord ? slice_[v].chordLength : 0;
      restLen[v] = slice_[v].restLength;
      if (slice_[v].chord && tuplet_[v].written > 0) inTuplet = true;
      if (slice_[v].chord && noteArrhythmic(slice_[v].chord)) grace = true;
    }
    // Voices are left as they stand when a grace note or a chord inside a tuplet takes part, since
    // their beats do not follow from plain note lengths.
    if (!inTuplet && !grace) equaliseBeatc(beat_, chordLen, restLen, graceOffset_);
    bool timeSet = false;
    for (int v = 0; v < 4; ++v) {
      SliceVoice& sv = slice_[v];
      // The longer of chord and rest decides how far the voice moves, and on equal length the
      // chord is played.
      if (sv.chord && sv.chordLength >= sv.restLength) {
        if (!timeSet) {
          // Remembered before the beat moves on, so the slice's texts fall at its start and not at
          // its end.
          currentTime_ = beat_[v];
          timeSet = true;
        }
        placeChord(v, sv.chord, sv.chordLength);
      } else if (sv.restLength > 0) {
        if (!timeSet) {
          currentTime_ = beat_[v];
          timeSet = true;
        }
        // A five-bar rest in 4/4 puts 4 * 1024 = 4096 ticks into carry_, which writeMIDIBar adds
        // after the bar.
        if (sv.multiRest) carry_ += (sv.multiBars - 1) * barLength();
        advance(v, sv.restLength);
      }
      sv = SliceVoice{};
    }
    // Texts follow the chords because a dynamic or note length also changes chords already placed
    // at currentTime_.
    for (const uint8_t* t : pendingTexts_) processMIDIMiscBlock(t);
    pendingTexts_.clear();
    flushGroups();
  }

  void flushGroups() {
    for (const uint8_t* g : pendingGroups_) processMIDITimeBlock(g);
    pendingGroups_.clear();
  }

  // Moves the beat count of voice v on by d, scaled by an open tuplet; returns the ticks moved.
  int32_t advance(int v, int32_t d) {
    // The end is computed from the start of the tuplet and rounded to the nearest tick, so errors
    // do not add up. Three eighths in the time of two (written 384, real 256) end at 85, 171 and
    // 256 and so last 85, 86 and 85 ticks. A note running past the written length keeps its full
    // duration and closes the tuplet.
    Tuplet& t = tuplet_[v];
    if (t.written > 0) {
      t.progress += d;
      if (t.progress <= t.written) {
        const int64_t num = int64_t(t.progress) * t.real;
        const int32_t end = t.start + int32_t((2 * num + t.written) / (2 * int64_t(t.written)));
        d = end - beat_[v];
      }
      if (t.written < t.progress) t = Tuplet{};
      else if (t.progress == t.written) t = Tuplet{};
    }
    beat_[v] += d;
    return d;
  }

  int pitchOf(uint8_t noteByte, int cross, const uint8_t* chordObject, int index) {
    if (setup_.tab) {
      // a string the stave does not have plays nothing
      if ((noteByte >> 5) >= (StaveNumLines[setup_.stave] == 4 ? 4 : 6)) return -1;
      return KTDocInterface::GetGuitarNotePitchInMidiUnits(chordObject, setup_.stave, index);
    }
    const int p = noteByte & 0x1F;
    if (setup_.channel == 10) return setup_.percussionMap[p];
    static const int kPosition0[8] = {47, 43, 40, 36, 33, 29, 26, 23};
    static const int kSteps[7] = {2, 2, 1, 2, 2, 2, 1};  // from C
    static const int kBase[8] = {2, 0, 5, 3, 1, 6, 4, 2};
    // The cross value chooses the clef of the stave above (1), the stave below (2) or this stave.
    const int c = (cross == 1 ? clefAbove_ : cross == 2 ? clefBelow_ : clef_) & 7;
    int pitch = kPosition0[c];
    int letter = (kBase[c] + 4) % 7;
    // Climbs the scale from the clef's lowest position, adding the whole or half step above each
    // letter. Clef 1 starts at 43, a G, so position 2 is 43 + 2 + 2 = 47, a B.
    for (int i = 0; i < p; ++i) {
      pitch += kSteps[letter];
      letter = (letter + 1) % 7;
    }
    // The octave shift belongs to this stave's own clef, so a note drawn on a neighbouring stave
    // is not shifted.
    switch (cross ? 0 : clefOctave_) {
      case 1: pitch -= 12; break;
      case 2: pitch += 12; break;
      case 3: pitch -= 24; break;
      case 4: pitch += 24; break;
      default: break;
    }
    // The top three bits hold the written accidental. It is stored for the position and so also
    // affects later notes there until UpdateAccidentals restores the key; code 0 leaves the stored
    // value in force.
    switch (noteByte >> 5) {
      case 1: accidentals_[p] = 0; break;
      case 3: case 7: accidentals_[p] = -1; break;
      case 2: case 6: accidentals_[p] = 1; break;
      case 4: accidentals_[p] = 2; break;
      case 5: accidentals_[p] = -2; break;
      default: break;
    }
    // Held at 0 or above because a negative result tells placeChord to drop the note.
    return std::max(0, pitch + accidentals_[p] + setup_.transposition);
  }

  // Reserves the next chord entry of the bar and returns its index, or -1 when the limit is
  // reached.
  int newChord() {
    if (b_.chordCount >= kBarChordLimit) return -1;
    b_.chords[size_t(b_.chordCount)] = MusicChord{};
    return b_.chordCount++;
  }

  void placeChord(int v, const uint8_t* o, int32_t duration) {
    const bool grace = noteArrhythmic(o);
    if (b_.commandCount >= kBarCommandLimit) {
      if (!grace) advance(v, duration - graceOffset_[v]);
      return;
    }
    // articulations of the chord
    Articulation& a = articulation_[v];
    // Marks apply to one chord, so nothing is kept from the previous one.
    a = Articulation{};
    const int mark = noteMark(o);
    a.flag[kArtFermata] = mark == 1;
    a.flag[kArtStaccato] = mark == 5;
    a.flag[kArtStaccatissimo] = mark == 6;
    const int flags = o[3] & 0x7F;
    a.flag[kArtAccent] = flags & 0x01;
    a.flag[kArtMarcato] = (flags >> 1) & 1;
    a.flag[kArtTenuto] = (flags >> 2) & 1;
    a.flag[kArtUpBow] = (flags >> 3) & 1;
    a.flag[kArtDownBow] = (flags >> 4) & 1;
    a.flag[kArtHarmonic] = (flags >> 5) & 1;
    a.flag[kArtPlus] = (flags >> 6) & 1;

    // Grace notes sound from the beat on and take their time from the chord they lead to: that
    // chord starts after them and is shorter by their time, and the beat moves on by its whole
    // value, so the bar keeps its length.
    const int32_t start = beat_[v] + graceOffset_[v];
    int32_t length;
    if (grace) {
      length = duration;
      graceOffset_[v] += duration;
    } else {
      // A grace note of 64 ticks before a quarter starts on the beat; the quarter starts at 64 and
      // lasts 192, while the beat still moves on by 256. The limit of duration - 1 keeps the grace
      // notes from using up the whole written value.
      const int32_t offset = std::min(graceOffset_[v], duration - 1);
      length = advance(v, duration) - offset;
      graceOffset_[v] = 0;
    }
    bool underSlur = false;
    if (slur_[v] > 0) {
      // The slur's length is counted down in written ticks, so the chord that uses up the last of
      // it is still treated as under the slur.
      slur_[v] -= duration;
      underSlur = true;
    }
    // velocity
    int32_t base = velocity_;
    int32_t accent = 0;
    if (!grace) {
      if (rampStep_ != 0) {
        // A ramp moves one step per chord and stops exactly on its target: a crescendo from 76
        // gives 81, 86, 91 and 96. Grace notes neither advance it nor carry accents.
        velocity_ += rampStep_;
        if ((rampStep_ > 0 && velocity_ >= rampTarget_) || (rampStep_ < 0 && velocity_ <= rampTarget_)) {
          velocity_ = rampTarget_;
          rampStep_ = 0;
        }
      }
      base = velocity_;
      if (a.flag[kArtAccent]) accent += 25;
      if (a.flag[kArtMarcato]) accent += 44;
      if (a.flag[kArtTenuto]) accent += 6;
      if (a.flag[kArtDownBow]) accent += 12;
      if (a.flag[kArtHarmonic]) accent -= 6;
      if (a.flag[kArtPlus]) accent += 6;
    }
    // pitches
    MusicChord chord;
    const int count = std::min(noteCount(o), kMaxChordNotes);
    int kept = 0;
    for (int i = 0; i < count; ++i) {
      const int pitch = pitchOf(o[5 + i], noteCrossStave(o), o, i);
      // Unplayable notes are skipped, so the kept pitches are packed and may be fewer than the
      // written ones.
      if (pitch < 0) continue;
      chord.pitch[kept] = std::min(pitch, 127);
      chord.position[kept] = o[5 + i] & 0x1F;
      ++kept;
    }
    chord.noteCount = kept;
    chord.baseVelocity = base;
    // Kept apart from the base so that a later dynamic at the same time can replace the base
    // alone. The sum is limited when written: 76 + 25 + 44 = 145 goes out as 127.
    chord.accent = accent;
    const uint8_t mask = uint8_t(1 << v);

    int32_t end = start + length - calcNotePause(length, a, forPlayback_, underSlur);
    // The note length percentage applies to what remains after the pause, not to the written
    // length.
    if (optimise_) end = start + (end - start) * percent_ / 100;

    if (tiePending_[v]) {
      tiePending_[v] = false;
      const MusicChord& saved = tied_[v];
      bool same = saved.noteCount == chord.noteCount;
      for (int i = 0; same && i < count; ++i) same = saved.pitch[i] == chord.pitch[i];
      // The tied chord may have started in an earlier bar, whose entries are gone by now. A copy
      // is entered in this bar so that an end command can refer to it.
      const int savedIndex = newChord();
      if (savedIndex >= 0) {
        b_.chords[size_t(savedIndex)] = saved;
        // A deferred start also suppresses the end, which must be written here.
        b_.chords[size_t(savedIndex)].startDeferred = 0;
      }
      if (same) {
        // the notes sound on: the saved chord ends where this one would
        if (tieNext_[v]) {
          tieNext_[v] = false;
          tiePending_[v] = true;
          if (savedIndex >= 0) b_.chords[size_t(savedIndex)].noteCount = 0;
          return;
        }
        if (savedIndex >= 0) insertChordEnd(b_.commands.data(), mask, b_.commandCount, end, savedIndex);
        queueFermata(a, mask, end);
        return;
      }
      // The pitches differ, so the new chord is struck as well, and the held one ends a tick
      // before the new chord's full length is over.
      if (savedIndex >= 0)
        insertChordEnd(b_.commands.data(), mask, b_.commandCount, start + length - 1, savedIndex);
    }
    const int index = newChord();
    if (index < 0) return;
    b_.chords[size_t(index)] = chord;
    // The start command carries the length so that setNoteDurationAt can work out a new end later.
    insertChordStart(b_.commands.data(), mask, b_.commandCount, start, index, length);
    // A chord that begins a tie gets no end here. Its copy in tied_ outlasts the bar buffers, and
    // the voice's next chord supplies the end.
    if (tieNext_[v]) {
      tieNext_[v] = false;
      tiePending_[v] = true;
      tied_[v] = chord;
      started_[index] = true;
      tiedIndex_[v] = index;
    } else {
      insertChordEnd(b_.commands.data(), mask, b_.commandCount, end, index);
    }
    queueFermata(a, mask, end);
  }

  void queueFermata(const Articulation& a, uint8_t mask, int32_t end) {
    if (!a.flag[kArtFermata]) return;
    // The tempo drops for the last 32 ticks of the note, or from the bar start if the note ends
    // sooner, and at its end returns to tempo_; 100 beats a minute is 600000 microseconds per
    // quarter.
    insertIntoBar(b_.commands.data(), mask, b_.commandCount, std::max(0, end - 32), kFermataTempo, kCommandTempo, 0);
    insertIntoBar(b_.commands.data(), mask, b_.commandCount, end, 60000000 / std::max(1, tempo_), kCommandTempo, 0);
  }

  void queueString(const uint8_t* o, int kind) {
    if (b_.stringCount >= kMusicStrings) return;
    MusicString& s = b_.strings[size_t(b_.stringCount)];
    // at most 255 units and a terminator, however long the score text
    if (getTextRelative(o, s.text, kMusicStringUnits) == 0) return;
    s.kind = kind;
    // The command's value is the index of the string, and the entry counts as used only once its
    // text has been read. Mask 15 lets the command through whichever voice the track carries.
    insertIntoBar(b_.commands.data(), 15, b_.commandCount, currentTime_, b_.stringCount, kCommandText, 0);
    ++b_.stringCount;
  }

  void processMIDIMiscBlock(const uint8_t* o) {
    switch (objectSubtype(o[0])) {
      case kTextExpression:
      case kTextRehearsal:
      case kTextTechnique:
        queueString(o, 1);
        break;
      case kTextLyric:
        queueString(o, 2);
        break;
      case kTextCrescendo:
        rampStep_ = 5;
        rampTarget_ = 96;
        break;
      case kTextDiminuendo:
        rampStep_ = -5;
        rampTarget_ = 48;
        break;
      case kTextDynamic: {
        char16_t text[256];
        getTextRelative(o, text, 256);
        int code = 0, value = 0;
        if (interpretMusicText(text, &code, &value)) {
          switch (code) {
            case kPlayVelocity:
              velocity_ = value * 127 / 100;
              // The chord under the mark is already placed, so its velocity has to be corrected
              // afterwards.
              setBaseVolumeAt(b_.commands.data(), b_.commandCount, b_.chords.data(), currentTime_, velocity_);
              break;
            case kPlayVelocityChange:
              velocity_ += value * 127 / 100;
              break;
            case kPlayAccent:
              velocity_ += value * 127 / 100;
              rampStep_ = value * 127 / 100;
              rampTarget_ = value < 0 ? 1 : 127;
              break;
            case kPlayNoteLength:
              percent_ = value;
              setNoteDurationAt(b_.commands.data(), b_.commandCount, currentTime_, value);
              break;
            case kPlayProgram:
              if (setup_.channel != 10) {
                int program = value;
                // A value of -1 returns to the program of the stave's instrument, which counts
                // from 1, hence the subtraction.
                if (value == -1) program = getMIDIProgram(StaveInstrument[setup_.stave], nullptr, setup_.stave,
                                                          nullptr, nullptr, nullptr) - 1;
                insertIntoBarFirst(b_.commands.data(), 15, b_.commandCount, currentTime_, std::clamp(program, 0, 127),
                                   kCommandProgram, 0);
              }
              break;
            default:
              break;
          }
        }
        queueString(o, 1);
        break;
      }
      default:
        break;
    }
  }

  // Writes the collected bar and starts the next one.
  void endBar() {
    // The last slice still belongs to this bar, so it is placed before the buffers are written and
    // the beats go back to zero.
    closeSlice();
    writeMIDIBar(barLength());
    notesSinceBar_ = false;
    for (int v = 0; v < 4; ++v) {
      beat_[v] = 0;
      graceOffset_[v] = 0;
    }
    UpdateAccidentals(accidentals_, keySharps_, keyCount_, clef_);
  }

  void event(int32_t time, int32_t& last) {
    // Time left over from earlier bars is added to the first event that follows and then cleared,
    // so it is counted once. Times are relative to the bar start, and last must be updated for the
    // next difference.
    out_.varLen(uint32_t(std::max(0, time - last) + pending_));
    pending_ = 0;
    last = time;
  }

  void writeMIDIBar(int32_t barLen) {
    const int n = setup_.channel - 1;
    int32_t last = 0;
    // Chords that would start at or after the bar end are not started; their ends are not
    // written either (an end sorts before a start at the same time, so mark them first).
    for (int i = 0; i < b_.commandCount; ++i) {
      const MusicCommand& c = b_.commands[size_t(i)];
      if (c.kind == kCommandChordStart && c.time >= barLen && (c.voiceMask & setup_.voiceMask))
        b_.chords[size_t(c.value)].startDeferred = 1;
    }
    for (int i = 0; i < b_.commandCount; ++i) {
      const MusicCommand& c = b_.commands[size_t(i)];
      // With one track per voice, this keeps other voices' commands out, although slices are built
      // from all four voices.
      if (!(c.voiceMask & setup_.voiceMask)) continue;
      const bool inBar = c.time < barLen;
      // Events due after the barline, such as the end of a long note, are pulled back to it, so a
      // bar never writes beyond its own length.
      const int32_t t = inBar ? c.time : barLen;
      switch (c.kind) {
        case kCommandChordEnd: {
          MusicChord& ch = b_.chords[size_t(c.value)];
          if (ch.startDeferred) break;
          for (int k = 0; k < ch.noteCount; ++k) {
            event(t, last);
            out_.u8(0x90 | n);
            out_.u8(ch.pitch[k]);
            // A note is ended by a note-on with velocity 0, which MIDI treats as note-off.
            out_.u8(0);
          }
          break;
        }
        case kCommandChordStart: {
          MusicChord& ch = b_.chords[size_t(c.value)];
          if (!inBar || ch.startDeferred) break;
          for (int k = 0; k < ch.noteCount; ++k) {
            event(t, last);
            out_.u8(0x90 | n);
            out_.u8(ch.pitch[k]);
            out_.u8(inVolumeLimits(ch.baseVelocity + ch.accent));
          }
          break;
        }
        case kCommandText: {
          if (!inBar) break;
          const MusicString& s = b_.strings[size_t(c.value)];
          event(t, last);
          // Lyric strings (kind 2) become lyric events, the others marker events.
          out_.metaText(s.kind == 2 ? 0x05 : 0x06, ansi(s.text).c_str());
          break;
        }
        case kCommandTempo:
          event(t, last);
          out_.u8(0xFF);
          out_.u8(0x51);
          out_.u8(3);
          out_.be24(c.value);
          break;
        case kCommandProgram:
          event(t, last);
          out_.u8(0xC0 | n);
          out_.u8(c.value & 0x7F);
          break;
        default:
          break;
      }
    }
    // The silence after the last event, plus the further bars of a multi-bar rest, becomes part of
    // the next event's delta: a last event at 900 in a bar of 1024 leaves 124.
    pending_ += std::max(0, barLen - last) + carry_;
    // Must run before carry_ is cleared, since the extra bars of a multi-bar rest count towards
    // the bar's end time.
    if (fillPlayedBars_) recordPlayedBar();
    carry_ = 0;
    b_.commandCount = 0;
    b_.chordCount = 0;
    b_.stringCount = 0;
    std::fill(std::begin(started_), std::end(started_), false);
  }

  void recordPlayedBar() {
    if (nPlayedBars >= kMaxPlayedBars) return;
    const double denominator = double(1 << std::clamp(7 - code_, 0, 7));
    const double beatTicks = double(8 << code_);
    const double previous = nPlayedBars > 0 ? playedBars[size_t(nPlayedBars - 1)].endTime : 0.0;
    PlayedBar entry;
    // Beats are divided by beats per second and scaled from quarters to the signature's unit. At
    // tempo 120, a 4/4 bar adds 4 / 2 / 1 = 2 seconds and a 6/8 bar 6 / 2 / 2 = 1.5.
    entry.endTime = previous + (carry_ / beatTicks + numerator_) / (tempo_ / 60.0) / (denominator * 0.25);
    entry.bar = bar_;
    entry.system = system_;
    entry.page = page_;
    playedBars.push_back(entry);
    ++nPlayedBars;
  }

  MidiOut& out_;
  MIDIBarBuffers& b_;
  TrackSetup setup_;
  bool forPlayback_, optimise_, shortRests_, performance_;
  RepeatObject* objects_;
  int objectCount_;
  const int32_t* starts_;
  const int32_t* ends_;
  bool fillPlayedBars_;

  int32_t clef_ = 1, clefOctave_ = 0, clefAbove_ = 1, clefBelow_ = 7;
  bool keySharps_ = false;
  int32_t keyCount_ = 0;
  int32_t accidentals_[32] = {};
  int32_t velocity_ = 76, rampStep_ = 0, rampTarget_ = 0, percent_ = 100;
  int32_t numerator_ = 4, code_ = 5, tempo_ = 100;
  // One value per voice, in ticks: the position in the bar, the time grace notes have taken ahead
  // of the next chord, and the written length left under a slur.
  int32_t beat_[4] = {}, graceOffset_[4] = {}, slur_[4] = {};
  // tieNext_ waits for the chord that begins a tie; tiePending_ means the chord in tied_ is
  // sounding and still lacks its end.
  bool tieNext_[4] = {}, tiePending_[4] = {};
  // Copies, not indices, because a tie can outlast the bar whose buffers held the chord.
  MusicChord tied_[4];
  int tiedIndex_[4] = {};
  bool started_[kMusicChords] = {};
  Tuplet tuplet_[4];
  Articulation articulation_[4];
  SliceVoice slice_[4];
  bool sliceOpen_ = false;
  // Read while a slice is open and handled after its chords are placed.
  std::vector<const uint8_t*> pendingTexts_;
  std::vector<const uint8_t*> pendingGroups_;
  bool notesSinceBar_ = false;
  int32_t currentTime_ = 0;
  // carry_ is silence to follow the current bar; pending_ is silence already passed but not yet
  // written in a delta time.
  int32_t carry_ = 0;
  int32_t pending_ = 0;
  int32_t page_ = 1, system_ = 0, bar_ = 0;
};

// ---- the conductor track ----

struct TempoMark {
  int64_t time;
  int32_t value;
  bool relative;
};

// The tempo marks of every stave in play order, with their times from the start of the music.
std::vector<TempoMark> collectTempoMarks(int n, bool performance, RepeatObject* objects, int objectCount,
                                         const int32_t* starts, const int32_t* ends) {
  std::vector<TempoMark> marks;
  for (int s = 1; s < n; ++s) {
    PlayOrderWalker walker(s, starts[s], ends[s], performance, objects, objectCount);
    PlayStep step;
    int64_t barStart = 0;
    int32_t beat = 0;
    int32_t numerator = 4, code = 5;
    while (walker.next(step)) {
      if (!step.object) {
        barStart += step.silence;
        continue;
      }
      const uint8_t* o = step.object;
      const int cls = objectClass(o[0]);
      if (cls == kClassTimeSig && !timeSigDeleted(o)) {
        numerator = timeSigNumerator(o);
        code = timeSigBeatCode(o);
      } else if (cls == kClassBarline && step.barEnd) {
        // The bar start moves on by the nominal bar length whatever the notes add up to, so a
        // short bar does not shift later marks.
        barStart += (numerator << code) * 8;
        beat = 0;
      } else if (!step.borrowed && cls == kClassNote && !noteSameTime(o) && !noteArrhythmic(o)) {
        beat += durationTicks(noteBeatCode(o) & 7, noteDots(o));
      } else if (!step.borrowed && cls == kClassRest && !restIsMultirest(o) && !restSameTime(o)) {
        beat += durationTicks(restBeatCode(o), restDots(o));
      } else if (!step.borrowed && cls == kClassText && objectSubtype(o[0]) == kTextTempo) {
        char16_t text[256];
        getTextRelative(o, text, 256);
        int value = 0, kind = 0;
        TempoMark m{barStart + beat, 0, false};
        if (retrieveTempo(text, &value, nullptr) && value > 0) {
          m.value = value;
        } else if (interpretMusicText(text, &kind, &value) && (kind == kPlayTempo || kind == kPlayTempoChange)) {
          m.value = value;
          m.relative = kind == kPlayTempoChange;
        } else {
          continue;
        }
        // The same mark is often written on several staves; at an equal time, value and kind it is
        // kept once.
        const bool known = std::any_of(marks.begin(), marks.end(), [&](const TempoMark& k) {
          return k.time == m.time && k.value == m.value && k.relative == m.relative;
        });
        if (!known && marks.size() < 1024) marks.push_back(m);
      }
    }
  }
  // stable exchange sort by time
  for (size_t i = 0; i + 1 < marks.size(); ++i)
    for (size_t j = 0; j + 1 < marks.size() - i; ++j)
      if (marks[j].time > marks[j + 1].time) std::swap(marks[j], marks[j + 1]);
  return marks;
}

void writeConductor(MidiOut& out, const InitialSettings& initial, int n, bool performance, RepeatObject* objects,
                    int objectCount, const int32_t* starts, const int32_t* ends) {
  static const uint8_t kGMOn[] = {0x00, 0xF0, 0x05, 0x7E, 0x7F, 0x09, 0x01, 0xF7};
  static const uint8_t kVolume[] = {0x00, 0xF0, 0x07, 0x7F, 0x7F, 0x04, 0x01, 0x7F, 0x7F, 0xF7};
  static const uint8_t kBalance[] = {0x00, 0xF0, 0x07, 0x7F, 0x7F, 0x04, 0x02, 0x00, 0x40, 0xF7};
  out.bytes(kGMOn, sizeof kGMOn);
  out.bytes(kVolume, sizeof kVolume);
  out.bytes(kBalance, sizeof kBalance);
  char16_t notice[256];
  Msgs_Lookup(kMessageCopyright, notice, 256);
  out.u8(0);
  out.metaText(0x02, ansi(notice).c_str());
  int32_t numerator = initial.numerator, code = initial.code;
  auto timeSignature = [&](int32_t num, int32_t c) {
    out.u8(0xFF);
    out.u8(0x58);
    out.u8(4);
    out.u8(num);
    // MIDI stores the denominator as a power of two: code 5 gives 2, a quarter note.
    out.u8(7 - c);
    out.u8(getMIDIClicks(num, c));
    // The number of 32nd notes to a quarter.
    out.u8(8);
  };
  // 4/4 is what MIDI assumes without a signature event, so it is not written.
  if (!(numerator == 4 && code == 5)) {
    out.u8(0);
    timeSignature(numerator, code);
  }
  // titles and other texts of channel 0
  const uint8_t* base = channelData(0);
  if (base) {
    const int32_t end = std::min(ends[0], channelEnd(0));
    for (int32_t pos = std::max<int32_t>(starts[0], 0); pos < end;) {
      const uint8_t* o = base + pos;
      const int32_t len = objectLengthWithin(o, end - pos, CurrentScoreVersion);
      if (len <= 0) break;
      // Advanced here because the checks below leave the loop body early with continue.
      pos += len;
      if (objectClass(o[0]) != kClassText || objectSubtype(o[0]) >= 26) continue;
      const int sub = objectSubtype(o[0]);
      int type = 0;
      if (sub == kTextTitle) type = 0x03;
      else if (sub == kTextCopyright) type = 0x02;
      else if (sub == kTextComposer || sub == kTextLyricist || sub == kTextPage || sub == kTextSubtitle) type = 0x01;
      if (!type) continue;
      char16_t text[256];
      if (getTextAbsolute(o, text, 256) == 0) continue;
      out.u8(0);
      out.metaText(type, ansi(text).c_str());
    }
  }
  // tempo map
  std::vector<TempoMark> marks = collectTempoMarks(n, performance, objects, objectCount, starts, ends);
  int32_t lastTempo = MIDITempo;
  int64_t lastTime = 0;
  auto tempoEvent = [&](int64_t time, int32_t bpm) {
    // Delta times cannot be negative, so a mark earlier than the last event written is placed at
    // that event's time.
    out.varLen(uint32_t(std::max<int64_t>(0, time - lastTime)));
    lastTime = std::max(lastTime, time);
    out.u8(0xFF);
    out.u8(0x51);
    out.u8(3);
    out.be24(60000000 / std::max(1, bpm));
  };
  // Skipped when a mark already stands at time 0, so the opening does not carry two tempo events.
  if (marks.empty() || marks.front().time != 0) tempoEvent(0, initial.tempo);
  size_t next = 0;
  auto writeMarksUpTo = [&](int64_t time) {
    while (next < marks.size() && marks[next].time <= time) {
      const TempoMark& m = marks[next++];
      // A relative mark of 80 while 120 is in force gives 96, and that becomes the basis for the
      // next relative mark.
      const int32_t bpm = m.relative ? lastTempo * m.value / 100 : m.value;
      lastTempo = std::max(1, bpm);
      tempoEvent(m.time, lastTempo);
    }
  };
  if (n > 1) {
    // Stave 1 supplies the bar times for the signature changes. Pending tempo marks up to each
    // point are written first, so the events stay in time order.
    PlayOrderWalker walker(1, starts[1], ends[1], performance, objects, objectCount);
    PlayStep step;
    int64_t time = 0;
    while (walker.next(step)) {
      if (!step.object) {
        time += step.silence;
        writeMarksUpTo(time);
        continue;
      }
      const uint8_t* o = step.object;
      const int cls = objectClass(o[0]);
      if (step.jumped) {
        numerator = step.state.numerator;
        code = step.state.code;
      }
      if (cls == kClassBarline && step.barEnd) {
        time += (numerator << code) * 8;
        writeMarksUpTo(time);
      } else if (cls == kClassTimeSig && !timeSigDeleted(o) && !isStructureMark(o[0])) {
        writeMarksUpTo(time);
        // only a change of signature is written
        if (timeSigNumerator(o) != numerator || timeSigBeatCode(o) != code) {
          numerator = timeSigNumerator(o);
          code = timeSigBeatCode(o);
          out.varLen(uint32_t(std::max<int64_t>(0, time - lastTime)));
          lastTime = std::max(lastTime, time);
          timeSignature(numerator, code);
        }
      }
    }
  }
  // Flushes the marks that lie beyond the last point reached in stave 1.
  writeMarksUpTo(INT64_MAX);
  out.u8(0);
  out.u8(0xFF);
  out.u8(0x2F);
  out.u8(0);
}

bool hasNote(int stave, int32_t from, int32_t to) { return findNextNoteId(stave, from, to) >= 0; }

}  // namespace

// Exports the range given per channel, or whole channels when the position arrays are null; a null
// staveOn takes in each stave that has notes. Returns false without opening the target if the path
// is empty, the timing check refuses an export or memory runs out. Playback turns the optimised
// lengths on and fills playedBars.
bool SaveMIDIFile(const char16_t* path, const int32_t* startPositions, const int32_t* endPositions,
                  const bool* staveOn, bool forPlayback) {
  if (!path || !path[0]) return false;
  if (!forPlayback && !reportBadTiming(true)) return false;
  const int n = midiChannelCount();
  int32_t starts[kScoreChannels] = {}, ends[kScoreChannels] = {};
  for (int c = 0; c < kScoreChannels; ++c) {
    // Limited to the channel's data, so an empty channel yields the range 0 to 0.
    starts[c] = std::clamp(startPositions ? startPositions[c] : 0, 0, channelEnd(c));
    ends[c] = std::clamp(endPositions ? endPositions[c] : channelEnd(c), 0, channelEnd(c));
  }
  const bool performance = forPlayback ? !g_PlaybackIgnoreRepeats : OptimiseMIDIForPlayback;
  const bool oneVoice = !forPlayback && OneVoicePerMIDITrack;
  const bool shortRests = forPlayback && g_PlaybackIgnoreRepeats;
  const bool optimise = OptimiseMIDIForPlayback || forPlayback;

  MIDIBarBuffers buffers;
  if (!buffers.allocate()) return false;
  std::vector<RepeatObject> objects;
  int objectCount = 0;
  // Repeat objects are gathered only for output in performance order; otherwise the walkers
  // receive an empty list.
  if (performance) {
    try {
      objects.resize(kMaxRepeatObjects);
    } catch (const std::bad_alloc&) {
      return false;
    }
    objectCount = collectRepeatObjects(objects.data(), starts, ends);
  }
  if (forPlayback) {
    playedBars.clear();
    nPlayedBars = 0;
  }
  resetEqualiseBeatc();

  // tracks
  InitialSettings initial;
  getInitialSettings(starts, initial);
  std::vector<TrackSetup> tracks;
  int nextChannel = 1;
  auto takeChannel = [&]() {
    const int c = nextChannel;
    // Melodic tracks receive channels 1 to 9 and then 11 to 16, leaving 10 to percussion. Once 16
    // is reached, further tracks share it.
    if (nextChannel < 16) {
      ++nextChannel;
      if (nextChannel == 10) ++nextChannel;
    }
    return std::min(c, 16);
  };
  for (int s = 1; s < n; ++s) {
    if (staveOn && !staveOn[s]) continue;
    if (!hasNote(s, starts[s], ends[s])) continue;
    TrackSetup t;
    t.stave = s;
    t.tab = TabStave[s];
    std::fill(std::begin(t.percussionMap), std::end(t.percussionMap), 0);
    // The default map goes in before getMIDIProgram is called with the table, and is put back
    // afterwards if entries 1 and up all turn out zero.
    std::copy(std::begin(defaultPercussionPatch), std::end(defaultPercussionPatch), std::begin(t.percussionMap));
    t.program = getMIDIProgram(StaveInstrument[s], &t.transposition, s, t.percussionMap, nullptr, nullptr);
    if (std::all_of(t.percussionMap + 1, t.percussionMap + kPercussionMapBytes, [](uint8_t k) { return k == 0; }))
      std::copy(std::begin(defaultPercussionPatch), std::end(defaultPercussionPatch), std::begin(t.percussionMap));
    // A stave of three lines or fewer counts as percussion, and so does a program from
    // kPercussionKitBase up. A tablature stave keeps a melodic channel and takes its default
    // program instead.
    const bool percussion = StaveNumLines[s] <= 3 || t.program >= kPercussionKitBase;
    if (percussion && !t.tab) {
      t.channel = 10;
      t.program = 1;
      t.transposition = 0;
    } else {
      if (percussion) t.program = defaultMIDIProgram(s);
      t.program = std::clamp(t.program, 1, 128);
    }
    if (oneVoice) {
      const int mask = voicesUsedInStave(s);
      for (int v = 0; v < 4; ++v) {
        if (!(mask & (1 << v))) continue;
        TrackSetup vt = t;
        vt.voiceMask = uint8_t(1 << v);
        // Each voice track gets a channel of its own, while percussion voices share channel 10.
        if (vt.channel != 10) vt.channel = takeChannel();
        tracks.push_back(vt);
      }
    } else {
      if (t.channel != 10) t.channel = takeChannel();
      tracks.push_back(t);
    }
  }

  // a scratch file beside the target, renamed over it once everything is written and synced
  ReplacingFile replacing;
  File_Handle file = replacing.Open(path, true);
  if (!file) return false;
  MidiOut out(file);
  out.bytes("MThd", 4);
  // The header holds six bytes: format 1, the number of tracks with the conductor included, and
  // 256 ticks per quarter, the unit durationTicks works in.
  out.be32(6);
  out.be16(1);
  out.be16(int(1 + tracks.size()));
  out.be16(256);

  std::vector<long> lengthAt;
  auto beginTrack = [&]() {
    out.bytes("MTrk", 4);
    // The length is unknown until the track is complete, so its position is noted and a zero
    // written for now.
    lengthAt.push_back(out.pos());
    out.be32(0);
  };
  // Bad score data met by the decoders ends the export like a write failure.
  try {
  beginTrack();
  writeConductor(out, initial, n, performance, objects.data(), objectCount, starts, ends);
  bool first = true;
  for (const TrackSetup& t : tracks) {
    beginTrack();
    const int ch = t.channel - 1;
    out.u8(0);
    out.metaText(0x03, ansi(StaveInstrument[t.stave]).c_str());
    // Programs count from 1 in the setup and from 0 in the file.
    const uint8_t controls[] = {0x00, uint8_t(0xB0 | ch), 0x0A, 0x3D, 0x00, uint8_t(0xB0 | ch), 0x00, 0x00,
                                0x00, uint8_t(0xB0 | ch), 0x20, 0x00, 0x00, uint8_t(0xC0 | ch),
                                uint8_t((t.program - 1) & 0x7F)};
    out.bytes(controls, sizeof controls);
    const int s = t.stave;
    out.u8(0);
    out.u8(0xFF);
    out.u8(0x59);
    out.u8(2);
    out.u8(initial.keySharps[s] ? initial.keyCount[s] : -initial.keyCount[s]);
    out.u8(0);
    // Must come before the TrackWriter is constructed, because its constructor may already queue a
    // program change in these buffers.
    buffers.commandCount = buffers.chordCount = buffers.stringCount = 0;
    // Only the first track records the played bars; further tracks would enter the same bars
    // again.
    TrackWriter writer(out, buffers, t, initial, forPlayback, optimise, shortRests, performance, objects.data(),
                       objectCount, starts, ends, forPlayback && first);
    writer.write();
    first = false;
  }
  } catch (const CNiffWriterError&) {
    out.fail();
  }
  // patch the track lengths
  const long fileEnd = out.pos();
  for (size_t i = 0; i < lengthAt.size(); ++i) {
    // A track ends where the next MTrk tag begins, four bytes before the next length field. With
    // length fields at 18 and 118, the first length is 114 - 18 - 4 = 92.
    const long next = i + 1 < lengthAt.size() ? lengthAt[i + 1] - 4 : fileEnd;
    out.patch32(lengthAt[i], uint32_t(next - lengthAt[i] - 4));
  }
  // Abandon comes before Commit, so a file with a failed write or bad score data is not put in the
  // target's place.
  if (!out.ok()) replacing.Abandon();
  if (!replacing.Commit()) {
    File_ReportSaveFailure(kMessageWriteFailed, replacing.Target());
    return false;
  }
  File_SetType(replacing.Target(), kFileTypeMIDI);
  // A playback file is not an export the user has saved, so it is not marked as one.
  if (!forPlayback) MarkExportSaved(replacing.Target(), MidFileChecked, std::size(MidFileChecked), midiPath);
  return true;
}
