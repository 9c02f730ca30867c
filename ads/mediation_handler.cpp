#include "ads/mediation_handler.h"

// The interface is header-only; this unit gives the library its object file.
