// The shell's links to page reading and the page list: the reading task's events, the read
// commands, the steps of score assembly the task runs, the reading preferences, the score
// window's part of the end of a read, and the list model's hooks of the page store.
#pragma once

// Installs them all; called once at start-up.
void InstallReadingLinks();
