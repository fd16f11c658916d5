\version "2.24.0"
% Dynamics from pppp to ffff and the accented ones (fp, sf, fz, sfz, sffz, sfp, sfpp), tuplets
% of two to six notes with their numbers, and sustain-pedal marks with pedal changes.
\header { tagline = ##f }

sfpp = #(make-dynamic-script "sfpp")
sffz = #(make-dynamic-script "sffz")

dynamicsA = {
  c''4\pppp d''4\ppp e''4\pp f''4\p | g'4\mp a'4\mf b'4\f c''4\ff |
  d''4\fff e''4\ffff f''4\fp g'4\sf | a'4\fz b'4\sfz c''4\sffz d''4\sfp |
  e''4\sfpp f'2\p g'4\mf |
}
dynamicsB = {
  e'2\sfz f'2\fz | g'2\sfpp a'2\sffz | b'2\sfp c''2\sf | d''2\fp e''2\ffff |
  f''2\fff g'2\ff | a'2\f b'2\mf | c''2\mp d''2\p | e''2\pp f''2\ppp | g''1\pppp |
}
tuplets = {
  \tuplet 2/3 { c''8 d''8 } \tuplet 3/2 { e''8 f''8 g''8 } \tuplet 3/2 { a'8 b'8 c''8 } r8 |
  \tuplet 4/3 { a'8 b'8 c''8 d''8 } \tuplet 5/4 { e''16 f''16 g''16 a''16 b''16 } r4 r8 |
  \tuplet 6/4 { c''16 b'16 a'16 g'16 f'16 e'16 } \tuplet 3/2 { d'8 e'8 f'8 } \tuplet 2/3 { g'8 a'8 } r8 |
  \tuplet 5/4 { b'8 c''8 d''8 e''8 f''8 } \tuplet 6/4 { g''8 f''8 e''8 d''8 c''8 b'8 } |
  \tuplet 4/6 { a'16 g'16 f'16 e'16 } \tuplet 3/2 { d'4 e'4 f'4 } r8 |
  \tuplet 3/2 { c''8 c''8 c''8 } \tuplet 5/4 { d''16 d''16 d''16 d''16 d''16 } \tuplet 6/4 { e''16 e''16 e''16 e''16 e''16 e''16 } \tuplet 2/3 { f''16 f''16 } r16 |
}
pedals = {
  c4\sustainOn d4 e4 f4\sustainOff | g4\sustainOn a4\sustainOff\sustainOn b4 c'4\sustainOff |
  d'2\sustainOn e'2\sustainOff\sustainOn | f'2\sustainOff\sustainOn g'2\sustainOff |
  a2\sustainOn b2\sustainOff | c'1\sustainOn | d'2\sustainOff\sustainOn e'2\sustainOff |
}

\score {
  \new Staff = "dynamics" \fixed c {
    \clef treble \time 4/4
    % Dynamics take horizontal room, so that neighbouring ones never touch.
    \override DynamicText.extra-spacing-width = #'(-0.8 . 0.8)
    \override DynamicText.extra-spacing-height = #'(-inf.0 . +inf.0)
    \dynamicsA \dynamicsB \tuplets \dynamicsA \tuplets \dynamicsB \bar "|."
  }
  \layout { }
}

\score {
  \new Staff = "pedal" {
    \clef bass \time 4/4
    \pedals \pedals \pedals \bar "|."
  }
  % Wide spacing keeps neighbouring pedal marks apart.
  \layout { \context { \Score \override SpacingSpanner.spacing-increment = #3.5 } }
}
