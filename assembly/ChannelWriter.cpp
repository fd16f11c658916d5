#include "assembly/ChannelWriter.h"

#include <algorithm>

#include "assembly/ChordWriter.h"
#include "assembly/InstrumentPositions.h"
#include "assembly/PendingSteps.h"
#include "assembly/SymbolWriter.h"
#include "document/ManuscriptFile.h"
#include "document/ScoreMemory.h"
#include "host/memory/MacMemory.h"
#include "document/StaveChannel.h"
#include "platform/Choices.h"
#include "reading/KeptMessages.h"
#include "records/ReadingGlobals.h"
#include "records/ReadingSession.h"
#include "reading/StaveGeometry.h"

// The page record's scoreStaves holds the channel count itself (the page texts' channel
// included), as every reader of it takes it.
int pageChannelCount() { return readScan.scoreStaves; }
void setPageChannelCount(int count) { readScan.scoreStaves = count; }

// --- Channel memory --------------------------------------------------------------------------

namespace {

int32_t spareBytes(int channel) {
  if (!manuscriptAreaT_H[channel] || !manuscriptAreaT[channel]) return 0;
  return int32_t(GetHandleSize(manuscriptAreaT_H[channel])) - manuscriptPtrT[channel];
}

// MoreManMemT, with its message kept for the main thread when the reading task runs out.
bool grow(int channel, int32_t bytes) {
  if (MoreManMemT(channel, bytes)) return true;
  KeepReadingMessageOffMainThread(kMsgNoChannelMemory);
  return false;
}

}  // namespace

bool channelRoom(GroupConversion& g, int channel, int32_t bytes) {
  if (g.outOfMemory) return false;
  // MoreManMemT keeps 4 bytes beyond what was asked for.
  if (spareBytes(channel) >= bytes + 4) return true;
  if (grow(channel, std::max(bytes, kChannelGrowth))) {
    if (channel == g.channel) g.grownAt = manuscriptPtrT[channel];
    return true;
  }
  g.outOfMemory = true;
  return false;
}

uint8_t* channelBytes(const GroupConversion& g) { return manuscriptAreaT[g.channel]; }
int32_t channelLength(const GroupConversion& g) { return manuscriptPtrT[g.channel]; }

void followStretchEnd(GroupConversion& g, int32_t oldEnd, int32_t newEnd) {
  if (newEnd == oldEnd) return;
  manuscriptPtrT[g.channel] += newEnd - oldEnd;
  auto follow = [&](int& offset) {
    if (offset >= oldEnd) offset += newEnd - oldEnd;
    else if (offset >= newEnd) offset = -1;
  };
  for (int& v : g.pendingBeam) follow(v);
  for (auto& voice : g.openSlurs)
    for (int& s : voice) follow(s);
  g.grownAt = std::min(g.grownAt, manuscriptPtrT[g.channel]);
}

bool writeObject(GroupConversion& g, const uint8_t* bytes, int32_t n) {
  if (!channelRoom(g, g.channel, n)) return false;
  std::copy(bytes, bytes + n, manuscriptAreaT[g.channel] + manuscriptPtrT[g.channel]);
  manuscriptPtrT[g.channel] += n;
  return true;
}

// --- The object-box table --------------------------------------------------------------------

int addObjectBox(int x0, int x1, int y0, int y1) {
  int n = readScan.nObjectRects;
  if (n < 0) n = 0;
  // A full table keeps its first entries; later objects get no box.
  if (n >= kPageMaxObjectRects) return -1;
  int16_t* box = readScan.objectRects[n];
  box[0] = int16_t(x0);
  box[1] = int16_t(x1);
  box[2] = int16_t(y0);
  box[3] = int16_t(y1);
  readScan.nObjectRects = int16_t(n + 1);
  return n;
}

int addObjectBox(int x0, int x1, int y0, int y1, int32_t tag) {
  int n = addObjectBox(x0, x1, y0, y1);
  if (n >= 0) readScan.objectValues[n] = float(tag);
  return n;
}

