/*
 * Binds a capture to one stream and ends it on destruction if still active.
 */
#include "kivo_test/output_capture.hpp"

namespace kivo_test {

OutputCapture::OutputCapture(std::FILE *stream) : stream_(stream) {}

OutputCapture::~OutputCapture() {
    if (active()) stop();
}

}  // namespace kivo_test
