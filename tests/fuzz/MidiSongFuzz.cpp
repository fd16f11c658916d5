// The audio module's reader of Standard MIDI files: each input is read as a MIDI file. Nothing is
// read outside the input; a file that reads has a song length that is a number and not negative,
// in seconds and in crotchets, and reads the same again.
#include <cmath>
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <vector>

#include "Code/Tambrel/StandardMIDIFile.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  // A copy of exactly the input's size, so that a read past its end is caught.
  const std::vector<uint8_t> bytes(data, data + size);
  tambrel::StandardMIDIFile song;
  if (!song.Read(bytes.data(), bytes.size())) return 0;
  const double seconds = song.LengthInSeconds(), beats = song.LengthInBeats();
  if (!std::isfinite(seconds) || seconds < 0 || !std::isfinite(beats) || beats < 0) std::abort();
  tambrel::StandardMIDIFile again;
  if (!again.Read(bytes.data(), bytes.size()) || again.LastEventTick() != song.LastEventTick() ||
      again.Tracks() != song.Tracks())
    std::abort();
  return 0;
}
