/*
 * Walks a MIDI file's bytes once, refuses malformed input, and keeps the division, the track
 * count, the last event's tick and the tempo changes. Read checks the header and hands the track
 * chunks to ReadTrack, which turns delta times into absolute ticks; once the chunks are in, the
 * tempo changes are sorted by tick. The length queries walk that sorted list through SecondsAt, so
 * they need a Read that returned true.
 */
#include "Code/Tambrel/StandardMIDIFile.h"

#include <algorithm>

namespace tambrel {

namespace {

constexpr uint32_t kDefaultTempo = 500000;  // microseconds per crotchet: 120 crotchets a minute

uint32_t Big16(const uint8_t* p) { return uint32_t(p[0]) << 8 | p[1]; }
uint32_t Big32(const uint8_t* p) { return uint32_t(p[0]) << 24 | uint32_t(p[1]) << 16 | uint32_t(p[2]) << 8 | p[3]; }

// A variable-length value at data[at] (at most four bytes); false past `size` or over four bytes.
bool ReadVarLen(const uint8_t* data, size_t size, size_t& at, uint32_t& value) {
  value = 0;
  for (int i = 0; i < 4; ++i) {
    if (at >= size) return false;
    const uint8_t byte = data[at++];
    // Seven bits a byte, highest group first: 0x81 0x00 gives 1 << 7 | 0 = 128. The top bit says
    // that another byte follows.
    value = value << 7 | (byte & 0x7F);
    if (!(byte & 0x80)) return true;
  }
  return false;
}

// Data bytes after a channel status.
int ChannelDataBytes(uint8_t status) {
  const uint8_t kind = status & 0xF0;
  return kind == 0xC0 || kind == 0xD0 ? 1 : 2;
}

}  // namespace

bool StandardMIDIFile::Read(const uint8_t* bytes, size_t size) {
  division_ = 0;
  tracks_ = 0;
  lastTick_ = 0;
  tempos_.clear();
  if (!bytes || size < 14 || bytes[0] != 'M' || bytes[1] != 'T' || bytes[2] != 'h' || bytes[3] != 'd') return false;
  const uint32_t headerLength = Big32(bytes + 4);
  // size is at least 14 here, so size - 8 cannot wrap; the comparison also keeps the first chunk's
  // offset within the file.
  if (headerLength < 6 || headerLength > size - 8) return false;
  const uint32_t format = Big16(bytes + 8);
  const uint32_t trackCount = Big16(bytes + 10);
  division_ = uint16_t(Big16(bytes + 12));
  if (format > 2 || division_ == 0) return false;
  if (division_ & 0x8000) {
    // With the top bit set, the high byte is minus the frames per second and the low byte the
    // ticks per frame: 0xE728 gives 25 and 40, 1000 ticks a second.
    const int framesPerSecond = -int(int8_t(division_ >> 8));
    if (framesPerSecond <= 0 || (division_ & 0xFF) == 0) return false;
  }
  size_t at = 8 + size_t(headerLength);
  while (tracks_ < int(trackCount)) {
    if (size - at < 8) return false;
    const uint32_t length = Big32(bytes + at + 4);
    if (length > size - at - 8) return false;
    // A chunk of another kind is skipped by its length and does not count towards trackCount.
    const bool isTrack = bytes[at] == 'M' && bytes[at + 1] == 'T' && bytes[at + 2] == 'r' && bytes[at + 3] == 'k';
    if (isTrack) {
      if (!ReadTrack(bytes + at + 8, length)) return false;
      ++tracks_;
    }
    at += 8 + size_t(length);
  }
  // Tempo changes of several tracks in the order they take effect (equal ticks keep file order).
  std::stable_sort(tempos_.begin(), tempos_.end(),
                   [](const TempoChange& a, const TempoChange& b) { return a.tick < b.tick; });
  return true;
}

bool StandardMIDIFile::ReadTrack(const uint8_t* data, size_t size) {
  size_t at = 0;
  uint64_t tick = 0;
  uint8_t runningStatus = 0;
  while (at < size) {
    uint32_t delta = 0;
    if (!ReadVarLen(data, size, at, delta)) return false;
    tick += delta;
    if (at >= size) return false;
    uint8_t status = data[at];
    if (status & 0x80) {
      ++at;
    } else {
      // Running status: the data byte belongs to the last channel status.
      if (runningStatus == 0) return false;
      // The offset stays on the data byte, which is then read as the first of this event.
      status = runningStatus;
    }
    if (status < 0xF0) {
      runningStatus = status;
      const int dataBytes = ChannelDataBytes(status);
      if (size - at < size_t(dataBytes)) return false;
      for (int i = 0; i < dataBytes; ++i)
        if (data[at + size_t(i)] & 0x80) return false;
      at += size_t(dataBytes);
      lastTick_ = std::max(lastTick_, tick);
      continue;
    }
    // System exclusive and meta events leave running status as it was (as the player reads it).
    if (status == 0xF0 || status == 0xF7) {
      uint32_t length = 0;
      if (!ReadVarLen(data, size, at, length) || length > size - at) return false;
      at += length;
      lastTick_ = std::max(lastTick_, tick);
      continue;
    }
    if (status != 0xFF) return false;
    if (at >= size) return false;
    const uint8_t type = data[at++];
    uint32_t length = 0;
    if (!ReadVarLen(data, size, at, length) || length > size - at) return false;
    const uint8_t* body = data + at;
    at += length;
    if (type == 0x2F) return true;  // end of track: what follows in the chunk is not read
    if (type == 0x51) {
      if (length != 3) return false;
      const uint32_t tempo = uint32_t(body[0]) << 16 | uint32_t(body[1]) << 8 | body[2];
      if (tempo == 0) return false;
      tempos_.push_back({tick, tempo});
    }
    lastTick_ = std::max(lastTick_, tick);
  }
  return true;
}

double StandardMIDIFile::SecondsAt(uint64_t tick) const {
  if (division_ & 0x8000) {
    const int framesPerSecond = -int(int8_t(division_ >> 8));
    return double(tick) / (double(framesPerSecond) * double(division_ & 0xFF));
  }
  double seconds = 0;
  uint64_t from = 0;
  uint32_t tempo = kDefaultTempo;
  for (const TempoChange& change : tempos_) {
    if (change.tick >= tick) break;
    // With 480 ticks a crotchet and a change to 1000000 at tick 480, tick 960 comes to 480 *
    // 500000 / 1e6 / 480 = 0.5 s plus 1.0 s at the new tempo.
    seconds += double(change.tick - from) * tempo / 1e6 / division_;
    from = change.tick;
    tempo = change.microsecondsPerCrotchet;
  }
  return seconds + double(tick - from) * tempo / 1e6 / division_;
}

double StandardMIDIFile::LengthInBeats() const {
  // Frame-timed files have no crotchets, so their seconds are counted at the default tempo: 3 s
  // gives 6 beats.
  if (division_ & 0x8000) return SecondsAt(lastTick_) * 1e6 / kDefaultTempo;
  return division_ ? double(lastTick_) / division_ : 0.0;
}

double StandardMIDIFile::LengthInSeconds() const { return SecondsAt(lastTick_); }

}  // namespace tambrel
