#include "glview/wx/GLViewCanvas.h"
