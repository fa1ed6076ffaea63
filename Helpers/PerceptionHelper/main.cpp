// vorix-perception-helper: answers one capture request read from standard input with one JSON
// reply on standard output. Every outcome, failures included, is a reply; the exit status is 0.
#include "Helpers/PerceptionHelper/HelperProcess.h"

int main(int argc, char** argv) { return Perception::runHelperProcess(argc, argv); }
