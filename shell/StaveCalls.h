// The shell's links to stave finding, from a file of their own: the command hook of the
// scanned-page window (shell/StepHooks.h) and stave finding's own function share the name
// FindStaves.
#pragma once

// Installs the list of pages with stave warnings into the page store's hooks and the two stave
// warning preferences into stave finding.
void InstallStaveFindingLinks();
