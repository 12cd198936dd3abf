#include "platform/runtime/channels.h"
#include "platform/log.h"
