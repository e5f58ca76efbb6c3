#pragma once
#include "tables/band.h"
