// What the score window shows around the score on screen in performance mode: the page label and
// a miniature of the page.
#pragma once

// After the walk, in performance mode on screen: "page n of m" and the page's miniature.
void DrawPerformanceLabel();
