#pragma once

#include <juce_core/juce_core.h>

#include <atomic>
#include <exception>
#include <functional>
#include <memory>

/** A second thread for heavy drawing on the message thread: the work of a call is split into
    numbered tasks, and the calling thread and the helper each take the next task left until
    none is. The call returns when all are done.

    The caller never waits for the helper to wake: if the helper has not joined by the time the
    caller has run out of tasks, the call closes without it. So a busy machine costs nothing
    over doing the tasks alone. On a machine with one core no helper is started.

    The tasks must not touch the same memory, and each sees everything the caller did before
    the call; the caller sees everything the tasks did once the call returns. A task that
    throws stops the call: no task starts after it, the call closes, and the exception goes on
    to the caller (a task that has started always finishes).
*/
class PaintHelper : private juce::Thread
{
public:
    PaintHelper();
    ~PaintHelper() override;

    /** Runs task (0), task (1) ... task (count - 1), each once, spread over this thread and the
        helper. */
    void forEach (int count, const std::function<void (int)>& task);

    /** The same, and the calling thread hands each task to `whenDone` once it and all before it
        are done, in order, between its own tasks: work that needs the results in order (and
        this thread) overlaps the rest of the tasks. */
    void forEach (int count, const std::function<void (int)>& task, const std::function<void (int)>& whenDone);

    /** Whether calls may use the helper (on by default where the machine has more than one core). */
    void setEnabled (bool shouldUseHelper) noexcept  { enabled = shouldUseHelper; }

private:
    void run() override;

    /** Takes tasks until none is left or one has thrown; the first exception is kept in error
        and stops the call. */
    void takeTasks (std::exception_ptr& error) noexcept;

    enum State { idle, opened, joined, closed };

    const std::function<void (int)>* job = nullptr;
    int numTasks = 0;
    std::unique_ptr<std::atomic<bool>[]> finished;     // per task of the call, once it is done
    int finishedCapacity = 0;
    std::atomic<int> nextTask { 0 }, state { idle };
    std::atomic<bool> failed { false };
    std::exception_ptr helperError;     // written by the helper before it signals helperDone
    juce::WaitableEvent wake, helperDone;
    bool enabled = juce::SystemStats::getNumCpus() > 1;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (PaintHelper)
};
