#include "common/config/ConfigValue.h"

namespace orv {

template class ConfigValue<std::string>;
template class ConfigValue<bool>;
template class ConfigValue<int>;
template class ConfigValue<unsigned short>;
template class ConfigValue<double>;
template class ConfigValue<long long>;

} // namespace orv
