#pragma once

#include <QString>
#include <type_traits>
#include <utility>

// The one boundary between the windows' handlers and the event loop. An
// exception that leaves a Qt handler ends the program, so every handler
// runs inside run() (or a callable made by wrap()), and a failure is shown
// to the user with the stop icon instead.
namespace HandlerGuard {

// What the user is told when memory runs out, wherever it ran out.
QString memoryText();

// The text shown for the exception being handled; call it inside a catch.
// A FrameworkException says what failed in words of its own; running out of
// memory gives memoryText(); anything else gives a plain sentence, since an
// exception's raw text means nothing to a user (it goes to the log).
QString describeCurrentException();

// Shows a failure in the one-button message box with the stop icon. Off the
// main thread, where no dialog can be shown, it is only logged.
void report(const QString& text);

// Runs `work`; an exception is shown as `failureText` when the command has
// one of its own, else as describeCurrentException() says. True when the
// work finished.
template <class F>
bool run(const QString& failureText, F&& work)
{
    try {
        std::forward<F>(work)();
        return true;
    } catch (...) {
        report(failureText.isEmpty() ? describeCurrentException() : failureText);
    }
    return false;
}

template <class F>
bool run(F&& work)
{
    return run(QString(), std::forward<F>(work));
}

// A handler for a signal or a control's callback: calls `fn` with the
// arguments it takes (signal arguments it does not take are dropped), inside
// run(); a handler that fails returns its result type's default.
template <class Fn>
auto wrap(Fn fn)
{
    return [fn](auto&&... args) {
        auto call = [&]() -> decltype(auto) {
            if constexpr (std::is_invocable_v<const Fn&, decltype(args)...>)
                return fn(std::forward<decltype(args)>(args)...);
            else
                return fn();
        };
        using Result = decltype(call());
        if constexpr (std::is_void_v<Result>) {
            run(call);
        } else {
            Result result{};
            run([&] { result = call(); });
            return result;
        }
    };
}

} // namespace HandlerGuard
