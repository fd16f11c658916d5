\version "2.24.0"
\include "truth.ily"
% pages: 1
% A four-part hymn: soprano, alto, tenor in the octave treble clef and bass, in a choir bracket,
% each with the words beneath.
\header {
  title = "Hymn at Dusk"
  composer = "Kantelo test pages"
  poet = "Kantelo test pages"
  tagline = ##f
}
global = { \key ees \major \time 3/2 }
words = \lyricmode {
  Now the light is low and still and deep,
  on the mea -- dow and on the qui -- et hill;
  rest the hand and rest the wea -- ry eye,
  till the gold -- en morn -- ing light -- ens the sky.
}
soprano = \relative c'' { \global bes2 c aes | bes1 g2 | c2 bes aes | g1. | f2 g aes | bes2 c bes | aes2 g f | ees1. | g2 bes aes | bes1 ees2 | d2 c bes | c1. | bes2 g aes | g2 f ees | f2 g f | ees1. \bar "|." }
alto = \relative c' { \global ees2 ees f | f1 ees2 | ees2 ees d | ees1. | d2 ees f | f2 ees ees | d2 ees d | bes1. | ees2 ees f | f1 g2 | f2 f f | f1. | f2 ees ees | ees2 d c | d2 ees d | bes1. \bar "|." }
tenor = \relative c' { \global \clef "treble_8" bes2 bes c | d1 bes2 | aes2 bes bes | bes1. | bes2 bes c | d2 c g | aes2 bes aes | g1. | bes2 bes c | d1 bes2 | bes2 a bes | a1. | bes2 bes c | bes2 aes g | aes2 bes aes | g1. \bar "|." }
bass = \relative c { \global \clef bass ees2 ees ees | bes1 ees2 | aes,2 g bes | ees1. | bes2 ees aes, | bes2 aes ees' | f2 ees bes | ees1. | ees2 ees aes, | bes1 ees2 | f2 f d | f1. | d2 ees aes, | bes2 bes c | bes2 bes bes | ees1. \bar "|." }
\score {
  \new ChoirStaff <<
    \new Staff = "s" \with { instrumentName = "Soprano" } { \new Voice = "soprano" \soprano }
    \new Lyrics \lyricsto "soprano" \words
    \new Staff = "a" \with { instrumentName = "Alto" } { \new Voice = "alto" \alto }
    \new Lyrics \lyricsto "alto" \words
    \new Staff = "t" \with { instrumentName = "Tenor" } { \new Voice = "tenor" \tenor }
    \new Lyrics \lyricsto "tenor" \words
    \new Staff = "b" \with { instrumentName = "Bass" } { \new Voice = "bass" \bass }
    \new Lyrics \lyricsto "bass" \words
  >>
  \layout { }
  \midi { }
}
