#include "io/run_error.h"

namespace o3avk {

namespace {
std::string compose(const std::string& file, long line, const std::string& message) {
    std::string text = "file " + file;
    if (line > 0) text += ", line " + std::to_string(line);
    return text + ": " + message;
}
}  // namespace

run_error::run_error(std::string file, long line, std::string message)
    : std::runtime_error(compose(file, line, message)),
      file_(std::move(file)),
      line_(line),
      message_(std::move(message)) {}

}  // namespace o3avk
