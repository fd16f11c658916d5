\version "2.24.0"
% Breves, semibreves, half and quarter notes on every line and space and on ledger lines,
% with grace notes (plain, slashed and appoggiaturas) in front of some of them.
\header { tagline = ##f }

\score {
  \new Staff = "heads" \fixed c {
    \clef treble \time 4/2
    c'\breve d'\breve | e'\breve f'\breve | g'\breve a'\breve | b'\breve c''\breve |
    d''\breve e''\breve | f''\breve g''\breve | a''\breve b\breve |
    \time 4/4
    c'1 | d'1 | e'1 | f'1 | g'1 | a'1 | b'1 | c''1 | d''1 | e''1 | f''1 | g''1 | a''1 | b1 |
    c'2 d'2 | e'2 f'2 | g'2 a'2 | b'2 c''2 | d''2 e''2 | f''2 g''2 | a''2 a2 |
    c'4 d'4 e'4 f'4 | g'4 a'4 b'4 c''4 | d''4 e''4 f''4 g''4 | a''4 b''4 c'''4 g4 |
    \grace { d'8 } c'4 \grace { f'16 } e'4 \acciaccatura { a'8 } g'4 \appoggiatura { c''8 } b'4 |
    \grace { e''16 f''16 } d''4 \acciaccatura g''8 f''4 \grace { b'16 } a''4 \appoggiatura g'8 e'4 |
    \grace { c''8 } d''2 \grace { a'16 b'16 c''16 } d''2 | \acciaccatura { e'8 } f'2 \grace { g''8 } f''2 |
    \grace { d'16 } e'1 | \grace { a'8 } b'\breve | \grace { f''16 } e''1 \bar "|."
  }
  \layout { }
}

\score {
  \new Staff = "bassheads" \fixed c {
    \clef bass \time 4/2
    e,\breve f,\breve | g,\breve a,\breve | b,\breve c\breve | d\breve e\breve |
    \time 4/4
    g,1 | a,1 | b,1 | c1 | d1 | e1 | f1 | g1 | a1 | b1 | c'1 |
    e,2 f,2 | g,2 a,2 | b,2 c2 | d2 e2 | f2 g2 | a2 b2 | c'2 d'2 |
    g,4 a,4 b,4 c4 | d4 e4 f4 g4 | a4 b4 c'4 d'4 |
    \grace { a,8 } g,4 \acciaccatura { c8 } b,4 \grace { e16 } d4 \appoggiatura { g8 } f4 |
    \grace { b16 c'16 } a4 \acciaccatura d'8 c'4 \grace { f16 } e2 | \grace { g,8 } f,1 \bar "|."
  }
  \layout { }
}
