// The music-symbol classifier.
#include "mclassif.h"

// Braces are not recognised yet: the answer is false until the symbol classifier with its
// learned brace patterns is in place, so no stave is marked as braced to the next.
bool mclassif_isstavebrace(const unsigned char* image, int width, int height) {
  (void)image;
  (void)width;
  (void)height;
  return false;
}
