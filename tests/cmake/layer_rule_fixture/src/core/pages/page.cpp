#include "core/pages/page.h"
#include "data/utils/iso8601.h"
#include "platform/clock.h"
