// Entry points of the recognition engine: start-up, stave finding, reading a page after its
// staves, and the certainty of a cost.
#include "vendrel.h"

#include <cmath>
#include <cstdlib>
#include <cstring>
#include <string_view>
#include <type_traits>

#include "ambigres.h"
#include "barcalcs.h"
#include "candlist.h"
#include "concmpts.h"
#include "config.h"
#include "edgefeat.h"
#include "environ.h"
#include "exptniff.h"
#include "findbarl.h"
#include "findbeam.h"
#include "findcuts.h"
#include "findhead.h"
#include "findheadsearch.h"
#include "findhpin.h"
#include "findledg.h"
#include "findslur.h"
#include "findstav.h"
#include "findstavfin.h"
#include "findstem.h"
#include "findtext.h"
#include "findskew.h"
#include "findtupb.h"
#include "fssatoms.h"
#include "fssdecom.h"
#include "fssrecog.h"
#include "fxdszsym.h"
#include "getfpath.h"
#include "heapmem.h"
#include "intmath.h"
#include "lettersg.h"
#include "lnheadpt.h"
#include "makemocg.h"
#include "mclassif.h"
#include "merger.h"
#include "mergerec.h"
#include "mocgraph.h"
#include "mscript.h"
#include "muslref.h"
#include "ocrtext.h"
#include "onebpp.h"
#include "origccs.h"
#include "pixerase.h"
#include "sdkoutput.h"
#include "posnscal.h"
#include "segspell.h"
#include "sheapmem.h"
#include "slurtext.h"
#include "spell.h"
#include "stavequery.h"
#include "textlref.h"
#include "userdict.h"
#include "vertsegs.h"
#include "wordseg.h"

namespace {

constexpr int vendrel_done = 0;
constexpr int vendrel_stopped = 1;
constexpr int vendrel_stavetag = 9999;

// Thrown inside an entry point's body to leave it with a result.
struct leavewith {
  int result;
};

void report(vendrel_progressfunction progress, int percent) {
  if (progress != nullptr) progress(percent);
}

// A check: asks the callback whether to go on; leaves with 1 when it says stop.
void check(vendrel_cancelfunction cancel) {
  if (cancel != nullptr && cancel(1) == 0) throw leavewith{vendrel_stopped};
}

bool isstavetag(errortag tag) {
  return tag != nullptr && (std::string_view(tag) == "Xnostaves" || std::string_view(tag) == "Xbigstaves");
}

// The body of an entry point ends with result because a step gave tag: a stop asked for by the
// cancellation callback is no error; any other tag becomes the engine's last error.
int endedby(errortag tag, int result) {
  if (tag != nullptr && std::string_view(tag) != vertsegs_stoppedtag) environ_setlasterror({tag, nullptr, 0});
  return result;
}

// Runs an entry point's body. The heaps' failure functions are registered first, so that an
// exhausted heap unwinds here in every caller. In a stave entry (stavetags) a stave tag that
// unwinds from inside (a page without a stave line) gives 9999; any other unwinding (a broken check, an exhausted heap) is
// reported through vendrelerror, tidy frees what the entry point's work holds, since half-built
// records must not be read, and the result is failresult. Whatever unwound is kept as the
// engine's last error.
template <class F>
int runentry(int failresult, void (*tidy)(), bool stavetags, F&& body) {
  heapmem_registerfailfunction(heapoutofmemory);
  sheapmem_registerfailfunction(sheapoutofmemory);
  environ_setlasterror({});
  int result = vendrel_done;
  environ_error error = environ_run([&] {
    try {
      result = body();
    } catch (const leavewith& l) {
      result = l.result;
    }
  });
  if (error.tag == nullptr) return result;
  environ_setlasterror(error);
  if (stavetags && isstavetag(error.tag)) return vendrel_stavetag;
  vendrelerror(error.tag);
  tidy();
  return failresult;
}

// Runs one step of the page reading. A step that answers with an error tag ends the reading as
// if the tag had unwound from inside it; any other answer (a count, an allocation that the heap's
// failure function already turned into an unwinding) is not needed.
template <class F>
void runstep(F&& step) {
  using result_type = std::invoke_result_t<F&>;
  if constexpr (std::is_void_v<result_type>) {
    step();
  } else if constexpr (std::is_same_v<std::decay_t<result_type>, errortag>) {
    if (errortag tag = step()) environ_unwindwith(tag);
  } else {
    (void)step();
  }
}

// One pass for n lines with a check between its steps.
void findpass(int n, vendrel_cancelfunction cancel) {
  findstav_findmergelineelements(n);
  check(cancel);
  findstav_makemodels(n);
  check(cancel);
  findstav_refinemodels(n);
}

}  // namespace

