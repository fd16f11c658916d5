\version "2.24.0"
% Sharps, flats, naturals, double sharps and double flats at many heights in the treble and
% bass, and the natural printed before a sharp or a flat that follows a double sharp or a
% double flat (Staff.extraNatural).
\header { tagline = ##f }

plain = {
  cis'4 dis'4 eis'4 fis'4 | gis'4 ais'4 bis'4 cis''4 | des'4 ees'4 fes'4 ges'4 |
  aes'4 bes'4 ces''4 des''4 | c'!4 d'!4 e'!4 f'!4 | g'!4 a'!4 b'!4 c''!4 |
  cisis'4 disis'4 eisis'4 fisis'4 | gisis'4 aisis'4 bisis'4 cisis''4 |
  ceses'4 deses'4 eeses'4 feses'4 | geses'4 aeses'4 beses'4 ceses''4 |
  dis''4 d''4 ees''4 e''4 | fis''4 f''4 ges''4 g''4 |
}
restored = {
  cisis'4 cis'4 c'2 | disis'4 dis'4 d'2 | fisis'4 fis'4 f'2 | gisis'4 gis'4 g'2 |
  deses'4 des'4 d'2 | eeses'4 ees'4 e'2 | aeses'4 aes'4 a'2 | beses'4 bes'4 b'2 |
  cisis''4 cis''4 c''2 | eeses''4 ees''4 e''2 | fisis''4 fis''4 f''2 | geses''4 ges''4 g''2 |
}

\score {
  \new Staff = "treble" {
    \clef treble \time 4/4 \set Staff.extraNatural = ##t
    \plain \restored \restored \plain \bar "|."
  }
  \layout { }
}

\score {
  \new Staff = "bass" \transpose c' c {
    \clef bass \time 4/4 \set Staff.extraNatural = ##t
    \restored \plain \bar "|."
  }
  \layout { }
}
