// The pictures of the note-entry keypad, its tabs and voice buttons and the rounded buttons of
// the program's own toolbars, each held in an image list of its cell size. Two picture sets
// exist, chosen by the keypad style `UseBriskoKeyPad`; they differ in picture ids and in some
// cell sizes.
#pragma once
#include <cstdint>

#include "platform/ImageList.h"

// The keypad style: true chooses the alternate picture set.
extern uint8_t UseBriskoKeyPad;

// Every element: name, picture id default / alternate, cell width x height default / alternate.
#define KNTL_TOOLBAR_PICTURES(X)                      \
  X(Numpad_Dn, 161, 216, 28, 28, 28, 28)              \
  X(Numpad_Dn_Voice1, 162, 217, 28, 28, 28, 28)       \
  X(Numpad_Dn_Voice2, 163, 218, 28, 28, 28, 28)       \
  X(Numpad_Dn_Voice3, 265, 277, 28, 28, 28, 28)       \
  X(Numpad_Dn_Voice4, 266, 278, 28, 28, 28, 28)       \
  X(Numpad_Up, 164, 219, 28, 28, 28, 28)              \
  X(Numpad_Up_Dark, 165, 220, 28, 28, 28, 28)         \
  X(NumpadHz_Dn, 166, 221, 56, 28, 56, 28)            \
  X(NumpadHz_Dn_Voice1, 167, 222, 56, 28, 56, 28)     \
  X(NumpadHz_Dn_Voice2, 168, 223, 56, 28, 56, 28)     \
  X(NumpadHz_Dn_Voice3, 263, 279, 56, 28, 56, 28)     \
  X(NumpadHz_Dn_Voice4, 264, 280, 56, 28, 56, 28)     \
  X(NumpadHz_Up, 169, 224, 56, 28, 56, 28)            \
  X(NumpadVt_Dn_Voice1, 171, 226, 28, 56, 28, 56)     \
  X(NumpadVt_Dn_Voice2, 172, 227, 28, 56, 28, 56)     \
  X(NumpadVt_Dn_Voice3, 267, 281, 28, 56, 28, 56)     \
  X(NumpadVt_Dn_Voice4, 268, 282, 28, 56, 28, 56)     \
  X(NumpadVt_Up, 173, 228, 28, 56, 28, 56)            \
  X(Tab1_Grey, 174, 229, 20, 18, 22, 25)              \
  X(Tab1_Light, 175, 230, 20, 18, 22, 25)             \
  X(Tab1_On, 176, 231, 20, 18, 22, 25)                \
  X(Tab2_Grey, 177, 232, 20, 18, 22, 25)              \
  X(Tab2_Light, 178, 233, 20, 18, 22, 25)             \
  X(Tab2_On, 179, 234, 20, 18, 22, 25)                \
  X(Tab3_Grey, 180, 235, 20, 18, 22, 25)              \
  X(Tab3_Light, 181, 236, 20, 18, 22, 25)             \
  X(Tab3_On, 182, 237, 20, 18, 22, 25)                \
  X(Tab4_Grey, 183, 238, 20, 18, 22, 25)              \
  X(Tab4_Light, 184, 239, 20, 18, 22, 25)             \
  X(Tab4_On, 185, 240, 20, 18, 22, 25)                \
  X(Tab5_Grey, 186, 241, 20, 18, 22, 25)              \
  X(Tab5_Light, 187, 242, 20, 18, 22, 25)             \
  X(Tab5_On, 188, 243, 20, 18, 22, 25)                \
  X(Voice1_Off, 189, 244, 20, 18, 22, 24)             \
  X(Voice1_On, 190, 245, 20, 18, 22, 24)              \
  X(Voice2_Off, 191, 246, 20, 18, 20, 24)             \
  X(Voice2_On, 192, 247, 20, 18, 20, 24)              \
  X(Voice3_Off, 269, 273, 20, 18, 20, 24)             \
  X(Voice3_On, 270, 274, 20, 18, 20, 24)              \
  X(Voice4_Off, 271, 275, 20, 18, 20, 24)             \
  X(Voice4_On, 272, 276, 20, 18, 20, 24)              \
  X(AllVoices_Off, 193, 248, 20, 18, 28, 24)          \
  X(AllVoices_On, 194, 249, 20, 18, 28, 24)           \
  X(KeypadLayoutToggle, 283, 284, 9, 9, 9, 9)         \
  X(Button_Left, 196, 251, 2, 22, 2, 22)              \
  X(Button_Right, 197, 252, 2, 22, 2, 22)             \
  X(Button_Middle, 198, 253, 1, 22, 1, 22)            \
  X(Button_MidLeft, 199, 254, 1, 22, 1, 22)           \
  X(Button_MidRight, 200, 255, 1, 22, 1, 22)          \
  X(Button_Left_In, 201, 256, 2, 22, 2, 22)           \
  X(Button_Right_In, 202, 257, 2, 22, 2, 22)          \
  X(Button_Middle_In, 203, 258, 1, 22, 1, 22)         \
  X(Button_MidLeft_In, 204, 259, 1, 22, 1, 22)        \
  X(Button_MidRight_In, 205, 260, 1, 22, 1, 22)       \
  X(Button_Left_Mask, 206, 206, 2, 22, 2, 22)         \
  X(Button_Right_Mask, 207, 207, 2, 22, 2, 22)        \
  X(Button_Middle_Mask, 208, 208, 1, 22, 1, 22)       \
  X(Button_MidLeft_Mask, 209, 209, 1, 22, 1, 22)      \
  X(Button_MidRight_Mask, 210, 210, 1, 22, 1, 22)     \
  X(Button_Left_In_Mask, 211, 211, 2, 22, 2, 22)      \
  X(Button_Right_In_Mask, 212, 212, 2, 22, 2, 22)     \
  X(Button_Middle_In_Mask, 213, 213, 1, 22, 1, 22)    \
  X(Button_MidLeft_In_Mask, 214, 214, 1, 22, 1, 22)   \
  X(Button_MidRight_In_Mask, 215, 215, 1, 22, 1, 22)

// For each element a picture global (name + P) and its image list.
#define KNTL_DECLARE_TOOLBAR_PICTURE(name, idDefault, idAlternate, w, h, wAlt, hAlt) \
  extern PicHandle name##P;                                                         \
  extern GuiImageList* name;
KNTL_TOOLBAR_PICTURES(KNTL_DECLARE_TOOLBAR_PICTURE)
#undef KNTL_DECLARE_TOOLBAR_PICTURE

// (Re)loads all pictures of the selected set and (re)builds their image lists; 0.
int loadToolbarButtonBitmaps();
