#pragma once
// The error convention every procedure follows: a step that fails is written to the log as an
// action line "description (number) in Procedure of module Module", and the procedure carries on
// with its next step. One ErrorTrap per procedure knows the two names.
#include <string>
#include <utility>

#include "platform/Result.h"

class ErrorTrap {
public:
    ErrorTrap(std::string procedure, std::string module)
        : procedure_(std::move(procedure)), module_(std::move(module)) {}

    // Buffers the action line for this error (through the shared log's AddAction).
    void operator()(const RunError& err) const;
    void operator()(long number) const { (*this)(MakeError(number)); }

    // The value, or the fallback after logging the error.
    template <class T>
    T value_or(const Result<T>& r, T fallback) const {
        if (r.ok()) return r.value();
        (*this)(r.error());
        return fallback;
    }
    // True when it went well; logs and gives false otherwise.
    template <class T>
    bool check(const Result<T>& r) const {
        if (r.ok()) return true;
        (*this)(r.error());
        return false;
    }

    const std::string& procedure() const { return procedure_; }
    const std::string& module() const { return module_; }

private:
    std::string procedure_;
    std::string module_;
};
