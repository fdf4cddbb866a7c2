/*
 * Maps the run-time error numbers declared in errs to their standard descriptions, the text
 * MakeError places beside each number.
 */
#include "platform/Result.h"

const char* RunErrorText(long number) {
    switch (number) {
    case errs::InvalidCall: return "Invalid procedure call or argument";
    case errs::Overflow: return "Overflow";
    case errs::OutOfMemory: return "Out of memory";
    case errs::SubscriptRange: return "Subscript out of range";
    case errs::TypeMismatch: return "Type mismatch";
    case errs::BadFileName: return "Bad file name or number";
    case errs::FileNotFound: return "File not found";
    case errs::FileAlreadyOpen: return "File already open";
    case errs::DeviceIO: return "Device I/O error";
    case errs::FileExists: return "File already exists";
    case errs::DiskFull: return "Disk full";
    case errs::InputPastEnd: return "Input past end of file";
    case errs::TooManyFiles: return "Too many files";
    case errs::PermissionDenied: return "Permission denied";
    case errs::PathFileAccess: return "Path/File access error";
    case errs::PathNotFound: return "Path not found";
    case errs::ObjectRequired: return "Object required";
    case errs::DuplicateKey: return "This key is already associated with an element of this collection";
    case errs::RenameAcrossDrives: return "Can't rename with different drive";
    // Any other number, 0 and negative ones included, gets the empty text, so a RunError made from
    // it has a number but no description.
    default: return "";
    }
}
