#pragma once
// The one path by which the program tells the user something: fixed-text
// message boxes and the application's error report.

#include <stdexcept>
#include <string>

namespace vellumark {

class MessageSink {
public:
    virtual ~MessageSink() = default;
    // A modal box with a fixed text and one OK button; returns when dismissed.
    virtual void message(const std::string& text) = 0;
    // The application's error report, for errors no handler catches.
    virtual void errorReport(const std::string& text) = 0;
};

class NullSink final : public MessageSink {
public:
    void message(const std::string&) override {}
    void errorReport(const std::string&) override {}
};

// An error that reaches the error report: failed consistency checks and
// failed hexadecimal conversions.
class ReportedError : public std::runtime_error {
public:
    using std::runtime_error::runtime_error;
};

// Runs f; an error it raises goes to the error report instead of escaping.
template <class F>
void reportErrors(MessageSink& sink, F&& f)
{
    try {
        f();
    } catch (const std::exception& e) {
        sink.errorReport(e.what());
    } catch (...) {
        sink.errorReport("Unknown error");
    }
}

} // namespace vellumark
