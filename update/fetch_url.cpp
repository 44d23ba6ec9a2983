#include "update/fetch_url.h"
