// Per-object end checks, the duplicate check between objects, the scene verdict and the
// step stride.
#pragma once

#include "tracker/engine/records.hpp"

void trk_object_init(TrkObjectState& s, double seedTimeSec);
TrkDecision trk_object_decide(const TrkPolicy& p, TrkObjectState& s, const TrkSample& sample);
TrkDecision trk_object_no_result(const TrkPolicy& p, TrkObjectState& s, double t);
int trk_resume_plausible(const TrkPolicy& p, const TrkObjectState& s, const TrkSample& a,
                         const TrkSample& b);
TrkMeasure trk_measure(const TrkPolicy& p, const TrkObjectState& s, const TrkSample& sample);
double trk_iou(const TrkSample& a, const TrkSample& b);
double trk_visible_share(const TrkSample& s);
int trk_scene_evaluate(const TrkPolicy& p, double cut, double transition);
void trk_duplicate_init(TrkDuplicateState& d);
// Bit i of the result set: object i ends as a duplicate. displacement and age may be null.
uint32_t trk_duplicate_evaluate_ex(const TrkPolicy& p, TrkDuplicateState& d, int n,
                                   const TrkSample* samples, const int32_t* active,
                                   const double* displacement, const double* age);
int trk_tracking_stride(double fps);
// Median of the entries of a history whose age against t lies in [lo, hi]; count 0 when none.
double trk_window_median(const double* times, const double* values, int count, double t, double lo,
                         double hi, int* used);
