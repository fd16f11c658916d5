#include "origccs.h"

#include "concmpts.h"
#include "findskew.h"
#include "onebpp.h"

namespace {

// Limits of the search on the page as it is: wide shapes such as long slurs and hairpins are
// kept, but tall ones (stems joined by stave lines) are not wanted here.
constexpr int origmaxwidth = 5000;
constexpr int origmaxheight = 500;
constexpr int origmaxpieces = 500;
// Shapes no more than 10% of the spacing high or wide are too small for text and the like.
constexpr int textminpercent = 10;

}  // namespace

bool shapeisttoosmallfortextetc(const bsshape* shape) {
  int limit = findscal_percent(textminpercent);
  return shape->height <= limit || shape->width <= limit;
}

void origccs_findccs() {
  onebpp_makecopyofimage();
  concmpts_init();
  concmpts_findall(origmaxwidth, origmaxheight, origmaxpieces);
  concmpts_mergetinyinside(shapeisttoosmallfortextetc);
  onebpp_restorecopyofimage();
}

void origccs_loseccs() { concmpts_tidyup(); }
