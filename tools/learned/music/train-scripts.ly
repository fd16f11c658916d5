\version "2.24.0"
% Articulations and ornaments above and below notes (marcato, staccatissimo and fermata both
% ways), coda and segno signs, repeat barlines and first to fourth endings over short bars.
\header { tagline = ##f }

scriptsAbove = {
  c''4^> d''4^. e''4^^ f''4^! | g'4^- a'4^\fermata b'4^\upbow c''4^\downbow |
  d''4^\trill e''4^\mordent f''4^\prall g'4^\turn | a'4^\reverseturn b'4^> c''4^. d''4^^ |
}
scriptsBelow = {
  a'4_> g'4_. f'4_^ e'4_! | d''4_- c''4_\fermata b'4_\upbow a'4_\downbow |
  g'4_\trill f'4_\mordent e'4_\prall d''4_\turn | c''4_\reverseturn b'4_> a'4_^ g'4_! |
}
scriptsMore = {
  c''4^! d''4^! e''4^^ f''4^^ | g'4_\fermata a'4_\fermata b'4^! c''4^^ |
  a'4_^ g'4_! f'4^! e'4^^ | d''4_\fermata e''4^! f''4^^ g''4_\fermata |
}
scriptsMixed = {
  c''2\fermata e'2_\fermata | f'4-^ g'4_^ a'4-! b'4_! | c''8-. d''8-. e''8-- f''8-- g'4-> a'4\trill |
  b'4\mordent c''4\prall d''4\turn e''4\reverseturn | f'4\upbow g'4\downbow a'2^\fermata |
}

\score {
  \new Staff = "scripts" \fixed c {
    \clef treble \time 4/4 \autoBeamOff
    \scriptsAbove \scriptsBelow \scriptsMixed
    \scriptsBelow \scriptsAbove \scriptsMixed
    \scriptsMore \scriptsMore \bar "|."
  }
  \layout { }
}

shortEndings = {
  \time 2/8
  \repeat volta 4 { b'4 }
  \alternative { { c''4 } { d''4 } { e''4 } { f''4 } }
  \time 4/4
}
endings = {
  \repeat volta 4 { c''2 d''2 }
  \alternative { { e''1 } { f''1 } { g''1 } { a''1 } }
}

\score {
  \new Staff = "marks" \fixed c {
    \clef treble \time 4/4
    c''1 \segnoMark 1 d''1 e''1 \codaMark 1 f''1 |
    \repeat volta 2 { g'2 a'2 | b'1 } c''1 \segnoMark 1 d''1 |
    \endings \codaMark 1 e''1 \break
    \repeat volta 2 { e''2 f''2 }
    \alternative { { g''1 } { a''1 } }
    \repeat volta 3 { b'1 }
    \alternative { { c''1 } { d''1 } { e''1 } }
    \codaMark 1 f''1 \segnoMark 1 g''1 \break
    \endings
    \repeat volta 2 { a'1 | b'1 } \segnoMark 1 c''1 \codaMark 1 d''1 |
    \repeat volta 2 { c''1 } d''1 \repeat volta 2 { e''1 }
    \endings \endings \break
    \shortEndings c''1 \shortEndings d''1 \shortEndings \bar "|."
  }
  \layout { }
}
