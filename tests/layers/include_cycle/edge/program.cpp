#include "edge/program.h"
#include "edge/failure.h"
