#include "posnscal.h"

#include "environ.h"

namespace {

// Whether the model of the line is ready, and its en width. Nothing in the engine builds the
// model yet (that needs the letter classifier's candidates), so it is never ready.
bool posnscale_setup = false;
int enwidth = 0;

}  // namespace

bool posnscal_setupforline() { return posnscale_setup; }

int posnscal_enwidth() {
  KT_INSIST(posnscale_setup);
  return enwidth;
}
