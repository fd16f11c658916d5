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
    g4.\p( a8 b4) | d'2 b4-. | c'4.\<( b8 a4 | fis2)\! a4-. |
    g8\mf( a b4) e'4-. | d'4.( c'8 b4) | a8( g fis4) e4 | \grace { fis16 } g2 d4 |
    e4.( fis8 g4) | b2-> a4-. | c'4( e' d') | b2 g4-. |
    a4.\>( b8 c'4)\! | b8( a g4 fis) |
  }
  \alternative {
    { a4( b8 a g fis) | g2. | }
    { c'4( a fis) | g2.\fermata | }
  }
  \repeat volta 2 {
    e'2\f( b4) | c'4.( b8 a4) | b4( g e) | fis2( dis4) |
    g8( fis e fis g a) | b4-- ais-- cis'-- | b4 fis-. dis-. | e2.~ | e4 r r |
    c'4\p( e'8 d' c'4) | a4( fis8 g a4) | b4\<( c' d') | \acciaccatura f'8 e'8( d' c' d' e'4)\! |
    d'8\mf( b g b d' g') | fis'4-^ e'-^ d'-^ | c'8\>( a fis4 a)\! | g2.\fermata |
  }
}
left = \fixed c {
  \clef bass \key g \major \time 3/4
  \repeat volta 2 {
    << { d'4( b g) } \\ { g,2. } >> | g,4 b, d | a,2 c4 | d2 c4 |
    b,2 c4 | d2 g4 | c2 a,4 | b,4 g, b, |
    c2 e4 | d2 fis4 | e2 fis4 | g2 b,4 |
    c2 a,4 | d2 c4 |
  }
  \alternative {
    { d4 fis, a, | g,2 d4 | }
    { d2 d,4 | g,2.\fermata | }
  }
  \repeat volta 2 {
    e4 g b | a,4 c e | g,4 b, e | b,2 a,4 |
    << { b2. | cis'2. } \\ { e2. | fis2 fis4 } >> | b,4 dis fis | e2 \change Staff = "upper" b4 | \change Staff = "lower" e,4 r r |
    a,2. | d2. | g4 a b | c'4 g e |
    b,2 g,4 | a,4 c d | d2 c4 | << { b2.\fermata } \\ { g,2. } >> |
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
