// The own score file reader: any bytes are parsed into a fresh document, and a document that loads
// must save to a file that loads again (a score the program accepts may never become one the user
// cannot reopen after saving).
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <vector>

#include "document/ManuscriptFile.h"
#include "records/ScoreDocument.h"
#include "fuzz/FuzzSupport.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  fuzz::Start();
  ScoreDocument doc;
  ManscrptParse info;
  if (!parseManscrpt(data, size, false, false, doc, info)) return 0;
  std::vector<uint8_t> saved;
  if (!buildManscrptBytes(doc, OutputScoreVersion, false, 0, saved)) {
    std::fprintf(stderr, "a score that loaded could not be laid out for saving\n");
    std::abort();
  }
  ScoreDocument again;
  ManscrptParse againInfo;
  if (!parseManscrpt(saved.data(), saved.size(), false, false, again, againInfo)) {
    std::fprintf(stderr, "a score that loaded was saved as a file that does not load (message %d)\n",
                 againInfo.message);
    std::abort();
  }
  return 0;
}
