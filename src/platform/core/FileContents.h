// Reading a whole file the program was given: a hive, a data link, a bitmap.
//
// The streams of the standard library report some faults (a directory opened
// as a file, a read error) as their own exception type, and read a FIFO or a
// device without end. This reader uses the system calls, reads only regular
// files up to a size the caller sets, and reports every fault as the
// platform's EFOpenError with the reason.
#pragma once

#include <cstddef>
#include <string>

#include "platform/core/Exceptions.h"

namespace core {

//! Why a file could not be read; Reason() is the text after the file name.
class EFileReadError : public EFOpenError {
public:
    EFileReadError(const std::string& fileName, std::string reason, bool missing)
        : EFOpenError("Cannot open file \"" + fileName + "\": " + reason), reason_(std::move(reason)),
          missing_(missing) {}
    const std::string& Reason() const noexcept { return reason_; }
    //! The file does not exist.
    bool Missing() const noexcept { return missing_; }

private:
    std::string reason_;
    bool missing_;
};

//! The bytes of a regular file of at most maxSize bytes. Raises
//! EFileReadError for a missing file, a directory, anything but a regular
//! file, a file larger than maxSize and a read fault.
std::string ReadFileContents(const std::string& fileName, std::size_t maxSize);

}  // namespace core
