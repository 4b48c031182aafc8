// korex: the interactive statistics package. Start-up, then the main loop:
// read a line, run it, until exit or the end of input.
#include "korex/interp/startup.h"

int main(int argc, char** argv) { return korex::run_korex(argc, argv); }
