/*
 * Turns a score into a format 1 MIDI file: a tempo track, then one track per stave of the first
 * system. writefile drives the steps, and buildtempolist has to run first because it fills the
 * repeat list and totaltime that later steps read. Each stave's notes are collected as timed
 * events, cleaned of ties and doubled keys, expanded for repeats and encoded into the shared track
 * buffer, which is written out before the next stave reuses it. The working lists are module
 * variables, so one export must finish before another starts. The millisecond functions place bars
 * on the same time scale without writing a file.
 */
#include "exptmidi.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <new>
#include <vector>

#include "config.h"
#include "environ.h"
#include "exptutil.h"
#include "getfpath.h"
#include "intmath.h"
#include "timevoic.h"

namespace {

// Four times the 96 ticks per quarter note that writefile puts in the header and millisecs divides
// by; the three must change together.
constexpr int ticksperwhole = 384;

// ---- Module state ----

int midifileisformci = 0;
// End of the music in ticks, initial silence included. buildtempolist sets it and expandtempo
// lengthens it when repeats are played out.
long totaltime = 0;

enum tempokind { tk_key = 3, tk_time = 5 };

// The signature fields count only for tk_time and key only for tk_key; the unused ones are zero.
struct tempoentry {
  long time;
  int kind;
  int numerator;
  int denominatorpower;
  int clocks;
  int key;
};

// A back-to-back repeat sets both flags, since it closes one section and opens the next at the
// same time.
struct repeatentry {
  long time;
  bool starts;
  bool ends;
};

// ev_removed marks an event as deleted while indices into the list are still in use; cleanevents
// cuts the marked ones off at its end.
enum eventkind { ev_removed = 0, ev_on = 1, ev_off = 2, ev_key = 3, ev_lyric = 4 };

struct event {
  int kind;
  long time;
  int value;  // key number or key signature
  char text[mscrptio_lyrictextsize];
  bool tieforward;
  bool tieback;
  int stemsign;
  MScriptSymbolIndex source;
};

std::vector<tempoentry> tempolist;
std::vector<repeatentry> repeats;
std::vector<event> events;
std::vector<unsigned char> track;

// Carries an error tag from the byte writers up to exptMIDI_mscripttofile, which returns it to the
// caller.
struct failure {
  errortag tag;
};

bool known(niffrat r) { return !niffratisimpossible(r); }

// Multiplies before dividing so that short values survive: 1/4 gives 1 * 384 / 4 = 96. An unknown
// time counts as 0, and a remainder is cut off.
long ticks(niffrat t) {
  if (!known(t)) return 0;
  return static_cast<long>(getniffrattop(t)) * ticksperwhole / getniffratbottom(t);
}

// The written duration scaled by the tuplet ratio: 1/8 with a transform of 2/3 gives 1 * 2 * 384 /
// (8 * 3) = 32 ticks instead of 48.
long soundingticks(const MScriptChord& c) {
  const niffrat d = c.duration;
  const niffrat k = known(c.tuplettransform) ? c.tuplettransform : makeniffrat(1, 1);
  if (!known(d)) return 0;
  return static_cast<long>(getniffrattop(d)) * getniffrattop(k) * ticksperwhole /
         (static_cast<long>(getniffratbottom(d)) * getniffratbottom(k));
}

// Rounds down to whole milliseconds: 96 ticks at tempo 64 are 937.5 ms and give 937. The tempo
// counts quarter notes per minute.
long millisecs(long t) {
  const int tempo = prefers_getmiditempo();
  KT_INSIST(tempo > 0);
  return static_cast<long>(std::floor(static_cast<double>(t) / 96.0 / tempo * 60000.0));
}

const MScriptBar* lastbarsymbolbar(const MScriptBar& bar) {
  return bar.nofsymbols > 0 && bar.symbols[bar.nofsymbols - 1].tag == msym_barline ? &bar : nullptr;
}

// A bar whose last symbol is not a barline has no length, so symbols left after the final barline
// of a stave do not move time on.
long actualticks(const MScriptBar& bar) {
  return lastbarsymbolbar(bar) != nullptr ? ticks(mscrptio_actualbartime(&bar)) : 0;
}

const MScriptStave& firststave(const MScriptScore* score) {
  KT_INSIST(score->nofpages > 0 && score->pages[0].nofsystems > 0 && score->pages[0].systems[0].nofstaves > 0);
  return score->pages[0].systems[0].staves[0];
}

// The missing part of an upbeat bar, so that the music starts on the right beat.
long initialsilence(const MScriptScore* score) {
  const MScriptStave& st = firststave(score);
  if (st.nofbars < 1) return 0;
  const MScriptBar* bar = &st.bars[0];
  // A first bar without length cannot be the upbeat, so the second one is measured instead.
  if (actualticks(*bar) == 0 && st.nofbars > 1) bar = &st.bars[1];
  const long a = actualticks(*bar);
  const long b = ticks(bar->bartime);
  // A 4/4 bar holding a single quarter gives 384 - 96 = 288 ticks of silence; a full or overfull
  // bar gives none.
  return a <= b ? b - a : 0;
}

// MIDI stores the lower number of a time signature as a power of two: 8 becomes 3. Values of 1 or
// less give 0.
int log2floor(int v) {
  int p = 0;
  while (v > 1) {
    v >>= 1;
    ++p;
  }
  return p;
}

// clocks is the metronome click in units of 24 per quarter note. 4/4 gives 384 / 16 = 24, a click
// each quarter; 6/8 gives 3 * 384 / 32 = 36, a click each dotted quarter. bottom must not be 0, as
// it is the divisor.
tempoentry timesigentry(long time, int top, int bottom) {
  return {time, tk_time, top, log2floor(bottom), (top % 3 == 0 ? 3 : 1) * ticksperwhole / (4 * bottom), 0};
}

bool isrepeat(int type) {
  return type == mbarline_Leftrepeat || type == mbarline_Rightrepeat || type == mbarline_Backtobackrepeat;
}

// The time-and-key list and the repeat list from the first stave of every system; the total time.
void buildtempolist(const MScriptScore* score, long silence, bool collect) {
  tempolist.clear();
  repeats.clear();
  // An initial signature not flagged as read has no symbol to supply it, so it is entered at time
  // 0 ahead of everything else, with a lower number of 4 if none is set.
  if (collect && !timevoic_getinitialtsig().read) {
    const timevoic_timesig t = timevoic_getinitialtsig();
    tempoentry e = timesigentry(0, t.top, t.bottom > 0 ? t.bottom : 4);
    e.clocks = 24;
    tempolist.push_back(e);
  }
  long start = silence;
  for (int p = 0; p < score->nofpages; ++p)
    for (int y = 0; y < score->pages[p].nofsystems; ++y) {
      const MScriptSystem& sys = score->pages[p].systems[y];
      if (sys.nofstaves < 1) continue;
      const MScriptStave& st = sys.staves[0];
      for (int b = 0; b < st.nofbars; ++b) {
        const MScriptBar& bar = st.bars[b];
        // Signatures at the very start go to time 0 instead of after the silence, so they already
        // hold during the silent lead-in.
        const long at = start == silence ? 0 : start;
        // Each system starts from a key of 0; a key signature in its first bar is entered after
        // this at the same time and takes over.
        if (collect && b == 0) tempolist.push_back({at, tk_key, 0, 0, 0, 0});
        for (int i = 0; i < bar.nofsymbols && collect; ++i) {
          const MScriptSymbol& y2 = bar.symbols[i];
          // The upper number has to fit in one byte of the file, and a lower number of 0 would
          // break the division in timesigentry.
          if (y2.tag == msym_timesig && y2.timesig.bottom > 0 && y2.timesig.top >= 0 && y2.timesig.top <= 255)
            tempolist.push_back(timesigentry(at, y2.timesig.top, y2.timesig.bottom));
          else if (y2.tag == msym_keysig)
            tempolist.push_back({at, tk_key, 0, 0, 0, std::clamp(y2.keysig.key, -7, 7)});
          else if (y2.tag == msym_barline && isrepeat(y2.barline.type))
            repeats.push_back({start + ticks(y2.barline.timeslice), y2.barline.type != mbarline_Leftrepeat,
                               y2.barline.type != mbarline_Rightrepeat});
        }
        start += actualticks(bar);
      }
    }
  // Set even when collect is false; the bars are then walked only to add up their lengths.
  totaltime = start;
}

// ---- Repeats ----

// Does a stave event at the section's edge belong to the section?
bool ineventsection(const event& e, long from, long to) {
  // A note-off on the left edge belongs to the note before the section and one on the right edge
  // to a note inside it, while note-ons and lyrics go the other way. A repeated pass thus neither
  // loses nor gains half a note.
  const bool onorlyric = e.kind == ev_on || e.kind == ev_lyric;
  if (e.time == from) return onorlyric;
  if (e.time == to) return !onorlyric;
  return e.time > from && e.time < to;
}

// Splits the list in three, writes the section twice and moves the rest back by its length. With a
// section from 0 to 384, an event at 96 appears again at 480 and one at 400 moves to 784. Order
// within each part is kept.
template <class T, class In, class Before>
void expand(std::vector<T>& list, long from, long to, In insection, Before beforesection) {
  const long length = to - from;
  std::vector<T> before, section, after;
  for (const T& e : list) {
    if (insection(e)) section.push_back(e);
    else if (beforesection(e)) before.push_back(e);
    else after.push_back(e);
  }
  list = before;
  list.insert(list.end(), section.begin(), section.end());
  for (T e : section) {
    e.time += length;
    list.push_back(e);
  }
  for (T e : after) {
    e.time += length;
    list.push_back(e);
  }
}

template <class F>
void forsections(long silence, F f) {
  // Runs from the last repeat to the first, because expanding a section shifts only what follows
  // it; the recorded times of earlier repeats stay valid. Ends at 768 and 1536 are handled as 768
  // to 1536, then 0 to 768.
  for (int i = static_cast<int>(repeats.size()) - 1; i >= 0; --i) {
    if (!repeats[static_cast<std::size_t>(i)].ends) continue;
    // The section reaches back to the preceding repeat mark of either kind, or to the start of the
    // music when there is none.
    const long from = i > 0 ? repeats[static_cast<std::size_t>(i - 1)].time : silence;
    const long to = repeats[static_cast<std::size_t>(i)].time;
    if (to > from) f(from, to);
  }
}

// Must run before the stave tracks are written, since they end at the totaltime lengthened here. A
// signature exactly at the section's end belongs to the music after it.
void expandtempo(long silence) {
  forsections(silence, [](long from, long to) {
    expand(
        tempolist, from, to, [&](const tempoentry& e) { return e.time >= from && e.time < to; },
        [&](const tempoentry& e) { return e.time < from; });
    totaltime += to - from;
  });
}

// Leaves repeats and totaltime alone, so each stave is unfolded by the same sections and stays in
// step with the tempo track.
void expandevents(long silence) {
  forsections(silence, [](long from, long to) {
    expand(
        events, from, to, [&](const event& e) { return ineventsection(e, from, to); },
        [&](const event& e) { return e.time < from || (e.time == from && !ineventsection(e, from, to)); });
  });
}

// ---- Bytes ----

void putbyte(int b) { track.push_back(static_cast<unsigned char>(b)); }

// MIDI variable-length number: seven bits per byte, highest group first, with the top bit set on
// all but the last byte. 200 is written as 0x81 0x48. The groups are gathered lowest first, hence
// the reversed output; a negative value becomes 0.
void putvarlen(long v) {
  if (v < 0) v = 0;
  unsigned char bytes[5];
  int n = 0;
  bytes[n++] = static_cast<unsigned char>(v & 0x7f);
  while ((v >>= 7) > 0) bytes[n++] = static_cast<unsigned char>((v & 0x7f) | 0x80);
  while (n > 0) putbyte(bytes[--n]);
}

void writeid(std::FILE* f, const char* id) {
  if (std::fwrite(id, 1, 4, f) != 4) throw failure{"Xwritmidi"};
}

void writebig(std::FILE* f, unsigned long v, int bytes) {
  for (int i = bytes - 1; i >= 0; --i)
    if (std::putc(static_cast<int>((v >> (8 * i)) & 0xff), f) == EOF) throw failure{"Xputcmidi"};
}

// The byte count stands ahead of the data, which is why a track is built completely in memory
// first.
void writetrack(std::FILE* f) {
  writeid(f, "MTrk");
  writebig(f, track.size(), 4);
  if (!track.empty() && std::fwrite(track.data(), 1, track.size(), f) != track.size()) throw failure{"Xwritmidi"};
}

void tempotrackbytes(long endtime) {
  track.clear();
  putvarlen(0);
  putbyte(0xff);
  putbyte(0x01);
  putbyte(0);
  long last = 0;
  const int tempo = prefers_getmiditempo();
  KT_INSIST(tempo > 0);
  // Length of a quarter note in microseconds: tempo 120 gives 500000, sent as the bytes 07 A1 20.
  const long microseconds = std::lround(60000000.0 / tempo);
  for (const tempoentry& e : tempolist) {
    putvarlen(e.time - last);
    // An entry earlier than its predecessor is written with a delta of 0 and must not pull the
    // running time back.
    last = std::max(last, e.time);
    if (e.kind == tk_key) {
      // The key is a signed byte, flats negative: -3 goes out as 0xfd. The closing 0 means major.
      putbyte(0xff), putbyte(0x59), putbyte(2), putbyte(e.key & 0xff), putbyte(0);
    } else {
      // The tempo is sent only along with a time signature, so the list needs such an entry for
      // the configured tempo to reach the player.
      putbyte(0xff), putbyte(0x51), putbyte(3);
      putbyte(static_cast<int>((microseconds >> 16) & 0xff));
      putbyte(static_cast<int>((microseconds >> 8) & 0xff));
      putbyte(static_cast<int>(microseconds & 0xff));
      putvarlen(0);
      putbyte(0xff), putbyte(0x58), putbyte(4);
      putbyte(e.numerator & 0xff), putbyte(e.denominatorpower & 0xff), putbyte(e.clocks & 0xff), putbyte(8);
    }
  }
  putvarlen(endtime - last);
  putbyte(0xff), putbyte(0x2f), putbyte(0);
}

// ---- Stave events ----

int channelof(int count) { return count <= 8 ? count + 1 : std::min(count + 2, 16); }

// Channel numbers count from 1; the status bytes subtract 1. Equal values mean that the stave uses
// a single channel.
struct channels {
  int up;
  int down;
};

// Counts the channels taken by the staves above: two for a split stave, one otherwise, none for a
// stave joined to the one below, which thereby shares its channel. After one split stave the next
// gets channel 3. channelof steps from 9 to 11 because General MIDI keeps 10 for percussion, and
// stays at 16 once it runs out.
channels stavechannels(const MScriptSystem& first, int s) {
  int c = 0;
  for (int t = 0; t < s; ++t)
    if (!first.staves[t].joinedtobelow) c += first.staves[t].voicessplit ? 2 : 1;
  if (!first.staves[s].voicessplit) return {channelof(c), channelof(c)};
  if (prefers_getmidiupstemislowchannel()) return {channelof(c), channelof(c + 1)};
  return {channelof(c + 1), channelof(c)};
}

// Octave 5 with step 0 and no alteration gives 60; results outside the MIDI range 0 to 127 are
// clamped.
int keynumber(const MScriptChord& c, int n) {
  static const int semitones[7] = {0, 2, 4, 5, 7, 9, 11};
  const exptutil_notepitch pitch = exptutil_getnotepitch(&c, n);
  return std::clamp(12 * pitch.octave + semitones[pitch.step] + pitch.alter, 0, 127);
}

void collectstaveevents(const MScriptScore* score, int slot, long silence) {
  events.clear();
  long systemstart = silence;
  const bool lyrics = prefers_getmidilyrics();
  for (int p = 0; p < score->nofpages; ++p)
    for (int y = 0; y < score->pages[p].nofsystems; ++y) {
      const MScriptSystem& sys = score->pages[p].systems[y];
      if (slot >= sys.nofstaves) continue;
      // The stave that feeds this output track can sit at a different position in each system. An
      // index outside the system adds no events here, but time still moves on below.
      const int s = sys.staves[slot].outindex;
      if (s >= 0 && s < sys.nofstaves) {
        const MScriptStave& st = sys.staves[s];
        long start = systemstart;
        for (int b = 0; b < st.nofbars; ++b) {
          const MScriptBar& bar = st.bars[b];
          for (int i = 0; i < bar.nofsymbols; ++i) {
            const MScriptSymbol& sym = bar.symbols[i];
            if (sym.tag == msym_keysig) {
              event e{};
              e.kind = ev_key;
              e.time = start + ticks(sym.keysig.timeslice);
              e.value = std::clamp(sym.keysig.key, -7, 7);
              events.push_back(e);
              continue;
            }
            if (sym.tag != msym_chord) continue;
            const MScriptChord& c = sym.chord;
            // Rests, grace notes and chords without a known time make no sound and take no events.
            if (c.nofnotes < 1 || mscrptio_chordisarest(&c) || mscrptio_chordisgrace(&c) || !known(c.time)) continue;
            const long on = start + ticks(c.time);
            const long off = on + soundingticks(c);
            for (int n = 0; n < c.nofnotes && n < mscrptio_maxnotesinchord; ++n) {
              int ending, starting;
              exptutil_gettiesatnote(score, p, y, s, b, i, n, &ending, &starting);
              event e{};
              e.value = keynumber(c, n);
              e.tieforward = starting >= 0;
              e.tieback = ending >= 0;
              e.stemsign = c.stemup ? 1 : -1;
              e.source = {p, y, s, b, i, n};
              e.kind = ev_on;
              e.time = on;
              events.push_back(e);
              e.kind = ev_off;
              e.time = off;
              events.push_back(e);
            }
          }
          if (lyrics && st.noflyriclines > 0) {
            const MScriptLyricLine& line = st.lyriclines[0];
            for (int k = 0; k < line.nofelements; ++k) {
              const MScriptLyricElement& el = line.elements[k];
              // Elements are listed per line, not per bar, so the whole line is searched and only
              // those attached to this bar are taken.
              if (el.attachbar != b || el.attachsymbol < 0) continue;
              KT_INSIST(el.attachsymbol < bar.nofsymbols && bar.symbols[el.attachsymbol].tag == msym_chord);
              const MScriptChord& c = bar.symbols[el.attachsymbol].chord;
              if (!known(c.time)) continue;
              event e{};
              e.kind = ev_lyric;
              e.time = start + ticks(c.time);
              std::memcpy(e.text, el.text, sizeof e.text);
              e.text[sizeof e.text - 1] = '\0';
              events.push_back(e);
            }
          }
          start += actualticks(bar);
        }
      }
      // Time advances by the first stave's bars, as in buildtempolist, so tracks stay aligned even
      // where this stave's own bars add up differently.
      if (sys.nofstaves > 0)
        for (int b = 0; b < sys.staves[0].nofbars; ++b) systemstart += actualticks(sys.staves[0].bars[b]);
    }
}

// Order of events at the same time. A note-off comes before a note-on so that a key struck again
// is released first; the other way round, the release would cut off the new note.
int kindorder(int kind) {
  switch (kind) {
    case ev_key: return 0;
    case ev_off: return 1;
    case ev_on: return 2;
    default: return 3;
  }
}

// Removed events sort behind all others. The sort is stable, so events equal in time and kind keep
// the order in which they were collected.
void sortevents() {
  std::stable_sort(events.begin(), events.end(), [](const event& a, const event& b) {
    const bool ar = a.kind == ev_removed, br = b.kind == ev_removed;
    if (ar != br) return br;
    if (a.time != b.time) return a.time < b.time;
    return kindorder(a.kind) < kindorder(b.kind);
  });
}

void cleanevents(bool twochannels) {
  // The scans below look only forward among neighbours of equal time, so they depend on this
  // order.
  sortevents();
  const std::size_t n = events.size();
  // Tied notes sound as one: the tie's note-off and the note-on it leads to go.
  for (std::size_t i = 0; i < n; ++i) {
    if (events[i].kind != ev_off || !events[i].tieforward) continue;
    bool joined = false;
    for (std::size_t j = i + 1; j < n && events[j].time == events[i].time; ++j)
      if (events[j].kind == ev_on && events[j].value == events[i].value && events[j].tieback) {
        events[j].kind = ev_removed;
        joined = true;
      }
    // The note-off goes only if a partner was found; otherwise the key would keep sounding.
    // Quarters tied at 96 lose the off and the on there, leaving an on at 0 and an off at 192.
    if (joined) events[i].kind = ev_removed;
  }
  // The same key struck twice at once (by the same stem direction on a stave of two channels).
  auto matches = [&](const event& a, const event& b) {
    return a.value == b.value && (!twochannels || a.stemsign == b.stemsign);
  };
  for (std::size_t i = 0; i < n; ++i) {
    if (events[i].kind != ev_on) continue;
    std::size_t last = n;
    for (std::size_t j = i + 1; j < n && events[j].time <= events[i].time; ++j)
      if (events[j].kind == ev_on && events[j].time == events[i].time && matches(events[i], events[j])) last = j;
    if (last == n) continue;
    events[last].kind = ev_removed;
    // Removing the first matching note-off lets the longer note win: of unisons ending at 96 and
    // 192, the off at 96 goes and the key sounds until 192.
    for (std::size_t j = last + 1; j < n; ++j)
      if (events[j].kind == ev_off && matches(events[last], events[j])) {
        events[j].kind = ev_removed;
        break;
      }
  }
  // Gathers the removed events at the end so that one resize drops them.
  sortevents();
  std::size_t kept = 0;
  while (kept < events.size() && events[kept].kind != ev_removed) ++kept;
  events.resize(kept);
}

// startoffset and endtime are both positions in the full score; deltas count from startoffset, and
// events before it are skipped. Each channel in use first gets program 0 and volume 80.
void stavetrackbytes(const MScriptStave& record, channels ch, long startoffset, long endtime) {
  track.clear();
  putvarlen(0), putbyte(0xc0 + ch.up - 1), putbyte(0);
  putvarlen(0), putbyte(0xb0 + ch.up - 1), putbyte(7), putbyte(80);
  if (ch.down != ch.up) {
    putvarlen(0), putbyte(0xc0 + ch.down - 1), putbyte(0);
    putvarlen(0), putbyte(0xb0 + ch.down - 1), putbyte(7), putbyte(80);
  }
  const bool two = ch.down != ch.up;
  const int velocity = prefers_getmidivelocity();
  long last = startoffset;
  for (const event& e : events) {
    if (e.time < startoffset) continue;
    putvarlen(e.time - last);
    last = e.time;
    const bool down = two && e.stemsign < 0;
    const int channel = down ? ch.down : ch.up;
    bool muted = false;
    // A muted note keeps its events but has velocity 0, which MIDI treats as a release, so timing
    // is unchanged. On a single channel either mute flag silences the whole stave.
    if (midifileisformci != 0) muted = two ? (down ? record.mutedown : record.muteup) : (record.muteup || record.mutedown);
    switch (e.kind) {
      case ev_on: putbyte(0x90 + channel - 1), putbyte(e.value), putbyte(muted ? 0 : velocity); break;
      case ev_off: putbyte(0x80 + channel - 1), putbyte(e.value), putbyte(64); break;
      case ev_key: putbyte(0xff), putbyte(0x59), putbyte(2), putbyte(e.value & 0xff), putbyte(0); break;
      case ev_lyric: {
        char text[mscrptio_lyrictextsize + 1];
        std::size_t len = std::strlen(e.text);
        std::memcpy(text, e.text, len);
        // A trailing hyphen is dropped so that the syllable runs on into the next; other syllables
        // get a space. "Glo-" and "ria" come out as "Glo" and "ria ".
        if (len > 0 && text[len - 1] == '-') --len;
        else text[len++] = ' ';
        len = std::min<std::size_t>(len, 31);
        putbyte(0xff), putbyte(0x05), putvarlen(static_cast<long>(len));
        for (std::size_t k = 0; k < len; ++k) putbyte(static_cast<unsigned char>(text[k]));
        break;
      }
      default: break;
    }
  }
  putvarlen(std::max(endtime, last) - last);
  putbyte(0xff), putbyte(0x2f), putbyte(0);
}

void writefile(MScriptScore* score, std::FILE* f, const MScriptBarIndex* start) {
  const MScriptSystem& first = score->pages[0].systems[0];
  const int n = first.nofstaves;
  const long silence = initialsilence(score);
  const bool fromstart = start == nullptr;
  // Playing from a bar, or with a non-zero mode, keeps the score unrepeated, because start offsets
  // and the millisecond functions count each bar once.
  const bool honourrepeats = prefers_getmidirepeats() && midifileisformci == 0 && fromstart;
  long startoffset = 0;
  writeid(f, "MThd");
  writebig(f, 6, 4);
  writebig(f, 1, 2);
  writebig(f, static_cast<unsigned long>(n + 1), 2);
  writebig(f, 96, 2);
  // The tempo track.
  buildtempolist(score, silence, fromstart);
  if (!fromstart) {
    const MScriptBar* bar = nullptr;
    if (start->page >= 0) {
      KT_INSIST(start->page < score->nofpages && start->system >= 0 && start->system < score->pages[start->page].nofsystems);
      const MScriptSystem& sys = score->pages[start->page].systems[start->system];
      KT_INSIST(start->stave >= 0 && start->stave < sys.nofstaves && start->bar >= 0 &&
                start->bar < sys.staves[start->stave].nofbars);
      bar = &sys.staves[start->stave].bars[start->bar];
      // Bars start in the file after the initial silence, as exptMIDI_millisecsuntil counts them.
      startoffset = ticks(bar->starttime) + silence;
    } else {
      bar = &firststave(score).bars[0];
    }
    const niffrat t = known(bar->bartime) ? bar->bartime : makeniffrat(4, 4);
    // The only entry in this case, since buildtempolist collected nothing: the signature in force
    // at the starting bar, moved to time 0.
    tempolist.push_back(timesigentry(0, getniffrattop(t), getniffratbottom(t)));
  } else if (honourrepeats) {
    expandtempo(silence);
  }
  // The tempo track takes the remaining length, whereas stavetrackbytes gets the full totaltime
  // and does its own subtraction.
  tempotrackbytes(std::max(0L, totaltime - startoffset));
  writetrack(f);
  // One track per output stave.
  for (int s = 0; s < n; ++s) {
    const channels ch = stavechannels(first, s);
    collectstaveevents(score, s, silence);
    cleanevents(ch.up != ch.down);
    if (honourrepeats) expandevents(silence);
    stavetrackbytes(first.staves[s], ch, startoffset, totaltime);
    writetrack(f);
  }
}

}  // namespace

