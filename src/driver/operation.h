#pragma once
// What a user can ask of the program is an operation: a struct with a typed `Input` in the blog's
// own words, a typed `Result`, and `static Result Run(const RunContext&, const Input&)`. The run
// session runs any of them (driver/run_session.h); each front end has one small adapter per
// operation that fills the input from its controls or options and shows the result its own way.
// Progress and questions go through the context's Reporter, never through the result.
#include <exception>
#include <utility>

namespace velkarin {

// Thrown by an operation that stopped half way: what it did until then travels with the error that
// stopped it, so a front end can still show it (the articles a loop posted before it stopped, the
// material a retry posts with). The run session takes the result and ends the run with the error.
template <class Result>
struct StoppedWithResult {
    std::exception_ptr error;
    Result result;
};

// For an operation whose result is filled in as it goes: `work(result)`, and what it filled in kept
// whatever it throws.
template <class Result, class Work>
Result FilledAsItGoes(Work&& work) {
    Result result{};
    try {
        work(result);
    } catch (...) {
        throw StoppedWithResult<Result>{std::current_exception(), std::move(result)};
    }
    return result;
}

}  // namespace velkarin
