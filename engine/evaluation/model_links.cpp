#include "engine/evaluation/model_links.hpp"

namespace tirmex {

ModelLinks ModelLink;

}  // namespace tirmex
