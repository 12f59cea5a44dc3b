#include "sound/soundport.h"
