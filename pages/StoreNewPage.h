// Storing a newly opened or scanned page once its image and resolution are settled.
#pragma once

// Loads the opened file into the page shown (unless it came from a scanner), stores it as a new
// page or over the page a rescan replaces, marks dotted stave paper, stores an empty stave table;
// in preview mode opens the preview instead.
void setDpi();
