#pragma once
// A step that can fail returns a Result: either a value or the run-time error (number and
// description) that the caller's error trap writes to the log before carrying on with the next step.
#include <string>
#include <utility>
#include <variant>

struct RunError {
    long number = 0;
    std::string description;
};

// Run-time error numbers the system reports in its log lines.
namespace errs {
inline constexpr long InvalidCall = 5;        // "Invalid procedure call or argument"
inline constexpr long Overflow = 6;           // "Overflow"
inline constexpr long OutOfMemory = 7;        // "Out of memory"
inline constexpr long SubscriptRange = 9;     // "Subscript out of range"
inline constexpr long TypeMismatch = 13;      // "Type mismatch"
inline constexpr long BadFileName = 52;       // "Bad file name or number"
inline constexpr long FileNotFound = 53;      // "File not found"
inline constexpr long FileAlreadyOpen = 55;   // "File already open"
inline constexpr long DeviceIO = 57;          // "Device I/O error"
inline constexpr long FileExists = 58;        // "File already exists"
inline constexpr long DiskFull = 61;          // "Disk full"
inline constexpr long InputPastEnd = 62;      // "Input past end of file"
inline constexpr long TooManyFiles = 67;      // "Too many files"
inline constexpr long PermissionDenied = 70;  // "Permission denied"
inline constexpr long PathFileAccess = 75;    // "Path/File access error"
inline constexpr long PathNotFound = 76;      // "Path not found"
inline constexpr long ObjectRequired = 424;   // "Object required"
inline constexpr long DuplicateKey = 457;     // "This key is already associated with an element of this collection"
inline constexpr long RenameAcrossDrives = 74; // "Can't rename with different drive"
}  // namespace errs

// The standard description of a run-time error number ("" for numbers it does not know).
const char* RunErrorText(long number);
inline RunError MakeError(long number) { return RunError{number, RunErrorText(number)}; }

template <class T>
class Result {
public:
    Result(T value) : v_(std::move(value)) {}
    Result(RunError err) : v_(std::move(err)) {}
    bool ok() const { return v_.index() == 0; }
    explicit operator bool() const { return ok(); }
    const T& value() const& { return std::get<0>(v_); }
    T& value() & { return std::get<0>(v_); }
    T&& value() && { return std::get<0>(std::move(v_)); }
    T value_or(T fallback) const { return ok() ? std::get<0>(v_) : std::move(fallback); }
    const RunError& error() const { return std::get<1>(v_); }

private:
    std::variant<T, RunError> v_;
};

template <>
class Result<void> {
public:
    Result() = default;
    Result(RunError err) : err_(std::move(err)), failed_(true) {}
    bool ok() const { return !failed_; }
    explicit operator bool() const { return ok(); }
    const RunError& error() const { return err_; }

private:
    RunError err_;
    bool failed_ = false;
};
