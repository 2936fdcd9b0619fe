// The records of images.hpp that many files read or write, compiled here once
// (TW_JSON_EXTERN beside the descriptions).
#include "engine/models/images.hpp"

TW_JSON_INSTANTIATE(engine::ImageSummary)
TW_JSON_INSTANTIATE(engine::ImageInspect)
