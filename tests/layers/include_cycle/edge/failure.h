// A failure that names its program: a file beneath that includes one above it.
#include "edge/program.h"
