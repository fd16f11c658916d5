// The same-time flags and note order of every bar of the page shown. Kept apart from
// document/SameTime.h because the renderer's hook that reaches it carries the same name.
#pragma once

// Runs the ordering and the same-time flags for every bar of the page that holds a note,
// relinking the slurs and texts of its stave after each; true when a note moved or a flag
// changed (the page is then drawn again).
bool updateSameTimeFlagsInPage();
