\version "2.24.0"
\include "truth.ily"
% pages: 1
% Every note and rest value from the breve to the 128th, plain and dotted, under common time,
% cut time, numbered signatures and a long bar for the breve; multi-bar rests between them.
\header {
  title = "Note Values"
  composer = "Kantelo test pages"
  tagline = ##f
}
\score {
  \new Staff = "values" \relative c'' {
    \clef treble \time 4/2
    b\breve | r\breve | b1. r2 \bar "||"
    \time 4/4
    b1 | r1 | b2 r2 | b2. r4 | b4 r b8 r b16 r b r |
    b4. b8 b8. b16 b4 | b16 r16 b32 r32 b64 r64 b128 r128 b128 r128 r4 b2 |
    b32 c b a b c b a b64 c b a b c b a b c b a b c b a r4 r4 |
    b128 c d c b c d c b c d c b c d c b128 c d c b c d c b c d c b c d c r4 r2 |
    r4. b8 r8. b16 r16. b32 r32. b64 r64. b128 r32 |
    b16. b32 b32. b64 b64. b128 b8.. b32 b4 r4 r32 |
    \compressMMRests { R1*4 } | R1*2 | b1 \bar "||"
    \time 2/2
    b2 a | g1 | b4 a g f | e1 | r2 b'2 | b1 \bar "||"
    \numericTimeSignature \time 4/4
    c,4 d e f | g2. r4 | a8 a a a a4 r | b1 |
    \compressMMRests { R1*7 } | c,2 r2 \bar "|."
  }
  \layout { }
  \midi { }
}
