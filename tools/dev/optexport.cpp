// optexport: writes an own score file (".opt") as MusicXML, or as NIFF when OUT ends in ".nif".
//
//   optexport [--resources FOLDER] SCORE.opt OUT.xml|OUT.nif
//
// The score is read with the program's own file reader into the open score (nothing is copied
// into the music-pages folder) and written by the program's own MusicXML or NIFF export, so the
// file is byte for byte what Save As writes in that format. The instrument table and the numbered texts come
// from the Resources folder beside the program, or from FOLDER. For developers and scripted
// runs; not part of the program. Exit status: 0 written, 1 the score could not be read, 2 usage,
// 3 the export failed.
#include <algorithm>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "Code/FileExporting/MusicXMLExport.h"
#include "Code/FileExporting/NiffExport.h"
#include "document/ManuscriptFile.h"
#include "records/ScoreDocument.h"
#include "host/resources/HostResources.h"
#include "records/PageRecord.h"
#include "platform/Paths.h"

int main(int argc, char** argv) {
  int first = 1;
  if (argc >= 3 && std::strcmp(argv[1], "--resources") == 0) {
    host::SetResourcesFolder(argv[2]);
    first = 3;
  }
  if (argc - first != 2) {
    std::fprintf(stderr, "usage: %s [--resources FOLDER] SCORE.opt OUT.xml|OUT.nif\n", argv[0]);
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
  char16_t path[1024];
  Filename_PosixToSemiPosix(output.string().c_str(), path, 1024);
  const bool niff = output.extension() == ".nif";
  if (!(niff ? FileExporting::SaveNIFFFile(path) : SaveMusicXMLFile(path))) {
    std::fprintf(stderr, "optexport: %s was not written\n", output.string().c_str());
    return 3;
  }
  return 0;
}
