\version "2.24.0"
\include "truth.ily"
% pages: 1
% A strophic song for voice and piano: two verses of lyrics, chord symbols above the voice,
% tempo with metronome mark, poet and composer, copyright.
\header {
  title = "The Lantern by the Quay"
  composer = "Music: Kantelo test pages"
  poet = "Words: Kantelo test pages"
  copyright = "Written for the Kantelo test pages; free to copy"
  tagline = ##f
}
global = { \key f \major \time 4/4 \tempo "Gently" 4 = 84 }
harmonies = \chordmode {
  \partial 4 s4 |
  f1 | bes2 f | g1:m7 | c1:7 | f1 | d1:m | bes2 c:7 | f1 |
  bes1 | f1 | g2:m c:7 | f2 d:m | bes1 | c1:sus4 | c1:7 | f2.
}
melody = \relative c'' {
  \global
  \partial 4 c4 |
  a4 a8 bes c4 a | bes4 d c a | g4 g8 a bes4 g | c2 r4 c |
  a4 a8 bes c4 f | f4 e8 d a4 d | d4 c bes g | f2. c'4 |
  d4 d8 d d4 f | c4 a f a | bes4 a8 g g4 c | a2 r4 a8 bes |
  c4 c8 d c4 bes | g4 a bes c | c4.( bes8) bes4 g | f2. \bar "|."
}
verseOne = \lyricmode {
  \set stanza = "1."
  When eve -- ning tide rolls in, it slow -- ly fills the har -- bour and the bay,
  I watch the lan -- tern burn -- ing on the quay to light the home -- ward way.
  The boats come home a -- cross the sound, and all the sail -- ors wave their hands;
  ev -- ery rope is coiled and stowed be -- fore they reach the sleep -- y sands.
}
verseTwo = \lyricmode {
  \set stanza = "2."
  Then the morn -- ing comes a -- gain and gulls are cry -- ing o -- ver the fleet;
  the lan -- tern rests, the har -- bour wakes, the bread is gold -- en, warm and sweet.
  We mend the nets, we count the hours, and sing a sim -- ple har -- bour tune,
  and wait a -- gain be -- side the wa -- ter to watch the ris -- ing moon.
}
upper = \relative c' {
  \global
  \partial 4 r4 |
  <f a c>2 q | <f bes d>2 <f a c> | <f bes d>2 <e g bes> | <e g bes c>1 |
  <f a c>2 q | <f a d>2 q | <f bes d>2 <e g c> | <f a c>2. r4 |
  <f bes d>2 q | <f a c>2 q | <d g bes>2 <e g c> | <f a c>2 <d f a> |
  <d f bes>2 q | <f bes c>2 q | <e g bes c>1 | <f a c>2. \bar "|."
}
lower = \relative c {
  \global \clef bass
  \partial 4 r4 |
  f,2 c' | bes2 f | g2 d' | c2 c, |
  f2 c' | d2 a | bes2 c | f,2. r4 |
  bes2 f' | f2 c | g2 c | f,2 d' |
  bes2 f | c'2 c | c,1 | f2. \bar "|."
}
\score {
  <<
    \new ChordNames \harmonies
    \new Staff = "voice" \with { instrumentName = "Voice" } {
      \new Voice = "melody" \melody
    }
    \new Lyrics \lyricsto "melody" \verseOne
    \new Lyrics \lyricsto "melody" \verseTwo
    \new PianoStaff \with { instrumentName = "Piano" } <<
      \new Staff = "upper" \upper
      \new Staff = "lower" \lower
    >>
  >>
  \layout { }
  \midi { }
}
