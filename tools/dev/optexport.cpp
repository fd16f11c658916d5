// optexport: writes an own score file (".opt") as MusicXML, or as NIFF when OUT ends in ".nif".
//
//   optexport [--resources FOLDER] [--bad-bars FILE] SCORE.opt OUT.xml|OUT.nif
//
// The score is read with the program's own file reader into the open score (nothing is copied
// into the music-pages folder) and written by the program's own MusicXML or NIFF export, so the
// file is byte for byte what Save As writes in that format. The instrument table and the numbered texts come
// from the Resources folder beside the program, or from FOLDER. For developers and scripted
// runs; not part of the program. Exit status: 0 written, 1 the score could not be read, 2 usage,
// 3 the export failed, 4 FILE could not be written.
//
// With --bad-bars the rhythm checker's checking walk runs over the whole score first, as the
// rhythm-errors window runs it, and FILE receives what it found:
//   bars N          the bars it checked
//   doubtful M      those whose voices do not make the bar length of their time signature
//   bar P S B       one line per faulty bar listed (at most 256): the MusicXML part P (stave
//                   channel P + 1), the system S of the score and the bar B of that system, each
//                   from 0, as the MusicXML export numbers its measures (a new system at each
//                   line end; a bar ends at each barline that ends a bar there)
#include <algorithm>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "Code/FileExporting/KTDocInterface.h"
#include "Code/FileExporting/MusicXMLExport.h"
#include "Code/FileExporting/NiffExport.h"
#include "document/ManuscriptFile.h"
#include "document/StaveChannel.h"
#include "records/ScoreDocument.h"
#include "host/resources/HostResources.h"
#include "records/PageRecord.h"
#include "platform/Choices.h"
#include "platform/Paths.h"
#include "render/RhythmChecker.h"

namespace {

// The system and the bar within it of the object at `offset` in stave channel `channel`, counted
// as the MusicXML export counts its bars: a line end starts a system; a barline ends a bar
// unless it is a coda mark, does not end bars, or is a start repeat with no note or rest since
// the last bar's end. A multi-bar rest is one bar here, though the export writes a measure for
// each of its bars (the score measure reads those measures as one place in the system).
void SystemAndBar(int channel, int32_t offset, int& system, int& bar) {
  system = bar = 0;
  const uint8_t* data = manuscriptArea[channel];
  const int32_t used = std::min(offset, manuscriptPtr[channel]);
  bool timed = false;
  for (int32_t at = 0; data && at < used;) {
    const uint8_t* block = data + at;
    const int32_t length = objectLengthWithin(block, manuscriptPtr[channel] - at, CurrentScoreVersion);
    if (length <= 0) break;
    const int cls = objectClass(block[0]);
    if (cls == kClassNote || cls == kClassRest) {
      timed = true;
    } else if (cls == kClassBarline && block[0] >= 0x80 && block[0] <= 0x87) {
      ++system;
      bar = 0;
      timed = false;
    } else if (cls == kClassBarline && block[0] < 0x80 && objectSubtype(block[0]) != 9) {
      const KTBarlineType type = KTDocInterface::ReadBarlineType(block);
      if (!(type == KTBarlineStartRepeat && !timed) && KTDocInterface::SignifiesEndOfBar(type)) {
        ++bar;
        timed = false;
      }
    }
    at += length;
  }
}

// The rhythm checker's bars and faulty bars of the whole score, written to `file`.
bool WriteBadBars(const std::filesystem::path& file) {
  const uint8_t showWarning = ShowBTWarning;
  ShowBTWarning = 1;
  std::vector<BadTimingPos> positions(kMaxBadBars);
  int bars = 0, faulty = 0;
  bool timeSig = false;
  const bool checked = rhythm::reportBadTiming(false, &bars, &faulty, &timeSig, -1, positions.data());
  ShowBTWarning = showWarning;
  std::ofstream out(file);
  if (!checked || !out) return false;
  out << "bars " << bars << "\ndoubtful " << faulty << "\n";
  for (int i = 0; i < std::min(faulty, kMaxBadBars); ++i) {
    int system = 0, bar = 0;
    SystemAndBar(positions[size_t(i)].channel, positions[size_t(i)].offset, system, bar);
    out << "bar " << positions[size_t(i)].channel - 1 << ' ' << system << ' ' << bar << "\n";
  }
  return bool(out);
}

}  // namespace

int main(int argc, char** argv) {
  int first = 1;
  std::filesystem::path badBars;
  while (argc - first >= 4) {
    if (std::strcmp(argv[first], "--resources") == 0) {
      host::SetResourcesFolder(argv[first + 1]);
    } else if (std::strcmp(argv[first], "--bad-bars") == 0) {
      badBars = argv[first + 1];
    } else {
      break;
    }
    first += 2;
  }
  if (argc - first != 2) {
    std::fprintf(stderr, "usage: %s [--resources FOLDER] [--bad-bars FILE] SCORE.opt OUT.xml|OUT.nif\n", argv[0]);
    return 2;
  }
  const char* input = argv[first];
  const std::filesystem::path output = std::filesystem::absolute(argv[first + 1]);
  std::ifstream in(input, std::ios::binary);
  if (!in) {
    std::fprintf(stderr, "optexport: cannot open %s\n", input);
    return 1;
  }
  const std::vector<uint8_t> bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
  g_Document.clear();
  ManscrptParse info;
  if (!parseManscrpt(bytes.data(), bytes.size(), false, false, g_Document, info)) {
    std::fprintf(stderr, "optexport: %s is not a score file the program reads (message %d at offset %ld)\n", input,
                 info.message, info.failOffset);
    return 1;
  }
  openScan.scoreStaves = std::max(info.channels, 0);
  // The page size a loaded score gives the page shown.
  openScan.pageWidth = g_Document.DocPageSizeX;
  openScan.pageHeight = g_Document.DocPageSizeY;
  // Checked before the export, on the score as it was saved.
  if (!badBars.empty() && !WriteBadBars(badBars)) {
    std::fprintf(stderr, "optexport: the bad bars were not written to %s\n", badBars.string().c_str());
    return 4;
  }
  char16_t path[1024];
  Filename_PosixToSemiPosix(output.string().c_str(), path, 1024);
  const bool niff = output.extension() == ".nif";
  if (!(niff ? FileExporting::SaveNIFFFile(path) : SaveMusicXMLFile(path))) {
    std::fprintf(stderr, "optexport: %s was not written\n", output.string().c_str());
    return 3;
  }
  return 0;
}
