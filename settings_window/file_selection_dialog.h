// The dialog "Select": the JPEG files of the source folder in a list with check boxes and their
// sizes; OK puts the ticked ones, in the order shown, into the selection list. The folder is read
// on a worker thread while the dialog is open; Escape stops the reading and keeps what it found.
#pragma once

#include "desktop_open.h"
#include "file_list_printing.h"
#include "folder_reading.h"
#include "selection_list.h"

#include <QDialog>

#include <atomic>
#include <filesystem>
#include <memory>
#include <mutex>
#include <thread>
#include <vector>

class QAction;
class QPrinter;
class QPushButton;
class QTimer;
class QTreeWidget;
class QTreeWidgetItem;

namespace pixavo {

class FileTypeIcons;

class FileSelectionDialog : public QDialog {
    Q_OBJECT

public:
    // Starts reading `reading` at once. `help` is the help file, opened at its context 100.
    FileSelectionDialog(FolderReading reading, SelectionList& selection, UrlOpener opener,
                        std::filesystem::path help, QWidget* parent = nullptr);
    ~FileSelectionDialog() override;

    bool isReading() const { return reader.joinable(); }
    // Stops the reading; the files found so far stay listed.
    void stopReading();

    // The rows in display order, as printed.
    std::vector<PrintedRow> rows() const;
    // Prints every row on `printer`, without asking.
    void printTo(QPrinter& printer);

    void accept() override;
    void reject() override;

signals:
    // The reading has ended (finished or stopped) and every row found is listed.
    void readingFinished();

protected:
    void keyPressEvent(QKeyEvent* event) override;

private slots:
    void takeFoundFiles();
    void tickAll();
    void untickAll();
    void toggleGrid();
    void printList();
    void openHelp();
    void openFile();
    void sortBy(int column);
    void rowChanged(QTreeWidgetItem* item, int column);

private:
    void buildDialog();
    void setAllTicks(bool ticked);
    void showCounts();
    void endReading();

    SelectionList& selection;
    UrlOpener opener;
    std::filesystem::path help;
    std::unique_ptr<FileTypeIcons> icons;

    std::atomic<bool> stop{false};
    std::atomic<bool> done{false};
    std::mutex foundLock;
    std::vector<FoundFile> found; // guarded by foundLock
    std::thread reader;
    QTimer* gatherTimer = nullptr;
    int tickedRows = 0;

    QTreeWidget* list = nullptr;
    QAction* gridAction = nullptr;
    QPushButton* okButton = nullptr;
};

} // namespace pixavo
