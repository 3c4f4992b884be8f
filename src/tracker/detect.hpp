// The person under a click, and the warm-up that loads the detector and tracker once.
#pragma once

#include <nlohmann/json.hpp>

#include "tracker/output.hpp"
#include "tracker/video.hpp"

void runDetect(const nlohmann::json& command);
void runWarmup();

// The displayed size of a video as the protocol reports it.
ojson videoDict(const TrkVideoInfo& info);

struct DetectChoice {
  bool found = false;
  NormBox box;
  double side = 0, score = 0;
};
// Picks the person box for a click among the candidates of one search region.
void considerCandidates(DetectChoice& best, const std::vector<NormBox>& candidates, double cx,
                        double cy, double rx, double ry, double s);
NormBox defaultBox(double cx, double cy);
