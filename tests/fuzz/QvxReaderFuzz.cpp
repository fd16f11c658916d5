// The engine's QVX reader: each input is read as a QVX file. One that reads goes through
// rationalisation and attachment and is written again, then through the whole preparation for
// output (times and voices, pitches, bar start times) and the engine's MIDI, MusicXML 1.0 and 1.1
// and NIFF writers, each of which gives a tag or a file. Read again as the engine's model, it is
// written through the engine's output in every format into a folder of its own: a tag or one file
// per format, and never a temporary file left. The engine heap holds nothing of it afterwards.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <utility>

#include "Code/Vendrel/attach.h"
#include "Code/Vendrel/config.h"
#include "Code/Vendrel/environ.h"
#include "Code/Vendrel/exptmidi.h"
#include "Code/Vendrel/exptmxml.h"
#include "Code/Vendrel/exptniff.h"
#include "Code/Vendrel/getfpath.h"
#include "Code/Vendrel/heapmem.h"
#include "Code/Vendrel/intmath.h"
#include "Code/Vendrel/mscript.h"
#include "Code/Vendrel/mscrutil.h"
#include "Code/Vendrel/sdkoutput.h"
#include "Code/Vendrel/vendrel.h"
#include "fuzz/FuzzSupport.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  fuzz::Start();
  static const std::filesystem::path input = fuzz::TempPath("qvx/input.qvx");
  static const std::filesystem::path output = fuzz::TempPath("qvx/output.qvx");
  static const std::filesystem::path midi = fuzz::TempPath("qvx/output.mid");
  static const std::filesystem::path xml10 = fuzz::TempPath("qvx/output.xml");
  static const std::filesystem::path xml11 = fuzz::TempPath("qvx/output.musicxml");
  static const std::filesystem::path niff = fuzz::TempPath("qvx/output.nif");
  static const std::filesystem::path every = fuzz::TempPath("qvx/every");
  static const bool ready = [] {
    heapmem_registerfailfunction(heapoutofmemory);
    return intmath_init() == nullptr;
  }();
  if (!ready) std::abort();
  fuzz::WriteFile(input, data, size);
  const int blocks = heapmem_blocksinuse();
  MScriptScore score{};
  errortag tag = environ_guard([&] { return mscrptio_inputscore(&score, input.c_str()); });
  // A file that fails leaves an empty score.
  if (tag != nullptr && (score.pages != nullptr || score.nofpages != 0)) std::abort();
  if (tag == nullptr) {
    environ_guard([&]() -> errortag {
      bool added = false;
      errortag t = mscrutil_rationalisescore(&score, &added);
      if (t != nullptr && std::strcmp(t, "Xbadstvjoin") != 0) return t;
      attach_all(&score);
      filelocation location{};
      std::strncpy(location.path, output.c_str(), sizeof location.path - 1);
      return mscrptio_outputscore(&score, &location);
    });
    if (environ_guard([&] { return preparescoreforsdkoutput(&score); }) == nullptr) {
      // Each writer gives a tag or its file.
      using writer = errortag (*)(MScriptScore*, const filelocation*);
      const std::pair<const std::filesystem::path*, writer> writers[] = {
          {&midi, [](MScriptScore* s, const filelocation* l) { return exptMIDI_mscripttofile(s, l, 0, nullptr); }},
          {&xml10, exptMXML_mscripttofile},
          {&xml11, exptMXML11_mscripttofile},
          {&niff, exptNIFFg_mscripttofile},
      };
      for (const auto& entry : writers) {
        const std::filesystem::path* path = entry.first;
        const writer write = entry.second;
        std::error_code ignored;
        std::filesystem::remove(*path, ignored);
        const errortag written = environ_guard([&]() -> errortag {
          filelocation location{};
          std::strncpy(location.path, path->c_str(), sizeof location.path - 1);
          return write(&score, &location);
        });
        if (written == nullptr && !std::filesystem::exists(*path)) std::abort();
      }
    }
  }
  environ_guard([&] { mscrptio_tidyup(&score); });
  if (tag == nullptr && environ_guard([&] { return mscrptio_inputscore(&thescore, input.c_str()); }) == nullptr) {
    std::error_code ignored;
    std::filesystem::remove_all(every, ignored);
    std::filesystem::create_directories(every);
    config_setoutputformat("QVX NIFF MXML11 MIDI");
    const errortag written = VendrelOutput((every / "out").c_str());
    int files = 0;
    for (const std::filesystem::directory_entry& e : std::filesystem::directory_iterator(every)) {
      if (e.path().extension() == ".vendrel-part") std::abort();
      ++files;
    }
    if (written == nullptr && files != 5) std::abort();
    environ_guard([] { mscript_tidyup(); });
  }
  if (heapmem_blocksinuse() != blocks) std::abort();
  return 0;
}
