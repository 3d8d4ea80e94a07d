// The start of every program, and every way it can end.
//
// A program's main is one line: run_program(body, argc, argv).  It makes
// sure that descriptors 0, 1 and 2 exist, so that no file the program opens
// becomes its standard output or error by chance, installs the handlers of
// the signals that end a program, and runs the body through guard_main.
//
// A signal whose default action ends the program (SIGINT, SIGTERM, SIGHUP,
// SIGQUIT, SIGPIPE, SIGABRT, SIGALRM, SIGUSR1, SIGXCPU, SIGXFSZ, a fault
// such as SIGSEGV, and the others) first gives the terminal back as it was
// found (console.h) and removes the files listed as unfinished, then ends
// the program as that signal: the shell sees the signal, and a core is
// dumped where it would have been.  A handler that was there before ours,
// as a sanitizer's for a fault, is handed the signal after the clean-up,
// and reports as it would have.  A signal ignored at the start stays
// ignored.  SIGKILL can't be caught: after it a temporary file may be left.
#pragma once

#include <signal.h>

namespace fern {

// The whole program: descriptors, signals, then body through guard_main.
int run_program(int (*body)(int, char **), int argc, char **argv);

// Opens any of descriptors 0, 1 and 2 that is closed on /dev/null, the wrong
// way round (standard input for writing, the others for reading): the number
// is taken, and a program that reads or writes there still fails as it
// would have on the closed descriptor, instead of succeeding in silence.
void open_standard_descriptors();

// Installs the handlers of the signals that end a program; the first call
// only.
void handle_ending_signals();

// Files being written that are no use unfinished.  While one is listed, a
// signal that ends the program removes it.  `dir` is a descriptor of its
// directory (or AT_FDCWD) and must stay open while the file is listed;
// `name` is copied.  list_unfinished returns the entry, or -1 when the list
// is full or the name too long (the file is then just not removed).
int list_unfinished(int dir, const char *name);
void unlist_unfinished(int entry);
// To be called once the listed file exists: when a signal has meanwhile
// begun to end the program (on another thread), it may have missed the
// file, so the file is removed here and the thread waits for the end.
void made_unfinished(int entry);

// Every signal that can come from outside: all but the faults of the
// program's own code (SIGSEGV and the like), which are never blocked, since
// a fault that comes while it is blocked ends the program past every
// handler.
sigset_t outside_signals();

// Holds back, in this thread and for its life, every signal that can come
// from outside (all but the faults of the program's own code), so that a
// step that must not be cut in half is not.
class signals_held {
public:
	signals_held();
	~signals_held();
	signals_held(const signals_held &) = delete;
	signals_held &operator=(const signals_held &) = delete;

private:
	sigset_t old_;
};

}  // namespace fern
