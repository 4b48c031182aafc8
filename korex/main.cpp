// korex: the interactive statistics package. Start-up, then the main loop:
// read a line, run it, until exit or the end of input.
#include <malloc.h>

#include "korex/interp/startup.h"
#include "platform/standard_options.h"

namespace {

constexpr const char* kHelp =
    "Usage: korex [/options] [first command]\n"
    "       korex --help | --version\n"
    "\n"
    "Korex, statistics and data analysis: one data set in memory, an expression\n"
    "language, data files, do-files and statistical procedures. Commands are\n"
    "typed at the \". \" prompt, or read from standard input when it is not a\n"
    "terminal (the end of the input ends korex). The words after the options\n"
    "are run as the first command, as in \"korex do analysis\".\n"
    "\n"
    "Start-up options (the letter after / in either case):\n"
    "  /Gn          graphics hardware type n, 1-9\n"
    "  /M, /M0      no expanded memory; /M1 use it (the default)\n"
    "  /MKxn, /MPxn expanded-memory minimum (x = T), maximum (U) or reserve (R):\n"
    "               n kilobytes (K) or n 16K pages (P)\n"
    "  /On          work-buffer size n\n"
    "  /X           do not probe the display at start\n"
    "  /L           large-data mode: as many observations as memory holds\n"
    "  --help       show this text; --version shows the version\n"
    "\n"
    "Files: the help file korex.hlp and the menu file KOREX.MNU are looked for\n"
    "in the current folder, then in the PATH folders, then in the home folder.\n"
    "The home folder is KOREX_HOME when set; else the program's own folder when\n"
    "it holds korex's files; else ../share/korex beside the program (an\n"
    "installed korex). \\korex in the ado path S_ADO (c:\\korex\\ado;c:\\ado;.)\n"
    "means the home folder.\n"
    "\n"
    "Environment:\n"
    "  KOREX_HOME        the home folder\n"
    "  PATH              folders searched for the help and menu files\n"
    "  COMSPEC, SHELL    the command interpreter of shell and ! (else /bin/sh)\n"
    "  KOREX_PRN, KOREX_LPT1, KOREX_LPT2, KOREX_COM1, KOREX_COM2, KOREX_AUX\n"
    "                    device nodes for PRN, LPT1 ... (PRN and LPT go to the\n"
    "                    print queue, lp -o raw, when not set)\n"
    "\n"
    "Exit status: 0 after exit or the end of the input; 1 when start-up fails\n"
    "(an invalid option, no memory).\n";

constexpr const char* kVersionText = "korex " KOREX_RELEASE "\n";

}  // namespace

int main(int argc, char** argv) {
  int answered = platform::answer_help_or_version(argc, argv, kHelp, kVersionText);
  if (answered >= 0) return answered;
  // Work buffers of a few megabytes come and go with every command: kept in
  // the heap instead of fresh mappings, their pages are faulted in once per
  // run rather than once per command.
  mallopt(M_MMAP_THRESHOLD, 64 << 20);
  mallopt(M_TRIM_THRESHOLD, 128 << 20);
  return korex::run_korex(argc, argv);
}
