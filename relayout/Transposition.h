// The transposition of an instrument by its name, as the MIDI instrument table gives it (kept
// apart: the table's clef list and the re-layout's share a name).
#pragma once

int instrumentTransposition(const char16_t* name);
