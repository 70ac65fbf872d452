#pragma once

#include <gtest/gtest.h>

namespace pravix {

// The widgets need one QApplication for the whole test program.
void EnsureQtApplication();

// Base of fixtures that hold widgets as members: the application exists before them.
class QtFixture : public ::testing::Test {
protected:
    QtFixture() { EnsureQtApplication(); }
};

}  // namespace pravix
