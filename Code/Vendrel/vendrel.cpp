// Entry points of the recognition engine: stave finding.
#include "vendrel.h"

#include <string_view>

#include "ambigres.h"
#include "concmpts.h"
#include "edgefeat.h"
#include "environ.h"
#include "exptniff.h"
#include "findbarl.h"
#include "findbeam.h"
#include "findcuts.h"
#include "findhead.h"
#include "findhpin.h"
#include "findledg.h"
#include "findslur.h"
#include "findstav.h"
#include "findstavfin.h"
#include "findstem.h"
#include "findtext.h"
#include "findtupb.h"
#include "fssatoms.h"
#include "fssdecom.h"
#include "fssrecog.h"
#include "fxdszsym.h"
#include "heapmem.h"
#include "lettersg.h"
#include "lnheadpt.h"
#include "makemocg.h"
#include "mclassif.h"
#include "merger.h"
#include "mergerec.h"
#include "mocgraph.h"
#include "muslref.h"
#include "onebpp.h"
#include "pixerase.h"
#include "sheapmem.h"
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
// exhausted heap unwinds here in every caller. A stave tag that unwinds from inside (a page
// without a stave line) gives 9999; any other unwinding (a broken check, an exhausted heap)
// frees what stave finding holds, since half-built models must not be read, and gives
// failresult. Whatever unwound is kept as the engine's last error.
template <class F>
int runentry(int failresult, F&& body) {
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
  if (isstavetag(error.tag)) return vendrel_stavetag;
  findstav_tidyup();
  return failresult;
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
  return runentry(vendrel_stopped, [&] {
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
  return runentry(vendrel_stavetag, [&] {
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
  return runentry(vendrel_stopped, [&] {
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

void vendreltidyup() {
  // Every module frees its blocks, nulls their slots and zeroes its counts, so the whole
  // sequence can run any number of times. The barline records are freed with the other finders'.
  mclassif_tidyup();
  ambigres_tidyup();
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
  findstem_tidyup();
  findtext_tidyup();
  fssatoms_tidyup();
  fxdszsym_tidyup();
  lettersg_tidyup();
  lnheadpt_tidyup();
  makemocg_tidyup();
  merger_tidyup();
  mocgraph_tidyup();
  mergerec_tidyup();
  muslref_tidyup();
  onebpp_tidyup();
  pixerase_tidyup();
  findtupb_tidyup();
  fssrecog_tidyup();
  fssdecom_tidyup();
  spell_tidyup();
  textlref_tidyup();
  userdict_tidyup();
  wordseg_tidyup();
  vertsegs_tidyup();
}
