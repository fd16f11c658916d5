\version "2.24.0"
% Held out. A study for one instrument in eight short sections: every rest value with its
% dots, unbeamed flags in both directions, alto clef, many keys and time signatures, first to
% fourth endings, repeat signs, turns and mordents, tuplets of two to six.
\header { tagline = ##f }

study = \fixed c'' {
  \clef treble \time 3/8 \autoBeamOff
  c8 r16 d16 r8 | e16. f32 r4 | g,16 r32 a,32 r8 r8 | b,8.. r64 c64 r8 |
  \time 2/4 r4.. g,16 | a,32 b,32 c32 d32 e32 f32 g32 a32 r4 | r2 |
  \time 4/2 r\breve | c\breve | r1.. r8 e8 | r1... r16 f16 |
  \time 7/8 d4\staccato e4\accent f4\tenuto r8 | g,2..\fermata |
  \time 6/16 a,16 b,16 c16 r8. | \time 2/16 d8 | \time 3/16 e8 r16 |
  \time 4/8 f4 r8. g16 | \time 7/4 a,2 r1 r4 | \time 9/4 c1 r1 r4 |
  \time 12/16 b,4.\turn r4. | \time 4/16 c8 r8 | \time 5/16 r4 c16 | \time 6/2 c\breve r\breve r\breve |
  \key d \minor \time 3/2
  d2\mordent f2 a2 | bes2.\reverseturn a4 g2 | cis1\prall r2 |
  \key b \minor \time 4/4
  \repeat volta 4 { b,4 d4 fis4 b4 }
  \alternative { { ais1 } { b1 } { g1 } { fis1 } }
  \key e \major e4 r4 \key cis \major cis2 |
  \key ges \major ges,4 bes,4 \key ces \major ces2 |
  \key des \major des4 f4 \key f \major f2 |
  \clef alto \key g \major
  g,,4_\downbow b,,4^\upbow d,4_\turn g,4 | \clef treble d4 r8. c16 b,4. a,8 |
  \tuplet 3/2 { g,8 a,8 b,8 } \tuplet 2/3 { c8 d8 } \tuplet 4/3 { e16 f16 g16 a16 } r8. |
  \tuplet 5/4 { a8 g8 f8 e8 d8 } \tuplet 6/4 { c8 b,8 a,8 g,8 f,8 e,8 } |
  \repeat volta 2 { d,4^. e,4_. f,4^- g,4_- }
  \key b \major \time 4/4 \clef alto \autoBeamOff
  \cadenzaOn
  \stemUp g,,64\ff a,,64 b,,64 c,64 \stemNeutral r16. r32. r32.. r32... \bar "|" \break
  r\breve. r\breve.. r\breve... \bar "|"
  r1. r2.. r2... r4... \bar "|"
  \stemUp d,64 e,64 f,64 g,64 \stemNeutral r8... r16. r16.. r16... \bar "|"
  \clef treble \key c \major bes,4 aes,4 ees4 des4 \bar "|" ges4 ces4\ff r2 \bar "|"
  \cadenzaOff
  \key bes \major \time 6/8
  bes,8\mp d8 f8 bes4. | a16\< g16 f16 ees16 d16 c16 bes,4.\! | bes,2.\fermata \bar "|."
}

\score {
  \new Staff = "study" \study
  \layout { }
}
