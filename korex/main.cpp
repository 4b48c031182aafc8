// korex: the interactive statistics package. Start-up, then the main loop:
// read a line, run it, until exit or the end of input.
#include <malloc.h>

#include "korex/interp/startup.h"

int main(int argc, char** argv) {
  // Work buffers of a few megabytes come and go with every command: kept in
  // the heap instead of fresh mappings, their pages are faulted in once per
  // run rather than once per command.
  mallopt(M_MMAP_THRESHOLD, 64 << 20);
  mallopt(M_TRIM_THRESHOLD, 128 << 20);
  return korex::run_korex(argc, argv);
}
