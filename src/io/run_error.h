#pragma once
// The one exception type of the system: an input or output failure that ends
// the run. It carries the file, the line (0 when there is none) and what was
// wrong; what() reads "file FILE, line N: MESSAGE". The driver catches it once
// and turns it into one diagnostic line.
#include <stdexcept>
#include <string>

namespace o3avk {

class run_error : public std::runtime_error {
public:
    run_error(std::string file, long line, std::string message);

    long line() const noexcept { return line_; }
    const std::string& message() const noexcept { return message_; }

private:
    std::string file_;
    long line_;
    std::string message_;
};

}  // namespace o3avk