void insertObjectBox(int at, int x0, int x1, int y0, int y1, int32_t tag) {
  int n = std::clamp<int>(readScan.nObjectRects, 0, kPageMaxObjectRects);
  if (at < 0 || at > n || at >= kPageMaxObjectRects) return;
  int last = std::min(n, kPageMaxObjectRects - 1);
  for (int i = last; i > at; --i) {
    std::copy(readScan.objectRects[i - 1], readScan.objectRects[i - 1] + 4, readScan.objectRects[i]);
    readScan.objectValues[i] = readScan.objectValues[i - 1];
  }
  int16_t* box = readScan.objectRects[at];
  box[0] = int16_t(x0);
  box[1] = int16_t(x1);
  box[2] = int16_t(y0);
  box[3] = int16_t(y1);
  readScan.objectValues[at] = float(tag);
  readScan.nObjectRects = int16_t(std::min(n + 1, kPageMaxObjectRects));
}

void deleteObjectBox(int at) {
  int n = std::clamp<int>(readScan.nObjectRects, 0, kPageMaxObjectRects);
  if (at < 0 || at >= n) return;
  for (int i = at; i + 1 < n; ++i) {
    std::copy(readScan.objectRects[i + 1], readScan.objectRects[i + 1] + 4, readScan.objectRects[i]);
    readScan.objectValues[i] = readScan.objectValues[i + 1];
  }
  readScan.nObjectRects = int16_t(n - 1);
}

// --- Placeholders ----------------------------------------------------------------------------

bool writePlaceholder(GroupConversion& g, bool first) {
  static const uint8_t kPlaceholder[2] = {kHiddenTimeSig0, kHiddenTimeSig1};
  if (!writeObject(g, kPlaceholder, 2)) return false;
  const stave& s = g.staves[g.staveIndex];
  int x0;
  if (first && g.noSymbolYet) {
    x0 = s.left + 8;
  } else {
    int n = std::clamp<int>(readScan.nObjectRects, 0, kPageMaxObjectRects);
    x0 = (n > 0 ? readScan.objectRects[n - 1][0] : s.left) + 1;
  }
  addObjectBox(x0, x0, s.top, s.top, 0);
  return true;
}

bool writeFirstNoteOrRestPlaceholders(GroupConversion& g) {
  if (!g.firstNoteOrRest) return true;
  g.firstNoteOrRest = false;
  if (!readSession.AdvancedCorrection) return true;
  return writePlaceholder(g, true) && writePlaceholder(g, false);
}

// --- The conversion --------------------------------------------------------------------------

namespace {

// The clef memory of a first page's first system: treble clefs, a bass clef on the last
// channel when a system has two or more staves.
void resetClefMemory(int channelCount) {
  for (int c = 0; c < kScoreChannels; ++c) {
    lastclef[c] = kSymTrebleClef;
    lastclefshift[c] = 0;
  }
  if (channelCount >= 3 && channelCount - 1 < kScoreChannels) lastclef[channelCount - 1] = kSymBassClef;
}

// The time signature of the latest system in a channel's bytes that shows one.
void lastTimeSignature(const uint8_t* bytes, int32_t length, int& marks, int& bestMarks,
                       int& numerator, int& denominator) {
  if (!bytes) return;
  ChannelWalker walk(bytes, length, CurrentScoreVersion);
  while (!walk.atEnd()) {
    const uint8_t* o = walk.object();
    if (o[0] == kEndOfSystem) {
      ++marks;
    } else if (objectClass(o[0]) == kClassTimeSig && walk.objectLength() == 2 &&
               !timeSigDeleted(o)) {
      if (marks >= bestMarks) {
        bestMarks = marks;
        numerator = timeSigNumerator(o);
        denominator = timeSigBeatCode(o);
      }
    }
    if (!walk.next()) break;
  }
}

}  // namespace

