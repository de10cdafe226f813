#include "common/system/OrvGuardedText.h"

namespace orv {

std::string GuardedText::get() const {
    std::lock_guard<std::mutex> lock(mutex_);
    return text_;
}

GuardedText& GuardedText::operator=(const std::string& text) {
    std::lock_guard<std::mutex> lock(mutex_);
    text_ = text;
    return *this;
}

bool GuardedText::empty() const {
    std::lock_guard<std::mutex> lock(mutex_);
    return text_.empty();
}

}  // namespace orv
