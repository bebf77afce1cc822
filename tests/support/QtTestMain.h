#pragma once

// A gtest main for widget tests: one QApplication for the whole program.
#include <gtest/gtest.h>
#include <QApplication>

#define TW_QT_TEST_MAIN()                   \
  int main(int argc, char** argv) {         \
    QApplication app(argc, argv);           \
    ::testing::InitGoogleTest(&argc, argv); \
    return RUN_ALL_TESTS();                 \
  }
