\version "2.24.0"
% Rests where a second voice moves them off their usual places, multirests, and the two rests the rest
% pieces of the learned set lack: the 128th rest and the longa (four-bar) rest. Made for the
% symbol templates (tools/templates); not one of the learned patterns' sets.
\header { tagline = ##f }

upper = \relative c'' {
  c4 d e f | g2 a | b1 | c,8 d e f g a b c | c16 b a g f e d c c32 b a g f e d c c64 b a g f e d c c4 |
  a'4 g f e | d2 e | f1 | e8 d c b a b c d | c128 d e f g a b c c4 c2 |
}
lower = {
  r4 r8 r16 r32 r64 r128 r128 r2 | r2 r4. r8 | r1 | r8 r8 r4 r16 r16 r8 r4 | r32 r32 r16 r8 r4 r2 |
  r2 r4 r4 | r4 r8 r8 r2 | r1 | r64 r64 r32 r16 r8 r4 r2 | r128 r128 r64 r32 r16 r8 r4 r2 |
}
high = \relative c' {
  c4 d e f | g2 f | e1 | d8 e f g a g f e | d16 e f g a b c d e32 d c b a g f e d64 e f g a b c d e4 |
  g,4 a b c | d2 c | b1 | a8 b c d e d c b | a128 b c d e f g a a4 a2 |
}

\score {
  \new Staff = "voices" {
    \cadenzaOn \clef treble \autoBeamOff
    << { \voiceOne \upper } \new Voice { \voiceTwo \lower } >> \bar "|"
    << { \voiceOne \lower } \new Voice { \voiceTwo \high } >> \bar "|"
    \clef bass
    << { \voiceOne \transpose c c, \upper } \new Voice { \voiceTwo \lower } >> \bar "|"
    << { \voiceOne \lower } \new Voice { \voiceTwo \transpose c c, \high } >> \bar "|."
  }
  \layout { \context { \Score forbidBreakBetweenBarLines = ##f } }
}

\score {
  \new Staff = "short" {
    \cadenzaOn \clef treble
    r128 r128. r64 r128 r32 r128 \bar "|" r128 r128 r128 r128 \bar "|"
    r\longa \bar "|" r\longa r\breve \bar "|" r\longa r1 \bar "|" r\longa r\longa \bar "|"
    \clef bass
    r128 r128. r128 r128 \bar "|" r\longa \bar "|" r\longa r\breve r\longa \bar "|"
    << { \voiceOne c''4 r\longa c''4 } \new Voice { \voiceTwo r\longa r4 r4 } >> \bar "|"
    << { \voiceOne r\longa c'4 } \new Voice { \voiceTwo e4 r\longa } >> \bar "|."
  }
  \layout { \context { \Score forbidBreakBetweenBarLines = ##f } }
}

\score {
  \new Staff = "bars" {
    \compressMMRests {
      \clef treble \time 4/4
      R1*2 | c''1 | R1*3 | R1*4 | d''1 | R1*5 | R1*7 | e''1 | R1*8 | R1*12 | R1*16 |
      \time 3/4 R2.*2 | R2.*6 | g'2. | R2.*9 | \time 2/4 R2*3 | a'2 | R2*11 |
      \clef bass \time 4/4 R1*2 | c1 | R1*4 | R1*6 | R1*10 | R1*24 | e1 | R1*3 | \bar "|."
    }
  }
  \layout { }
}