void timeSignatureInForce(int channelCount, int& numerator, int& beatCode) {
  int bestMarks = -1;
  for (int c = kFirstStaveChannel; c < channelCount; ++c) {
    int marks = 0;
    lastTimeSignature(manuscriptArea[c], manuscriptPtr[c], marks, bestMarks, numerator, beatCode);
    lastTimeSignature(manuscriptAreaT[c], manuscriptPtrT[c], marks, bestMarks, numerator, beatCode);
  }
}

namespace {

// The stave-start object of the channel's stave: the system's left edge and the stave's top in
// document units.
bool writeStaveStart(GroupConversion& g) {
  const stave& s = g.staves[g.staveIndex];
  uint8_t bytes[7];
  int n = 0;
  bytes[n++] = 0x87;
  bytes[n++] = 4;
  if (CurrentScoreVersion >= 3) bytes[n++] = 0;
  int top = int(s.top * readSession.impixtomm0_2);
  bytes[n++] = uint8_t(g.systemLeft & 0xFF);
  bytes[n++] = uint8_t((g.systemLeft >> 8) & 0xFF);
  bytes[n++] = uint8_t(top & 0xFF);
  bytes[n++] = uint8_t((top >> 8) & 0xFF);
  if (!writeObject(g, bytes, n)) return false;
  addObjectBox(-100, -99, s.top, s.bottom);
  return true;
}

// The next note of the channel: the unwritten head with the smallest key, or -1.
int noteCandidate(const GroupConversion& g) {
  int best = -1;
  int bestKey = kNoteKeyLimit;
  for (int i = 0; i < g.nNotes; ++i) {
    const note& n = g.notes[i];
    if (n.staveInGroup != g.position || n.dodgy > 5) continue;
    int key = (NoteTailX(g.notes, i, SlightShift) + (n.left + n.right) / 2) / 2;
    if (key < bestKey) {
      bestKey = key;
      best = i;
    }
  }
  return best;
}

// The next symbol of the channel: the unwritten symbol with the smallest left whose centre
// does not lie right of the note candidate's head, or -1.
int symbolCandidate(const GroupConversion& g, int noteIndex) {
  int best = -1;
  int bestLeft = kSymbolKeyLimit;
  for (int i = 0; i < g.nSymbols; ++i) {
    const symbol& s = g.symbols[i];
    if (s.staveInGroup != g.position || s.dodgy > 5) continue;
    if (noteIndex >= 0 && (s.left + s.right) / 2 > g.notes[noteIndex].left) continue;
    if (s.left < bestLeft) {
      bestLeft = s.left;
      best = i;
    }
  }
  return best;
}

bool convertChannel(GroupConversion& g, int c, int numerator, int denominator) {
  g.channel = c;
  g.position = c - 1;
  for (auto& v : g.pendingBeam) v = -1;
  for (auto& voice : g.openSlurs)
    for (auto& s : voice) s = -1;
  g.barStart = manuscriptPtrT[c];
  g.barBox = readScan.nObjectRects;
  g.grownAt = manuscriptPtrT[c];
  g.staveStartPending = true;
  g.firstNoteOrRest = true;
  g.noSymbolYet = true;
  g.numerator = numerator;
  g.denominator = denominator;

  // Objects of a position that has no stave in this system have nowhere to go. A system's staves
  // are numbered in order (their objects' staveInGroup); the channel each goes to is its own.
  g.staveIndex = staveWrittenTo(g.staves, g.staveCount, g.first, c);
  if (g.staveIndex < 0) return true;
  g.position = g.staves[g.staveIndex].inSystem - 1;
  setSlightShift(g.staves, g.staveIndex);

  for (;;) {
    if (manuscriptPtrT[c] - g.grownAt > kChannelGrowthUsed) {
      if (!grow(c, kChannelGrowth)) {
        g.outOfMemory = true;
        return false;
      }
      g.grownAt = manuscriptPtrT[c];
    }
    int noteIndex = noteCandidate(g);
    int symbolIndex = symbolCandidate(g, noteIndex);
    if (g.staveStartPending) {
      g.staveStartPending = false;
      if (!writeStaveStart(g)) return false;
    }
    if (symbolIndex >= 0) {
      if (!writeSymbol(g, symbolIndex)) return false;
    } else if (noteIndex >= 0) {
      if (!writeChord(g, noteIndex)) return false;
    } else {
      if (g_FromTonquillFormat) endTiesAtSystemEnd(g);
      return true;
    }
  }
}

}  // namespace

