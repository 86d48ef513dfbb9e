;;; emacs_client.el --- Emacs with eglot as a real client of tarnwick-lsp -*- lexical-binding: t -*-

;; Run as `emacs -Q --batch -l emacs_client.el' with the server in
;; $TARNWICK_LSP and the file to open in $TARNWICK_FILE. Opens the file with
;; the configuration docs/editors.md gives, waits for the diagnostics of every
;; file of its folder as Flymake holds them, reads the outline of the broken
;; text through imenu, applies the quick fixes the server offers with
;; `eglot-code-actions', mends what is left by hand and reads the outline
;; again. Writes all it received to $TARNWICK_OUT, one line each, and on a
;; failure (an error, or a wait that ran out) the events eglot logged to
;; $TARNWICK_EVENTS. Exits with 77 when eglot cannot be loaded.

(require 'cl-lib)
(require 'subr-x)

;; Emacs 29 has eglot built in; for Emacs 28, Debian's elpa-eglot, found in
;; the package folders Emacs has without -Q (given in $TARNWICK_ELPA).
(unless (require 'eglot nil t)
  (require 'package)
  (setq package-directory-list
        (split-string (or (getenv "TARNWICK_ELPA") "") path-separator t))
  (package-initialize)
  (unless (require 'eglot nil t)
    (message "eglot not found")
    (kill-emacs 77)))

(defvar tarnwick-lines nil "What the client received, newest first.")
(defvar tarnwick-server nil)
;; A guard against a hang only: the server answers in milliseconds.
(defconst tarnwick-patience 120)

(defun tarnwick-say (format-string &rest arguments)
  (push (apply #'format format-string arguments) tarnwick-lines))

(defun tarnwick-finish (status)
  (with-temp-file (getenv "TARNWICK_OUT")
    (dolist (line (reverse tarnwick-lines)) (insert line "\n")))
  (when (and (/= status 0) tarnwick-server)
    (with-temp-file (getenv "TARNWICK_EVENTS")
      (insert-buffer-substring (jsonrpc-events-buffer tarnwick-server))))
  (kill-emacs status))

;; The configuration of docs/editors.md, with the server that was built and
;; without the settings (so at the default language version).
(define-derived-mode modelica-mode prog-mode "Modelica"
  (setq-local comment-start "// "))
(add-to-list 'auto-mode-alist '("\\.mof?\\'" . modelica-mode))
(add-to-list 'eglot-server-programs `(modelica-mode . (,(getenv "TARNWICK_LSP"))))
(add-hook 'modelica-mode-hook #'eglot-ensure)

;; The version of the last diagnostics published for each file, so that a
;; wait ends on the diagnostics of the text the buffer holds.
(defvar tarnwick-published (make-hash-table :test #'equal))
(cl-defmethod eglot-handle-notification :after
  (_server (_method (eql textDocument/publishDiagnostics)) &key uri version
           &allow-other-keys)
  (puthash (file-truename (eglot--uri-to-path uri)) version tarnwick-published))

;; Batch Emacs has no command loop: a command is run between the hooks the
;; loop would run around it, and a wait stands for time in which no key
;; comes, so the idle timers whose delay it passes run once each, as they
;; would (eglot sends its changes and Flymake starts on such timers).
(defmacro tarnwick-command (&rest body)
  `(progn (run-hooks 'pre-command-hook) ,@body (run-hooks 'post-command-hook)))

(defun tarnwick-wait (what predicate)
  (let ((start (current-time))
        (ran nil))
    (while (not (funcall predicate))
      (when (> (float-time (time-since start)) tarnwick-patience)
        (tarnwick-say "timed out waiting for %s" what)
        (tarnwick-finish 1))
      (accept-process-output nil 0.02)
      (dolist (timer (copy-sequence timer-idle-list))
        (unless (or (memq timer ran)
                    (time-less-p (time-since start) (timer--time timer)))
          (push timer ran)
          (timer-event-handler timer))))))

(defun tarnwick-current-p ()
  (and eglot--managed-mode
       (equal (gethash (file-truename buffer-file-name) tarnwick-published)
              eglot--versioned-identifier)))

(defun tarnwick-line-column (position)
  (save-excursion
    (goto-char position)
    (cons (line-number-at-pos) (1+ (- (point) (line-beginning-position))))))

(defun tarnwick-diagnostics (&optional all)
  "Say the diagnostics of the buffer, with ALL those of the other files.
By file and position; columns count characters, as Emacs does."
  (let ((found
         (mapcar (lambda (d)
                   (let ((start (tarnwick-line-column (flymake-diagnostic-beg d)))
                         (end (tarnwick-line-column (flymake-diagnostic-end d))))
                     (list (file-name-nondirectory buffer-file-name) start
                           (format "%d:%d-%d:%d" (car start) (cdr start) (car end) (cdr end))
                           d)))
                 (flymake-diagnostics))))
    (when all
      (pcase-dolist (`(,file . ,diagnostics) flymake-list-only-diagnostics)
        (dolist (d diagnostics)
          (let ((start (flymake--diag-beg d)))
            (push (list (file-name-nondirectory file) start
                        (format "%d:%d" (car start) (cdr start)) d)
                  found)))))
    (pcase-dolist (`(,file ,_ ,place ,d)
                   (sort found
                         (pcase-lambda (`(,file-a (,line-a . ,column-a) . ,_)
                                        `(,file-b (,line-b . ,column-b) . ,_))
                           (cond ((not (string= file-a file-b)) (string< file-a file-b))
                                 ((/= line-a line-b) (< line-a line-b))
                                 (t (< column-a column-b))))))
      (tarnwick-say "%s:%s: %s %s" file place
                    (flymake-diagnostic-type d) (flymake-diagnostic-text d)))))

(defun tarnwick-outline (what)
  "Say the outline imenu builds from the server's symbols, grouped by kind."
  (tarnwick-say "outline of the %s:" what)
  (cl-labels ((walk (entries depth)
                (dolist (entry entries)
                  (if (imenu--subalist-p entry)
                      (progn (tarnwick-say "%s%s:" (make-string (* 2 depth) ?\s) (car entry))
                             (walk (cdr entry) (1+ depth)))
                    (tarnwick-say "%s%s line %d" (make-string (* 2 depth) ?\s) (car entry)
                                  (line-number-at-pos (cdr entry)))))))
    ;; An empty outline leaves imenu to its own index, which has nothing
    ;; for this mode.
    (condition-case nil
        (walk (funcall imenu-create-index-function) 1)
      (imenu-unavailable (tarnwick-say "  nothing")))))

(condition-case failure
    (progn
      (tarnwick-command (find-file (getenv "TARNWICK_FILE")))
      (tarnwick-wait "the connection" (lambda () eglot--managed-mode))
      (setq tarnwick-server (eglot-current-server))
      ;; Every file of the folder is checked at startup; the open one as well.
      (let ((others (string-to-number (getenv "TARNWICK_OTHERS"))))
        (tarnwick-wait "the diagnostics of every file"
                       (lambda () (and (tarnwick-current-p)
                                       (>= (length flymake-list-only-diagnostics) others)))))
      (tarnwick-diagnostics t)
      (tarnwick-outline "broken text")

      ;; A quick fix for each kind the server offers one for, taken as a user
      ;; would: point on the error, then C-u M-x eglot-code-actions RET
      ;; quickfix RET, which applies the only action without a menu. The
      ;; line the fix edited and the new diagnostics of the file follow.
      (let ((edited nil))
        (add-hook 'after-change-functions
                  ;; eglot narrows the buffer to the edit while it runs the hook.
                  (lambda (start _end _length)
                    (setq edited (save-restriction (widen) (line-number-at-pos start))))
                  nil t)
        (if (not (eglot--server-capable :codeActionProvider))
            (tarnwick-say "the server offers no code actions")
          (dolist (pattern '("\\`expected `;`" "\\`expected identifier `"))
            (when-let ((target
                        (cl-find-if (lambda (d)
                                      (string-match-p
                                       pattern
                                       (plist-get (alist-get 'eglot-lsp-diag
                                                             (flymake-diagnostic-data d))
                                                  :message)))
                                    (flymake-diagnostics))))
              (goto-char (flymake-diagnostic-beg target))
              (let* ((version eglot--versioned-identifier)
                     (offered (eglot-code-actions (point) nil "quickfix")))
                (if (null offered)
                    (tarnwick-say "no quick fix for: %s" (flymake-diagnostic-text target))
                  (tarnwick-command (eglot-code-actions (point) nil "quickfix" t))
                  (tarnwick-wait "the diagnostics after the fix"
                                 (lambda () (and (/= eglot--versioned-identifier version)
                                                 (tarnwick-current-p))))
                  (tarnwick-say "quick fix \"%s\" (%d offered), line %d now: %s"
                                (plist-get (car offered) :title) (length offered) edited
                                (save-excursion
                                  (goto-char (point-min))
                                  (forward-line (1- edited))
                                  (buffer-substring-no-properties
                                   (point) (line-end-position))))
                  (tarnwick-diagnostics)))))))

      ;; The rest mended by hand: eglot sends the edits, and the diagnostics
      ;; of the open file go.
      (tarnwick-command
       (pcase-dolist (`(,line . ,text) '((4 . "    Real i;")
                                         (5 . "    String tag = \"ä\"; Real p = R * i ^ 2;")
                                         (8 . "  end Element;")))
         (goto-char (point-min))
         (forward-line (1- line))
         (unless (looking-at-p (concat (regexp-quote text) "$"))
           (delete-region (point) (line-end-position))
           (insert text))))
      (tarnwick-wait "the diagnostics of the mended text" #'tarnwick-current-p)
      (if (null (flymake-diagnostics))
          (tarnwick-say "mended: no diagnostics left in the open file")
        (tarnwick-say "mended, but the diagnostics stay")
        (tarnwick-diagnostics))
      (tarnwick-outline "mended text")
      (eglot-shutdown tarnwick-server)
      (tarnwick-say "the server shut down")
      (tarnwick-finish 0))
  (error (tarnwick-say "error: %S" failure)
         (tarnwick-finish 1)))
