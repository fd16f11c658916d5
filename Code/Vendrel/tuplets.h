// Tuplets in a bar: after a bar's chords are built and before they are stored, every tuplet
// number inside the bar's area is tied to a group of the bar's chords, through a tuplet bracket
// or, failing that, through a beam. A group is accepted when the basic durations of its chords
// add up to a value the number makes plausible; its chords then get the tuplet transformation
// and a shared tuplet id.
//
// Rows and columns are image pixels, as the chords hold them while the bar is being built
// (stem top and stem bottom as image (row, column) pairs).
#pragma once

struct MScriptChord;

// The next tuplet id of the bar being built; the bar builder resets it to 0 for every bar.
extern int tupletIDinbar;

// Looks at every undeleted tuplet number whose box lies strictly inside the bar's area
// (x0, top, x1, bottom) and marks the accepted groups among chords[0 .. nofchords - 1] (the
// bar's chords in bar order, after they are sorted out) with `tuplettransform` and `tupletID`.
// `stave` is the bar's page-wide stave.
void lookfortupletsigns(int x0, int top, int x1, int bottom, int stave, MScriptChord* chords,
                        int nofchords);

// The steps, offered for checks. box: the number's left, top, right, bottom; n its number.
// Ties the number to a bracket and gives the bracket's chords the tuplet; true on success.
bool checktupnumforbracket(const int box[4], int n, int stave, MScriptChord* chords, int nofchords);
// Ties the number to a sub-beam (beam levels 1 to 5, groups in bar order); true on success.
bool checktupnumagainstbeams(const int box[4], int n, int stave, MScriptChord* chords, int nofchords);
// Whether chord b follows chord a in time rather than sounding with it in another voice.
bool chordisaheadofprevious(const MScriptChord& a, const MScriptChord& b);
// Gives the k chords the transformation the number makes plausible from their basic durations
// (and the next tuplet id); false, changing nothing, when it is not plausible.
bool checktupletdurationofchords(MScriptChord* const* group, int k, int n);
