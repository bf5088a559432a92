// How long the file selection dialog takes to list a folder of many JPEG files: the reading on
// its worker thread and the rows added to the list, until the heading shows the final count.
//
//   picker_bench <folder> [files]    makes <files> (default 100000) small files in <folder> once,
//                                    then opens the dialog on it three times
#include "model/selection_list.h"
#include "view/file_selection_dialog.h"

#include <QApplication>
#include <QElapsedTimer>
#include <QEventLoop>
#include <QTreeWidget>

#include <cstdio>
#include <filesystem>
#include <fstream>
#include <string>

namespace fs = std::filesystem;

int main(int argc, char** argv) {
    if (argc < 2) {
        std::fputs("usage: picker_bench <folder> [files]\n", stderr);
        return 2;
    }
    const fs::path folder = argv[1];
    const int files = argc > 2 ? std::stoi(argv[2]) : 100000;
    fs::create_directories(folder);
    int present = 0;
    for ([[maybe_unused]] const auto& entry : fs::directory_iterator(folder)) {
        ++present;
    }
    if (present != files) {
        for (int i = 0; i < files; ++i) {
            std::ofstream(folder / ("photo" + std::to_string(i) + ".jpg")) << "not empty";
        }
    }

    qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication application(argc, argv);
    for (int run = 1; run <= 3; ++run) {
        pixavo::SelectionList selection;
        QElapsedTimer clock;
        clock.start();
        pixavo::FileSelectionDialog dialog(
            {folder.string(), false, {}}, selection,
            [](const QUrl&, QObject&, const pixavo::OpenOutcome& outcome) { outcome(true); }, {});
        dialog.show();
        QEventLoop loop;
        QObject::connect(&dialog, &pixavo::FileSelectionDialog::readingFinished, &loop,
                         &QEventLoop::quit);
        if (dialog.isReading()) {
            loop.exec();
        }
        const auto rows = dialog.findChild<QTreeWidget*>("fileList")->topLevelItemCount();
        std::printf("run %d: %d files listed in %.2f s\n", run, rows, clock.elapsed() / 1000.0);
        dialog.accept();
    }
    return 0;
}
