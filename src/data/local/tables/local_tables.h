#pragma once

// Row records and change sets of all six local tables.
#include "data/local/tables/local_cycles.h"
#include "data/local/tables/local_external_sync_queue.h"
#include "data/local/tables/local_reviews.h"
#include "data/local/tables/local_sleep.h"
#include "data/local/tables/local_time_blocks.h"
#include "data/local/tables/local_weekly_templates.h"
