// Prediction from confident boxes, motion measures, the identity gate, the danger verdict
// between two players, the uncertain phase and the learning/trust check.
#pragma once

#include "tracker/engine/records.hpp"

void trk_object_note_good(TrkObjectState& s, const TrkSample& sample);
// speed and gate may be null.
int trk_predict(const TrkPolicy& p, const TrkObjectState& s, TrkSample& out, double* speed,
                double* gate, double t);
void trk_object_motion(const TrkObjectState& s, TrkMotion& m);
int trk_object_displacement(const TrkPolicy& p, const TrkObjectState& s, const TrkSample& cur,
                            double& d);
// 0 accept (index set), 1 no eligible candidate, 2 reject as ambiguous.
int trk_identity_gate(const TrkPolicy& p, const TrkSample& pred, const TrkCandidate* c, int n,
                      int* index, double* errs, double u, double v);
int trk_identity_danger(const TrkPolicy& p, const TrkSample& a, const TrkSample& b, double g);
void trk_object_begin_uncertain(TrkObjectState& s, int32_t reason, double t);
void trk_object_recovered(TrkObjectState& s, int reseed, double t);
int trk_object_learning_allowed(const TrkPolicy& p, TrkObjectState& s, int eligible, double t,
                                double b);
// Distance between the bottom centres of two boxes in body heights of h.
double trk_feet_distance(const TrkPolicy& p, double ax, double ab, double bx, double bb, double h);
