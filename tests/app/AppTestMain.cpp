// The test program of the front end: GoogleTest with one QApplication for all
// tests, on the offscreen platform unless another is set.
#include <QApplication>

#include <algorithm>
#include <stdexcept>

#include <gtest/gtest.h>

#include "AppTestSupport.h"

namespace {

// g_argv has one slot more than this count, for the null that follows the last argument.
constexpr int kMaxArguments = 8;
int g_argc = 0;
char* g_argv[kMaxArguments + 1] = {};

}  // namespace

int& TestArgc()
{
    return g_argc;
}

char** TestArgv()
{
    return g_argv;
}

ScopedArguments::ScopedArguments(std::initializer_list<std::string> arguments)
    : arguments_(arguments), saved_(g_argv, g_argv + kMaxArguments + 1), savedCount_(g_argc)
{
    if (arguments_.empty() || arguments_.size() > kMaxArguments)
        throw std::invalid_argument("ScopedArguments: 1 to 8 arguments");
    // All nine slots are written, with null after the given list. argv[argc] stays null, and no
    // pointer from an earlier list is left. The pointers point into arguments_, which lives as
    // long as the object.
    for (size_t i = 0; i <= kMaxArguments; ++i)
        g_argv[i] = i < arguments_.size() ? arguments_[i].data() : nullptr;
    g_argc = static_cast<int>(arguments_.size());
}

ScopedArguments::~ScopedArguments()
{
    // Puts back all saved pointers and the count, so nested or successive scopes restore the list
    // that was there before.
    std::copy(saved_.begin(), saved_.end(), g_argv);
    g_argc = savedCount_;
}

int main(int argc, char** argv)
{
    testing::InitGoogleTest(&argc, argv);
    // This is set before QApplication is constructed, because the platform is chosen at
    // construction.
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    // QApplication receives the globals and only the program path, so ScopedArguments can later
    // change what it reports.
    g_argv[0] = argv[0];
    g_argc = 1;
    QApplication application(g_argc, g_argv);
    return RUN_ALL_TESTS();
}
