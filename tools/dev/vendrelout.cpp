// vendrelout: the engine's manuscript model of page images and QVX files, gathered and written
// in the engine's own formats, without the program.
//
//   vendrelout [--format "WORDS"] -o OUT [--qvx-in FILE.qvx]... [PAGE.tif|PAGE.bmp]...
//              [--raw] [--system-breaks on|off] [--page-breaks on|off]
//              [--tempo N] [--velocity N] [--repeats] [--no-lyrics] [--no-triplets] [--dpi N]
//
// The inputs are taken in the order given. A page image is read whole as the program reads it
// (the engine's start-up, its staves, the reading after the staves); its page of the model, with
// the image's path as given, is added to the gathered score. A QVX file adds its pages. The
// gathered score takes its title and settings from the first input and becomes the engine's
// model, which the engine's output writes (VendrelOutput) in the formats the format text names,
// by default "QVX": any of the words QVX, NIFF, MXML, MXML11 and MIDI anywhere in the text
// ("MXML11" names both MusicXML writers). With one format the file is OUT; with several each is
// OUT with its own extension (.qvx, .nif, .xml, .musicxml, .mid), which replaces such an
// extension ending OUT. The model is first prepared for output (made regular, given times,
// voices, attachments and pitches) unless --raw asks for the QVX file of the model as read, in
// which case nothing is prepared for any format. The MusicXML files mark system breaks (on by
// default) and page breaks (off by default) as asked. The MIDI file takes the tempo (quarter
// notes a minute, default 120), velocity (1 to 127, default 64), repeats expanded or not (default
// not) and lyrics or not (default on); triplets are looked for unless --no-triplets; --dpi is the
// scan resolution the millimetre measures use, by default the first page image's (a page image
// of another resolution is named in a warning). Each file is written to a temporary file beside
// its target, which it replaces only when the writing succeeded.
//
// Exit status: 0 done; 1 when an input cannot be read, the format text names no format, the
// score cannot be prepared or a file cannot be written (the engine's tag on stderr; no file of a
// failing writer made); 2 for a bad command line, a tempo, velocity or resolution of 0 or less,
// or a velocity above 127.
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <string>
#include <vector>

#include "Code/Vendrel/config.h"
#include "Code/Vendrel/environ.h"
#include "Code/Vendrel/getfpath.h"
#include "Code/Vendrel/heapmem.h"
#include "Code/Vendrel/mscript.h"
#include "Code/Vendrel/mscrutil.h"
#include "Code/Vendrel/vendrel.h"
#include "platform/PageImage.h"
#include "platform/Paths.h"
#include "training/PageReading.h"

namespace {

namespace fs = std::filesystem;

int usage() {
  std::fprintf(stderr,
               "usage: vendrelout [--format \"WORDS\"] -o OUT [--qvx-in FILE.qvx]... [PAGE.tif|PAGE.bmp]...\n"
               "                  [--raw] [--system-breaks on|off] [--page-breaks on|off]\n"
               "                  [--tempo N] [--velocity N] [--repeats] [--no-lyrics] [--no-triplets] [--dpi N]\n");
  return 2;
}

// A whole number of at most nine digits, or -1.
long number(const std::string& text) {
  if (text.empty() || text.size() > 9) return -1;
  long v = 0;
  for (char c : text) {
    if (c < '0' || c > '9') return -1;
    v = v * 10 + (c - '0');
  }
  return v;
}

// The resolution a page image records, dots per inch; 0 when it records none or cannot be read.
int pageresolution(const std::string& path) {
  char16_t program[kProgramPathBuffer];
  if (Filename_PosixToSemiPosix(fs::absolute(path).string().c_str(), program, kProgramPathBuffer) != noErr) return 0;
  g_ImageNumberInFile = 0;
  int size = 0, width = 0, height = 0, mode = 0, dpi = 0;
  if (Sprite_PreLoad(program, &size, &width, &height, &mode, &dpi, false) != nullptr) return 0;
  return dpi;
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

int run(int argc, char** argv) {
  std::string out;
  std::string format = "QVX";
  std::vector<input> inputs;
  long tempo = 120, velocity = 64, dpi = 0;
  bool repeats = false, lyrics = true, triplets = true, raw = false, systembreaks = true, pagebreaks = false;
  for (int i = 1; i < argc; ++i) {
    const std::string a = argv[i];
    if (a == "--system-breaks" || a == "--page-breaks") {
      if (i + 1 >= argc) return usage();
      const std::string v = argv[++i];
      if (v != "on" && v != "off") return usage();
      (a == "--system-breaks" ? systembreaks : pagebreaks) = v == "on";
    } else if (a == "-o" || a == "--qvx-in" || a == "--format" || a == "--tempo" || a == "--velocity" ||
               a == "--dpi") {
      if (i + 1 >= argc) return usage();
      const std::string v = argv[++i];
      if (a == "-o") {
        if (!out.empty()) return usage();
        out = v;
      } else if (a == "--qvx-in") {
        inputs.push_back({true, v});
      } else if (a == "--format") {
        format = v;
      } else {
        // The millisecond and millimetre measures divide by these.
        long& target = a == "--tempo" ? tempo : (a == "--velocity" ? velocity : dpi);
        target = number(v);
        if (target <= 0 || (a == "--velocity" && target > 127)) return usage();
      }
    } else if (a == "--raw") {
      raw = true;
    } else if (a == "--repeats") {
      repeats = true;
    } else if (a == "--no-lyrics") {
      lyrics = false;
    } else if (a == "--no-triplets") {
      triplets = false;
    } else if (!a.empty() && a[0] == '-') {
      return usage();
    } else {
      inputs.push_back({false, a});
    }
  }
  if (out.empty() || inputs.empty()) return usage();
  // The MIDI and MusicXML 1.1 files measure in millimetres at the scan's resolution.
  const bool measured = format.find("MIDI") != std::string::npos || format.find("MXML11") != std::string::npos;
  // The resolution of the first page image, unless one is given; pages of another are named.
  int firstdpi = 0;
  for (const input& in : inputs) {
    if (in.qvx) continue;
    const int r = pageresolution(in.path);
    if (firstdpi == 0) firstdpi = r;
    else if (measured && dpi == 0 && r != firstdpi)
      std::fprintf(stderr, "vendrelout: warning: %s is at %d dpi, the output measures use %d\n", in.path.c_str(), r,
                   firstdpi);
  }
  if (dpi == 0) dpi = firstdpi > 0 ? firstdpi : 300;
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
  errortag tag = environ_guard([&] {
    config_setoutputformat(format.c_str());
    config_setqvxrawoutput(raw);
    config_setmxmlsystembreaks(systembreaks);
    config_setmxmlpagebreaks(pagebreaks);
    config_setmiditempo(static_cast<int>(tempo));
    config_setmidivelocity(static_cast<int>(velocity));
    config_setmidirepeats(repeats);
    config_setmidilyrics(lyrics);
    config_setlookfortriplets(triplets);
    config_setscandotsperinch(static_cast<int>(dpi));
    // The gathered score becomes the engine's model, which the engine's output writes.
    mscript_tidyup();
    thescore = gathered;
    gathered = MScriptScore{};
  });
  if (tag == nullptr) tag = VendrelOutput(out.c_str());
  if (tag != nullptr) {
    std::fprintf(stderr, "vendrelout: %s: %s\n", out.c_str(), tag);
    return 1;
  }
  return 0;
}

}  // namespace

int main(int argc, char** argv) {
  int status = run(argc, argv);
  environ_guard([] {
    mscrptio_tidyup(&gathered);
    mscript_tidyup();
  });
  return status;
}
