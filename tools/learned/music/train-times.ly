\version "2.24.0"
% Time signatures: numbers with 2, 3, 4, 5, 6, 7, 9 and 12 over 2, 4, 8 and 16, and the
% common and cut time signs, each over a bar or two of notes. 4/4 and 2/2 appear only as the
% common and cut time signs (the ground truth records NUM/DEN, not how it is printed).
\header { tagline = ##f }

timeSigs = {
  \numericTimeSignature
  \time 2/4 c''4 a'4 | \time 3/4 g'2. | \time 4/2 f'\breve | \time 5/4 e'1 r4 |
  \time 6/4 d''1. | \time 7/4 c''1 r2. | \time 9/4 b'1 r1 r4 | \time 12/4 a'1 r1 r1 \break
  \time 2/8 c''4 | \time 3/8 g'4. | \time 4/8 f'2 | \time 5/8 e'2 r8 |
  \time 6/8 d''2. | \time 7/8 c''2.. | \time 9/8 b'2. r4. | \time 12/8 a'1. \break
  \time 9/2 c''\breve r\breve r2 | \time 3/2 g'1. | \time 4/2 f'\breve | \time 5/2 e'1 r1 r2 |
  \time 6/2 c''1 r1 r1 | \time 7/2 d''1 r1 r1 r2 \break
  \time 2/16 c''8 | \time 3/16 g'8. | \time 4/16 f'4 | \time 5/16 e'4 r16 |
  \time 6/16 d''4. | \time 7/16 c''4.. | \time 9/16 b'4. r8. | \time 12/16 a'2. \break
  \defaultTimeSignature
  \time 4/4 c''1 | \time 2/2 d''1 | \time 3/4 e''2. | \time 4/4 f''1 | \time 2/2 g''1 |
  \time 6/8 a'2. | \time 4/4 b'1 | \time 2/2 c''1 \break
}

\score {
  \new Staff = "treble" \fixed c {
    \clef treble \timeSigs \timeSigs
    \clef bass \transpose c' c, { \timeSigs } \bar "|."
  }
  \layout { }
}
