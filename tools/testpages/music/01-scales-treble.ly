\version "2.24.0"
\include "truth.ily"
% pages: 1
% Scales through the sharp keys on a single treble stave, with a chromatic close.
\header {
  title = "Scales in Sharps"
  subtitle = "for a single treble stave"
  composer = "Kantelo test pages"
  tagline = ##f
}
\score {
  \new Staff = "melody" \relative c' {
    \clef treble \key c \major \time 4/4 \tempo "Moderato" 4 = 96
    c8 d e f g a b c | d c b a g f e d | c2 e4 g | c1 \bar "||"
    \key g \major g,8 a b c d e fis g | a g fis e d c b a | g2 b4 d | g1 \bar "||"
    \key d \major d,8 e fis g a b cis d | e d cis b a g fis e | d2 fis4 a | d1 \bar "||"
    \time 2/4 \key a \major a,8 b cis d | e fis gis a | b a gis fis | e d cis b | a2 \bar "||"
    \time 4/4 \key e \major e8 fis gis a b cis dis e | fis e dis cis b a gis fis | e2 gis4 b | e1 \bar "||"
    \key b \major b,8 cis dis e fis gis ais b | cis b ais gis fis e dis cis | b2 dis4 fis | b1 \bar "||"
    \key fis \major fis,8 gis ais b cis dis eis fis | gis fis eis dis cis b ais gis | fis2 ais4 cis | fis1 \bar "||"
    \key cis \major cis,8 dis eis fis gis ais bis cis | dis cis bis ais gis fis eis dis | cis2 eis4 gis | cis1 \bar "||"
    \key c \major c,,4 cis d dis | e f fis g | gis a ais b | c b bes a | aes g ges f | e ees d des | c c' c' c | c1 \bar "|."
  }
  \layout { }
  \midi { }
}