int prefers_getmiditempo() { return config_miditempo(); }
int prefers_getmidivelocity() { return config_midivelocity(); }
bool prefers_getmidirepeats() { return config_midirepeats(); }
bool prefers_getmidilyrics() { return config_midilyrics(); }
bool prefers_getmidiupstemislowchannel() { return config_midiupstemislowchannel(); }

void exptMIDI_tidyup() {
  // Swapping with an empty vector gives the memory back, which clear would not do.
  std::vector<tempoentry>().swap(tempolist);
  std::vector<repeatentry>().swap(repeats);
  std::vector<event>().swap(events);
  std::vector<unsigned char>().swap(track);
  totaltime = 0;
  midifileisformci = 0;
}

// A null start exports the whole score; a start with a negative page plays from the beginning
// without repeats. Write and memory errors come back as a tag, while a broken check passes through
// as an exception.
errortag exptMIDI_mscripttofile(MScriptScore* score, const filelocation* path, int mode, const MScriptBarIndex* start) {
  KT_INSIST(score->nofpages > 0 && score->pages[0].nofsystems > 0);
  midifileisformci = mode;
  std::FILE* f = getfpath_fopen(path, "wb");
  if (f == nullptr) {
    exptMIDI_tidyup();
    return "Xopenmidi";
  }
  errortag tag = nullptr;
  try {
    writefile(score, f, start);
  } catch (const failure& e) {
    tag = e.tag;
  } catch (const std::bad_alloc&) {
    tag = "Xmidimem";
  } catch (...) {
    // A broken check still closes the file and tidies the module up before it goes on.
    std::fclose(f);
    exptMIDI_tidyup();
    throw;
  }
  // Buffered data may reach the disk only now, so a failed close counts as a write error unless an
  // earlier one is already recorded.
  if (std::fclose(f) != 0 && tag == nullptr) tag = "Xwritmidi";
  exptMIDI_tidyup();
  return tag;
}