int VendrelFindFiveLineStaves(bool alsoSixLine, vendrel_progressfunction progress, vendrel_cancelfunction cancel) {
  return runentry(vendrel_stopped, findstav_tidyup, true, [&] {
    report(progress, 0);
    if (errortag tag = vertsegs_find(cancel)) return endedby(tag, vendrel_stopped);
    check(cancel);
    report(progress, 10);
    if (findstav_lookatbareparts(cancel) != 0) return vendrel_stopped;
    check(cancel);
    report(progress, 25);
    findstav_findmergelineelements(5);
    check(cancel);
    findstav_makemodels(5);
    check(cancel);
    report(progress, 75);
    findstav_refinemodels(5);
    check(cancel);
    report(progress, 85);
    if (alsoSixLine) {
      findpass(6, cancel);
      check(cancel);
      findstav_finishfor56();
      check(cancel);
      report(progress, 95);
    }
    errortag tag = findstav_finishjob();
    check(cancel);
    report(progress, 100);
    return tag != nullptr ? endedby(tag, vendrel_stavetag) : vendrel_done;
  });
}

int VendrelUseKanteloStaves(const vendrel_kantelostave* staves, const std::int16_t* offsets, int count,
                            vendrel_progressfunction progress, vendrel_cancelfunction cancel) {
  // This entry answers only 0 or 9999: a stave the engine cannot take (a bad line count, no
  // columns, more staves than the table holds) ends it with an error tag, so 9999.
  return runentry(vendrel_stavetag, findstav_tidyup, true, [&] {
    findstav_convertkantelostaves(staves, offsets, count, cancel);
    static const int steps[][2] = {{30, 5}, {50, 6}, {60, 4}, {70, 3}, {80, 2}, {90, 1}};
    for (const auto& step : steps) {
      report(progress, step[0]);
      findstav_refinemodels(step[1]);
    }
    errortag tag = findstav_finishjobktsystems(staves, count);
    report(progress, 100);
    return tag != nullptr ? endedby(tag, vendrel_stavetag) : vendrel_done;
  });
}

int VendrelFindStaves(vendrel_progressfunction progress, vendrel_cancelfunction cancel) {
  return runentry(vendrel_stopped, findstav_tidyup, true, [&] {
    report(progress, 0);
    if (errortag tag = vertsegs_find(cancel)) return endedby(tag, vendrel_stavetag);
    check(cancel);
    report(progress, 10);
    if (findstav_lookatbareparts(cancel) != 0) return vendrel_stopped;
    report(progress, 25);
    check(cancel);
    findstav_findmergelineelements(5);
    report(progress, 50);
    check(cancel);
    findstav_makemodels(5);
    check(cancel);
    findstav_refinemodels(5);
    report(progress, 60);
    check(cancel);
    findpass(6, cancel);
    check(cancel);
    findstav_finishfor56();
    report(progress, 65);
    check(cancel);
    findpass(4, cancel);
    report(progress, 65);
    check(cancel);
    findpass(3, cancel);
    report(progress, 70);
    check(cancel);
    findpass(2, cancel);
    report(progress, 75);
    check(cancel);
    findpass(1, cancel);
    report(progress, 90);
    check(cancel);
    errortag tag = findstav_finishjob();
    check(cancel);
    report(progress, 100);
    return tag != nullptr ? endedby(tag, vendrel_stavetag) : vendrel_done;
  });
}

