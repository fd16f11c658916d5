\version "2.24.0"
% Fret numbers 0 to 9 on every string of a guitar tablature stave, and a dead note (x) on each,
% in DejaVu Sans (Debian fonts-dejavu). Made for the text-character definitions (tools/textchrs); not
% one of the learned patterns' sets.
\header { tagline = ##f }

frets = {
  \time 4/4
  g'4\1 b'4\1 e'4\1 cis''4\1 |
  a'4\1 f'4\1 c''4\1 fis'4\1 |
  ais'4\1 gis'4\1 \deadNote fis'4\1 r4 |
  gis'4\2 e'4\2 c'4\2 g'4\2 |
  cis'4\2 f'4\2 dis'4\2 d'4\2 |
  fis'4\2 b4\2 \deadNote cis'4\2 r4 |
  dis'4\3 a4\3 cis'4\3 b4\3 |
  ais4\3 d'4\3 g4\3 e'4\3 |
  c'4\3 gis4\3 \deadNote a4\3 r4 |
  fis4\4 f4\4 a4\4 d4\4 |
  b4\4 g4\4 dis4\4 ais4\4 |
  e4\4 gis4\4 \deadNote e4\4 r4 |
  a,4\5 fis4\5 d4\5 ais,4\5 |
  f4\5 b,4\5 dis4\5 cis4\5 |
  c4\5 e4\5 \deadNote b,4\5 r4 |
  f,4\6 c4\6 fis,4\6 ais,4\6 |
  gis,4\6 g,4\6 b,4\6 e,4\6 |
  cis4\6 a,4\6 \deadNote fis,4\6 r4 |
}

\score {
  \new TabStaff {
  \override TabNoteHead.font-name = "DejaVu Sans"
    \frets
  }
  \layout { }
}