// A negative page stands for the first bar of the score.
long exptMIDI_millisecsinbar(const MScriptScore* score, int page, int system, int stave, int bar) {
  if (page < 0) {
    const MScriptStave& st = firststave(score);
    KT_INSIST(st.nofbars > 0);
    return millisecs(actualticks(st.bars[0]));
  }
  const MScriptBarIndex at{page, system, stave, bar};
  KT_INSIST(at.page < score->nofpages && at.system >= 0 && at.system < score->pages[at.page].nofsystems);
  const MScriptSystem& sys = score->pages[at.page].systems[at.system];
  KT_INSIST(at.stave >= 0 && at.stave < sys.nofstaves && at.bar >= 0 && at.bar < sys.staves[at.stave].nofbars);
  return millisecs(actualticks(sys.staves[at.stave].bars[at.bar]));
}

// Adds the initial silence so that the result matches the bar's place in a file exported from the
// start without repeats.
long exptMIDI_millisecsuntil(const MScriptScore* score, int page, int system, int stave, int bar) {
  if (page < 0) return 0;
  KT_INSIST(page < score->nofpages && system >= 0 && system < score->pages[page].nofsystems);
  const MScriptSystem& sys = score->pages[page].systems[system];
  KT_INSIST(stave >= 0 && stave < sys.nofstaves && bar >= 0 && bar < sys.staves[stave].nofbars);
  return millisecs(ticks(sys.staves[stave].bars[bar].starttime) + initialsilence(score));
}
