#include "client/NativeClient/server/NativeClientCopyBuffer.h"

namespace orv {

NativeClientCopyBuffer::Result NativeClientCopyBuffer::add(int number, int total, const std::string& data,
                                                           std::string& text) {
    const bool starts = number == 1 && total >= 1;
    const bool continues = lastNumber_ > 0 && number == lastNumber_ + 1 && total == total_ && number <= total;
    if (!starts && !continues) {
        clear();
        return Result::Refused;
    }
    if (starts) {
        clear();
        total_ = total;
    }
    buffer_ += data;
    lastNumber_ = number;
    if (number < total_) return Result::Taken;
    text.swap(buffer_);
    clear();
    return Result::Complete;
}

void NativeClientCopyBuffer::clear() {
    buffer_.clear();
    lastNumber_ = 0;
    total_ = 0;
}

}  // namespace orv
