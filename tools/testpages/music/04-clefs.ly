\version "2.24.0"
\include "truth.ily"
% pages: 1
% The same little figure under every clef: G, F and the C clefs on every line, the French and
% sub-bass clefs, clefs with octave marks and the percussion clef; full-size clefs at the start
% of each line, smaller change clefs within it.
\header {
  title = "Clefs"
  composer = "Kantelo test pages"
  tagline = ##f
}
figure = \relative c' { c4 e g c, | d f a d, | }
lowfigure = \relative c { c4 e g c, | d f a d, | }
\score {
  \new Staff = "clefs" {
    \time 4/4
    \clef treble \figure \clef bass \lowfigure \break
    \clef soprano \figure \clef mezzosoprano \figure \break
    \clef alto \figure \clef tenor \lowfigure \break
    \clef baritone \lowfigure \clef varbaritone \lowfigure \break
    \clef french \figure \clef subbass \lowfigure \break
    \clef "treble_8" \figure \clef "treble^8" \figure \break
    \clef "bass_8" \lowfigure \clef "bass^15" \lowfigure \break
    \clef "alto_8" \figure \clef percussion \figure \bar "|."
  }
  \layout { }
  \midi { }
}
