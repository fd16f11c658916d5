\version "2.24.0"
\include "truth.ily"
% pages: 1
% A string trio in changing metres: 6/8, 9/8, 12/8, 7/8, 5/4, 2/4 and 3/4, with key changes,
% the alto clef for the viola and the tenor clef for the cello, under a bracket.
\header {
  title = "Trio in Changing Metres"
  composer = "Kantelo test pages"
  tagline = ##f
}
global = {
  \key d \major \time 6/8 s2.*4 \bar "||"
  \time 9/8 s4.*3*2 \bar "||"
  \key bes \major \time 12/8 s1.*2 \bar "||"
  \time 7/8 s8*7*3 \bar "||"
  \key e \major \time 5/4 s4*5*2 \bar "||"
  \time 2/4 s2*2 \bar "||"
  \key c \major \time 3/4 s2.*3 \bar "|."
}
violin = \relative c'' {
  d8( e fis) a4 fis8 | g8( fis e) d4. | e8 fis g a( b cis) | d4. r |
  d8 cis b a g fis e d cis | d4.~ d4 e8 fis4. |
  bes8 a g f4 ees8 d4. r | c8( d ees) f( g a) bes4.~ bes4 r8 |
  c4 bes8 a g f ees | d4 f8[ g] a[ bes c] | d4.~ d4 r |
  e4 dis cis b gis | a4 b cis2. |
  b8 a gis fis | e2 |
  c4 e g | c2 b4 | c2. |
}
viola = \relative c' {
  \clef alto
  a4. a | b4. a | a4 a8 e4 e8 | fis4. r |
  fis4. e4. a | a4. a a |
  f4. bes d, f | f4. c' d d |
  ees4 d8 c4 bes8 a | f4 d8 ees f4 g8 | f4. f4 r |
  gis4 fis e dis b | cis4 e a2. |
  gis4 fis | gis2 |
  e4 g c | e,2 g4 | e2. |
}
cello = \relative c {
  \clef bass
  d4. d | g,4. d' | a4. a' | d,4. r |
  \clef tenor a'4. g fis | d4. e d |
  \clef bass bes4. bes bes bes | f4. f bes bes |
  c4 c8 f,4 f8 f | bes4 bes8 a f4 ees8 | bes4. bes4 r |
  e4 b cis gis e | a4 e a,2. |
  e'4 b | e,2 |
  c'4 c c | c2 g4 | c,2. |
}
\score {
  \new StaffGroup <<
    \new Staff = "violin" \with { instrumentName = "Violin" } << \global \violin >>
    \new Staff = "viola" \with { instrumentName = "Viola" } << \global \viola >>
    \new Staff = "cello" \with { instrumentName = "Cello" } << \global \cello >>
  >>
  \layout { }
  \midi { }
}
