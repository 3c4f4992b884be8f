// The neural person detector: a CenterNet whose two heads (a person heat map and the box
// sides at each cell) are decoded here. The model file lies beside the program; without it
// no person is found and the tracker says so once.
#pragma once

#include <opencv2/core.hpp>
#include <vector>

struct NetPerson {
  cv::Rect2d box;  // pixels of the picture given
  double score = 0;
};

// The people in a colour picture (BGR), best first, at least minScore each. The picture is
// scaled to inputSize (both sides multiples of 32) for the network.
std::vector<NetPerson> netPeople(const cv::Mat& bgr, cv::Size inputSize, double minScore);

// An input size for a picture of this size: its own where it fits within maxSide on its
// longer side, else scaled down to that, both sides rounded to multiples of 32.
cv::Size netInputFor(cv::Size picture, int maxSide);

// Whether the model could be read; the first call loads it.
bool personNetReady();

// Peaks of one heat map (rows x cols floats) at least minScore and not below any of their
// eight neighbours, with the box each one's four side distances give, in input pixels of a
// map four times smaller than the input; boxes of one person are merged by overlap.
std::vector<NetPerson> decodePeaks(const float* heat, const float* sides, int rows, int cols,
                                   double minScore);
