#include "rules/services.h"
