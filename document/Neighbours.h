// State of the score window that the score document reads and writes but does not own: the
// instrument buttons at the left of each system and the current stave. The score window's
// operations that the document calls are hooks (document/ScoreWindowHooks.h).
#pragma once
#include <cstdint>

#include "document/EditorState.h"
#include "document/ScoreWindowHooks.h"
#include "host/core/HostTypes.h"

// The instrument buttons at the left of each system, kept by the score view. Button b shows
// entry b - 4; `buttstave` is the stave channel of each entry, `buttgroup` its system number.
// Entries are in system order and, within a system, top to bottom.
constexpr int kMaxInstrumentButtons = 256;
inline int32_t ninstbutts = 0;
inline int32_t buttstave[kMaxInstrumentButtons] = {};
inline int32_t buttgroup[kMaxInstrumentButtons] = {};
// Each button's rectangle in window pixels (scrolled with the score) and the name it shows
// (at most 63 UTF-16 units and a terminating 0), laid out after each walk that changed them.
inline Rect instbuttrect[kMaxInstrumentButtons] = {};
constexpr int kButtonNameUnits = 64;
inline char16_t instbuttstr[kMaxInstrumentButtons][kButtonNameUnits] = {};

// The score window's current stave (-1 none).
inline int32_t currStave = -1;
