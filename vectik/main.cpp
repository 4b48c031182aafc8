// vectik: draws graph files on pen plotters.
#include <string>
#include <vector>

#include "platform/environment.h"
#include "platform/standard_options.h"
#include "vectik/run.h"

namespace {

// Printed through answer_help_or_version. It repeats facts held elsewhere: the option letters of
// parse_option, the shape order of kShapeLetters and the error codes in options.cpp, so a change
// there needs one here. The status numbers follow from the mask in main: 921 is 3 * 256 + 153 and
// shows as 153.
constexpr const char* kHelp =
    "Usage: vectik infile [/options]\n"
    "       vectik --help | --version\n"
    "\n"
    "Draws a Korex graph file (.gph is added when the name has no extension) on\n"
    "a pen plotter described by a plotter description file (.PEN): HP-GL,\n"
    "PostScript, SVG and others. Every argument that begins with / is an\n"
    "option, wherever it stands; give the graph file a relative name.\n"
    "\n"
    "Options (the letter in either case, the value right after it):\n"
    "  /Dname  /Aname   plotter description (default DEFAULT, extension PEN)\n"
    "  /Oname           output file or device; stdout for standard output\n"
    "                   (default: from the description)\n"
    "  /Iname           inject file copied to the output first (extension PLF)\n"
    "  /Cn              copies\n"
    "  /Sn  /Fn         size of every symbol, 100 the normal size; /Sxn for one\n"
    "                   shape x of .OSTodp; /S_list replaces the size list\n"
    "  /Rn  /%n         resize percentage; /RYn vertical, /RXn horizontal,\n"
    "                   /RTn text\n"
    "  /Pdigits         pen map             /Tdigits  pen widths\n"
    "  /*  /*n          dots: half the pen width plus 1, or size n\n"
    "  /Gn              graph file format: 0 automatic, 1 native, 2 swapped\n"
    "  /+               page eject before the plot; /- no eject after it\n"
    "  /X               send the extra initialisation line\n"
    "  /N               no logo\n"
    "  /&               debug: a border around the frame, error details\n"
    "\n"
    "Files: the description and inject files are looked for under their names\n"
    "(in the current folder), then in the PATH folders, then in KOREXLOC when\n"
    "set, else in the home folder: KOREX_HOME when set; else the program's own\n"
    "folder when it holds korex's files; else ../share/korex beside the\n"
    "program (an installed vectik).\n"
    "\n"
    "Environment:\n"
    "  PATH, KOREXLOC, KOREX_HOME  where description and inject files are found\n"
    "  KOREX_PRN, KOREX_LPT1, KOREX_LPT2, KOREX_COM1, KOREX_COM2, KOREX_AUX\n"
    "                    device nodes for PRN, LPT1 ... (PRN and LPT go to the\n"
    "                    print queue, lp -o raw, when not set)\n"
    "\n"
    "Exit status (the low 8 bits of the code in brackets):\n"
    "  0 plotted; 1 usage shown; 5 invalid option letter; 6 pen map does not\n"
    "  parse; 7 symbol sizes conflict or do not parse; 8 pen widths do not\n"
    "  parse; 9 pen map names a missing pen; 44 bad file name; 45 file not\n"
    "  opened; 66 bad option value; 98 invalid plotter description; 99\n"
    "  premature end of file; 199 output error; 153 (921) not a graph file;\n"
    "  233 (1001) cancelled; 209 (2001) input/output error.\n";


}  // namespace

// Answers help and version requests first, then hands the remaining work to vectik::run.
int main(int argc, char** argv) {
  // KOREX_RELEASE must expand to a string literal, because it is joined with its neighbours at
  // compile time.
  const std::string version = std::string("vectik ") + vectik::kVersion + " (Korex " KOREX_RELEASE ")\n";
  // A negative result means that neither was asked for; otherwise it is the exit status. This has
  // to come before the options are parsed, since parse_arguments takes anything without a leading
  // slash, "--help" included, for a file name.
  int answered = platform::answer_help_or_version(argc, argv, kHelp, version);
  if (answered >= 0) return answered;
  // argc may be 0, in which case argv[0] is a null pointer and the fixed name is used.
  platform::set_program_name(argc > 0 ? argv[0] : "vectik");
  // Skips the program name. With argc 0 both ends of the range are equal and the vector stays
  // empty.
  std::vector<std::string> arguments(argv + (argc > 0 ? 1 : 0), argv + argc);
  // Keeps the low 8 bits, which is what a POSIX parent process sees of an exit status: 1001
  // becomes 233 and 2001 becomes 209.
  return vectik::run(arguments, graphcore::output_sink(), graphcore::error_sink()) & 0xFF;
}
