#include "update/update_cycle.h"
