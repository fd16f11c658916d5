\version "2.24.0"
\include "truth.ily"
% pages: 2
% A short score for twelve staves in brackets: woodwinds, brass, timpani and strings, with
% multi-bar rests, sustained notes, a key of five sharps and a change to seven flats.
\header {
  title = "Fanfare for Twelve"
  composer = "Kantelo test pages"
  tagline = ##f
}
bars = { \time 4/4 s1*6 \bar "||" s1*4 \bar "|." }
global = << \bars { \key b \major s1*6 \key ces \major s1*4 } >>
flute = \relative c''' { R1*2 | b2\f ais4 gis | fis1 | gis4 ais b cis | b1 | ces,1\p | bes2 aes | ges1 | ces1\fermata }
oboe = \relative c'' { R1*2 | fis2\f fis4 e | dis1 | e4 fis gis ais | fis1 | ges1\p | ges2 fes | ees1 | ees1\fermata }
clarinet = \relative c'' { \key cis \major R1*2 | e2\f e4 dis | cis1 | dis4 eis fis gis | eis1 | \key des \major f1\p | ees2 ees | des1 | f1\fermata }
bassoon = \relative c { \clef bass R1*2 | b2\f b4 b | b1 | e4 e e e | fis1 | aes1\p | ees2 ees | aes,1 | aes1\fermata }
horn = \relative c'' { \key fis \major R1*4 | cis2\f cis | cis1 | \key ges \major des1\p | bes1 | bes1 | des1\fermata }
trumpet = \relative c'' { \key cis \major r2 cis8\f cis cis cis | gis'2 r | cis,8 cis cis cis gis'4 gis | gis1 | R1*2 | \key des \major R1*4 }
trombone = \relative c { \clef bass r2 b8\f b b b | fis'2 r | b,8 b b b fis'4 fis | fis1 | R1*2 | R1*4 }
timpani = \relative c { \clef bass b4\f r r2 | fis4 r r2 | b4 b b b | fis1:32 | R1*2 | R1*3 | ces1:32\fermata }
violinI = \relative c'' { b8\mf cis dis e fis gis ais b | cis b ais gis fis e dis cis | b4 dis fis b | ais1 | gis4 fis e dis | dis1 | ces'4\p bes aes ges | fes4 ees des ces | bes1 | ces1\fermata }
violinII = \relative c'' { dis8\mf e fis gis ais b cis dis | e dis cis b ais gis fis e | dis4 fis ais dis | cis1 | b4 ais gis fis | fis1 | ees4\p des ces bes | aes4 ges fes ees | des1 | ees1\fermata }
viola = \relative c' { \clef alto fis2\mf fis | fis2 fis | fis4 fis fis fis | fis1 | gis2 gis | ais1 | ges2\p ges | fes2 fes | fes1 | ges1\fermata }
cello = \relative c { \clef bass b2\mf b | b2 b | b4 b b b | fis1 | e2 e | fis1 | ces2\p ces | aes2 aes | ges1 | ces,1\fermata }
\score {
  <<
    \new StaffGroup <<
      \new Staff \with { instrumentName = "Flute" shortInstrumentName = "Fl." } << \global \flute >>
      \new Staff \with { instrumentName = "Oboe" } << \global \oboe >>
      \new Staff \with { instrumentName = "Clarinet in B♭" } << \bars \clarinet >>
      \new Staff \with { instrumentName = "Bassoon" } << \global \bassoon >>
    >>
    \new StaffGroup <<
      \new Staff \with { instrumentName = "Horn in F" } << \bars \horn >>
      \new Staff \with { instrumentName = "Trumpet in B♭" } << \bars \trumpet >>
      \new Staff \with { instrumentName = "Trombone" } << \global \trombone >>
    >>
    \new Staff \with { instrumentName = "Timpani" } << \global \timpani >>
    \new StaffGroup <<
      \new Staff \with { instrumentName = "Violin I" } << \global \violinI >>
      \new Staff \with { instrumentName = "Violin II" } << \global \violinII >>
      \new Staff \with { instrumentName = "Viola" } << \global \viola >>
      \new Staff \with { instrumentName = "Cello" } << \global \cello >>
    >>
  >>
  \layout { }
  \midi { }
}
