#pragma once

#include <QBuffer>
#include <QColor>
#include <QCoreApplication>
#include <QImage>
#include <QTest>

#include <chrono>
#include <condition_variable>
#include <ctime>
#include <initializer_list>
#include <mutex>
#include <ostream>
#include <string>
#include <vector>

#include "Common/Utility/SystemClock.h"

// The argument vector that the test program's QApplication was made from.
// QCoreApplication::arguments() reads it afresh at every call.
int& TestArgc();
char** TestArgv();

// Makes QCoreApplication::arguments() report the given list for the life of
// the object; the first element stands for the path the tool was started by.
class ScopedArguments {
public:
    ScopedArguments(std::initializer_list<std::string> arguments);
    ~ScopedArguments();
    ScopedArguments(const ScopedArguments&) = delete;
    ScopedArguments& operator=(const ScopedArguments&) = delete;

private:
    std::vector<std::string> arguments_;
    std::vector<char*> saved_;
    int savedCount_;
};

// A virtual clock that threads may share: sleeps return at once and advance
// the clock, unless the test holds them; a held sleep waits until release()
// (or, so that a failing test cannot hang, for at most 30 seconds).
class SharedVirtualClock : public SystemClock {
public:
    SharedVirtualClock() { previous_ = SetSystemClock(this); }
    ~SharedVirtualClock() override
    {
        release();
        SetSystemClock(previous_);
    }
    SharedVirtualClock(const SharedVirtualClock&) = delete;
    SharedVirtualClock& operator=(const SharedVirtualClock&) = delete;

    unsigned int sleepSeconds(unsigned int seconds) override
    {
        std::unique_lock<std::mutex> lock(mutex_);
        ++sleeping_;
        changed_.notify_all();
        changed_.wait_for(lock, std::chrono::seconds(30), [this] { return !held_; });
        --sleeping_;
        now_ += seconds;
        return 0;
    }
    time_t now() override
    {
        std::lock_guard<std::mutex> lock(mutex_);
        return now_;
    }

    void hold()
    {
        std::lock_guard<std::mutex> lock(mutex_);
        held_ = true;
    }
    void release()
    {
        std::lock_guard<std::mutex> lock(mutex_);
        held_ = false;
        changed_.notify_all();
    }
    // True once a thread waits in a held sleep.
    bool waitForHeldSleeper(int milliseconds = 10000)
    {
        std::unique_lock<std::mutex> lock(mutex_);
        return changed_.wait_for(lock, std::chrono::milliseconds(milliseconds), [this] { return sleeping_ > 0; });
    }

private:
    std::mutex mutex_;
    std::condition_variable changed_;
    bool held_ = false;
    int sleeping_ = 0;
    time_t now_ = 1000000;
    SystemClock* previous_;
};

// Processes events until the condition holds or the time is up.
template <typename Condition>
bool WaitFor(Condition condition, int milliseconds = 20000)
{
    return QTest::qWaitFor(condition, milliseconds);
}

// Texts print readably in failure messages.
inline void PrintTo(const QString& text, std::ostream* out)
{
    *out << '"' << text.toStdString() << '"';
}

// The bytes of a PNG picture of one colour.
inline QByteArray PngBytes(QColor colour, QSize size = QSize(960, 540))
{
    QImage image(size, QImage::Format_ARGB32);
    image.fill(colour);
    QByteArray bytes;
    QBuffer buffer(&bytes);
    buffer.open(QIODevice::WriteOnly);
    image.save(&buffer, "PNG");
    return bytes;
}

// Pictures compare by their pixels in the format that pixmaps hold.
inline QImage Pixels(const QImage& image)
{
    return image.convertToFormat(QImage::Format_ARGB32_Premultiplied);
}
