\version "2.24.0"
\include "truth.ily"
% pages: 1
% A wind quintet in five beats: flute, oboe, clarinet, horn and bassoon, running from seven
% sharps through to seven flats.
\header {
  title = "Quintet in Five"
  composer = "Kantelo test pages"
  tagline = ##f
}
global = {
  \time 5/4 \key cis \major s4*5*3 \bar "||"
  \key c \major s4*5*2 \bar "||"
  \key ces \major s4*5*3 \bar "|."
}
flute = \relative c''' { cis4 dis eis fis gis | ais2 gis4 fis eis | dis2. cis2 | c4 d e f g | a2 g2. | ces4 bes aes ges fes | ees2 des4 ces bes | ces1 r4 }
oboe = \relative c'' { eis2 eis4 fis gis | fis2 eis4 dis cis | bis2. cis2 | e4 f g a b | c2 b2. | ees,2 ees4 des des | ces2 bes4 aes ges | aes1 r4 }
clarinet = \relative c'' { gis4 gis gis ais bis | cis2 cis4 ais ais | gis2. gis2 | g4 a b c d | e2 d2. | ges,2 ges4 fes fes | ees2 ees4 ees des | ees1 r4 }
horn = \relative c' { cis2. cis2 | fis2. gis2 | gis2. eis2 | c2. c2 | g'2 g2. | ces,2. aes2 | ges2. ges2 | ges1 r4 }
bassoon = \relative c { \clef bass cis4 r cis r cis | fis,4 r fis r fis | gis4 gis gis cis,2 | c'4 r c r c | f,2 g2. | aes4 r aes r aes | ges4 r ges r ges | ces,1 r4 }
\score {
  \new StaffGroup <<
    \new Staff \with { instrumentName = "Flute" } << \global \flute >>
    \new Staff \with { instrumentName = "Oboe" } << \global \oboe >>
    \new Staff \with { instrumentName = "Clarinet" } << \global \clarinet >>
    \new Staff \with { instrumentName = "Horn" } << \global \horn >>
    \new Staff \with { instrumentName = "Bassoon" } << \global \bassoon >>
  >>
  \layout { }
  \midi { }
}
