#pragma once

#include "model/AnnotationData.h"

/** Rebuilds a stroke's displayed `points` and `caps` from the line as drawn, by its
    `pointScale` stop: evenly resampled with fewer or more points, the line as drawn, or one
    point per RTA band centre (for `bandCount` bands; with no bands that stop changes nothing).
    The source is never changed, and degenerate results fall back to it. */
void applyPointScale (FreehandStroke& stroke, int bandCount);
