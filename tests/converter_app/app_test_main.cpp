// The window tests need an application object and, for real conversions, ImageMagick started once,
// as the converter has them. Without a display of their own they draw off screen.
#include "library/magick_runtime.h"

#include <QApplication>
#include <QtGlobal>

#include <gtest/gtest.h>

#include <filesystem>

int main(int argc, char** argv) {
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM")) {
        qputenv("QT_QPA_PLATFORM", "offscreen");
    }
    QApplication app(argc, argv);
    pixavo::MagickRuntime runtime(std::filesystem::read_symlink("/proc/self/exe").string());
    ::testing::InitGoogleTest(&argc, argv);
    return RUN_ALL_TESTS();
}
