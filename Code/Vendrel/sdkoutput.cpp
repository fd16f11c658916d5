#include "sdkoutput.h"

#include "attach.h"
#include "config.h"
#include "exptmidi.h"
#include "exptutil.h"
#include "mscrutil.h"
#include "timevoic.h"

errortag preparescoreforsdkoutput(MScriptScore* score) {
  // The part map of every writer has one slot per stave of the first system; rationalisation
  // gives every system that many staves or more, so a score with more is refused first.
  for (int p = 0; p < score->nofpages; ++p)
    for (int y = 0; y < score->pages[p].nofsystems; ++y)
      if (score->pages[p].systems[y].nofstaves > exptutil_maxslots) return "Xmstoomanystv";
  bool added = false;
  if (errortag tag = mscrutil_rationalisescore(score, &added)) return tag;
  timevoic_doscore(score, config_lookfortriplets() ? 1 : 0);
  attach_all(score);
  exptutil_augmentscore(score);
  return nullptr;
}

errortag savesdkmidi(MScriptScore* score, const filelocation* path) {
  return exptMIDI_mscripttofile(score, path, 0, nullptr);
}
