// Tambrel's own reader of Standard MIDI files: it checks a whole file before the synthesizer's
// player gets it (the player reads a file only once it plays it) and works out the song's length.
//
// Every length and count is checked against what remains of the file, so any bytes may be given.
// Refused: no "MThd" header of at least 6 bytes, a division of 0, fewer track chunks than the
// header names, a chunk or an event reaching past its end, a variable-length value of more than
// four bytes, running status with no status before it, a status byte a file may not hold.
#pragma once
#include <cstddef>
#include <cstdint>
#include <vector>

namespace tambrel {

class StandardMIDIFile {
 public:
  // Reads and checks the file's bytes; false when they are not a Standard MIDI file.
  bool Read(const uint8_t* bytes, size_t size);

  // The tick of the last event other than end of track, over all tracks (0 when there is none).
  uint64_t LastEventTick() const { return lastTick_; }
  // That length in crotchets, and in seconds through the tempo map.
  double LengthInBeats() const;
  double LengthInSeconds() const;
  int Tracks() const { return tracks_; }
  // Ticks per crotchet (0 for a file timed in SMPTE frames).
  uint32_t TicksPerBeat() const { return division_ & 0x8000 ? 0 : division_; }

 private:
  struct TempoChange {
    uint64_t tick;
    uint32_t microsecondsPerCrotchet;
  };
  bool ReadTrack(const uint8_t* data, size_t size);
  double SecondsAt(uint64_t tick) const;

  uint16_t division_ = 0;
  int tracks_ = 0;
  uint64_t lastTick_ = 0;
  std::vector<TempoChange> tempos_;
};

}  // namespace tambrel
