\version "2.24.0"
% Unbeamed notes with one to four flags (8th to 64th), stems up and stems down, at many
% heights in the treble and the bass, some of them dotted.
\header { tagline = ##f }

flagsUp = {
  \stemUp
  c'8 d'8 e'8 f'8 g'8 a'8 b'8 c''8 \bar "|"
  c'16 d'16 e'16 f'16 g'16 a'16 b'16 c''16 \bar "|"
  c'32 d'32 e'32 f'32 g'32 a'32 b'32 c''32 \bar "|"
  c'64 d'64 e'64 f'64 g'64 a'64 b'64 c''64 \bar "|"
  \stemNeutral
}
flagsDown = {
  \stemDown
  c''8 d''8 e''8 f''8 g''8 a''8 b''8 a'8 \bar "|"
  c''16 d''16 e''16 f''16 g''16 a''16 b''16 a'16 \bar "|"
  c''32 d''32 e''32 f''32 g''32 a''32 b''32 a'32 \bar "|"
  c''64 d''64 e''64 f''64 g''64 a''64 b''64 a'64 \bar "|"
  \stemNeutral
}
flagsFree = {
  d'8 b'8 g''8 e'8. f''16 a'8. c''16 \bar "|"
  e'16. g''32 d'32. a''64 f'64 c'''64 b64 d'''64 \bar "|"
  a8 g'8 b''16 f'16 e''32 c'32 a'64 g''64 \bar "|"
  c'8.. d''32 e'16.. f''64 g'32.. a''128 \bar "|"
}

\score {
  \new Staff = "treble" {
    \cadenzaOn \clef treble \autoBeamOff
    \flagsUp \flagsDown \flagsFree
    \flagsDown \flagsUp \flagsFree \bar "|."
  }
  \layout { }
}

\score {
  \new Staff = "bass" \transpose c' c, {
    \cadenzaOn \clef bass \autoBeamOff
    \flagsDown \flagsUp \flagsFree \bar "|."
  }
  \layout { }
}
