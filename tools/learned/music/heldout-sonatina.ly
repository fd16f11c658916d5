\version "2.24.0"
% Held out. A small sonatina for piano in three short movements on grand staves: keys of
% three sharps, three and five flats and six sharps, common, cut and numbered times,
% dynamics, pedalling, dotted rests, flags, accidentals (double ones and naturals restored
% before sharps and flats), ornaments and articulations, grace notes, repeats with endings,
% segno and coda, tuplets and clef changes.
\header { tagline = ##f }

ffzz = #(make-dynamic-script "sffz")
sfppx = #(make-dynamic-script "sfpp")

rh = \relative c'' {
  \clef treble \key a \major \time 4/4 \autoBeamOff \set Staff.extraNatural = ##t
  \repeat volta 2 {
    a4\p cis8 e8 a4. gis8 | fis4-. e4-. d4-> cis4-> |
    b8. cis16 d8. e16 fis4\trill e4 | cisis4 cis4 d2\fermata |
  }
  \alternative { { r4 e,4\mf r8. e16 r4 } { r2 r4. e8\f } }
  \segnoMark 1
  a4^^ b4_^ cis4^! d4_! | e2\sfz r2 |
  \tuplet 3/2 { e8[ d8 cis8] } \tuplet 5/4 { b16[ cis16 d16 e16 fis16] } gis4\mordent a4 | a1\fermata |
  \key ees \major \time 2/2
  g,2\pp bes2 | \grace { d16 } ees2 g2 | aes4\prall g4 f4 ees4 | d1 |
  ees8 f8 g8 aes8 bes4 r4 | c4\turn bes4 aes4 g4 | f2.\fp r4 | ees1\fermata |
  \key aes \major \time 3/4
  r4. r8 c8\mp des8 | eeses4 ees4 f4 | \tuplet 2/3 { aes8 g8 } r4. | f2\reverseturn r4 |
  des'4.\sf c16 bes32 aes32 g8 f8 | g16 f16 ees8 r8.. des32 c4 | \acciaccatura d8 c2. \codaMark 1 |
  \numericTimeSignature \time 5/4
  c4\upbow des4\downbow ees4\ppp f4 g4 | aes2\fff r2. |
  \time 9/8 aes4. g4. f4. | \time 12/8 ees2. r2. |
  \key fis \major \defaultTimeSignature \time 4/4
  ais4\ffff gis4 fis4 eis4 | \tuplet 6/4 { dis16 eis16 fis16 gis16 ais16 b16 } cis4\sfp ais2 |
  fis4\sfppx r4 r8 fis8\fz r4 | fis1\pppp \bar "|."
}

lh = \relative c {
  \clef bass \key a \major \time 4/4
  \repeat volta 2 {
    a2\sustainOn e'2 | d2\sustainOff\sustainOn a2 |
    gis2\sustainOff a2 | e'4 r4 r2 |
  }
  \alternative { { a,2 r2 } { a2 cis2 } }
  fis,2\sustainOn d'2 | a2\sustainOff r2 |
  e2 e'2 | a,1 |
  \key ees \major \time 2/2
  ees2\sustainOn bes'2 | ees,2\sustainOff\sustainOn g2 | aes2\sustainOff bes2 | bes,1 |
  \clef treble ees'2 d2 | \clef bass c,2 d2 | bes2. r4 | ees,1 |
  \key aes \major \time 3/4
  aes4 ees'4 aes4 | c,4 des4 r4 | ees4 ees,4 r4 | aes2. |
  bes2 r4 | ees,2 r4 | aes2. |
  \numericTimeSignature \time 5/4
  aes2\sustainOn ees'2 r4 | aes,2\sustainOff r2. |
  \time 9/8 des4. c4. bes4. | \time 12/8 aes2. r2. |
  \key fis \major \defaultTimeSignature \time 4/4
  fis2\sustainOn cis'2 | dis2\sustainOff\sustainOn ais2 |
  b2\sustainOff cis2 | fis,1 \bar "|."
}

\score {
  \new PianoStaff <<
    \new Staff = "rh" \rh
    \new Staff = "lh" \lh
  >>
  \layout { \context { \Score \override SpacingSpanner.spacing-increment = #2 } }
}
