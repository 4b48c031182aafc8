// rastik: prints graph files on dot-matrix and raster printers.
#include <string>
#include <string_view>
#include <vector>

#include "graphcore/text_sink.h"
#include "platform/environment.h"
#include "platform/standard_options.h"
#include "rastik/driver.h"

namespace {

// Adjacent literals join into one string, so each line needs its own \n. The exit status list
// repeats numbers defined elsewhere, such as 31, 199 and 207, and has to change with them. Codes
// above 255 appear as their low 8 bits with the full code in brackets: 299 less 256 is 43, and 701
// less 512 is 189.
constexpr const char* kHelp =
    "Usage: rastik infile... [/options] [, named options]\n"
    "       rastik --help | --version\n"
    "\n"
    "Prints Korex graph files (.gph is added when a name has no extension) on a\n"
    "dot-matrix or raster printer described by a device file (.DOT), placing\n"
    "them in the image slots of one of its page layouts. Letter options follow\n"
    "a / anywhere among the file names; named options follow a comma, as name\n"
    "or name(value), and may be abbreviated. Give graph files relative names.\n"
    "\n"
    "Options (letter, name):\n"
    "  /D  devfile(name)    device file (default: default, extension DOT)\n"
    "  /A  adevfile(name)   the same as devfile; /B bdevfile(name) is ignored\n"
    "  /L  layout(name)     layout of the device file (default: the first)\n"
    "  /M  devmap           list the device file's layouts (no graph file needed)\n"
    "  /O  output(name)     output file or device; stdout or = for standard output\n"
    "  /I  inject(name)     file sent to the printer before the job\n"
    "  /W  imageid(names)   image ids, one per graph file\n"
    "  /R  resize(n,...)    row and column percentage, one per graph file\n"
    "  /|  yresize(n,...)   row percentage;   /_ xresize(n,...) column percentage\n"
    "  /^  textsize(n,...)  text percentage\n"
    "  /C  copies(n)        number of copies, 1-255\n"
    "  /-  noeject          no page eject at the end; /+ preject: eject first\n"
    "  /P  penmap(digits)   pen map;          /T pensize(digits): pen widths\n"
    "  /S  symsize(text)    symbol sizes: n, a letter of .OSTodp then n, or _list\n"
    "  /:  auxinit(bytes)   auxiliary initialisation bytes\n"
    "  /$  tblsize(n)       device table size in KB, 1-32\n"
    "  /@  bufsize(n)       output buffer size in KB, 1-10\n"
    "  /K  maximgk(n)       largest image bitmap in KB\n"
    "  /G  gphfmt(n)        graph file format: 0 read the header, 1 or 2 skip it\n"
    "  /0  nozero           draw the digit 0 as the letter O\n"
    "  /N  nologo           no logo\n"
    "  /&  debug            diagnostics and timings\n"
    "\n"
    "Files: the device file is looked for under its name (in the current\n"
    "folder), then in the PATH folders, then in the home folder: KOREX_HOME when\n"
    "set; else the program's own folder when it holds korex's files; else\n"
    "../share/korex beside the program (an installed rastik).\n"
    "\n"
    "Environment:\n"
    "  PATH, KOREX_HOME  where device files are looked for\n"
    "  KOREX_PRN, KOREX_LPT1, KOREX_LPT2, KOREX_COM1, KOREX_COM2, KOREX_AUX\n"
    "                    device nodes for PRN, LPT1 ... (PRN and LPT go to the\n"
    "                    print queue, lp -o raw, when not set)\n"
    "\n"
    "Exit status (the low 8 bits of the code in brackets):\n"
    "  0 printed; 1 usage shown or device file error; 2 no images requested or\n"
    "  no layouts; 3 no such layout; 31, 32, 33, 35 input, device, output or\n"
    "  inject file not opened; 99 premature end of file; 199 output error;\n"
    "  207 no image slot for a request; 43 (299) no I/O buffer; 250-253\n"
    "  (506-509) invalid option value; 189 (701) invalid symsize; 231 (999)\n"
    "  not enough memory; 233 (1001) cancelled; 209 (2001) input/output error;\n"
    "  255 (-1) scaling check failed.\n";


}  // namespace

// Returns the process status. Help and version requests are settled before the printing run
// starts, so they need neither a graph file nor a device file.
int main(int argc, char** argv) {
  // KOREX_RELEASE has to be a string literal, since it is joined to its neighbours at compile
  // time.
  const std::string version = std::string("rastik ") + rastik::kVersion + " (Korex " KOREX_RELEASE ")\n";
  int answered = platform::answer_help_or_version(argc, argv, kHelp, version);
  // A negative answer means neither option was handled and the run goes on; zero or more is
  // already the exit status.
  if (answered >= 0) return answered;
  // argc can be 0, in which case argv[0] is null and the fixed name is used instead.
  platform::set_program_name(argc > 0 ? argv[0] : "rastik");
  std::vector<std::string_view> arguments;
  // Starts at 1 to leave out the program's name. The views refer to the argv strings without
  // copying them, which works because those last as long as the process.
  for (int i = 1; i < argc; ++i) arguments.emplace_back(argv[i]);
  // Messages get the error sink because standard output may be carrying the print job itself, as
  // with /O set to stdout.
  int code = rastik::run_rastik(arguments, graphcore::error_sink(), graphcore::output_sink());
  // Masking makes the status the same on every platform: -1 becomes 255 and 2001 becomes 209. A
  // new code must not be a multiple of 256, or a failure would look like success.
  return code & 0xFF;
}
