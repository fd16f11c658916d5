// The scanned-page window's zoom in percent: set by the shell, and the starting value of the
// zoom dialog.
#pragma once

inline int scannedZoom = 50;
