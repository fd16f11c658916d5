/*
 * Holds the page-size table and the test of whether an event counts for its track.
 */
#include "relayout/RelayoutState.h"

const ReScorePageSize g_PageSizes[kPageSizeCount] = {
    {8.5f, 11.0f},   {11.0f, 17.0f},   {5.83f, 8.27f}, {7.17f, 10.12f}, {8.27f, 11.69f}, {10.12f, 14.33f},
    {11.69f, 16.54f}, {5.0f, 7.0f},    {5.5f, 8.5f},   {5.75f, 8.25f},  {6.75f, 10.5f},  {7.25f, 10.5f},
    {9.0f, 11.0f},   {9.0f, 12.0f},    {8.5f, 13.0f},  {8.5f, 14.0f},   {9.5f, 12.5f},   {10.0f, 13.0f},
};

bool TQNotePresent(const NotesFound* event, int32_t track, float) {
  const int32_t t = track == -1 ? g_TQCurrentTrack : track;
  const NoteTrack& nt = tonquillTracks.tracks[t];
  // Either flag brings the threshold into play; an event that starts exactly at it still counts.
  if ((nt.trackFlags & (kTrackLeftOut | kTrackTimeFilter)) && nt.timeThreshold > event->startTime) return false;
  return true;
}