int InitialiseVendrel() {
  const filelocation* folder = getfpath_appenginefolder();
  if (folder == nullptr) return vendrel_stopped;
  return runentry(vendrel_stopped, vendreltidyup, false, [&] {
    if (!environ_init(folder)) return vendrel_stopped;
    vendreltidyup();
    errortag tag = vendrelengineinit();
    if (tag == nullptr) return vendrel_done;
    environ_setlasterror({tag, nullptr, 0});
    vendrelerror(tag);
    return vendrel_stopped;
  });
}

int DeinitialiseVendrel() {
  vendreltidyup();
  return 0;
}

namespace {

// The tidy-up runs at process exit too; registered once, whatever the number of start-ups.
void tidyupatexit() {
  static const bool registered = std::atexit(vendreltidyup) == 0;
  (void)registered;
}

}  // namespace

errortag vendrelengineinit() {
  // Each loading step returns its first error tag; the rest are then skipped.
  tidyupatexit();
  environ_mtask();
  heapmem_registerfailfunction(heapoutofmemory);
  sheapmem_registerfailfunction(sheapoutofmemory);
  environ_mtask();
  errortag tag = intmath_init();
  environ_mtask();
  if (tag == nullptr) tag = edgefeat_init();
  environ_mtask();
  if (tag == nullptr) tag = muslref_init();
  environ_mtask();
  if (tag == nullptr) tag = ocrtext_init(config_lyriclanguage());
  environ_mtask();
  return tag;
}

void vendrelerror(errortag tag) {
  if (config_senderrorsflag()) environ_sendtagerror(tag);
  if (config_reporterrorsflag()) environ_tagwarn();
  if (std::strlen(config_errorlogfilepath()) > 1) environ_logerror(config_errorlogfilepath(), config_imagefilepath(), tag);
}

namespace {

// The title every manuscript made by the page reading carries.
constexpr const char* pipelinetitle = "dummy title with \"quote\" for test";

}  // namespace

int VendrelReadAfterStaves(float progressScale, vendrel_progressfunction progress, vendrel_cancelfunction cancel) {
  // Each progress value is the single-precision product of the scale and the step's share,
  // truncated: with the application's scale of 0.8 the readings run 24, 27, 29, 35, 46, 59, 67,
  // 72, 77 and 80.
  auto at = [&](int share) { report(progress, static_cast<int>(progressScale * static_cast<float>(share))); };
  auto c = [&] { check(cancel); };
  return runentry(vendrel_stopped, vendreltidyup, false, [&] {
    at(30);
    runstep(findskew_calcfromstaves);
    c();
    runstep(lnheadpt_init);
    c();
    runstep(findledg_find);
    c();
    runstep(findbarl_find);
    c();
    at(34);
    runstep(findhead_find);
    c();
    // The text finder reads the components of the page with its stave lines still present.
    runstep(origccs_findccs);
    at(37);
    c();
    runstep([] { return findtext_find(config_readlyrics(), config_readstext()); });
    c();
    runstep(makemocg_addtextinterps);
    c();
    runstep(findhpin_find);
    c();
    runstep(origccs_loseccs);
    at(44);
    c();
    runstep(findbeam_find);
    c();
    at(58);
    runstep(findstem_find);
    at(74);
    c();
    runstep(findslur_find);
    c();
    runstep(makemocg_addlnhinterps);
    c();
    runstep([] { ambigres_needsdeletion(true); });
    c();
    // The stave lines and the accepted line-and-head objects are erased from the page itself so
    // that what remains, the fixed-size symbol candidates, can be collected as components; the
    // untouched page is then put back for the tuplet brackets.
    runstep(onebpp_makecopyofimage);
    at(84);
    c();
    runstep(findstav_erasestaves);
    c();
    runstep(ambigres_copyeraseoflnh);
    c();
    runstep(concmpts_init);
    c();
    runstep([] { concmpts_findall(1000, 900, 1600); });
    c();
    runstep(onebpp_restorecopyofimage);
    c();
    runstep(findtupb_find);
    at(90);
    c();
    runstep(fssrecog_find);
    c();
    at(97);
    runstep(makemocg_addfssedges);
    c();
    runstep(makemocg_dokeysignatures);
    c();
    runstep([] { ambigres_overlapremoval(true); });
    c();
    runstep(ambigres_rejectremoval);
    c();
    runstep(ambigres_fixtwovoiceclumps);
    c();
    // The kept whole-note and breve symbols become heads before the model is built. The step has
    // no check of its own, so a read stops at the same places as before.
    runstep(ambigres_stemlessheadsfromsymbols);
    runstep([] { return mscript_makeemptyscore(pipelinetitle); });
    c();
    runstep(environ_mtask);
    c();
    runstep([] { return mscript_addpage(config_imagefilepath()); });
    c();
    runstep(barcalcs_interp);
    c();
    runstep(slurtext_interpretslurs);
    c();
    runstep(slurtext_interplyrics);
    c();
    runstep(slurtext_interpstavetext);
    c();
    runstep(slurtext_interpdynamics);
    c();
    runstep(slurtext_interpflowcontrol);
    c();
    runstep(slurtext_interpfloatingsymbols);
    c();
    at(100);
    return vendrel_done;
  });
}

