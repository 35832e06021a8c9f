#include "engine/model/model_links.hpp"

namespace tirmex {

ModelLinks ModelLink;

}  // namespace tirmex
