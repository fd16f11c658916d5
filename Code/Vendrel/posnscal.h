// Position and scale model of a text line (cap height, en width, baselines), built from the
// letters' candidates once per line. The word lattice reads the line's en width from it.
#pragma once

// True once the model of the line is ready.
bool posnscal_setupforline();
// The line's en width in pixels; without a ready model this breaks an engine check.
int posnscal_enwidth();
