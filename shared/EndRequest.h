#pragma once
// The program has been asked to end (the session ends, a termination signal came): long jobs look
// at this between their safe points and stop there, so that the end is not kept waiting. It is set
// from inside a signal handler, before any window message has run, and only ever goes on.
namespace end_request {

// Safe to call from a signal handler.
void Set() noexcept;
bool Pending() noexcept;

// Only for tests that end the program more than once in one process.
void Clear() noexcept;

}  // namespace end_request
