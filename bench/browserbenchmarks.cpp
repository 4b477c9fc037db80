// Host time of the image browser's list refresh over a folder of images.
#include "budgetreport.h"

void registerBrowserBenchmarks() {}
