\version "2.24.0"
\include "truth.ily"
% pages: 1
% A song whose piano plays a system alone before the voice enters: the first system holds the
% piano's two staves only, the later ones the voice above the piano.
\header {
  title = "Song of the Ferry"
  composer = "Kantelo test pages"
  tagline = ##f
}
global = { \key g \major \time 4/4 }
melody = \relative c'' {
  \global
  s1*4 | \break
  b4 a g a | b4 b b2 | a4 a a2 | b4 d d2 | \break
  b4 a g a | b4 b b b | a4 a b a | g1 | \break
  d'4 e8 fis g4 fis | e4 d c a | b4 d c a | g1 \bar "|."
}
upper = \relative c' {
  \global
  <g b d>2 <g b d> | <a c d>2 <a c d> | <g b d>2 <e g c> | <fis a d>1 |
  <g b d>2 q | <g b d>2 q | <fis a d>2 q | <g b d>2 <g b d> |
  <g b d>2 q | <g b d>2 <e g c> | <fis a d>2 q | <g b d>1 |
  d'8 e fis g a4 fis | g8 fis e d c4 a | b8 c d e d4 c | <g b d>1 |
}
lower = \relative c {
  \global \clef bass
  g2 d' | d,2 fis | e2 c | d1 |
  g2 d | g2 b, | d2 d | g2 g, |
  g'2 d | e2 c | d2 d | g,1 |
  g'4 d b d | c4 e fis d | g4 b, c d | g,1 |
}
\score {
  <<
    \new Staff = "voice" \with {
      instrumentName = "Voice"
      \RemoveAllEmptyStaves
    } { \new Voice = "melody" \melody }
    \new PianoStaff \with { instrumentName = "Piano" } <<
      \new Staff = "upper" \upper
      \new Staff = "lower" \lower
    >>
  >>
  \layout { }
  \midi { }
}
