\version "2.24.0"
% A plain piece for piano on a grand staff (braces on every line), short lines so that many
% systems fit on each page; dynamics, pedalling and a few of every kind of mark.
\header { tagline = ##f }

upper = \fixed c {
  \clef treble \key d \major \time 3/4
  \repeat volta 2 {
    fis'4\p( a'4 d''4) | cis''4.( b'8 a'4) \break
    g'8( fis'8 e'8 fis'8 g'4) | a'2.\fermata \break
  }
  b'4\mf( cis''4 d''4) | e''2 d''4-. \break
  cis''4-> b'4-> a'4-> | \tuplet 3/2 { g'8 a'8 b'8 } a'4 r4 \break
  \key bes \major \time 4/4
  bes'4\f d''4 f''4 d''4 | c''4.\trill bes'8 a'2 \break
  g'8 a'8 bes'8 c''8 d''4 r8 d''8 | es''2 d''2 \break
  \time 2/2
  c''2\mp a'2 | bes'1\fermata \break
  \clef bass bes2 d'2 | \clef treble f'2 bes'2 \break
  \key c \major \time 6/8
  c''8\pp e''8 g''8 c'''4. | b''4.\sfz g''4. \break
  a''8 f''8 d''8 b'4.\turn | c''2.\fermata \bar "|."
}
lower = \fixed c {
  \clef bass \key d \major \time 3/4
  \repeat volta 2 {
    d4\sustainOn a4 fis4 | e4\sustainOff\sustainOn a4 cis'4 \break
    b,4\sustainOff g4 e4 | a,2.\sustainOn \break
  }
  g,4\sustainOff b4 d'4 | a,4 cis'4 fis4 \break
  e4 g4 a4 | a,2 r4 \break
  \key bes \major \time 4/4
  bes,4\sustainOn f4 d'4 f4 | f,4\sustainOff\sustainOn c4 a4 c4\sustainOff \break
  es4 g4 bes4 g4 | f2 bes,2 \break
  \time 2/2
  f2 c2 | bes,1 \break
  bes,2 f2 | \clef treble d'2 f'2 \break
  \key c \major \time 6/8 \clef bass
  c8 g8 e'8 c'4. | g,4. g4. \break
  f,8 a8 c'8 g,4. | c2. \bar "|."
}

\score {
  \new PianoStaff <<
    \new Staff = "upper" \upper
    \new Staff = "lower" \lower
  >>
  \layout { }
}
