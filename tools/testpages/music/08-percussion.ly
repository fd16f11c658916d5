\version "2.24.0"
\include "truth.ily"
% pages: 1
% A drum pattern on a five-line percussion stave: hi-hat and snare above, bass drum below.
\header {
  title = "Groove Exercise"
  composer = "Kantelo test pages"
  tagline = ##f
}
up = \drummode {
  \repeat volta 2 {
    hh8 hh <hh sn> hh hh hh <hh sn> hh | hh8 hh <hh sn> hh hh hh <hh sn> sn16 sn |
    hh8 hh <hh sn> hh hh hh <hh sn> hh | cymc4 hh8 hh <hh sn>4 \tuplet 3/2 { sn8 sn sn } |
  }
  hh8 hh <hh sn> hh hh hh <hh sn> hh | hh8 hh <hh sn> hh hho hh <hh sn> hh |
  hh16 hh hh hh <hh sn>8 hh hh16 hh hh hh <hh sn>8 hh | sn16 sn sn sn tomh tomh toml toml tomfh8 tomfh cymc4 \bar "|."
}
down = \drummode {
  \repeat volta 2 {
    bd4 r8 bd bd4 r | bd4 r8 bd bd bd r4 |
    bd4 r8 bd bd4 r | bd4 r bd r |
  }
  bd4 r8 bd bd4 r | bd4 r8 bd bd4 r8 bd |
  bd4 bd8 bd bd4 bd8 bd | bd4 r bd bd |
}
\score {
  \new DrumStaff = "drums" \with { instrumentName = "Drums" } <<
    \new DrumVoice { \voiceOne \time 4/4 \tempo 4 = 100 \up }
    \new DrumVoice { \voiceTwo \down }
  >>
  \layout { }
  \midi { }
}
