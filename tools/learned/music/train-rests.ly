\version "2.24.0"
% Rests from the breve to the 64th with none to three augmentation dots, three times over:
% alone on a staff, between notes in the treble, and in the bass. Bars are free (\cadenzaOn);
% a barline after each group lets the lines break there.
\header { tagline = ##f }

restGroups = {
  r\breve r\breve. r\breve.. r\breve... \bar "|"
  r1 r1. r1.. r1... \bar "|"
  r2 r2. r2.. r2... \bar "|"
  r4 r4. r4.. r4... \bar "|"
  r8 r8. r8.. r8... \bar "|"
  r16 r16. r16.. r16... \bar "|"
  r32 r32. r32.. r32... \bar "|"
  r64 r64. r64.. r64... \bar "|"
}

\score {
  <<
    \new Staff = "alone" {
      \cadenzaOn \clef treble
      \restGroups
      r1 r2 r4 r8 r16 r32 r64 \bar "|"
      r64... r32... r16... r8... r4... r2... r1... \bar "|"
      \clef bass
      \restGroups
      r\breve r1 r2. r4.. r8... r16. r32.. r64 \bar "|"
      \clef treble
      \restGroups \bar "|."
    }
  >>
  \layout { }
}

\score {
  \new Staff = "between" \fixed c {
    \cadenzaOn \clef treble \autoBeamOff
    c''4 r\breve d''4 r1. e'4 r2.. f'4 r4... \bar "|"
    g'8 r8 a'8 r8. b'16 r16.. c''32 r32... \bar "|"
    d''64 r64. e''64 r64.. f''64 r64... \bar "|"
    c''2 r\breve.. d''2 r1... e'2 r2 f'2 r4. \bar "|"
    g'4 r8.. a'4 r16... b'4 r32 c''4 r64 \bar "|"
    d''4 r\breve... e''4 r1 f''4 r2. g'4 r4.. \bar "|"
    a'8 r8... b'8 r16 c''8 r32. d''8 r64.. \bar "|"
    e'4 r\breve. f'4 r1.. g'4 r2... a'4 r4 \bar "|"
    b'8 r8. c''8 r16. d''16 r32.. e''32 r64... \bar "|."
  }
  \layout { }
}
