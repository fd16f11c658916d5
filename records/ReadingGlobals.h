// Values of the page being read that page reading, score assembly and the re-layout of a score
// share: the read page's place in the score, whether a stave group was converted, the stem search
// reach and the flag of systems converted by the re-layout.
#pragma once
#include <atomic>
#include <cstdint>

// The score page (from 1) that the page being read becomes.
inline std::atomic<int32_t> readPage{1};
// Cleared when a read starts; set when a stave group was converted into stave channels.
inline std::atomic<bool> readsome{false};
// The stem search window reaches Tailstart x SlightShift beyond each head edge.
inline int32_t Tailstart = 4;
// The least stem length, in stave gaps, that counts as a stem.
constexpr int32_t MinTailLen = 1;
// Set while the re-layout converts systems it built itself: stem positions are head left edges,
// chords join only heads of one stem direction and voice, and voices are kept as given.
// Objects read from a page never carry it.
inline bool g_FromTonquillFormat = false;
