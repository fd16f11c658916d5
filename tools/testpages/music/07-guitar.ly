\version "2.24.0"
\include "truth.ily"
\include "predefined-guitar-fretboards.ly"
% pages: 1
% A guitar study: chord diagrams and chord symbols above a stave in the octave treble clef with
% its tablature below.
\header {
  title = "Study for Guitar"
  composer = "Kantelo test pages"
  tagline = ##f
}
harmonies = \chordmode {
  c1 | a1:m | f1 | g1 | e1:m | d1:m7 | g1:7 | c1 |
  c1 | f1 | g1 | c1 |
}
music = \relative c {
  \key c \major \time 4/4
  c8 e g c e c g e | a,8 e' a c e c a e | f8 a c f a f c a | g,8 b d g b g d b |
  e8 g b e g e b g | d8 f a c f c a f | g,8 b d f g f d b | <c e g c>1 |
  <c e g c>4 r <c e g c> r | <f a c f>2 <f a c f> | <g b d g>4. <g b d g>8~ q2 | <c, g' c e>1 \bar "|."
}
\score {
  <<
    \new ChordNames \harmonies
    \new FretBoards \harmonies
    \new Staff = "guitar" \with { instrumentName = "Guitar" } { \clef "treble_8" \music }
    \new TabStaff = "tab" { \music }
  >>
  \layout { }
  \midi { }
}
