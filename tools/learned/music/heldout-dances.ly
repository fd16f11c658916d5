\version "2.24.0"
% Held out. Three little dances for piano: a waltz with a segno and coda and a pedal part, a
% march with first to third endings and accented chords, a jig in 6/8 and 9/8 with flagged
% notes and grace notes; dynamics at the edges of their range.
\header { tagline = ##f }

sfppd = #(make-dynamic-script "sfpp")
sffzd = #(make-dynamic-script "sffz")

top = {
  \clef treble \key bes \major \time 3/4 \autoBeamOff
  \segnoMark 1
  d''4.\pp( c''8 bes'4) | f''2^\fermata r4 | ees''8 d''8 c''8 bes'8 a'4\trill | bes'2. \codaMark 1 |
  g''4-> f''4-> ees''4-> | d''4_\fermata r4 r4 | c''8. d''16 ees''4 f''4 | bes'2.\sfz |
  \key c \major \time 2/4
  \repeat volta 3 { c''8-^ e''8-^ g''8-^ e''8-^ | c''4 r4 }
  \alternative { { d''4 g'4 } { e''4 c''4 } { c''2 } }
  c''4\sffzd r8 g'8 | c''4\sfppd r4 |
  \key e \minor \time 6/8
  e''8\f fis''8 g''8 \grace { a''16 } b''4 a''8 | g''8\fz fis''8 e''8 dis''4. |
  \time 9/8 e''8\ffff b'8 g'8 e'8 g'8 b'8 e''4. | \time 6/8 \acciaccatura fis''8 e''2.\pppp |
  \key g \major \time 12/8
  g''4.\mf d''4. b'4.\mp g'4. | a'8\ppp b'8 c''8 d''8\fff e''8 fis''8 g''2.\fp \bar "|."
}

bottom = {
  \clef bass \key bes \major \time 3/4
  bes,4\sustainOn f4 d'4 | a,4\sustainOff\sustainOn f4 c'4 | f,4\sustainOff f4 a4 | bes,2. |
  ees4\sustainOn g4 bes4 | f4\sustainOff r4 r4 | f,4\sustainOn a4 c'4 | bes,2.\sustainOff |
  \key c \major \time 2/4
  \repeat volta 3 { c4 g4 | c4 r4 }
  \alternative { { g,4 b,4 } { c4 e4 } { c2 } }
  e4 r4 | c4 r4 |
  \key e \minor \time 6/8
  e4. b,4. | e4. b,4. |
  \time 9/8 e4. g4. b4. | \time 6/8 \clef treble e'2. |
  \key g \major \time 12/8 \clef bass
  g,2. d2. | c2. g,2. \bar "|."
}

\score {
  \new PianoStaff <<
    \new Staff = "top" \top
    \new Staff = "bottom" \bottom
  >>
  \layout { \context { \Score \override SpacingSpanner.spacing-increment = #2 } }
}
