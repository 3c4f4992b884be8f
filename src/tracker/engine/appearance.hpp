// Colour descriptor of a player (shirt and shorts against the pitch under the feet),
// computed straight from a 4:2:0 bi-planar video-range frame.
#pragma once

#include "tracker/engine/records.hpp"

int trk_app_compute(const uint8_t* Y, int yStride, const uint8_t* C, int cStride, int W, int H,
                    TrkAppearance& d, double x, double y, double w, double h);
double trk_app_distance(const TrkAppearance& a, const TrkAppearance& b);
double trk_app_region_distance(const float* a, const float* b);
void trk_app_blend(TrkAppearance& ref, const TrkAppearance& d, double alpha);
// d may be null; dist may be null.
TrkDecision trk_object_appearance(const TrkPolicy& p, TrkObjectState& s, const TrkAppearance* d,
                                  double* dist, double t, double conf, double overlap);
