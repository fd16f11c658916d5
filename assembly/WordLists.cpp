// The tempo, technique and expression word lists, read from the files of the same names beside
// the program at start-up and freed at exit.
#include "assembly/WordLists.h"

#include <memory>
#include <vector>

#include "assembly/InstructionTexts.h"
#include "platform/File.h"
#include "platform/Paths.h"

namespace {

struct WordList {
  const char16_t* leaf;
  const char** list;
  std::vector<char> block;
};

WordList wordLists[] = {{u"tempotext", &tempotext, {}},
                        {u"techntext", &techntext, {}},
                        {u"expresstext", &expresstext, {}}};

}  // namespace

std::vector<char> ReadWordListFile(const char16_t* path) {
  File_Handle file = File_Open(path, kFileAccessRead, false, 0);
  if (!file) return {};
  const long size = File_ReadExtent(file);
  std::vector<char> bytes;
  if (size >= 0) {
    bytes.assign(size_t(size), 0);
    if (size > 0 && File_ReadBytes(file, bytes.data(), size) != 0) bytes.clear();
  }
  File_Close(file);
  if (bytes.empty()) return {};
  // Two zeros end the last word and the block.
  if (bytes.back() != 0) bytes.push_back(0);
  if (bytes.size() < 2 || bytes[bytes.size() - 2] != 0) bytes.push_back(0);
  return bytes;
}


void LoadInstructionWordLists() {
  for (WordList& w : wordLists) {
    *w.list = nullptr;
    char16_t path[kProgramPathBuffer];
    MakeResourcesFileName(path, w.leaf);
    w.block = ReadWordListFile(path);
    if (!w.block.empty()) *w.list = w.block.data();
  }
}

void FreeInstructionWordLists() {
  for (WordList& w : wordLists) {
    *w.list = nullptr;
    std::vector<char>().swap(w.block);
  }
}
