#include "shared/Globals.h"

// Main program only: no handler reads these.
bool Sound = false;
uint16_t sampleAint = 0;
uint16_t sampleJump = 0;
uint16_t song = 0;
TManRec Man;
