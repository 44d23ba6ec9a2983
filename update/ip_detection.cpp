#include "update/ip_detection.h"
