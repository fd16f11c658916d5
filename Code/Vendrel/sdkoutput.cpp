/*
 * Turns the configured format text into a set of output files. mscript_output selects rows of the
 * format table, prepares thescore once for all of them unless raw output applies, then derives a
 * target path for each row and hands it to writeformat. Each writer sees only a temporary path,
 * and a rename puts the finished file in place. Errors travel as tags, null meaning success, and
 * the first one stops the run.
 */
#include "sdkoutput.h"

#include <cstring>

#include "attach.h"
#include "config.h"
#include "exptmidi.h"
#include "exptmxml.h"
#include "exptniff.h"
#include "exptutil.h"
#include "getfpath.h"
#include "mscript.h"
#include "mscrutil.h"
#include "timevoic.h"

errortag preparescoreforsdkoutput(MScriptScore* score) {
  // The part map of every writer has one slot per stave of the first system; rationalisation
  // gives every system that many staves or more, so a score with more is refused first.
  for (int p = 0; p < score->nofpages; ++p)
    for (int y = 0; y < score->pages[p].nofsystems; ++y)
      if (score->pages[p].systems[y].nofstaves > exptutil_maxslots) return "Xmstoomanystv";
  bool added = false;
  // This is the last step that can return a tag; the timing, attaching and augmenting after it
  // report nothing.
  if (errortag tag = mscrutil_rationalisescore(score, &added)) return tag;
  timevoic_doscore(score, config_lookfortriplets() ? 1 : 0);
  attach_all(score);
  exptutil_augmentscore(score);
  return nullptr;
}

errortag savesdkmidi(MScriptScore* score, const filelocation* path) {
  return exptMIDI_mscripttofile(score, path, 0, nullptr);
}

errortag savesdkniff(MScriptScore* score, const filelocation* path) {
  return exptNIFFg_mscripttofile(score, path);
}

errortag savesdkmxml(MScriptScore* score, const filelocation* path) { return exptMXML_mscripttofile(score, path); }

errortag savesdkmxml11(MScriptScore* score, const filelocation* path) {
  return exptMXML11_mscripttofile(score, path);
}

namespace {

errortag saveqvx(MScriptScore* score, const filelocation* path) { return mscrptio_outputscore(score, path); }

struct sdkformat {
  const char* word;
  const char* extension;
  errortag (*write)(MScriptScore*, const filelocation*);
  errortag opentag;   // when the file cannot be made
  errortag writetag;  // when the written file cannot take the target's place
};

// Row order is the writing order, and mscript_output relies on QVX being row 0 when it tests for
// raw output.
const sdkformat formats[sdkoutput_nofformats] = {
    {"QVX", ".qvx", saveqvx, "Xmsopenw", "Xmswrite"},
    {"NIFF", ".nif", savesdkniff, "Xopenniff", "Xwritniff"},
    {"MXML", ".xml", savesdkmxml, "Xopenxml", "Xwritexml"},
    {"MXML11", ".musicxml", savesdkmxml11, "Xopenxml", "Xwritexml"},
    {"MIDI", ".mid", savesdkmidi, "Xopenmidi", "Xwritmidi"},
};

// Appended to a target for the temporary file the writer writes.
constexpr const char* temporarysuffix = ".vendrel-part";

// Removes the temporary file however the writing ends, unless it took the target's place.
struct temporaryfile {
  filelocation location{};
  bool kept = false;
  ~temporaryfile() {
    if (!kept) getfpath_remove(&location);
  }
};

errortag writeformat(int format, const filelocation* target) {
  const sdkformat& f = formats[format];
  const std::size_t n = std::strlen(target->path);
  temporaryfile temporary;
  // The >= keeps one byte for the terminating null after the suffix.
  if (n == 0 || n + std::strlen(temporarysuffix) >= sizeof temporary.location.path) return f.opentag;
  std::memcpy(temporary.location.path, target->path, n);
  std::strcpy(temporary.location.path + n, temporarysuffix);
  // An early return here lets the destructor of temporary delete whatever the writer left behind.
  if (errortag tag = f.write(&thescore, &temporary.location)) return tag;
  if (getfpath_rename(&temporary.location, target) != 0) return f.writetag;
  // Set only after the rename has succeeded, so a failed rename also removes the temporary file.
  temporary.kept = true;
  return nullptr;
}

}  // namespace

const char* sdkoutput_formatword(int format) { return formats[format].word; }
const char* sdkoutput_formatextension(int format) { return formats[format].extension; }

bool sdkoutput_selects(const char* text, int format) {
  return text != nullptr && std::strstr(text, formats[format].word) != nullptr;
}

// With NIFF and MIDI selected, "a/score.mid" gives "a/score.nif" and "a/score.mid", while
// "a/score.v2" keeps its ending and gives "a/score.v2.nif".
bool sdkoutput_formatpath(filelocation* out, const filelocation* path, int format, int nofselected) {
  std::size_t n = strnlen(path->path, sizeof path->path);
  // A path with no terminating null inside its array is refused before strrchr could run past the
  // end.
  if (n == sizeof path->path) return false;
  if (nofselected > 1) {
    const char* slash = std::strrchr(path->path, '/');
    const char* dot = std::strrchr(path->path, '.');
    // A dot in a directory name does not count, nor does one directly after the last slash:
    // "a/.mid" is a whole name and gets the extension appended.
    if (dot != nullptr && (slash == nullptr || dot > slash + 1))
      for (const sdkformat& f : formats)
        if (std::strcmp(dot, f.extension) == 0) n = static_cast<std::size_t>(dot - path->path);
  }
  const char* extension = nofselected > 1 ? formats[format].extension : "";
  const std::size_t e = std::strlen(extension);
  if (n + e >= sizeof out->path) return false;
  // memmove allows out and path to be the same object; the e + 1 below also copies the terminating
  // null.
  std::memmove(out->path, path->path, n);
  std::memcpy(out->path + n, extension, e + 1);
  return true;
}

errortag mscript_output(const filelocation* path) {
  const char* text = config_outputformat();
  bool selected[sdkoutput_nofformats] = {};
  int nofselected = 0;
  for (int k = 0; k < sdkoutput_nofformats; ++k) {
    selected[k] = sdkoutput_selects(text, k);
    if (selected[k]) ++nofselected;
  }
  // A null format text ends here too, as it selects nothing.
  if (nofselected == 0) return "Xbadvndrcfg";
  // Raw native output leaves the model as it was read, for every format written with it.
  if (!(selected[0] && config_qvxrawoutput()))
    if (errortag tag = preparescoreforsdkoutput(&thescore)) return tag;
  for (int k = 0; k < sdkoutput_nofformats; ++k) {
    if (!selected[k]) continue;
    filelocation target{};
    if (!sdkoutput_formatpath(&target, path, k, nofselected)) return formats[k].opentag;
    // Stopping here leaves the files of the formats already written in place.
    if (errortag tag = writeformat(k, &target)) return tag;
  }
  return nullptr;
}
