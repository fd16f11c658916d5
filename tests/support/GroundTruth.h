// The ground-truth reader of the rendered test pages lives in the training library
// (tools/training/GroundTruth.h), shared with the developer tools; tests include it from here.
#pragma once
#include "training/GroundTruth.h"
