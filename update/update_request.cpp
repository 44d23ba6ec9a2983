#include "update/update_request.h"
