#pragma once

#include <cstdio>
#include <string>

#include <gtest/gtest.h>

#include "SimTestbed.h"
#include "TestSupport.h"
#include "drive/SystemTrace.h"

// A system trace with a fixed text (or one that cannot be started), installed
// for the life of the object in place of the kernel log.
class FixedSystemTrace : public SystemTraceSource {
public:
    explicit FixedSystemTrace(std::string text, bool fails = false) : text_(std::move(text)), fails_(fails)
    {
        previous_ = SetSystemTraceSource(this);
    }
    ~FixedSystemTrace() override { SetSystemTraceSource(previous_); }
    FixedSystemTrace(const FixedSystemTrace&) = delete;
    FixedSystemTrace& operator=(const FixedSystemTrace&) = delete;

    FILE* open() override
    {
        if (fails_)
            return nullptr;
        FILE* stream = tmpfile();
        if (stream) {
            fwrite(text_.data(), 1, text_.size(), stream);
            rewind(stream);
        }
        return stream;
    }
    void close(FILE* stream) override { fclose(stream); }
    void setText(std::string text) { text_ = std::move(text); }

private:
    std::string text_;
    bool fails_;
    SystemTraceSource* previous_;
};

// Tests among simulated drives: a test bed, a fixed system trace and a
// virtual clock, so that waits of minutes run instantly.
class SimulatedDrivesTest : public testing::Test {
protected:
    void SetUp() override
    {
        ASSERT_TRUE(sim::SimTestbed::preloadActive()) << "run under the sim-wrapper of tests/sim";
    }

    sim::SimTestbed bed;
    FixedSystemTrace trace{"[    1.000000] sim: kernel log line\n"};
    ScopedVirtualClock clock;
};
