// The rescore dialog's links to the score window: Tools > Rescore… opens it, and scripted runs
// get their `rescore` step.
#pragma once

void InstallRescoreLinks();
