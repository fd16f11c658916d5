\version "2.24.0"
\include "truth.ily"
% pages: 1
% A short minuet for piano: grand stave with brace, repeats with first and second endings,
% dynamics, hairpins, slurs, ties, articulations, grace notes, two voices in the left hand and
% a few notes crossing to the upper stave.
\header {
  title = "Little Minuet"
  subtitle = "for piano"
  composer = "Kantelo test pages"
  copyright = "Written for the Kantelo test pages; free to copy"
  tagline = ##f
}
right = \fixed c' {
  \clef treble \key g \major \time 3/4 \tempo "Moderato" 4 = 108
  \repeat volta 2 {
    b4\p( d'8 c' b a) | g4-. b-. d'-. | c'4\<( e'8 d' c' b | a4)\! fis-. d-. |
    e4\mf( g8 fis e d) | c'4( e'8 d' c' b) | a4( b8 c' d' fis) | \grace { fis16 } g4 b2 |
    b4( d'8 c' b a) | g4-> b-. d'-. | c'4( e'8 d' c' b) | a4 fis-. d-. |
    e'4\>( g'8 fis' e' d')\! | c'4( e'8 d' c' b) |
  }
  \alternative {
    { a4( c'8 b a fis) | g2. | }
    { d'4( c'8 b a fis) | g2.\fermata | }
  }
  \repeat volta 2 {
    d'4\f( b8 c' d' b) | c'4( a8 b c' a) | b4( g8 a b g) | ais4( fis8 g e4) |
    e8( fis gis a b cis') | d'4-- cis'-- b-- | a4 e-. gis-. | a2.~ | a4 r r |
    b4\p( d'8 c' b4) | a4( c'8 b a4) | g4\<( a b) | \acciaccatura d'8 c'8( b a b c'4)\! |
    d'8\mf( c' b a g fis) | e4-^ fis-^ g-^ | a8\>( c' fis4 a)\! | g2.\fermata |
  }
}
left = \fixed c {
  \clef bass \key g \major \time 3/4
  \repeat volta 2 {
    << { d'2( c'4) } \\ { g2. } >> | g2. | a2. | d2. |
    c'2. | a2. | d'4( c' a) | g4( d b,) |
    g2 fis4 | e4 g8 a b g | a2 a4 | d4 fis8 e d4 |
    c2 c4 | a,2 a,4 |
  }
  \alternative {
    { d4 d, fis, | g,2 g,,4 | }
    { d4 c fis, | g,2.\fermata | }
  }
  \repeat volta 2 {
    g4 r r | fis4 r r | e4 r r | fis4 r r |
    << { cis'2. | d'4 e' fis' } \\ { a,2. | d2 d4 } >> | cis4 e a | a2 \change Staff = "upper" e'4 | \change Staff = "lower" a,4 r r |
    g2. | fis2. | e4 fis g | a4 d fis |
    b4 r r | c'4 r r | d'4 d d | << { g2.\fermata } \\ { g,2. } >> |
  }
}
\score {
  \new PianoStaff \with { instrumentName = "Piano" } <<
    \new Staff = "upper" \right
    \new Staff = "lower" \left
  >>
  \layout { }
  \midi { }
}
