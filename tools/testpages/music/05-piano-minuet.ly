\version "2.24.0"
\include "truth.ily"
% pages: 1
% A short minuet for piano: grand stave with brace, repeats with first and second endings,
% dynamics, hairpins, slurs, ties, articulations, grace notes, two voices in the left hand and
% a few notes crossing to the upper stave.
\header {
  title = "Minuet in G"
  subtitle = "for piano"
  composer = "Kantelo test pages"
  copyright = "Written for the Kantelo test pages; free to copy"
  tagline = ##f
}
right = \relative c'' {
  \clef treble \key g \major \time 3/4 \tempo "Moderato" 4 = 108
  \repeat volta 2 {
    d4\p( g,8 a b c) | d4-. g,-. g-. | e'4\<( c8 d e fis | g4)\! g,-. g-. |
    c4\mf( d8 c b a) | b4( c8 b a g) | fis4( g8 a b g) | \grace { a16 } b4 a2 |
    d4( g,8 a b c) | d4-> g,-. g-. | e'4( c8 d e fis) | g4 g,-. g-. |
    c4\>( d8 c b a)\! | b4( c8 b a g) |
  }
  \alternative {
    { a4( b8 a g fis) | g2. | }
    { a4( b8 a g a) | g2.\fermata | }
  }
  \repeat volta 2 {
    b'4\f( g8 a b g) | a4( d,8 e fis d) | g4( e8 fis g d) | cis4( b8 cis a4) |
    a8( b cis d e fis) | g4-- fis-- e-- | fis4 a,-. cis-. | d2.~ | d4 r r |
    d4\p( g,8 fis g4) | e'4( g,8 fis g4) | d'4\<( c b) | \acciaccatura b8 a8( g fis g a4)\! |
    d,8\mf( e fis g a b) | c4-^ b-^ a-^ | b8\>( d g,4 fis)\! | g2.\fermata |
  }
}
left = \relative c' {
  \clef bass \key g \major \time 3/4
  \repeat volta 2 {
    << { b2( a4) } \\ { g2. } >> | b2. | c2. | b2. |
    a2. | g2. | d'4( b g) | d'4( d, c') |
    b2 a4 | b4 g8 a b g | c2 c4 | b4 a8 b g4 |
    a2 a4 | g2 g4 |
  }
  \alternative {
    { d'4 d, fis | g2 g,4 | }
    { d''4 d, fis | g2.\fermata | }
  }
  \repeat volta 2 {
    g4 r r | fis4 r r | e4 r r | a4 r r |
    << { a2. | b4 cis d } \\ { a,2. | g'2 g4 } >> | d4 fis a | d2 \change Staff = "upper" fis4 | \change Staff = "lower" d,4 r r |
    b'2. | c2. | b4 a g | d'4 d, fis |
    g4 r r | a4 r r | b4 d d, | << { g2.\fermata } \\ { g,2. } >> |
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
