// The engine's NIFF writer: only its tidy-up is part of this program.
#pragma once

// Frees the writer's per-part tables (nothing is ever allocated here).
void exptniff_tidyup();
