// A score file taken the way a person takes one to MusicXML and MIDI: read into the open score by
// the program's own file reader, then written by Save As MusicXML and by the MIDI export in
// written and in performance order. Shared by the fuzz target score_export and by the program that
// replays its corpus for the validity checks of the normal test run.
#pragma once
#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <string>

#include "Code/FileExporting/MIDIFile.h"
#include "Code/FileExporting/MusicXMLExport.h"
#include "document/ManuscriptFile.h"
#include "platform/Choices.h"
#include "platform/Paths.h"
#include "records/PageRecord.h"
#include "records/ScoreDocument.h"

namespace fuzz {

// The files one score is written as: `stem`.xml, `stem`-written.mid, `stem`-performed.mid.
struct ExportedFiles {
  std::filesystem::path xml, written, performed;
  explicit ExportedFiles(const std::filesystem::path& stem)
      : xml(stem.string() + ".xml"),
        written(stem.string() + "-written.mid"),
        performed(stem.string() + "-performed.mid") {}
};

struct ExportResult {
  bool loaded = false;
  bool xml = false, written = false, performed = false;  // the export said it wrote the file
  // An export that failed left a file behind, or one that succeeded left none: "" when neither.
  std::string fault;
};

inline std::u16string ExportPath(const std::filesystem::path& posix) {
  char16_t path[kProgramPathBuffer * 4];
  if (Filename_PosixToSemiPosix(posix.string().c_str(), path, sizeof path / sizeof path[0]) != 0) return u"";
  return path;
}

// Reads the bytes as a score file into the open score and, when it loads, writes it in the three
// forms. Earlier files of the same names are removed first, so that what is there afterwards is
// what this export left.
inline ExportResult ExportScore(const uint8_t* data, size_t size, const ExportedFiles& files) {
  ExportResult result;
  std::error_code ec;
  for (const auto* file : {&files.xml, &files.written, &files.performed}) std::filesystem::remove(*file, ec);
  g_Document.clear();
  openScan.scoreStaves = 0;
  ManscrptParse info;
  result.loaded = parseManscrpt(data, size, false, false, g_Document, info);
  if (!result.loaded) {
    g_Document.clear();
    return result;
  }
  openScan.scoreStaves = info.channels > 0 ? info.channels : 0;
  const bool keepOrder = OptimiseMIDIForPlayback;
  result.xml = SaveMusicXMLFile(ExportPath(files.xml).c_str());
  OptimiseMIDIForPlayback = false;
  result.written = SaveMIDIFile(ExportPath(files.written).c_str(), nullptr, nullptr, nullptr, false);
  OptimiseMIDIForPlayback = true;
  result.performed = SaveMIDIFile(ExportPath(files.performed).c_str(), nullptr, nullptr, nullptr, false);
  OptimiseMIDIForPlayback = keepOrder;
  struct Made {
    const std::filesystem::path* file;
    bool said;
  } made[] = {{&files.xml, result.xml}, {&files.written, result.written}, {&files.performed, result.performed}};
  for (const Made& m : made) {
    const bool there = std::filesystem::exists(*m.file, ec);
    if (there != m.said)
      result.fault = m.file->filename().string() + (m.said ? ": reported written, but no file is there"
                                                            : ": reported failed, but a file was left");
  }
  g_Document.clear();
  openScan.scoreStaves = 0;
  return result;
}

}  // namespace fuzz