errortag VendrelOutput(const char* path) {
  heapmem_registerfailfunction(heapoutofmemory);
  sheapmem_registerfailfunction(sheapoutofmemory);
  environ_setlasterror({});
  // A path that does not fit is left empty, so the first writer cannot open its file.
  filelocation location{};
  if (path != nullptr && std::strlen(path) < sizeof location.path) std::strcpy(location.path, path);
  bool returned = false;
  const environ_error error = environ_run([&] {
    errortag tag = mscript_output(&location);
    returned = true;
    return tag;
  });
  if (error.tag == nullptr) return nullptr;
  environ_setlasterror(error);
  if (!returned) {
    vendrelerror(error.tag);
    vendreltidyup();
  }
  return error.tag;
}

int vendrelcost_to_percentagecertainty(int cost) {
  return static_cast<int>(std::floor(std::exp(-cost / 1477.3) * 100.0 + 0.5));
}

int vendrelpercentage_to_kantelopercentagecertainty(int percent) {
  return static_cast<int>(std::floor(percent + 0.5 + (100 - percent) * 0.9));
}

int vendrelcost_to_kantelopercentagecertainty(int cost) {
  return vendrelpercentage_to_kantelopercentagecertainty(vendrelcost_to_percentagecertainty(cost));
}

void vendreltidyup() {
  // Every module frees its blocks, nulls their slots and zeroes its counts, so the whole
  // sequence can run any number of times. The order is fixed: the barline records go before the
  // beams'. The letter recogniser's line reader and segmentation paths are freed with the rest
  // of the recogniser by ocrtext_tidyup; the graph builder's and the symbol decompositions' work
  // arrays go with the graph and the symbol recogniser.
  ambigres_tidyup();
  badwords_tidyup();
  barcalcs_tidyup();
  candlist_tidyup();
  mclassif_tidyup();
  concmpts_tidyup();
  edgefeat_tidyup();
  exptniff_tidyup();
  findbarl_tidyup();
  findbeam_tidyup();
  findcuts_tidyup();
  findhead_tidyup();
  findhpin_tidyup();
  findledg_tidyup();
  findslur_tidyup();
  findstav_tidyup();
  findtext_tidyup();
  findstem_tidyup();
  fssatoms_tidyup();
  fxdszsym_tidyup();
  lettersg_tidyup();
  lnheadpt_tidyup();
  merger_tidyup();
  mergerec_tidyup();
  mocgraph_tidyup();
  makemocg_tidyup();
  mscript_tidyup();
  muslref_tidyup();
  ocrtext_tidyup();
  onebpp_tidyup();
  pixerase_tidyup();
  posnscal_tidyup();
  findtupb_tidyup();
  fssrecog_tidyup();
  fssdecom_tidyup();
  slurtext_tidyup();
  spell_tidyup();
  textlref_tidyup();
  userdict_tidyup();
  wordseg_tidyup();
  vertsegs_tidyup();
}
