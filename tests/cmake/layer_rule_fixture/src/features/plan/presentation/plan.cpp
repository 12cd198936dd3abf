#include "features/cycle/domain/cycle_navigation.h"
#include "features/cycle/application/cycle_screen_support.h"
#include "features/cycle/presentation/cycle_page_state.h"
