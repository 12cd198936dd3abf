#include "data/repositories/planner_repository_interface.h"
#include "features/search/domain/planner_search_query.h"
