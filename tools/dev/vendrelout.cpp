// vendrelout: the engine's manuscript model of page images and QVX files, gathered and written
// as one QVX file, without the program.
//
//   vendrelout -o OUT.qvx [--qvx-in FILE.qvx]... [PAGE.tif|PAGE.bmp]...
//
// The inputs are taken in the order given. A page image is read whole as the program reads it
// (the engine's start-up, its staves, the reading after the staves); its page of the model, with
// the image's path as given, is added to the gathered score. A QVX file adds its pages. The
// gathered score takes its title and settings from the first input. It is written as it stands
// (no preparation for output) to a temporary file beside OUT, which becomes OUT only when the
// writing succeeded.
//
// Exit status: 0 done; 1 when an input cannot be read or the output cannot be written (the
// reason on stderr, and no OUT made); 2 for a bad command line.
#include <unistd.h>

#include <cstdio>
#include <cstring>
#include <filesystem>
#include <string>
#include <system_error>
#include <vector>

#include "Code/Vendrel/environ.h"
#include "Code/Vendrel/getfpath.h"
#include "Code/Vendrel/heapmem.h"
#include "Code/Vendrel/mscript.h"
#include "Code/Vendrel/mscrutil.h"
#include "training/PageReading.h"

namespace {

namespace fs = std::filesystem;

int usage() {
  std::fprintf(stderr, "usage: vendrelout -o OUT.qvx [--qvx-in FILE.qvx]... [PAGE.tif|PAGE.bmp]...\n");
  return 2;
}

struct input {
  bool qvx;
  std::string path;
};

// The score the inputs are gathered into; freed at exit.
MScriptScore gathered{};
bool started = false;

// Takes the title and settings of the first input.
void takescalars(const MScriptScore& from) {
  std::memcpy(gathered.title, from.title, sizeof gathered.title);
  gathered.preedit = from.preedit;
  gathered.miditempo = from.miditempo;
  gathered.midivelocity = from.midivelocity;
  gathered.midirepeats = from.midirepeats;
  gathered.midilyrics = from.midilyrics;
  started = true;
}

// The pages of a QVX file; the reader's tag.
errortag addqvx(const std::string& path) {
  if (!started) {
    errortag tag = environ_guard([&] { return mscrptio_inputscore(&gathered, path.c_str()); });
    if (tag == nullptr) started = true;
    return tag;
  }
  bool preedit = false;
  return environ_guard([&] { return mscrutil_appendtoscore(&gathered, path.c_str(), &preedit); });
}

// The page of an image, read by the engine; the failure as text (empty when read).
std::string addpage(const std::string& path) {
  objectpipeline::LoadedImage image;
  objectpipeline::EnginePage page;
  std::string error;
  if (!objectpipeline::LoadImage(path, 0, image, error)) return error.empty() ? "cannot be read" : error;
  objectpipeline::MakeEnginePage(image, false, 128, page);
  errortag movetag = nullptr;
  const pagereading::Reading reading = pagereading::ReadPage(page, nullptr, nullptr, [&](pagereading::Reading&) {
    movetag = environ_guard([&] {
      // The engine does not know the image's file; the page keeps the path it was read from.
      for (int p = 0; p < thescore.nofpages; ++p) {
        heapmem_free(&thescore.pages[p].imagefpath);
        heapmem_growarray(&thescore.pages[p].imagefpath, 0, static_cast<int>(path.size()) + 1);
        std::memcpy(thescore.pages[p].imagefpath, path.c_str(), path.size() + 1);
      }
      if (!started) takescalars(thescore);
      return mscrutil_movepages(&gathered, &thescore);
    });
  });
  if (!reading.Read()) {
    std::string why = reading.tag != nullptr ? reading.tag : "not read";
    if (reading.initResult != 0) why = "the engine did not start: " + why;
    return why;
  }
  if (movetag != nullptr) return movetag;
  return {};
}

// Writes the gathered score to a temporary file beside out and renames it; the failure as text.
std::string writeout(const fs::path& out) {
  const fs::path temporary = out.string() + ".part" + std::to_string(getpid());
  filelocation location{};
  if (temporary.string().size() >= sizeof location.path) return "the output path is too long";
  std::strcpy(location.path, temporary.c_str());
  errortag tag = environ_guard([&] { return mscrptio_outputscore(&gathered, &location); });
  std::error_code ec;
  if (tag != nullptr) {
    fs::remove(temporary, ec);
    return tag;
  }
  fs::rename(temporary, out, ec);
  if (ec) {
    std::error_code ignored;
    fs::remove(temporary, ignored);
    return ec.message();
  }
  return {};
}

int run(int argc, char** argv) {
  std::string out;
  std::vector<input> inputs;
  for (int i = 1; i < argc; ++i) {
    const std::string a = argv[i];
    if (a == "-o" || a == "--qvx-in") {
      if (i + 1 >= argc) return usage();
      if (a == "-o") {
        if (!out.empty()) return usage();
        out = argv[++i];
      } else {
        inputs.push_back({true, argv[++i]});
      }
    } else if (!a.empty() && a[0] == '-') {
      return usage();
    } else {
      inputs.push_back({false, a});
    }
  }
  if (out.empty() || inputs.empty()) return usage();
  mscrptio_filldefaultscore(&gathered);
  for (const input& in : inputs) {
    std::string why;
    if (in.qvx) {
      errortag tag = addqvx(in.path);
      if (tag != nullptr) why = tag;
    } else {
      why = addpage(in.path);
    }
    if (!why.empty()) {
      std::fprintf(stderr, "vendrelout: %s: %s\n", in.path.c_str(), why.c_str());
      return 1;
    }
  }
  const std::string why = writeout(out);
  if (!why.empty()) {
    std::fprintf(stderr, "vendrelout: %s: %s\n", out.c_str(), why.c_str());
    return 1;
  }
  return 0;
}

}  // namespace

int main(int argc, char** argv) {
  int status = run(argc, argv);
  environ_guard([] { mscrptio_tidyup(&gathered); });
  return status;
}
