%% Additions to tools/testpages/truth.ily for the training pages, included after it by the
%% wrappers tools/learned/render.py writes. truth.ily records no text for the sustain-pedal
%% marks and records a natural printed before a sharp or flat (Staff.extraNatural) as the plain
%% sharp or flat; the symbol builder needs both.
%%  - SustainPedal: DETAIL is the printed mark: "Ped.", "*" or "*Ped." (a change).
%%  - Accidental with a natural printed before it: DETAIL "0/1,ALT" (the natural, then the
%%    alteration), in the comma-separated form KeySignature uses.
%% Everything else is recorded by truth.ily's own kt-grob-detail.

#(define kt-grob-detail-truth kt-grob-detail)

#(define (kt-grob-detail grob)
   (let ((name (grob::name grob)))
     (cond
      ((eq? name 'SustainPedal)
       (let ((t (ly:grob-property grob 'text)))
         (cond ((string? t) t)
               ((markup? t) (markup->string t))
               (else ""))))
      ((and (memq name '(Accidental AccidentalCautionary))
            (eq? #t (ly:grob-property grob 'restore-first)))
       (string-append "0/1," (kt-grob-detail-truth grob)))
      (else (kt-grob-detail-truth grob)))))
