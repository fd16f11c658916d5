\version "2.24.0"
\include "truth.ily"
% pages: 2
% A two-page piano study in broken chords: a bar of sixteenths in the right hand over each held
% bass note, beamed in fours, with dynamics, hairpins and a closing chord.
\header {
  title = "Study in Broken Chords"
  composer = "Kantelo test pages"
  copyright = "Written for the Kantelo test pages; free to copy"
  tagline = ##f
}
right = \relative c'' {
  \clef treble \key c \major \time 2/4
  \repeat unfold 4 { c16\p e g c g e c e | a,16 c e a e c a c |
  f,16 a c f c a f a | g,16 b d g d b g b | }
  \repeat unfold 3 { e16\mf g b e b g e g | d16 f a d a f d f |
  g,16 b d f d b g b | c16 e g c g e c e | }
  \repeat unfold 3 { a16\< c e a e c a c\! | f16 a c f c a f a |
  d,16\> f a d a f d f\! | g16 b d g d b g b | }
  <c, e g c>2\f | <c e g c>2\fermata \bar "|."
}
left = \relative c {
  \clef bass \key c \major \time 2/4
  \repeat unfold 4 { c2 | a2 | f2 | g2 | }
  \repeat unfold 3 { e2 | d2 | g,2 | c2 | }
  \repeat unfold 3 { a'2 | f2 | d2 | g,2 | }
  <c, c'>2 | <c c'>2\fermata \bar "|."
}
\score {
  \new PianoStaff <<
    \new Staff = "upper" \right
    \new Staff = "lower" \left
  >>
  \layout { }
  \midi { }
}
