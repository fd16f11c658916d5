#include "platform/ToolbarPictures.h"

#include <cstring>
#include <new>
#include <string>

uint8_t UseBriskoKeyPad = true;

#define KNTL_DEFINE_TOOLBAR_PICTURE(name, idDefault, idAlternate, w, h, wAlt, hAlt) \
  PicHandle name##P = nullptr;                                                     \
  GuiImageList* name = nullptr;
KNTL_TOOLBAR_PICTURES(KNTL_DEFINE_TOOLBAR_PICTURE)
#undef KNTL_DEFINE_TOOLBAR_PICTURE

namespace {

struct Element {
  const char* name;
  PicHandle* picture;
  GuiImageList** list;
  short id[2];
  short width[2];
  short height[2];
};

#define KNTL_ELEMENT(name, idDefault, idAlternate, w, h, wAlt, hAlt) \
  {#name, &name##P, &name, {idDefault, idAlternate}, {w, wAlt}, {h, hAlt}},
const Element kElements[] = {KNTL_TOOLBAR_PICTURES(KNTL_ELEMENT)};
#undef KNTL_ELEMENT

bool EndsWith(const char* s, const char* tail) {
  size_t n = std::strlen(s), m = std::strlen(tail);
  return n >= m && std::strcmp(s + n - m, tail) == 0;
}

bool IsMask(const Element& e) { return EndsWith(e.name, "_Mask"); }
bool IsButton(const Element& e) { return std::strncmp(e.name, "Button_", 7) == 0; }

// The mask element of a button: its name with "_Mask" appended.
const Element* MaskOf(const Element& e) {
  std::string wanted = std::string(e.name) + "_Mask";
  for (const Element& m : kElements)
    if (wanted == m.name) return &m;
  return nullptr;
}

}  // namespace

int loadToolbarButtonBitmaps() {
  int set = UseBriskoKeyPad ? 1 : 0;
  // 1. Release every picture and delete every list.
  for (const Element& e : kElements) {
    if (*e.picture) ReleaseResource(reinterpret_cast<Handle>(*e.picture));
    *e.picture = nullptr;
    delete *e.list;
    *e.list = nullptr;
  }
  // 2 and 3. Load the pictures of the selected set (the masks are the same in both) and make
  // every list with its cell size; a missing picture stays null.
  for (const Element& e : kElements) {
    *e.picture = GetPicture(e.id[set]);
    *e.list = new (std::nothrow) GuiImageList(e.width[set], e.height[set]);
  }
  // 4. Each element's picture becomes its only image; buttons take theirs with the matching mask,
  // except the plain middle pieces. The mask lists stay empty.
  for (const Element& e : kElements) {
    if (IsMask(e) || !*e.list) continue;
    const Element* mask = IsButton(e) ? MaskOf(e) : nullptr;
    bool plainMiddle = std::strcmp(e.name, "Button_Middle") == 0 || std::strcmp(e.name, "Button_Middle_In") == 0;
    if (mask && !plainMiddle) (*e.list)->AddMaskedBitmap(*e.picture, *mask->picture);
    else (*e.list)->AddBitmap(*e.picture);
  }
  return 0;
}
