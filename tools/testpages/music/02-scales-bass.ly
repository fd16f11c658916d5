\version "2.24.0"
\include "truth.ily"
% pages: 1
% Scales through the flat keys on a single bass stave, in three and two beats, with rests.
\header {
  title = "Scales in Flats"
  subtitle = "for a single bass stave"
  composer = "Kantelo test pages"
  tagline = ##f
}
\score {
  \new Staff = "bass" \relative c {
    \clef bass \key f \major \time 3/4
    f,4 g a | bes c d | e f r | f e d | c bes a | g f r \bar "||"
    \key bes \major bes4 c d | ees f g | a bes r8 bes | a4 g f | ees d c | bes2 r4 \bar "||"
    \key ees \major ees4 f g | aes bes c | d ees r | r8 ees d c bes aes | g4 f ees | ees2. \bar "||"
    \time 2/4 \key aes \major aes,8 bes c des | ees f g aes | r4 aes8 g | f ees des c | bes4 r16 bes c bes | aes2 \bar "||"
    \key des \major des8 ees f ges | aes bes c des | r2 | des8 c bes aes | ges f ees4 | des2 \bar "||"
    \time 3/4 \key ges \major ges,4 aes bes | ces des ees | f ges r | ges f ees | des ces bes | ges2 r4 \bar "||"
    \key ces \major ces4 des ees | fes ges aes | bes ces r | ces bes aes | ges fes ees | des ces r |
    r2. | r2 r4 | r4 r8 r r4 | ces'2. \bar "|."
  }
  \layout { }
  \midi { }
}