bool MakeInternalFormat(symbol* symbols, int nSymbols, note* notes, int nNotes, slurtie* slurs,
                        hairpin* hairpins, text16* texts16, int* nTexts16, text256* texts256,
                        int* nTexts256, guitarframe* frames, int* nFrames, stave* staves, int first,
                        int staveCount) {
  GroupConversion g;
  g.symbols = symbols;
  g.nSymbols = symbols ? nSymbols : 0;
  g.notes = notes;
  g.nNotes = notes ? nNotes : 0;
  g.slurs = slurs;
  g.hairpins = hairpins;
  g.texts16 = texts16;
  g.nTexts16 = nTexts16;
  g.texts256 = texts256;
  g.nTexts256 = nTexts256;
  g.frames = frames;
  g.nFrames = nFrames;
  g.staves = staves;
  g.first = first;
  g.staveCount = staveCount;
  // Channels 1 to 12 hold stave positions.
  g.channelCount = std::clamp(pageChannelCount(), 0, kLastStaveChannel + 1);

  // 1. Room in every channel converted.
  for (int c = kFirstStaveChannel; c < g.channelCount; ++c)
    if (!grow(c, kChannelGrowth)) return false;

  const bool firstValid = staves && first >= 0 && first < staveCount;
  // Slurs carried from one system to the next end within their page.
  if (firstValid && staves[first].system == 0) dropCarriedSlurs();

  // 2. A first page's first system starts from the default clefs.
  if (firstValid && staves[first].system == 0 && readPage.load(std::memory_order_relaxed) == 1)
    resetClefMemory(g.channelCount);

  // 3. The system's left edge.
  int left = 65536;
  if (firstValid)
    for (int i = first; i < staveCount && staves[i].system == staves[first].system; ++i)
      left = std::min(left, int(staves[i].left * readSession.impixtomm0_2));
  g.systemLeft = left;

  // 4. The time signature in force: the one of the latest system, the later channel on a tie.
  int numerator = -1, denominator = -1;
  timeSignatureInForce(g.channelCount, numerator, denominator);

  // 5. Each channel in turn; each keeps where its last bar began.
  int32_t barStart[kLastStaveChannel + 1] = {};
  int barBox[kLastStaveChannel + 1] = {};
  for (int c = kFirstStaveChannel; c < g.channelCount; ++c) {
    if (firstValid && !convertChannel(g, c, numerator, denominator)) return false;
    barStart[c] = firstValid ? g.barStart : manuscriptPtrT[c];
    barBox[c] = firstValid ? g.barBox : readScan.nObjectRects;
  }
  if (!firstValid) g.numerator = numerator, g.denominator = denominator;

  // 6. The page's titles and headings.
  MakeInternalBaseStave(g);

  // 7. Voices of every channel's last bar.
  if (!g_FromTonquillFormat)
    for (int c = kFirstStaveChannel; c < g.channelCount; ++c)
      manuscriptPtrT[c] = setVoices(manuscriptAreaT[c], barStart[c], manuscriptPtrT[c], barBox[c],
                                    g.numerator, g.denominator, c);

  // 8. Every stave channel closes the system.
  for (int c = kFirstStaveChannel; c <= kLastStaveChannel; ++c) {
    if (c >= g.channelCount || spareBytes(c) < 1 + 4) {
      if (!MoreManMemT(c, 32)) {
        // Channels in use must get their mark; the others may go without.
        if (c < g.channelCount) {
          KeepReadingMessageOffMainThread(kMsgNoChannelMemory);
          return false;
        }
        continue;
      }
    }
    manuscriptAreaT[c][manuscriptPtrT[c]++] = kEndOfSystem;
  }

  readsome = true;
  return true;
}
