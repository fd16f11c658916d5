// The score of the whole-program sound runs: the two-page score of the score window tests with its
// first stave a flute (a strong fundamental), saved for the program to open, and the flute's notes
// as the program's MIDI writer gives them (keys and start ticks), to find in the recorded sound.
#pragma once
#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <vector>

#include "Code/FileExporting/MIDIFile.h"
#include "document/ManuscriptFile.h"
#include "platform/Paths.h"
#include "records/ScoreDocument.h"
#include "support/MidiReader.h"
#include "support/TwoPageScore.h"

namespace fluteduet {

inline std::u16string ProgramPath(const std::filesystem::path& p) {
  char16_t out[kProgramPathBuffer];
  Filename_PosixToSemiPosix(p.c_str(), out, kProgramPathBuffer);
  return out;
}

// Saves the score as HOME/Duet.opt and gives its MIDI file as written (track 1 is the flute's); the
// open score is cleared after.
inline void Make(const std::filesystem::path& home, std::filesystem::path* score, midiread::MidiFile* midi) {
  testenv::BuildTwoPageScore();
  const std::u16string flute = u"Flute";
  std::copy(flute.begin(), flute.end(), StaveInstrument[1]);
  StaveInstrument[1][flute.size()] = 0;
  NumPages = 2;
  *score = home / "Duet.opt";
  ASSERT_TRUE(SaveManscrptFile(ProgramPath(*score).c_str(), true, kTransferNone, false, true, 0, false));
  const std::filesystem::path expectedMidi = home / "expected.mid";
  ASSERT_TRUE(SaveMIDIFile(ProgramPath(expectedMidi).c_str(), nullptr, nullptr, nullptr, true));
  std::string error;
  ASSERT_TRUE(midiread::Read(expectedMidi, *midi, error)) << error;
  ASSERT_GE(midi->tracks.size(), 2u);
  g_Document.clear();
}

}  // namespace fluteduet
