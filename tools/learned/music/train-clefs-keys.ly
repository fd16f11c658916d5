\version "2.24.0"
% Treble, bass and alto clefs at the start of every line and changed within lines; key
% signatures of one to seven sharps and flats in each clef. A line break every few bars
% prints the clef and key again at the start of each line.
\header { tagline = ##f }

keysSharp = {
  \key g \major c'1 | \key d \major c'1 \break
  \key a \major c'1 | \key e \major c'1 \break
  \key b \major c'1 | \key fis \major c'1 \break
  \key cis \major c'1 | c'1 \break
}
keysFlat = {
  \key f \major c'1 | \key bes \major c'1 \break
  \key ees \major c'1 | \key aes \major c'1 \break
  \key des \major c'1 | \key ges \major c'1 \break
  \key ces \major c'1 | c'1 \break
}
clefChanges = {
  \key c \major
  c'2 \clef bass c2 | \clef alto c'2 \clef treble c'2 | \clef bass c2 \clef treble c''2 |
  \clef alto c'2 \clef bass c2 \break
  \clef treble c'2 \clef alto c'2 | \clef bass c2 \clef treble c''2 | \clef alto c'2 \clef bass c2 |
  \clef treble c'1 \break
}

\score {
  \new Staff = "one" {
    \time 4/4
    \clef treble \keysSharp \keysFlat
    \clef bass \keysSharp \keysFlat
    \clef alto \keysSharp \keysFlat
    \clef treble \keysFlat \keysSharp
    \clef treble \clefChanges \clefChanges \bar "|."
  }
  \layout { }
}
