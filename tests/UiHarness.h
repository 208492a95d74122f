// The fixture of the control layer's tests.
#pragma once

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "ui/Application.h"
#include "ui/Form.h"

namespace studtest::testing {

// A form whose error display and events write into one log, so a test reads what
// happened and in which order.
struct Harness : ::testing::Test {
    ui::Application application;
    ui::Form form{application, "Form"};
    std::vector<std::string> log;

    Harness()
    {
        application.setErrorDisplay([this](const std::string& title, const std::string& text) {
            log.push_back("error " + title + ": " + text);
        });
    }
};

}  // namespace studtest::testing
