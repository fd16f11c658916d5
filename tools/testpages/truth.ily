%% Ground-truth recorder for the test pages.
%%
%% Included by every source in tools/testpages/music/. It records, while LilyPond engraves:
%%  - every note, rest, multi-bar rest and the marks around them (ties, slurs, dynamics,
%%    articulations, hairpins, tuplets), with exact onset, duration and pitch, per staff and
%%    voice, through engravers that listen to the music events (the same mechanism as
%%    LilyPond's own ly/event-listener.ly, with exact rationals instead of floats, the pitch
%%    spelling and the staff and voice each event belongs to);
%%  - every syllable of lyrics;
%%  - after page layout, the position of every printed object on every page (staves with their
%%    lines, barlines, noteheads, clefs and so on), read from the page stencils exactly as
%%    LilyPond places them on the page.
%% Everything goes into one raw file, <output>.raw, written when the pages are output; the build
%% script turns it into the committed ground-truth files.
%% All positions are in LilyPond's page units (origin at the top left corner of the page, y
%% upwards); the raw file also names the unit in millimetres so the build script can convert
%% to pixels at any resolution.

#(define kt-lines '())

#(define (kt-clean-text s)
   ;; One line of plain text: tabs and line ends become spaces.
   (list->string (map (lambda (c) (if (memv c '(#\tab #\newline #\return)) #\space c))
                      (string->list s))))

#(define (kt-field x)
   (cond ((string? x) (kt-clean-text x))
         ((and (number? x) (exact? x)) (number->string x))
         ((number? x) (format #f "~,4f" x))
         ((symbol? x) (symbol->string x))
         ((boolean? x) (if x "1" "0"))
         (else (kt-clean-text (format #f "~a" x)))))

#(define (kt-emit . items)
   (set! kt-lines (cons (string-join (map kt-field items) "\t") kt-lines)))

#(define (kt-rational->string r)
   (let ((q (inexact->exact r)))
     (format #f "~a/~a" (numerator q) (denominator q))))

#(define (kt-moment-main m)
   (/ (ly:moment-main-numerator m) (ly:moment-main-denominator m)))

#(define (kt-moment-grace m)
   (/ (ly:moment-grace-numerator m) (ly:moment-grace-denominator m)))

%% Staves and voices are numbered in the order LilyPond creates them, which for the staves of
%% one system is top to bottom.
#(define kt-staff-count 0)
#(define kt-voice-count 0)
#(define kt-lyrics-count 0)
#(define kt-event-count 0)
#(define kt-staff-of-context (make-hash-table))
#(define kt-voice-of-context (make-hash-table))
#(define kt-staff-of-grob (make-hash-table))
#(define kt-event-serial (make-hash-table))

#(define (kt-context-id ctx)
   (let ((id (ly:context-id ctx)))
     (if (and (string? id) (not (string-null? id))) id "-")))

#(define (kt-staff-number ctx)
   (let ((staff (ly:context-find ctx 'Staff)))
     (if staff (hashq-ref kt-staff-of-context staff 0) 0)))

#(define (kt-serial event)
   (or (hashq-ref kt-event-serial event #f)
       (begin
         (set! kt-event-count (1+ kt-event-count))
         (hashq-set! kt-event-serial event kt-event-count)
         kt-event-count)))

#(define (kt-when ctx)
   (let ((m (ly:context-current-moment ctx)))
     (list (kt-rational->string (kt-moment-main m))
           (kt-rational->string (kt-moment-grace m)))))

#(define (kt-duration-fields dur)
   ;; log (-1 breve, 0 whole, 1 half ... 7 for a 128th), dots, tuplet scale, length in wholes
   (list (ly:duration-log dur)
         (ly:duration-dot-count dur)
         (kt-rational->string (ly:duration-scale dur))
         (kt-rational->string (kt-moment-main (ly:duration-length dur)))))

#(define (kt-pitch-fields p)
   ;; step 0..6 (C..B), alteration in semitones, octave (4 holds middle C), MIDI key
   (list (ly:pitch-notename p)
         (kt-rational->string (* 2 (ly:pitch-alteration p)))
         (+ 4 (ly:pitch-octave p))
         (+ 60 (ly:pitch-semitones p))))

#(define (kt-voice-event kind)
   (lambda (engraver event)
     (let* ((ctx (ly:translator-context engraver))
            (staff (kt-staff-number ctx))
            (voice (hashq-ref kt-voice-of-context ctx 0)))
       (apply kt-emit
              (append (list "ev" (kt-serial event) kind staff voice)
                      (kt-when ctx)
                      (kt-event-details kind event))))))

#(define (kt-event-details kind event)
   (let ((get (lambda (sym) (ly:event-property event sym))))
     (cond
      ((equal? kind "note")
       (let ((p (get 'pitch)) (d (get 'duration)) (drum (get 'drum-type)))
         (append (kt-duration-fields d)
                 (if (ly:pitch? p)
                     (kt-pitch-fields p)
                     (list "-" "-" "-" "-"))
                 (list (if (symbol? drum) drum "-")))))
      ((member kind '("rest" "mmrest" "skip"))
       (kt-duration-fields (get 'duration)))
      ((equal? kind "articulation")
       (list (let ((t (get 'articulation-type))) (if (or (symbol? t) (string? t)) t "-"))))
      ((equal? kind "dynamic")
       (list (let ((t (get 'text))) (if (string? t) t (markup->string t)))))
      ((member kind '("slur" "phrasing-slur" "cresc" "decresc" "tuplet"))
       (list (let ((d (get 'span-direction))) (if (eqv? d -1) "start" "stop"))
             (if (equal? kind "tuplet")
                 (let ((n (get 'numerator)) (d (get 'denominator)))
                   (if (and (number? n) (number? d) (positive? d))
                       (kt-rational->string (/ n d))
                       "-"))
                 "-")))
      (else '()))))

#(define (kt-voice-engraver context)
   (make-engraver
      ((initialize engraver)
       (set! kt-voice-count (1+ kt-voice-count))
       (hashq-set! kt-voice-of-context context kt-voice-count)
       (kt-emit "voice" kt-voice-count (kt-staff-number context)
                (ly:context-name context) (kt-context-id context)))
      (listeners
       ((note-event engraver event) ((kt-voice-event "note") engraver event))
       ((rest-event engraver event) ((kt-voice-event "rest") engraver event))
       ((multi-measure-rest-event engraver event) ((kt-voice-event "mmrest") engraver event))
       ((tie-event engraver event) ((kt-voice-event "tie") engraver event))
       ((slur-event engraver event) ((kt-voice-event "slur") engraver event))
       ((phrasing-slur-event engraver event) ((kt-voice-event "phrasing-slur") engraver event))
       ((articulation-event engraver event) ((kt-voice-event "articulation") engraver event))
       ((dynamic-event engraver event) ((kt-voice-event "dynamic") engraver event))
       ((crescendo-event engraver event) ((kt-voice-event "cresc") engraver event))
       ((decrescendo-event engraver event) ((kt-voice-event "decresc") engraver event))
       ((tuplet-span-event engraver event) ((kt-voice-event "tuplet") engraver event)))))

#(define (kt-staff-engraver context)
   (make-engraver
    ((initialize engraver)
     (set! kt-staff-count (1+ kt-staff-count))
     (hashq-set! kt-staff-of-context context kt-staff-count)
     (kt-emit "staff" kt-staff-count (ly:context-name context) (kt-context-id context)))
    (acknowledgers
     ((grob-interface engraver grob source-engraver)
      (hashq-set! kt-staff-of-grob grob (hashq-ref kt-staff-of-context context 0))))))

#(define (kt-lyrics-engraver context)
   (let ((number 0))
     (make-engraver
      ((initialize engraver)
       (set! kt-lyrics-count (1+ kt-lyrics-count))
       (set! number kt-lyrics-count)
       (kt-emit "lyrics" number (kt-context-id context)))
      (listeners
       ((lyric-event engraver event)
        (let ((text (ly:event-property event 'text))
              (d (ly:event-property event 'duration)))
          (apply kt-emit
                 (append (list "ev" (kt-serial event) "lyric" number 0)
                         (kt-when context)
                         (kt-duration-fields d)
                         (list (if (string? text) text (markup->string text)))))))))))

%% What each printed object carries besides its box.
#(define (kt-grob-detail grob)
   (let* ((name (grob::name grob))
          (prop (lambda (sym) (ly:grob-property grob sym)))
          (text-of (lambda (m)
                     (cond ((string? m) m)
                           ((markup? m) (markup->string m))
                           (else "")))))
     (case name
       ((NoteHead TabNoteHead) (let ((p (prop 'staff-position))) (if (number? p) p "")))
       ((Rest MultiMeasureRest) (let ((l (prop 'duration-log))) (if (number? l) l "")))
       ((Clef CueClef) (prop 'glyph-name))
       ((KeySignature KeyCancellation)
        (let ((alist (prop 'alteration-alist)))
          (string-join (map (lambda (a)
                              (let ((alt (if (pair? (car a)) (cdr a) (cdr a))))
                                (kt-rational->string (* 2 alt))))
                            (if (list? alist) alist '()))
                       ",")))
       ((TimeSignature)
        (let ((f (prop 'fraction)))
          (if (pair? f) (format #f "~a/~a" (car f) (cdr f)) "")))
       ((Accidental AccidentalCautionary AccidentalSuggestion)
        (let ((a (prop 'alteration))) (if (number? a) (kt-rational->string (* 2 a)) "")))
       ((Flag Dots) "")
       ((Script)
        (let ((cause (event-cause grob)))
          (if (ly:stream-event? cause)
              (let ((t (ly:event-property cause 'articulation-type)))
                (if (or (symbol? t) (string? t)) t ""))
              "")))
       ((BarLine SpanBar) (let ((g (prop 'glyph-name))) (if (string? g) g "")))
       ((ClefModifier DynamicText LyricText ChordName TextScript MetronomeMark RehearsalMark
         SegnoMark CodaMark SectionLabel InstrumentName VoltaBracket BarNumber TupletNumber
         MultiMeasureRestNumber StringNumber Fingering TextMark JumpScript)
        (text-of (prop 'text)))
       (else ""))))

%% Objects that carry no ink of their own, or whose parts are reported separately.
#(define kt-skipped-grobs
   '(StaffSymbol LedgerLineSpanner VerticalAxisGroup NonMusicalPaperColumn PaperColumn
     System NoteColumn NoteCollision RestCollision BarLine SpanBar StaffSpacing
     NoteSpacing BreakAlignment BreakAlignGroup LeftEdge SpacingSpanner))

%% Objects created by the staff's own engravers (clefs, signatures, the stave itself) are not
%% all seen by the acknowledger above; they are found through the vertical group that holds
%% them, whose other members name the staff.
#(define kt-staff-of-group (make-hash-table))

#(define (kt-vertical-group grob)
   (let loop ((g grob))
     (cond ((not (ly:grob? g)) #f)
           ((eq? (grob::name g) 'VerticalAxisGroup) g)
           (else (loop (ly:grob-parent g Y))))))

#(define (kt-staff-from-members group)
   (let ((members (ly:grob-object group 'elements)))
     (if (ly:grob-array? members)
         (let loop ((gs (ly:grob-array->list members)))
           (cond ((null? gs) 0)
                 ((hashq-ref kt-staff-of-grob (car gs) #f) => identity)
                 (else (loop (cdr gs)))))
         0)))

#(define (kt-grob-staff grob)
   (or (hashq-ref kt-staff-of-grob grob #f)
       (let ((group (kt-vertical-group grob)))
         (if group
             (or (hashq-ref kt-staff-of-group group #f)
                 (let* ((piece (kt-staff-from-members group))
                        (original (ly:grob-original group))
                        (n (if (and (zero? piece) (ly:grob? original))
                               (kt-staff-from-members original)
                               piece)))
                   (hashq-set! kt-staff-of-group group n)
                   n))
             0))))

#(define (kt-page-walk page-stencil page-number systems)
   (let* ((port (open-output-string))
          (quiet (map (lambda (e) (cons (car e) (lambda args "")))
                      (@ (lily output-ps) stencil-dispatch-alist)))
          (dispatch
           (assq-set!
            quiet 'grob-cause
            (lambda (offset grob)
              (kt-page-grob page-number offset grob systems)
              "")))
          (outputter (ly:make-paper-outputter port dispatch)))
     (ly:outputter-dump-stencil outputter page-stencil)
     (ly:outputter-close outputter)))

#(define (kt-system-number systems grob)
   (let ((sys (ly:grob-system grob)))
     (if (ly:grob? sys)
         (or (hashq-ref systems sys #f)
             (let ((n (1+ (hash-count (const #t) systems))))
               (hashq-set! systems sys n)
               n))
         0)))

#(define (kt-page-grob page-number offset grob systems)
   (let* ((name (grob::name grob))
          (staff (kt-grob-staff grob))
          (system (kt-system-number systems grob))
          (x (car offset))
          (y (cdr offset))
          (stencil (ly:grob-property grob 'stencil))
          (xext (if (ly:stencil? stencil) (ly:stencil-extent stencil X) '(0 . 0)))
          (yext (if (ly:stencil? stencil) (ly:stencil-extent stencil Y) '(0 . 0))))
     (cond
      ((eq? name 'StaffSymbol)
       (let* ((space (ly:staff-symbol-staff-space grob))
              (count (ly:grob-property grob 'line-count))
              (given (ly:grob-property grob 'line-positions))
              (positions (if (and (list? given) (pair? given))
                             given
                             (map (lambda (i) (- (* 2 i) (- count 1))) (iota count))))
              (thick (ly:staff-symbol-line-thickness grob)))
         (kt-emit "stave" page-number system staff x y (car xext) (cdr xext) space thick
                  (string-join (map kt-field (sort positions <)) ","))))
      ((memq name '(BarLine SpanBar))
       (if (and (not (interval-empty? xext)) (not (interval-empty? yext)))
           (let ((loc (grob::rhythmic-location grob)))
             (kt-emit "bar" page-number system staff (symbol->string name)
                      (+ x (car xext)) (+ y (car yext)) (+ x (cdr xext)) (+ y (cdr yext))
                      (if (pair? loc) (car loc) 0)
                      (let ((g (ly:grob-property grob 'glyph-name))) (if (string? g) g ""))))))
      ((memq name kt-skipped-grobs) #f)
      ((and (not (interval-empty? xext)) (not (interval-empty? yext))
            (> (interval-length xext) 0) (> (interval-length yext) 0))
       (let* ((cause (event-cause grob))
              (serial (if (ly:stream-event? cause) (hashq-ref kt-event-serial cause 0) 0)))
         (kt-emit "sym" page-number system staff (symbol->string name) serial
                  (+ x (car xext)) (+ y (car yext)) (+ x (cdr xext)) (+ y (cdr yext))
                  (kt-grob-detail grob)))))))

#(define (kt-write-raw basename stencils paper)
   (let ((systems (make-hash-table)))
     (kt-emit "unit" (ly:output-def-lookup paper 'output-scale))
     (kt-emit "paper" (ly:output-def-lookup paper 'paper-width)
              (ly:output-def-lookup paper 'paper-height) (length stencils))
     (let loop ((pages stencils) (n 1))
       (if (pair? pages)
           (begin
             (kt-page-walk (car pages) n systems)
             (loop (cdr pages) (1+ n)))))
     (call-with-output-file (string-append basename ".raw")
       (lambda (port)
         (for-each (lambda (line) (display line port) (newline port))
                   (reverse kt-lines))))))

%% Wrap the page output of the PostScript/PDF back end so the raw file is written from the very
%% page stencils that are printed.
#(let* ((framework (resolve-module '(lily framework-ps)))
        (output (module-ref framework 'output-stencils)))
   (module-define! framework 'output-stencils
     (lambda (basename stencils header paper formats)
       (kt-write-raw basename stencils paper)
       (output basename stencils header paper formats))))

\layout {
  \context { \Staff \consists #kt-staff-engraver }
  \context { \TabStaff \consists #kt-staff-engraver }
  \context { \DrumStaff \consists #kt-staff-engraver }
  \context { \RhythmicStaff \consists #kt-staff-engraver }
  \context { \Voice \consists #kt-voice-engraver }
  \context { \TabVoice \consists #kt-voice-engraver }
  \context { \DrumVoice \consists #kt-voice-engraver }
  \context { \Lyrics \consists #kt-lyrics-engraver }
}
