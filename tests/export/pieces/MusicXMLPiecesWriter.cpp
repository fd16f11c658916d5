// Writes the stave channels of every committed test piece (made from its ground truth) as
// MusicXML files (NAME.xml) into the folder named on the command line, with the staves'
// settings in NAME.staves. The checks of these files by other programs (the DTD, MuseScore and
// an XML reader comparing them with the ground truth) are tests/export/musicxml_check.py.
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <fstream>

#include "Code/FileExporting/MusicXMLExport.h"
#include "Code/MacOS_Specific/FloatingLib/TextConv.h"
#include "records/ScoreDocument.h"
#include "document/ScoreMemory.h"
#include "host/resources/HostResources.h"
#include "records/PageRecord.h"
#include "platform/Paths.h"
#include "support/GroundTruthChannels.h"
#include "PieceScore.h"
#include "support/TestEnv.h"

namespace fs = std::filesystem;

int main(int argc, char** argv) {
  if (argc != 2) {
    std::fprintf(stderr, "usage: %s OUTPUT-FOLDER\n", argv[0]);
    return 2;
  }
  testenv::Install();
  const fs::path outFolder = argv[1];
  std::error_code ec;
  fs::create_directories(outFolder, ec);
  host::SetResourcesFolder(fs::path(KANTELO_SOURCE_DIR) / "Resources");
  int failures = 0;
  for (const fs::path& folder : groundtruth::PieceFolders()) {
    gtchannels::Piece piece;
    std::string error;
    if (!gtchannels::ConvertPiece(folder, piece, error)) {
      std::fprintf(stderr, "%s\n", error.c_str());
      ++failures;
      continue;
    }
    const bool installed = InstallPieceAsOpenScore(piece);
    if (!installed) {
      std::fprintf(stderr, "%s: no memory for the channels\n", piece.name.c_str());
      ++failures;
      continue;
    }
    std::ofstream staves(outFolder / (piece.name + ".staves"));
    for (size_t c = 1; c < piece.staves.size(); ++c) {
      const gtchannels::StaveSetup& s = piece.staves[c];
      staves << c << '\t' << s.lines << '\t' << (s.tab ? 1 : 0) << '\t' << (s.drum ? 1 : 0) << '\t'
             << UnicodeToUTF8(s.instrument.c_str()) << '\n';
    }
    const fs::path file = outFolder / (piece.name + ".xml");
    char16_t path[1024];
    Filename_PosixToSemiPosix(file.string().c_str(), path, 1024);
    if (!SaveMusicXMLFile(path)) {
      std::fprintf(stderr, "%s: not written\n", file.string().c_str());
      ++failures;
    }
  }
  g_Document.clear();
  testenv::Remove();
  return failures == 0 ? 0 : 1;
}
