#include "dda/dda.h"
