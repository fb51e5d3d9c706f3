#include "ui/dialogs/CurveGraph.h"
