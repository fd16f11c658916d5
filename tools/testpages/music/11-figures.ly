\version "2.24.0"
\include "truth.ily"
% pages: 1
% Figures for the finders: triplets with and without brackets, other tuplets, beams of many
% slopes and beams across barlines, double sharps and flats, naturals, ties and slurs, an
% ottava, segno, coda and a jump to the coda.
\header {
  title = "Figures and Signs"
  composer = "Kantelo test pages"
  tagline = ##f
}
\score {
  \new Staff = "figures" \relative c'' {
    \clef treble \key g \major \time 4/4
    \segnoMark 1
    \tuplet 3/2 { g8 a b } \tuplet 3/2 { c d e } \tuplet 3/2 4 { d8 c b a g fis } |
    \omit TupletBracket \tuplet 3/2 { g8 b d } \tuplet 3/2 { g d b } \tuplet 3/2 { a c e } \tuplet 3/2 { fis d a } \undo \omit TupletBracket |
    \tuplet 3/2 { g4 a b } \tuplet 5/4 { c16 d e fis g } \tuplet 6/4 { a16 g fis e d c } |
    c,8[ g''] b,,[ e'] d,[ a'] c'[ c,,] | g'8[ a b c] d[ e fis g] | a8[ c e g] e[ c a fis] |
    e8[ d c b a g fis e] | d8[ b'' d, a'] b,[ g''] d,,4 |
    c'8 d e f g a b c[ | d] c b a g f e d |
    fisis4 gisis aisis eisis | beses,4 aeses ceses deses | cis4 c cisis c | bes4 b beses b |
    d2~ d8 e( f g) | a1~ | a2 g4( f) | e2.( d4 |
    c1) |
    \ottava #1 c'8 d e f g a b c | c2 g \ottava #0 |
    c,,2 d4 e \bar "||" \codaMark 1 f4-> e-. d-_ c-^ | b4-+ a-! g-- f\trill |
    \textMark "D.S. al Coda" g1 \bar "||"
    \codaMark 1 \tempo "Coda" c2\fermata e\fermata | c1\fermata \bar "|."
  }
  \layout { }
  \midi { }
}
